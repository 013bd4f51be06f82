/*
 * Converts the NF-e specific enumerations (document model, layout version, QR code version,
 * service layouts, schemas, vehicle and freight fields, event types) to and from their XML codes.
 * Each code table is a local array of (code, value) rows passed as a span to CodigoParaEnum or
 * EnumParaCodigo, so a table's first row decides what an unknown code reads as. Version numbers,
 * layout schemas and schema names are arrays indexed by the enumeration value, and a static_assert
 * ties each count to a named value. The tables are constant. RegistrarConversorEventoNFe must run
 * before the event registry is asked to read NF-e event codes.
 */
#include "fisConversaoNFe.h"

#include <iterator>

namespace {

// An unknown model code such as "57" reads as moNFe (the first row) with ok false, so ok alone
// tells it apart from "55".
const TLinhaCodigo<TfisModeloDF> tabModeloDF[] = {
    {"55", moNFe},
    {"65", moNFCe},
};

// Codes must match exactly up to letter case, so "4.0" or "4" matches no row and reads as ve200
// with ok false.
const TLinhaCodigo<TfisVersaoDF> tabVersaoDF[] = {
    {"2.00", ve200},
    {"3.00", ve300},
    {"3.10", ve310},
    {"4.00", ve400},
};

// Indexed by the TfisVersaoDF value, so entries must follow the enumeration's order: ve310, at
// index 2, gives 3.1.
const double numerosVersaoDF[] = {2.0, 3.0, 3.1, 4.0};
// Adding a value before ve400 without adding its number here breaks the build.
static_assert(std::size(numerosVersaoDF) == ve400 + 1);

const TLinhaCodigo<TfisVersaoQrCode> tabVersaoQrCode[] = {
    {"0", veqr000},
    {"1", veqr100},
    {"2", veqr200},
};

// Indexed the same way: veqr100 gives 1.0.
const double numerosVersaoQrCode[] = {0.0, 1.0, 2.0};
static_assert(std::size(numerosVersaoQrCode) == veqr200 + 1);

// The service name of each layout (the key prefix of the services table).
const TLinhaCodigo<TLayOut> tabServico[] = {
    {"NfeRecepcao", LayNfeRecepcao},
    {"NfeRetRecepcao", LayNfeRetRecepcao},
    {"NfeCancelamento", LayNfeCancelamento},
    {"NfeInutilizacao", LayNfeInutilizacao},
    {"NfeConsultaProtocolo", LayNfeConsulta},
    {"NfeStatusServico", LayNfeStatusServico},
    {"NfeConsultaCadastro", LayNfeCadastro},
    {"RecepcaoEvento", LayNFeCCe},
    {"RecepcaoEvento", LayNFeEvento},
    {"RecepcaoEvento", LayNFeEventoAN},
    {"NfeConsultaDest", LayNFeConsNFeDest},
    {"NfeDownloadNF", LayNFeDownloadNFe},
    {"NfeAutorizacao", LayNfeAutorizacao},
    {"NfeRetAutorizacao", LayNfeRetAutorizacao},
    {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
    {"NFeDistribuicaoDFe", LayDistDFeInt},
    {"EventoEPEC", LayNFCeEPEC},
};

// The schema of each layout, in TLayOut order.
const TSchemaNFe schemasLayOut[] = {
    schNfe,           // LayNfeRecepcao
    schconsReciNFe,   // LayNfeRetRecepcao
    schcancNFe,       // LayNfeCancelamento
    schInutNFe,       // LayNfeInutilizacao
    schconsSitNFe,    // LayNfeConsulta
    schconsStatServ,  // LayNfeStatusServico
    schconsCad,       // LayNfeCadastro
    schenvEvento,     // LayNFeCCe
    schenvEvento,     // LayNFeEvento
    schenvEvento,     // LayNFeEventoAN
    schconsNFeDest,   // LayNFeConsNFeDest
    schdownloadNFe,   // LayNFeDownloadNFe
    schNfe,           // LayNfeAutorizacao
    schretEnviNFe,    // LayNfeRetAutorizacao
    schadmCscNFCe,    // LayAdministrarCSCNFCe
    schdistDFeInt,    // LayDistDFeInt
    scheventoEPEC,    // LayNFCeEPEC
};
// Adding a layout before LayNFCeEPEC without its schema here breaks the build.
static_assert(std::size(schemasLayOut) == LayNFCeEPEC + 1);

// Value names of TSchemaNFe, in value order.
const char* const nomesSchemaNFe[] = {
    "schErro",
    "schNfe",
    "schcancNFe",
    "schInutNFe",
    "schEnvCCe",
    "schEnvEventoCancNFe",
    "schEnvConfRecebto",
    "schEnvEPEC",
    "schconsReciNFe",
    "schconsSitNFe",
    "schconsStatServ",
    "schconsCad",
    "schenvEvento",
    "schconsNFeDest",
    "schdownloadNFe",
    "schretEnviNFe",
    "schadmCscNFCe",
    "schdistDFeInt",
    "scheventoEPEC",
    "schCancSubst",
    "schPedProrrog1",
    "schPedProrrog2",
    "schCanPedProrrog1",
    "schCanPedProrrog2",
    "schManifDestConfirmacao",
    "schManifDestCiencia",
    "schManifDestDesconhecimento",
    "schManifDestOperNaoRealizada",
    "schCompEntrega",
    "schCancCompEntrega",
    "schAtorInteressadoNFe",
};
// SchemaNFeParaTexto drops three characters, so every name here must begin with "sch".
static_assert(std::size(nomesSchemaNFe) == schAtorInteressadoNFe + 1);

// Only event schemas have rows. Any other schema, schNfe for example, converts to the empty text.
const TLinhaCodigo<TSchemaNFe> tabSchemaEvento[] = {
    {"e110110", schEnvCCe},
    {"e110111", schcancNFe},
    {"e110112", schCancSubst},
    {"e110140", schEnvEPEC},
    {"e111500", schPedProrrog1},
    {"e111501", schPedProrrog2},
    {"e111502", schCanPedProrrog1},
    {"e111503", schCanPedProrrog2},
    {"e210200", schManifDestConfirmacao},
    {"e210210", schManifDestCiencia},
    {"e210220", schManifDestDesconhecimento},
    {"e210240", schManifDestOperNaoRealizada},
    {"e110130", schCompEntrega},
    {"e110131", schCancCompEntrega},
    {"e110150", schAtorInteressadoNFe},
};

const TLinhaCodigo<TfisFinalidadeNFe> tabFinalidadeNFe[] = {
    {"1", fnNormal},
    {"2", fnComplementar},
    {"3", fnAjuste},
    {"4", fnDevolucao},
};

// The "0" row is last, so an unknown code reads as toVendaConcessionaria (the first row) with ok
// false, not as toOutros.
const TLinhaCodigo<TfisTipoOperacao> tabTipoOperacao[] = {
    {"1", toVendaConcessionaria},
    {"2", toFaturamentoDireto},
    {"3", toVendaDireta},
    {"0", toOutros},
};

const TLinhaCodigo<TfisCondicaoVeiculo> tabCondicaoVeiculo[] = {
    {"1", cvAcabado},
    {"2", cvInacabado},
    {"3", cvSemiAcabado},
};

const TLinhaCodigo<TfisTipoArma> tabTipoArma[] = {
    {"0", taUsoPermitido},
    {"1", taUsoRestrito},
};

// The empty code reads as ieNenhum with ok true, because two empty texts compare equal. An unknown
// code such as "X" reads as ieRelevante with ok false.
const TLinhaCodigo<TfisIndEscala> tabIndEscala[] = {
    {"S", ieRelevante},
    {"N", ieNaoRelevante},
    {"", ieNenhum},
};

// Codes 5 to 8 have no row, so "5" reads as mfContaEmitente with ok false.
const TLinhaCodigo<TfisModalidadeFrete> tabModalidadeFrete[] = {
    {"0", mfContaEmitente},
    {"1", mfContaDestinatario},
    {"2", mfContaTerceiros},
    {"3", mfProprioRemetente},
    {"4", mfProprioDestinatario},
    {"9", mfSemFrete},
};

// The empty code and an unknown code both give iiSemOperacao. Only ok, true for "" and false for
// "7", tells them apart.
const TLinhaCodigo<TindIntermed> tabIndIntermed[] = {
    {"", iiSemOperacao},
    {"0", iiOperacaoSemIntermediador},
    {"1", iiOperacaoComIntermediador},
};

// The lookup neither pads nor trims, so "8" matches nothing and reads as taNenhum with ok false,
// while "08" gives taTermoAcordo.
const TLinhaCodigo<TtpAto> tabTpAto[] = {
    {"", taNenhum},
    {"08", taTermoAcordo},
    {"10", taRegimeEspecial},
    {"12", taAutorizacaoEspecifica},
};

const TLinhaCodigo<TAutorizacao> tabAutorizacao[] = {
    {"0", taNaoPermite},
    {"1", taPermite},
};

// Any unknown code reads as teNaoMapeado with ok false, while "-99999" gives teNaoMapeado with ok
// true. No code or value repeats, so the order of the later rows changes no result.
const TLinhaCodigo<TfisTpEvento> tabEventoNFe[] = {
    {"-99999", teNaoMapeado},
    {"110110", teCCe},
    {"110111", teCancelamento},
    {"110112", teCancSubst},
    {"110140", teEPECNFe},
    {"111500", tePedProrrog1},
    {"111501", tePedProrrog2},
    {"111502", teCanPedProrrog1},
    {"111503", teCanPedProrrog2},
    {"210200", teManifDestConfirmacao},
    {"210210", teManifDestCiencia},
    {"210220", teManifDestDesconhecimento},
    {"210240", teManifDestOperNaoRealizada},
    {"610600", teRegistroCTe},
    {"610614", teMDFeAutorizadoComCTe},
    {"790700", teAverbacaoExportacao},
    {"990900", teVistoriaSuframa},
    {"990910", teConfInternalizacao},
    {"110180", teComprEntrega},
    {"610554", teRegPasAutMDFeComCte},
    {"610510", teRegPasNfeProMDFe},
    {"610615", teCancelamentoMDFeAutComCTe},
    {"610610", teMDFeAutorizado},
    {"110130", teComprEntregaNFe},
    {"110131", teCancComprEntregaNFe},
    {"110150", teAtorInteressadoNFe},
    {"610130", teComprEntregaCTe},
    {"610131", teCancComprEntregaCTe},
    {"610601", teCTeCancelado},
};

}  // namespace

QString ModeloDFParaCodigo(TfisModeloDF Valor) {
  return EnumParaCodigo<TfisModeloDF>(Valor, tabModeloDF);
}
TfisModeloDF CodigoParaModeloDF(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisModeloDF>(ok, Codigo, tabModeloDF);
}

// LayNFeCCe, LayNFeEvento and LayNFeEventoAN all write "RecepcaoEvento".
QString LayOutParaServico(TLayOut Valor) {
  return EnumParaCodigo<TLayOut>(Valor, tabServico);
}
// The last matching row wins, so "RecepcaoEvento" always reads back as LayNFeEventoAN. An unknown
// service reads as LayNfeRecepcao with ok false.
TLayOut ServicoParaLayOut(bool& ok, const QString& Servico) {
  return CodigoParaEnum<TLayOut>(ok, Servico, tabServico);
}

QString FinalidadeNFeParaCodigo(TfisFinalidadeNFe Valor) {
  return EnumParaCodigo<TfisFinalidadeNFe>(Valor, tabFinalidadeNFe);
}
TfisFinalidadeNFe CodigoParaFinalidadeNFe(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisFinalidadeNFe>(ok, Codigo, tabFinalidadeNFe);
}

QString TipoOperacaoParaCodigo(TfisTipoOperacao Valor) {
  return EnumParaCodigo<TfisTipoOperacao>(Valor, tabTipoOperacao);
}
TfisTipoOperacao CodigoParaTipoOperacao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoOperacao>(ok, Codigo, tabTipoOperacao);
}

