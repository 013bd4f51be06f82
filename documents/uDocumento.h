// Business documents: what a fill makes (a document job) and what every
// fill shares (the detail tables, the print stamp, the output options), and
// the queue of jobs that the GUI thread prints one after another.
//
// A fill runs on a request's connection thread: it reads the request's JSON,
// builds its own report and detail tables, and hands the finished job to the
// service (TVelServicoImpressao::Enfileirar). The GUI thread then prints the
// jobs in the order their fills ended, each once: straight to the printer of
// the settings, or, without one, through the modal preview.
#pragma once

#include "VelMemoryBudget.h"
#include "VelReport.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One business document, ready to print: its own report (the design with the texts its fill
// wrote) and the detail tables that report reads. Made by a fill on the connection thread,
// then only read; printed once on the GUI thread.
struct TVelDocumento {
  QString TipoImpressao;                 // "OSComprovante", "OSTermoGarantia", "VendaOrcamento",
                                         // "Carne", "EspelhoFaturamento", "Recibo"
  std::unique_ptr<TVelReport> Relatorio;
  std::vector<std::unique_ptr<TVelReportPipeline>> Tabelas;   // owned detail tables
  // What the document holds of the memory budget of the request that made
  // it, from the moment it waits to print until it is printed or dropped.
  TVelMemoryCharge Carga;
};

// The bytes a document holds in what its request brought: the texts of its
// report's components and of its detail tables (two bytes a character) and
// its pictures' pixels, sub-reports included.
qint64 MemoriaDoDocumento(const TVelDocumento& Documento);

class TVelDataSet;

// A QR picture a fill shows: the bytes its download brought and the file
// they were saved to (named in the fill's error when they are no picture).
struct TImagemBaixada {
  QString Arquivo;
  QByteArray Dados;
  // What Dados holds of the account of the request that brought them.
  TVelMemoryCharge Carga;
};

// What a fill reads besides its request's JSON.
struct TVelContextoDocumento {
  QString CaminhoLogotipo;    // logo file of the settings; empty: no logo
  // Brings the QR picture CaminhoWeb + NomeArq: a request's context
  // downloads it (SalvarImagem, uDownload.h); the test actions' context
  // supplies the picture that ships with the program.
  std::function<TImagemBaixada(const QString& CaminhoWeb, const QString& NomeArq)> BaixarImagem;
};

// The print stamp: FormatDateDMY(today) + " " + FormatTimeHM(now).
QString CarimboImpressao();

// The fill's output options (ShowPrintDialog true, preview maximised, left/right margins 0 …).
void DefinirOpcoesSaida(TVelReport& Relatorio);

// A detail table of a document from its JSON array, moved to its first row: a TVelReportTable
// owned by the document; raises (the fill fails) on an empty text or "[]".
TVelReportTable& TabelaDetalhe(TVelDocumento& Documento, const QString& JSON);

// The component of the report (or of one of its sub-reports) named Nome, of
// type T. Raises Exception "Componente não encontrado: " + Nome when the
// design has none of that name and type.
TVelReportComponent* ProcurarComponente(TVelReport& Relatorio, const QString& Nome);
[[noreturn]] void ComponenteNaoEncontrado(const QString& Nome);
template <typename T>
T& Componente(TVelReport& Relatorio, const QString& Nome) {
  if (auto* componente = dynamic_cast<T*>(ProcurarComponente(Relatorio, Nome)))
    return *componente;
  ComponenteNaoEncontrado(Nome);
}

// Lays the rows of Banda out from their contents before each print: a row
// whose texts need more room than the design gave them pushes the rows
// below it down by as much, so that the rows keep their design distances.
// A stretching or auto-sized text takes the height of its lines (a
// stretching one at least its box's height at print time); other components
// keep their height. Call it once the components are in their design places.
void EmpilharLinhas(TVelReportBand& Banda, std::vector<std::vector<TVelReportComponent*>> Linhas);

// Loads the picture file into the picture; raises Exception
// "Imagem inválida: " + Arquivo when it is not a picture Qt can read.
void CarregarImagem(TVelReportPicture& Imagem, const QString& Arquivo);

// The QR picture that the keys "CaminhoWebImagemQrCode" and
// "NomeImagemQrCode" of the main data Dados name, brought through
// Contexto.BaixarImagem; raises what that raises.
TImagemBaixada BaixarImagemQrCode(const TVelDataSet& Dados, const TVelContextoDocumento& Contexto);

// Loads the bytes the fill brought into the picture; raises Exception
// "Imagem inválida: " + Baixada.Arquivo when they are no picture Qt can read.
void CarregarImagem(TVelReportPicture& Imagem, const TImagemBaixada& Baixada);

// Prints one job on the GUI thread. With Impressora (the printer of the
// settings, read at print time) not empty: no print dialog, one job straight
// to that queue. Empty: the modal preview, maximised, from which the
// operator prints through the print dialog. Errors of the print server or
// of the preview pass through.
void ImprimirDocumento(TVelDocumento& Documento, const QString& Impressora);

// How many business documents may wait to be printed at once. Each holds its
// report, its texts and its picture until it prints, and without a printer
// in the settings each waits for the operator's preview.
inline constexpr std::size_t MaxDocumentosAguardando = 64;

// The jobs waiting for the GUI thread, in the order they were handed over;
// the job being printed has left it. Acrescentar and Retirar may be called
// from any thread.
class TVelFilaDocumentos {
public:
  // A queue that holds at most Limite jobs.
  explicit TVelFilaDocumentos(std::size_t Limite = MaxDocumentosAguardando);

  // Puts Documento behind the jobs waiting, charging what it holds
  // (MemoriaDoDocumento) to the request the calling thread serves
  // (TVelMemoryScope) until it leaves the queue's hands: printed or dropped.
  // Raises Exception "Documento recusado: N documentos aguardando impressão"
  // when Limite jobs wait already, and "Documento recusado: " + the
  // budget's reason when what it holds does not fit in the request's share:
  // Documento is dropped, the jobs waiting stay as they were.
  void Acrescentar(std::unique_ptr<TVelDocumento> Documento);
  // The first job, taken out of the queue; null when there is none.
  std::unique_ptr<TVelDocumento> Retirar();
  // The number of jobs waiting.
  std::size_t Tamanho() const;
  // The TipoImpressao of the first job; empty when there is none.
  QString TipoDoPrimeiro() const;

private:
  const std::size_t FLimite;
  mutable std::mutex FLock;
  std::deque<std::unique_ptr<TVelDocumento>> FDocumentos;
};
