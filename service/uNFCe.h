// The invoice print request: the NFC-e whose XML a link returns is
// downloaded with retries, loaded into the invoice component and printed,
// one copy at a time, as the detailed 80 mm receipt or as the variant the
// operator picks for each copy.
//
// The invoice component and the two receipt components live here for the
// life of the process, with the design settings below; every value a print
// sets stays in its component for the later prints, but no invoice does:
// the list is emptied once a request's copies end. They are shared by all
// invoice requests, and so is the receipts' engine printer
// (VelReceiptEnginePrinter): one lock serialises everything that loads the
// invoice list or prints through them, and Executar is the only way to reach
// them from outside.
#pragma once

#include "uDownload.h"
#include "uInterfaces.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TVelNFe;
class TVelNFeDANFCeRpt;
class TVelNFeDANFCeRptA4;

// The options of the receipt choice dialog, in the order of the variant
// indexes: 0 summary 80 mm, 1 detailed 80 mm, 2 detailed A4, 3 no print.
QStringList OpcoesDANFCe();

// The error a copy raises when no printer is installed.
inline constexpr char16_t ErroSemImpressora[] =
    u"Não existe impressora instalada, por favor instale uma impressora.";

// The print server's error for a print that names no queue when the user has
// no default destination.
inline constexpr char16_t ErroSemImpressoraPadrao[] =
    u"There is no default printer currently selected";

// What the detailed 80 mm receipt stores as the maker's web address and
// support e-mail (no layout prints them).
inline constexpr char16_t SiteDANFCe[] = u"https://www.example.com";
inline constexpr char16_t EmailDANFCe[] = u"suporte@example.com";

// The most copies one invoice request may ask for: a count past it would
// hold every other request out while its copies print.
inline constexpr int MaximoCopiasNFCe = 100;

// The retries of an invoice request's download; the defaults are those the
// program uses.
struct TTentativasNFCe {
  // Attempts at most.
  int Tentativas = TentativasDownload;
  // After a failed attempt, in milliseconds.
  int EntreTentativasMs = EsperaEntreTentativasMs;
};

class TVelImpressaoNFCe {
public:
  // The three components with their design settings. Made on the GUI thread;
  // the print routines then run on any thread. Configuracao gives the
  // printer, logo and margin settings of each copy, Log takes the request's
  // lines, Operador answers the choice dialog and shows the message boxes,
  // and ImpressaoEmAndamento is set while the copies of a request print.
  TVelImpressaoNFCe(const IVelConfiguracao& Configuracao, IVelLogDiario& Log,
                    IVelOperador& Operador, std::atomic<bool>& ImpressaoEmAndamento);
  ~TVelImpressaoNFCe();
  TVelImpressaoNFCe(const TVelImpressaoNFCe&) = delete;
  TVelImpressaoNFCe& operator=(const TVelImpressaoNFCe&) = delete;

  // Refuses a request of more than MaximoCopiasNFCe copies as a whole:
  // logs "QtdImpressao: " + QtdImpressao as received and
  // "Pedido recusado: QtdImpressao acima do limite de 100 cópias", and
  // returns without downloading or printing anything.
  //
  // Otherwise downloads XML with the retries Tentativas (BaixarComTentativas:
  // the fetch's time-outs, errors logged as "Erro ao consultar nfce: " +
  // text) and, inside each attempt, holding the lock:
  //   1. empties the invoice list and loads the body into it; a body that
  //      yields no invoice fails the attempt ("Nenhuma NFCe carregada");
  //   2. logs "QtdImpressao: " + QtdImpressao as received; the copies are
  //      QtdImpressao as a decimal integer, 1 when it is not one (none when
  //      it is 0 or less);
  //   3. sets ImpressaoEmAndamento until the copies end, whatever way they end;
  //   4. prints each copy (FD01_ImprimirDANFCe) with the printer and logo of
  //      the settings in force at that copy;
  //   5. empties the invoice list once the copies end, whatever way they
  //      end, so that nothing of the body stays between requests.
  // An error of a copy ends the copies and fails the attempt, which, after
  // its wait and without the lock, downloads and prints every copy again.
  // Tipo is not used. Returns also when every attempt failed.
  void ImprimirNFCe(const QString& XML, const QString& NomeSistema, const QString& Usuario,
                    const QString& Tipo, const QString& QtdImpressao,
                    const TTentativasNFCe& Tentativas = {});

  // Runs Trabalho with the invoice component and the two receipt components,
  // holding the lock, on the calling thread. Anything besides the invoice
  // requests that loads invoices or prints receipts goes through here.
  void Executar(const std::function<void(TVelNFe& VelNFe, TVelNFeDANFCeRpt& Rpt80,
                                         TVelNFeDANFCeRptA4& RptA4)>& Trabalho);

private:
  struct TComponentes;

  // The copies of one attempt, under the lock.
  void imprimirCopias(const QByteArray& Corpo, const QString& NomeSistema, const QString& Usuario,
                      const QString& QtdImpressao);
  // One copy: prepares the 80 mm component and prints the detailed receipt
  // when NomeSistema names the calling system (an error then goes to a
  // message box and the daily log, never to the caller), else the variant
  // the operator picks (cancel or "Não imprimir" print nothing; an error
  // reaches the caller as ErroSemImpressora for the print server's
  // ErroSemImpressoraPadrao, else "Ocorreu o seguinte erro: " + its text).
  void FD01_ImprimirDANFCe(const QString& NomeSistema, const QString& NomeUsuario,
                           const QString& NomeImpressora, const QString& CaminhoLogoMarca,
                           const QString& Tipo);

  const IVelConfiguracao& FConfiguracao;
  IVelLogDiario& FLog;
  IVelOperador& FOperador;
  std::atomic<bool>& FImpressaoEmAndamento;
  std::mutex FLock;
  std::unique_ptr<TComponentes> F;
};