QString CondicaoVeiculoParaCodigo(TfisCondicaoVeiculo Valor) {
  return EnumParaCodigo<TfisCondicaoVeiculo>(Valor, tabCondicaoVeiculo);
}
TfisCondicaoVeiculo CodigoParaCondicaoVeiculo(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisCondicaoVeiculo>(ok, Codigo, tabCondicaoVeiculo);
}

QString TipoArmaParaCodigo(TfisTipoArma Valor) {
  return EnumParaCodigo<TfisTipoArma>(Valor, tabTipoArma);
}
TfisTipoArma CodigoParaTipoArma(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoArma>(ok, Codigo, tabTipoArma);
}

QString IndEscalaParaCodigo(TfisIndEscala Valor) {
  return EnumParaCodigo<TfisIndEscala>(Valor, tabIndEscala);
}
TfisIndEscala CodigoParaIndEscala(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisIndEscala>(ok, Codigo, tabIndEscala);
}

QString ModalidadeFreteParaCodigo(TfisModalidadeFrete Valor) {
  return EnumParaCodigo<TfisModalidadeFrete>(Valor, tabModalidadeFrete);
}
TfisModalidadeFrete CodigoParaModalidadeFrete(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisModalidadeFrete>(ok, Codigo, tabModalidadeFrete);
}

