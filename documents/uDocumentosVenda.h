// The sales and payment documents: the sales quote, the payment booklet, the
// billing mirror (which with the conditional flag becomes the customer's
// declaration for goods taken on approval) and the payment receipt.
//
// Each document has its report design, made anew for every job (paper 96.52
// x 297 mm, margins 6.35 mm, units millimetres), and a fill that reads the
// request's JSON texts into a document job ready for the print queue. A fill
// either returns the whole job or raises Exception and leaves nothing
// behind; it touches no shared state and may run on any thread.
#pragma once

#include "uDocumento.h"

#include <QString>

#include <memory>

// ---- Designs ----

// The sales quote, with the payment-terms sub-report "ppSR_Negociacao".
std::unique_ptr<TVelReport> ppOrcamentoVenda40();
// The payment booklet, with the instalments sub-report
// "ppContasReceberCarnet".
std::unique_ptr<TVelReport> ppCarnetPagamentos40();
// The billing mirror (and conditional declaration).
std::unique_ptr<TVelReport> ppEF();
// The payment receipt.
std::unique_ptr<TVelReport> ppRecibo();

// ---- Fills ----
//
// DadosRecebidos (and the receipt's DadosPrincipais) is a JSON array whose
// first object holds the main data; the detail texts are JSON arrays of
// objects that must each hold at least one row. Dates are read in the
// current format settings' short date form. Errors: a JSON text that is not
// an array of objects, a missing key, an empty detail array, a date that
// does not read, a QR picture that cannot be downloaded or loaded, a logo
// file that cannot be loaded.

// The sales quote ("VendaOrcamento"): downloads the QR picture named by the
// keys "CaminhoWebImagemQrCode" and "NomeImagemQrCode" through
// Contexto.BaixarImagem, shows the settings' logo when one is set, lists the
// items of DadosProdutos and the payment terms of DadosNegociacao.
std::unique_ptr<TVelDocumento> VendaOrcamento(const TVelContextoDocumento& Contexto,
                                              const QString& DadosRecebidos,
                                              const QString& DadosProdutos,
                                              const QString& DadosNegociacao);
// The payment booklet ("Carne"): the items of DadosProdutos and the
// instalments of DadosReceber.
std::unique_ptr<TVelDocumento> Carne(const TVelContextoDocumento& Contexto,
                                     const QString& DadosRecebidos, const QString& DadosProdutos,
                                     const QString& DadosReceber);
// The billing mirror ("EspelhoFaturamento"); with Condicional its nature
// reads "CONDICIONAL" and the observation ends in DeclaracaoCondicional().
std::unique_ptr<TVelDocumento> EspelhoFaturamento(const TVelContextoDocumento& Contexto,
                                                  const QString& DadosRecebidos,
                                                  const QString& DadosProdutos, bool Condicional);
// The payment receipt ("Recibo") from the request's DadosPrincipais.
std::unique_ptr<TVelDocumento> ImprimirRecibo(const QString& DadosRecebidos);

// The customer's declaration for goods taken on approval, starting with a
// blank.
QString DeclaracaoCondicional();
