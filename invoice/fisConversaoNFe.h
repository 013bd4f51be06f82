// Enumerations that belong to the NF-e model and its component: document
// model, layout and QR-code versions, services and schemas, the component's
// state, the coded invoice fields the general tables do not cover, and the
// NF-e reading of event type codes. Conversions follow the table rules of
// fisConversao.h; every routine is free of state.
#pragma once

#include "fisConversao.h"

#include <QString>

#include <cstdint>

enum TfisModeloDF : uint8_t { moNFe, moNFCe };

enum TfisVersaoDF : uint8_t { ve200, ve300, ve310, ve400 };

enum TfisVersaoQrCode : uint8_t { veqr000, veqr100, veqr200 };

enum TStatusVelNFe : uint8_t {
  stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta,
  stNFeCancelamento, stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe,
  stNFeEvento, stConsNFeDest, stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};

enum TLayOut : uint8_t {
  LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
  LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN,
  LayNFeConsNFeDest, LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao,
  LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC
};

enum TSchemaNFe : uint8_t {
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto,
  schEnvEPEC, schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento,
  schconsNFeDest, schdownloadNFe, schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC,
  schCancSubst, schPedProrrog1, schPedProrrog2, schCanPedProrrog1, schCanPedProrrog2,
  schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
  schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega, schAtorInteressadoNFe
};

enum TfisFinalidadeNFe : uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao };

enum TfisTipoOperacao : uint8_t {
  toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros
};

enum TfisCondicaoVeiculo : uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };

enum TfisTipoArma : uint8_t { taUsoPermitido, taUsoRestrito };

enum TfisIndEscala : uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };

enum TfisModalidadeFrete : uint8_t {
  mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente,
  mfProprioDestinatario, mfSemFrete
};

enum TindIntermed : uint8_t {
  iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador
};

enum TtpAto : uint8_t { taNenhum, taTermoAcordo, taRegimeEspecial, taAutorizacaoEspecifica };

enum TAutorizacao : uint8_t { taNaoPermite, taPermite };

QString ModeloDFParaCodigo(TfisModeloDF Valor);
TfisModeloDF CodigoParaModeloDF(bool& ok, const QString& Codigo);
// The service name of a layout (the key prefix of the services table).
QString LayOutParaServico(TLayOut Valor);
// The layout of a service name; "RecepcaoEvento" reads as LayNFeEventoAN.
TLayOut ServicoParaLayOut(bool& ok, const QString& Servico);
QString FinalidadeNFeParaCodigo(TfisFinalidadeNFe Valor);
TfisFinalidadeNFe CodigoParaFinalidadeNFe(bool& ok, const QString& Codigo);
QString TipoOperacaoParaCodigo(TfisTipoOperacao Valor);
TfisTipoOperacao CodigoParaTipoOperacao(bool& ok, const QString& Codigo);
QString CondicaoVeiculoParaCodigo(TfisCondicaoVeiculo Valor);
TfisCondicaoVeiculo CodigoParaCondicaoVeiculo(bool& ok, const QString& Codigo);
QString TipoArmaParaCodigo(TfisTipoArma Valor);
TfisTipoArma CodigoParaTipoArma(bool& ok, const QString& Codigo);
QString IndEscalaParaCodigo(TfisIndEscala Valor);
TfisIndEscala CodigoParaIndEscala(bool& ok, const QString& Codigo);
QString ModalidadeFreteParaCodigo(TfisModalidadeFrete Valor);
TfisModalidadeFrete CodigoParaModalidadeFrete(bool& ok, const QString& Codigo);
QString AutorizacaoParaCodigo(TAutorizacao Valor);
TAutorizacao CodigoParaAutorizacao(bool& ok, const QString& Codigo);
QString IndIntermedParaCodigo(TindIntermed Valor);
TindIntermed CodigoParaIndIntermed(bool& ok, const QString& Codigo);
QString TpAtoParaCodigo(TtpAto Valor);
TtpAto CodigoParaTpAto(bool& ok, const QString& Codigo);

// "NFCe" for moNFCe, "NFe" for every other value.
QString ModeloDFParaPrefixo(TfisModeloDF Valor);

// The layout version as text ("4.00"); empty for a value outside the list.
QString VersaoDFParaTexto(TfisVersaoDF Valor);
// The layout version as a number (4.0); 0 for a value outside the list.
double VersaoDFParaNumero(TfisVersaoDF Valor);
// The layout version of a number: below 3.0 ve200, below 3.1 ve300, below
// 4.0 ve310, else ve400. ok is always set to true.
TfisVersaoDF NumeroParaVersaoDF(bool& ok, double Numero);

// "0", "1" or "2"; empty for a value outside the list.
QString VersaoQrCodeParaCodigo(TfisVersaoQrCode Valor);
// 0, 1 or 2; 0 for a value outside the list.
double VersaoQrCodeParaNumero(TfisVersaoQrCode Valor);

// The schema of a layout; schErro for a value outside the list.
TSchemaNFe LayOutParaSchema(TLayOut Valor);
// The value name without its "sch" prefix ("Nfe", "consReciNFe").
QString SchemaNFeParaTexto(TSchemaNFe Valor);
// "e" + the event type code for the schemas of events; empty for the others.
QString SchemaEventoParaTexto(TSchemaNFe Valor);

// The NF-e reading of an event type code (a TStrToTpEvento); an unknown code
// reads as teNaoMapeado and false.
TfisTpEvento CodigoParaEventoNFe(bool& ok, const QString& Codigo);

// Registers CodigoParaEventoNFe as the event converter of the kind "NFe".
// The invoice layer calls it at start-up, before any event code is read;
// calling it again changes nothing. Thread-safe.
void RegistrarConversorEventoNFe();