QString AutorizacaoParaCodigo(TAutorizacao Valor) {
  return EnumParaCodigo<TAutorizacao>(Valor, tabAutorizacao);
}
TAutorizacao CodigoParaAutorizacao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TAutorizacao>(ok, Codigo, tabAutorizacao);
}

QString IndIntermedParaCodigo(TindIntermed Valor) {
  return EnumParaCodigo<TindIntermed>(Valor, tabIndIntermed);
}
TindIntermed CodigoParaIndIntermed(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TindIntermed>(ok, Codigo, tabIndIntermed);
}

QString TpAtoParaCodigo(TtpAto Valor) {
  return EnumParaCodigo<TtpAto>(Valor, tabTpAto);
}
TtpAto CodigoParaTpAto(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TtpAto>(ok, Codigo, tabTpAto);
}

// Every value other than moNFCe gives "NFe".
QString ModeloDFParaPrefixo(TfisModeloDF Valor) {
  return Valor == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

QString VersaoDFParaTexto(TfisVersaoDF Valor) {
  return EnumParaCodigo<TfisVersaoDF>(Valor, tabVersaoDF);
}

// A byte past the array gives 0.0.
double VersaoDFParaNumero(TfisVersaoDF Valor) {
  return Valor < std::size(numerosVersaoDF) ? numerosVersaoDF[Valor] : 0.0;
}

TfisVersaoDF NumeroParaVersaoDF(bool& ok, double Numero) {
  // ok is set to true for every input, so it never signals an unsupported number.
  ok = true;
  if (Numero < 3.0)
    return ve200;
  if (Numero < 3.1)
    return ve300;
  if (Numero < 4.0)
    return ve310;
  return ve400;
}

QString VersaoQrCodeParaCodigo(TfisVersaoQrCode Valor) {
  return EnumParaCodigo<TfisVersaoQrCode>(Valor, tabVersaoQrCode);
}

double VersaoQrCodeParaNumero(TfisVersaoQrCode Valor) {
  return Valor < std::size(numerosVersaoQrCode) ? numerosVersaoQrCode[Valor] : 0.0;
}

// A byte past the array gives schErro instead of an array read.
TSchemaNFe LayOutParaSchema(TLayOut Valor) {
  return Valor < std::size(schemasLayOut) ? schemasLayOut[Valor] : schErro;
}

// mid(3) drops the "sch" prefix, so schconsReciNFe gives "consReciNFe" and schErro gives "Erro". A
// value outside the list gives the empty text.
QString SchemaNFeParaTexto(TSchemaNFe Valor) {
  return EnumParaCodigoTabela(Valor, nomesSchemaNFe).mid(3);
}

// For example, schEnvCCe gives "e110110".
QString SchemaEventoParaTexto(TSchemaNFe Valor) {
  return EnumParaCodigo<TSchemaNFe>(Valor, tabSchemaEvento);
}

TfisTpEvento CodigoParaEventoNFe(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTpEvento>(ok, Codigo, tabEventoNFe);
}

// The registry upper-cases the kind to "NFE", so lookups with "nfe" also reach this converter.
// Only a kind's first registration is kept, so a repeated call changes nothing. Until this call,
// EventoDoTextoPorDFe for NFe returns teNaoMapeado.
void RegistrarConversorEventoNFe() {
  RegistrarConversorEvento(&CodigoParaEventoNFe, QStringLiteral("NFe"));
}
