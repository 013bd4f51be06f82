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
// wrote) and the detail tables that report reads. A fill builds it on the connection thread
// and hands it to the queue; from then on only the GUI thread touches it, once, to print it:
// with a printer in the settings it first clears the report's dialog flag and names that
// printer, then prints.
struct TVelDocumento {
  QString TipoImpressao;                 // "OSComprovante", "OSTermoGarantia", "VendaOrcamento",
                                         // "Carne", "EspelhoFaturamento", "Recibo"
  std::unique_ptr<TVelReport> Relatorio;
  std::vector<std::unique_ptr<TVelReportPipeline>> Tabelas;   // owned detail tables
  // What names the document in the daily log should it never print (the
  // program stopped first): its type and the fields of its request, as the
  // dispatcher's lines showed them. Empty for a document no request made.
  QString Identificacao;
  // What the document holds of the memory budget of the request that made
  // it, from the moment its fill charges it until it is printed or dropped:
  // what its rows will cost to lay out and print (CobrarImpressao) and,
  // once it waits to print, its texts (MemoriaDoDocumento). Its detail
  // tables and pictures hold charges of their own, which go with them.
  TVelMemoryCharge Carga;
};

// The bytes a document holds in its report's texts (two bytes a character,
// labels and memos, sub-reports included) and in its Identificacao: what
// its fill wrote from its request's data that no charge of its own pays for. Its detail tables,
// its pictures and the layout of its rows are charged as they are made.
qint64 MemoriaDoDocumento(const TVelDocumento& Documento);

// What the rows of a document cost to lay out and print, beyond the texts
// their tables hold: their bands (or lines) in the prepared pages, kept
// until the document prints, and their share of the PDF made from them.
// Measured under a counting allocator (the C library's blocks), on the
// sales quote laid out and written to PDF in memory with 200 and 2,000
// items, the peak of the print less that of the fill, per item:
//   items of 32 characters shown (name, quantity, prices)  2,576 bytes
//   items whose names wrap on ten lines (321 characters)   6,075 bytes
//   empty objects ({}), nothing shown                         101 bytes
// that is some 2,200 bytes a band and 12 bytes a character shown once it
// wraps; a name cut by its box (2,000 characters) costs 1 byte more a
// character. On the service-order receipt, whose accessories are lines of
// one memo that the paper cuts, 1,000 accessories cost 26 bytes a line more
// than 2, and a line shown on the page about 80. Each row is charged the
// cost of a real one with some room for the growth of the containers, an
// empty object too, so that an account refuses what no real document
// holds: a quote's thousand items take 3 MiB and a few hundred KB of text,
// the 175,000 empty objects of half a megabyte 537 MB.
inline constexpr qint64 CustoLinhaImpressa = 3072;
// A character of a field a detail band shows (its DataField), on top of
// CustoLinhaImpressa: the lines a wrapping text takes.
inline constexpr qint64 CustoCaractereImpresso = 16;
// A line a fill adds to a memo for a row of its data (an accessory, a
// service): its text line in the prepared page.
inline constexpr qint64 CustoLinhaDeMemo = 512;

// Charges Bytes of what Documento will cost to lay out and print to
// Documento.Carga, on the account of the request the calling thread serves;
// raises EVelMemoryRefused "Documento recusado: " + the budget's reason when
// they do not fit, and nothing is charged then.
void CobrarImpressao(TVelDocumento& Documento, qint64 Bytes);

class TVelDataSet;

// A QR picture a fill shows: the bytes its download brought and the file
// they were saved to (named in the fill's error when they are no picture).
// The fill shows the bytes, never the file, which may hold another
// request's picture or, when the disk could not keep this one, an earlier
// one or none.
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

// A detail table of a document from its JSON array: the records of the JSON
// table (JsonToDataset), read where they are, owned by the document. Each
// row is charged what it costs to lay out and print (CustoLinhaImpressa,
// and CustoCaractereImpresso for each character of the fields Impressos
// that the bands show) before the fill goes on. Raises (the fill fails) on
// an empty text or "[]", on JSON that is not an array of objects, and with
// "Documento recusado: " + the budget's reason when the table or its rows
// do not fit.
const TVelReportPipeline& TabelaDetalhe(TVelDocumento& Documento, const QString& JSON,
                                        const QStringList& Impressos = {});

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

// Loads the settings' logo, the shop's own picture file, into the picture
// (TVelReportPicture::LoadLogoFromFile: charged to no request, scaled down
// when it decodes past VelMaxPictureBytes); raises Exception
// "Imagem inválida: " + Arquivo when it is not a picture Qt can read.
void CarregarImagem(TVelReportPicture& Imagem, const QString& Arquivo);

// The QR picture that the keys "CaminhoWebImagemQrCode" and
// "NomeImagemQrCode" of the main data Dados name, brought through
// Contexto.BaixarImagem; raises what that raises.
TImagemBaixada BaixarImagemQrCode(const TVelDataSet& Dados, const TVelContextoDocumento& Contexto);

// Loads the bytes the fill brought, a sender's picture, into the picture
// (TVelReportPicture::LoadFromBytes: the format told by the bytes, never by
// the file's name, its load charged to the request the calling thread
// serves before it is decoded); raises Exception "Imagem inválida: " +
// Baixada.Arquivo when it is no picture, breaks its format's structure,
// tells no size or decodes past VelMaxPictureBytes, and EVelMemoryRefused
// "Documento recusado: " + the reason when the budget refuses the charge.
// Baixada keeps its own charge for the bytes while the fill holds it.
void CarregarImagem(TVelReportPicture& Imagem, const TImagemBaixada& Baixada);

// Prints one job on the GUI thread. With Impressora (the printer of the
// settings, read at print time) not empty: no print dialog, one job straight
// to that queue. Empty: the modal preview, maximised, from which the
// operator prints through the print dialog. Errors of the print server or
// of the preview pass through.
void ImprimirDocumento(TVelDocumento& Documento, const QString& Impressora);

// A document refused because MaxDocumentosAguardando documents wait
// already: no room now, so its request is answered 503 (as a request past
// the memory budget is) and its sender may send it again later.
class EVelFilaCheia : public Exception {
public:
  using Exception::Exception;
};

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

  // Puts Documento behind the jobs waiting, charging its texts
  // (MemoriaDoDocumento) to the request the calling thread serves
  // (TVelMemoryScope) into Documento->Carga, which holds them with what its
  // fill charged until the document leaves the queue's hands: printed or
  // dropped.
  // Raises EVelFilaCheia "Documento recusado: N documentos aguardando
  // impressão" when Limite jobs wait already, and "Documento recusado: " + the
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
