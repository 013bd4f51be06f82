// The label print requests: five fixed layouts and one layout described
// element by element in its data, each printed as one label job on the label
// printer's port, and the routines that download a layout's data and print it
// inside each download attempt.
//
// A job makes its own label printer component, sets its model and port,
// temperature 15, memory clearing and back-feed, activates it, and makes the
// whole job from its JSON data: every row of labels placed, its values
// checked by the printer's writer and closed into the bytes it will send.
// Only then are the rows sent, one write each, after their pauses. A job
// that fails while it is made (a missing key, a value that is not a number,
// a value a writer refuses, a charge refused) sends nothing, so a download
// attempt tried again never prints twice what a failed one sent; only a
// port that fails while the rows are written leaves some of them printed.
// The component is always deactivated at the end, also when the job fails,
// and the error then continues to the caller. While a job holds its port
// (from activation to deactivation) no other job reaches that port, so that
// two jobs never interleave.
//
// Data: a JSON array of flat objects whose values are text (JsonToDataset).
// Integers and amounts are read from text in the current format settings. A
// key the layout reads that the first object lacks fails the job.
//
// Memory: a job charges what it builds from its data, as it builds it, to
// the account of the request the calling thread serves
// (TVelMemoryCharge::OfThisThread; outside a request nothing is charged):
// its table, the row of labels being placed (by what each element takes to
// lay out and print, given back once the row's bytes are made), and the
// bytes of every row made, the least they can take charged before the first
// is made; a row sent keeps its bytes and their charge until the job ends
// (its last row sent, or the job failed). A charge refused fails the job with
// EVelMemoryRefused "Pedido recusado: " + the reason (inside a download
// attempt "Download recusado: ", which fails the attempt); data that would
// make more than the request may hold (a label count in the billions, a
// megabyte of empty objects) is so refused before anything is sent.
//
// Pauses: every row of labels is sent after a pause (500 ms for the three-
// across layouts, 100 ms for the others; the element-described layout's
// 100 ms before each new label add up into the pause before the row that
// follows), so that a slow printer can take it. The pauses are waited while
// the rows are sent, never while the job is made. They, and the wait
// between download attempts, are parameters of the routines
// (TEsperasEtiqueta); the program uses the defaults.
#pragma once

#include "uDownload.h"
#include "uInterfaces.h"

#include <QString>

// The waits of the label routines, in milliseconds; the defaults are those
// the program uses.
struct TEsperasEtiqueta {
  // Before each row of labels of the three-across layouts.
  int TresPorLinhaMs = 500;
  // Before each row of labels of the other layouts.
  int UmaPorLinhaMs = 100;
  // After a failed download attempt.
  int EntreTentativasMs = EsperaEntreTentativasMs;
};

// ---- Label jobs: aJSON is the data, Porta the label printer's port ----

// Product labels with an EAN-13 barcode, three across (PPLA). Keys:
// EmpresaNome, ProdutoCodigo, ProdutoDescricao, ProdutoCodigoReferencia,
// ProdutoTamanho, ProdutoValor. An empty text or array fails the job.
void EtiquetaArgoxEan13(const QString& aJSON, const QString& Porta,
                        const TEsperasEtiqueta& Esperas = {});

// Product labels without barcode, three across (PPLA). Keys: EmpresaNome,
// ProdutoDescricao, ProdutoCodigoReferencia.
void EtiquetaArgoxEan13_Modelo2(const QString& aJSON, const QString& Porta,
                                const TEsperasEtiqueta& Esperas = {});

// Product labels without barcode, one per row (PPLB). Keys: Empresa,
// NomeProduto1, NomeProduto2, Referencia, Codigo, Valor (an amount: 0 or
// less prints an empty line, a positive one " R$ " and the amount).
void EtiquetaElginL42DTSemCodigoBarras(const QString& aJSON, const QString& Porta,
                                       const TEsperasEtiqueta& Esperas = {});

// Product labels with a QR code, one per row (PPLB). Keys: Empresa, Codigo,
// Link (the QR code's content).
void EtiquetaElginL42DTComQRCodeLVT(const QString& aJSON, const QString& Porta,
                                    const TEsperasEtiqueta& Esperas = {});

// A label described element by element, one element per object: the model
// from "Modelo" of the first ("PPLA", "PPLB", "ZPLII", "EPL2"; another value
// fails at the first element), "QtdColunas" labels per row, "Linha" the
// element's number within its label (a number below the elements counted so
// far starts a new label), "Tipo" "Texto", "Barras" or "QRCode" with the
// element's orientation, font, multipliers, position, contents, barcode kind
// and sizes. Empty data prints nothing and is no error.
void EtiquetaDinamica(const QString& aJSON, const QString& Porta,
                      const TEsperasEtiqueta& Esperas = {});

// Service-order labels, three across (PPLA), from the first object only:
// QuantidadeEtiquetas identical labels starting at column ColunaNaBobina,
// with Empresa_NomeFantasia, Id, Cliente_Nome and Cliente_Telefone.
void OSEtiquetaArgox(const QString& DadosPrincipais, const QString& Porta,
                     const TEsperasEtiqueta& Esperas = {});

// ---- Download and print ----

// Each downloads Link with the label fetch's time-outs and error prefix
// (BaixarComTentativas) and prints the body (as CorpoComoTexto) with the
// layout of the same name inside each attempt, on the label path that
// Configuracao holds at that moment (CaminhoLPT), with the waits Esperas; the
// fetch's lines go to Log's GravarLog. The body's text is charged to the
// attempt's answer (TVelHttpResposta::Carga) and goes back when the attempt
// ends, what the job builds to the request's account while the job lasts;
// a charge refused fails the attempt ("Download recusado: " + the reason),
// which is then tried again. An attempt whose job fails sends nothing, so
// the labels print once. Never raises.
void ImprimirEtiquetaArgoxEan13(const QString& Link, const IVelConfiguracao& Configuracao,
                                IVelLogDiario& Log, const TEsperasEtiqueta& Esperas = {});
void ImprimirEtiquetaArgoxEan13_Modelo2(const QString& Link, const IVelConfiguracao& Configuracao,
                                        IVelLogDiario& Log,
                                        const TEsperasEtiqueta& Esperas = {});
void ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString& Link,
                                               const IVelConfiguracao& Configuracao,
                                               IVelLogDiario& Log,
                                               const TEsperasEtiqueta& Esperas = {});
void ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString& Link,
                                            const IVelConfiguracao& Configuracao,
                                            IVelLogDiario& Log,
                                            const TEsperasEtiqueta& Esperas = {});
// Link is the whole data URL (the dispatcher has appended its fields).
void ImprimirEtiquetaDinamica(const QString& Link, const IVelConfiguracao& Configuracao,
                              IVelLogDiario& Log, const TEsperasEtiqueta& Esperas = {});
