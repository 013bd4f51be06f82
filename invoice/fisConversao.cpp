/*
 * Converts fiscal-document enumerations to and from their text codes, and supplies descriptions,
 * event codes, event folder names and schema names. Most conversions are thin wrappers that pass
 * one constant table of code and value rows to the EnumParaCodigo or CodigoParaEnum templates, and
 * the readers report success through their ok argument. A few arrays are indexed directly by an
 * enum's integer value instead, and each is guarded by a bounds check or a static_assert. The only
 * shared mutable state is the event converter registry: RegistrarConversorEvento fills it under a
 * mutex, and EventoDoTextoPorDFe reads it, so a document kind must be registered before its events
 * can be read.
 */
#include "fisConversao.h"

#include "VelBase.h"
#include "VelDFeUtil.h"
#include "VelUtilStrings.h"

#include <iterator>
#include <mutex>
#include <vector>

namespace {

// ---- General tables ----

const TLinhaCodigo<TfisIndicadorPagamento> tabIndicadorPagamento[] = {
    {"0", ipVista},
    {"1", ipPrazo},
    {"2", ipOutras},
    {"", ipNenhum},
};

// Each TLinhaCodigo row pairs a text code with an enum value. This table and the ones like it are
// the whole definition of a conversion pair further down, so a value without a row has no code in
// either direction.
const TLinhaCodigo<TfisTipoImpressao> tabTipoImpressao[] = {
    {"0", tiSemGeracao},
    {"1", tiRetrato},
    {"2", tiPaisagem},
    {"3", tiSimplificado},
    {"4", tiNFCe},
    {"5", tiMsgEletronica},
};

// Codes run from "1" to "9" and there is no "0" row, so a "0" in the input has no value here.
const TLinhaCodigo<TfisTipoEmissao> tabTipoEmissao[] = {
    {"1", teNormal},
    {"2", teContingencia},
    {"3", teSCAN},
    {"4", teDPEC},
    {"5", teFSDA},
    {"6", teSVCAN},
    {"7", teSVCRS},
    {"8", teSVCSP},
    {"9", teOffLine},
};

// Two rows only, so any code other than "1" or "2" has no value in this table.
const TLinhaCodigo<TfisTipoAmbiente> tabTipoAmbiente[] = {
    {"1", taProducao},
    {"2", taHomologacao},
};

const TLinhaCodigo<TfisProcessoEmissao> tabProcessoEmissao[] = {
    {"0", peAplicativoContribuinte},
    {"1", peAvulsaFisco},
    {"2", peAvulsaContribuinte},
    {"3", peContribuinteAplicativoFisco},
};

const TLinhaCodigo<TfisTipoNFe> tabTipoNFe[] = {
    {"0", tnEntrada},
    {"1", tnSaida},
};

// Codes start at "1", as in tabTipoEmissao, so "0" has no row.
const TLinhaCodigo<TfisDestinoOperacao> tabDestinoOperacao[] = {
    {"1", doInterna},
    {"2", doInterestadual},
    {"3", doExterior},
};

const TLinhaCodigo<TfisConsumidorFinal> tabConsumidorFinal[] = {
    {"0", cfNao},
    {"1", cfConsumidorFinal},
};

// Codes jump from "5" to "9", so "6" to "8" have no value.
const TLinhaCodigo<TfisPresencaComprador> tabPresencaComprador[] = {
    {"0", pcNao},
    {"1", pcPresencial},
    {"2", pcInternet},
    {"3", pcTeleatendimento},
    {"4", pcEntregaDomicilio},
    {"5", pcPresencialForaEstabelecimento},
    {"9", pcOutros},
};

const TLinhaCodigo<TfisindIEDest> tabIndIEDest[] = {
    {"1", inContribuinte},
    {"2", inIsento},
    {"9", inNaoContribuinte},
};

// Codes are text, not numbers: "10" to "13" are rows of their own, separate from "1" to "3", and a
// zero-padded form such as "01" has no row.
const TLinhaCodigo<TfisTipoViaTransp> tabTipoViaTransp[] = {
    {"1", tvMaritima},
    {"2", tvFluvial},
    {"3", tvLacustre},
    {"4", tvAerea},
    {"5", tvPostal},
    {"6", tvFerroviaria},
    {"7", tvRodoviaria},
    {"8", tvConduto},
    {"9", tvMeiosProprios},
    {"10", tvEntradaSaidaFicta},
    {"11", tvCourier},
    {"12", tvEmMaos},
    {"13", tvPorReboque},
};

const TLinhaCodigo<TfisTipoIntermedio> tabTipoIntermedio[] = {
    {"1", tiContaPropria},
    {"2", tiContaOrdem},
    {"3", tiEncomenda},
};

// The empty code gets a value of its own, tiNaoInformado, so an absent indicator has a row like
// the real codes.
const TLinhaCodigo<TtpIntegra> tabTpIntegra[] = {
    {"", tiNaoInformado},
    {"1", tiPagIntegrado},
    {"2", tiPagNaoIntegrado},
};

const TLinhaCodigo<TfisIndicadorProcesso> tabIndicadorProcesso[] = {
    {"0", ipSEFAZ},
    {"1", ipJusticaFederal},
    {"2", ipJusticaEstadual},
    {"3", ipSecexRFB},
    {"9", ipOutros},
};

// Both "" and "3" carry crtRegimeNormal, so reading either code gives the same value, and the
// value alone cannot show which of the two was read.
const TLinhaCodigo<TfisCRT> tabCRT[] = {
    {"", crtRegimeNormal},
    {"1", crtSimplesNacional},
    {"2", crtSimplesExcessoReceita},
    {"3", crtRegimeNormal},
};

const TLinhaCodigo<TfisIndicadorTotal> tabIndicadorTotal[] = {
    {"0", itNaoSomaTotalNFe},
    {"1", itSomaTotalNFe},
};

// These codes mix a digit and a letter; the empty row gives an absent reference its own value,
// ECFModRefVazio.
const TLinhaCodigo<TfisECFModRef> tabECFModRef[] = {
    {"", ECFModRefVazio},
    {"2B", ECFModRef2B},
    {"2C", ECFModRef2C},
    {"2D", ECFModRef2D},
};

// Codes are zero-padded two-digit text, with gaps between "05" and "10" and between "19" and "90".
// CodigoParaFormaPagamento turns any code without a row into fpOutro.
const TLinhaCodigo<TfisFormaPagamento> tabFormaPagamento[] = {
    {"01", fpDinheiro},
    {"02", fpCheque},
    {"03", fpCartaoCredito},
    {"04", fpCartaoDebito},
    {"05", fpCreditoLoja},
    {"10", fpValeAlimentacao},
    {"11", fpValeRefeicao},
    {"12", fpValePresente},
    {"13", fpValeCombustivel},
    {"14", fpDuplicataMercantil},
    {"15", fpBoletoBancario},
    {"16", fpDepositoBancario},
    {"17", fpPagamentoInstantaneo},
    {"18", fpTransfBancario},
    {"19", fpProgramaFidelidade},
    {"90", fpSemPagamento},
    {"98", fpRegimeEspecial},
    {"99", fpOutro},
};

// The empty row pairs "" with BandeiraCartaoNaoInformada, which is also the value
// CodigoParaBandeiraCartao returns when no row matches.
const TLinhaCodigo<TfisBandeiraCartao> tabBandeiraCartao[] = {
    {"01", bcVisa},
    {"02", bcMasterCard},
    {"03", bcAmericanExpress},
    {"04", bcSorocred},
    {"05", bcDinersClub},
    {"06", bcElo},
    {"07", bcHipercard},
    {"08", bcAura},
    {"09", bcCabal},
    {"10", bcAlelo},
    {"11", bcBanesCard},
    {"12", bcCalCard},
    {"13", bcCredz},
    {"14", bcDiscover},
    {"15", bcGoodCard},
    {"16", bcGreenCard},
    {"17", bcHiper},
    {"18", bcJcB},
    {"19", bcMais},
    {"20", bcMaxVan},
    {"21", bcPolicard},
    {"22", bcRedeCompras},
    {"23", bcSodexo},
    {"24", bcValeCard},
    {"25", bcVerocheque},
    {"26", bcVR},
    {"27", bcTicket},
    {"99", bcOutros},
    {"", BandeiraCartaoNaoInformada},
};

// Descriptions, in value order.

const char16_t* const descricoesFormaPagamento[] = {
    u"Dinheiro",
    u"Cheque",
    u"Cartão de Crédito",
    u"Cartão de Débito",
    u"Crédito Loja",
    u"Vale Alimentação",
    u"Vale Refeição",
    u"Vale Presente",
    u"Vale Combustível",
    u"Duplicata Mercantil",
    u"Boleto Bancário",
    u"Deposito Bancário",
    u"Pagamento Instantâneo (PIX)",
    u"Transferência Bancária",
    u"Programa Fidelidade",
    u"Sem Pagamento",
    u"Regime Especial NFF",
    u"Outro",
};

// Indexed by the integer value of TfisBandeiraCartao, not by the card code. It has 28 entries
// against 29 rows in tabBandeiraCartao, because BandeiraCartaoNaoInformada has no text. Any value
// whose integer is 28 or more gets an empty description from descricaoNaPosicao.
const char16_t* const descricoesBandeiraCartao[] = {
    u"Visa",
    u"MasterCard",
    u"AmericanExpress",
    u"Sorocred",
    u"Diners Club",
    u"Elo",
    u"Hipercard",
    u"Aura",
    u"Cabal",
    u"Alelo",
    u"BanesCard",
    u"CalCard",
    u"Credz",
    u"Discover",
    u"GoodCard",
    u"GreenCard",
    u"Hiper",
    u"JcB",
    u"Mais",
    u"MaxVan",
    u"Policard",
    u"RedeCompras",
    u"Sodexo",
    u"ValeCard",
    u"Verocheque",
    u"VR",
    u"Ticket",
    u"Outros",
};

// Five entries, one per row of tabIndicadorProcesso, looked up by the enum's integer. For example,
// ipOutros has the code "9", but its text comes from its position in the enum, not from that code.
const char16_t* const descricoesIndicadorProcesso[] = {
    u"SEFAZ",
    u"JUSTIÇA FEDERAL",
    u"JUSTIÇA ESTADUAL",
    u"SECEX / RFB",
    u"OUTROS",
};

// ---- Tax situation tables ----

const TLinhaCodigo<TfisOrigemMercadoria> tabOrigemMercadoria[] = {
    {"0", oeNacional},
    {"1", oeEstrangeiraImportacaoDireta},
    {"2", oeEstrangeiraAdquiridaBrasil},
    {"3", oeNacionalConteudoImportacaoSuperior40},
    {"4", oeNacionalProcessosBasicos},
    {"5", oeNacionalConteudoImportacaoInferiorIgual40},
    {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
    {"8", oeNacionalConteudoImportacaoSuperior70},
    {"9", oeReservadoParaUsoFuturo},
    {"", oeVazio},
};

// The ICMS situation reads its own codes and writes the plain CST.
const TLinhaCodigo<TfisCSTIcms> tabCSTICMSLido[] = {
    {"", cstVazio},
    {"00", cst00},
    {"10", cst10},
    {"20", cst20},
    {"30", cst30},
    {"40", cst40},
    {"41", cst41},
    {"45", cst45},
    {"50", cst50},
    {"51", cst51},
    {"60", cst60},
    {"70", cst70},
    {"80", cst80},
    {"81", cst81},
    {"90", cst90},
    {"91", cstICMSOutraUF},
    {"SN", cstICMSSN},
    {"10part", cstPart10},
    {"90part", cstPart90},
    {"41rep", cstRep41},
    {"60rep", cstRep60},
};

// Writing and reading use different tables. The read table keeps "91" and the suffixed codes such
// as "90part" and "41rep" distinct, while this write table collapses those values to plain CSTs. A
// round trip therefore loses the variant: cstPart90 writes "90", and "90" read back through
// tabCSTICMSLido gives cst90. Likewise cstICMSOutraUF writes "90", not "91".
const TLinhaCodigo<TfisCSTIcms> tabCSTICMSEscrito[] = {
    {"", cstVazio},
    {"00", cst00},
    {"10", cst10},
    {"20", cst20},
    {"30", cst30},
    {"40", cst40},
    {"41", cst41},
    {"45", cst45},
    {"50", cst50},
    {"51", cst51},
    {"60", cst60},
    {"70", cst70},
    {"80", cst80},
    {"81", cst81},
    {"90", cst90},
    {"90", cstICMSOutraUF},
    {"SN", cstICMSSN},
    {"10", cstPart10},
    {"90", cstPart90},
    {"41", cstRep41},
    {"60", cstRep60},
};

// Codes are three digits. The empty row maps to csosnVazio, so an absent CSOSN has its own value.
const TLinhaCodigo<TfisCSOSNIcms> tabCSOSN[] = {
    {"", csosnVazio},
    {"101", csosn101},
    {"102", csosn102},
    {"103", csosn103},
    {"201", csosn201},
    {"202", csosn202},
    {"203", csosn203},
    {"300", csosn300},
    {"400", csosn400},
    {"500", csosn500},
    {"900", csosn900},
};

// The empty row gives dbiNenhum. Rows are paired by code, so its place at the end does not change
// which row a code matches.
const TLinhaCodigo<TfisDeterminacaoBaseIcms> tabDeterminacaoBaseIcms[] = {
    {"0", dbiMargemValorAgregado},
    {"1", dbiPauta},
    {"2", dbiPrecoTabelado},
    {"3", dbiValorOperacao},
    {"", dbiNenhum},
};

// Unlike tabDeterminacaoBaseIcms, this table has no empty row, so an empty code has no value here.
const TLinhaCodigo<TfisDeterminacaoBaseIcmsST> tabDeterminacaoBaseIcmsST[] = {
    {"0", dbisPrecoTabelado},
    {"1", dbisListaNegativa},
    {"2", dbisListaPositiva},
    {"3", dbisListaNeutra},
    {"4", dbisMargemValorAgregado},
    {"5", dbisPauta},
    {"6", dbisValordaOperacao},
};

// Codes run "1" to "12", then jump to "16" and "90". Values between those codes have no row.
const TLinhaCodigo<TfisMotivoDesoneracaoICMS> tabMotivoDesoneracaoICMS[] = {
    {"1", mdiTaxi},
    {"2", mdiDeficienteFisico},
    {"3", mdiProdutorAgropecuario},
    {"4", mdiFrotistaLocadora},
    {"5", mdiDiplomaticoConsular},
    {"6", mdiAmazoniaLivreComercio},
    {"7", mdiSuframa},
    {"8", mdiVendaOrgaosPublicos},
    {"9", mdiOutros},
    {"10", mdiDeficienteCondutor},
    {"11", mdiDeficienteNaoCondutor},
    {"12", mdiOrgaoFomento},
    {"16", mdiOlimpiadaRio2016},
    {"90", mdiSolicitadoFisco},
};

// Rows are not in code order. Every code and every value appears once, so the order does not
// change which row pairs with which.
const TLinhaCodigo<TfisCstIpi> tabCstIpi[] = {
    {"00", ipi00},
    {"49", ipi49},
    {"50", ipi50},
    {"99", ipi99},
    {"01", ipi01},
    {"02", ipi02},
    {"03", ipi03},
    {"04", ipi04},
    {"05", ipi05},
    {"51", ipi51},
    {"52", ipi52},
    {"53", ipi53},
    {"54", ipi54},
    {"55", ipi55},
};

// Holds 33 codes: "01" to "09", "49" to "56", "60" to "67", "70" to "75", "98" and "99".
// tabCstCofins below lists the same codes row for row.
const TLinhaCodigo<TfisCstPis> tabCstPis[] = {
    {"01", pis01},
    {"02", pis02},
    {"03", pis03},
    {"04", pis04},
    {"05", pis05},
    {"06", pis06},
    {"07", pis07},
    {"08", pis08},
    {"09", pis09},
    {"49", pis49},
    {"50", pis50},
    {"51", pis51},
    {"52", pis52},
    {"53", pis53},
    {"54", pis54},
    {"55", pis55},
    {"56", pis56},
    {"60", pis60},
    {"61", pis61},
    {"62", pis62},
    {"63", pis63},
    {"64", pis64},
    {"65", pis65},
    {"66", pis66},
    {"67", pis67},
    {"70", pis70},
    {"71", pis71},
    {"72", pis72},
    {"73", pis73},
    {"74", pis74},
    {"75", pis75},
    {"98", pis98},
    {"99", pis99},
};

// Same 33 codes as tabCstPis, paired with the cof values instead.
const TLinhaCodigo<TfisCstCofins> tabCstCofins[] = {
    {"01", cof01},
    {"02", cof02},
    {"03", cof03},
    {"04", cof04},
    {"05", cof05},
    {"06", cof06},
    {"07", cof07},
    {"08", cof08},
    {"09", cof09},
    {"49", cof49},
    {"50", cof50},
    {"51", cof51},
    {"52", cof52},
    {"53", cof53},
    {"54", cof54},
    {"55", cof55},
    {"56", cof56},
    {"60", cof60},
    {"61", cof61},
    {"62", cof62},
    {"63", cof63},
    {"64", cof64},
    {"65", cof65},
    {"66", cof66},
    {"67", cof67},
    {"70", cof70},
    {"71", cof71},
    {"72", cof72},
    {"73", cof73},
    {"74", cof74},
    {"75", cof75},
    {"98", cof98},
    {"99", cof99},
};

// The empty row lets an absent indicator read as ispNenhum instead of having no row.
const TLinhaCodigo<TIndSomaPISST> tabIndSomaPISST[] = {
    {"", ispNenhum},
    {"0", ispPISSTNaoCompoe},
    {"1", ispPISSTCompoe},
};

// Mirrors tabIndSomaPISST: the empty code maps to iscNenhum.
const TLinhaCodigo<TIndSomaCOFINSST> tabIndSomaCOFINSST[] = {
    {"", iscNenhum},
    {"0", iscCOFINSSTNaoCompoe},
    {"1", iscCOFINSSTCompoe},
};

// Single-letter codes plus an empty row for ISSQNcSitTribVazio.
const TLinhaCodigo<TfisISSQNcSitTrib> tabISSQNcSitTrib[] = {
    {"", ISSQNcSitTribVazio},
    {"N", ISSQNcSitTribNORMAL},
    {"R", ISSQNcSitTribRETIDA},
    {"S", ISSQNcSitTribSUBSTITUTA},
    {"I", ISSQNcSitTribISENTA},
};

const TLinhaCodigo<TfisindISS> tabIndISS[] = {
    {"1", iiExigivel},
    {"2", iiNaoIncidencia},
    {"3", iiIsencao},
    {"4", iiExportacao},
    {"5", iiImunidade},
    {"6", iiExigSuspDecisaoJudicial},
    {"7", iiExigSuspProcessoAdm},
};

const TLinhaCodigo<TfisindIncentivo> tabIndIncentivo[] = {
    {"1", iiSim},
    {"2", iiNao},
};

// The "none" value has the real code "0" and there is no empty row, so an empty code has no value
// here.
const TLinhaCodigo<TfisRegTribISSQN> tabRegTribISSQN[] = {
    {"0", RTISSNenhum},
    {"1", RTISSMicroempresaMunicipal},
    {"2", RTISSEstimativa},
    {"3", RTISSSociedadeProfissionais},
    {"4", RTISSCooperativa},
    {"5", RTISSMEI},
    {"6", RTISSMEEPP},
};

// Group and position texts of the ICMS situations.

const TLinhaCodigo<TfisCSTIcms> tabCSTICMSPosicao[] = {
    {"02", cst00},
    {"03", cst10},
    {"04", cst20},
    {"05", cst30},
    {"06", cst40},
    {"06", cst41},
    {"06", cst50},
    {"07", cst51},
    {"08", cst60},
    {"09", cst70},
    {"10", cst80},
    {"11", cst81},
    {"12", cst90},
    {"10a", cstPart10},
    {"10a", cstPart90},
    {"10b", cstRep41},
    {"10b", cstRep60},
};

// Several CSOSN values share one group text: csosn103, csosn300 and csosn400 all give "102", and
// csosn203 gives "202". Only CSOSNParaGrupo uses this table, in the value-to-text direction, so
// the repeated codes are never read back. csosnVazio has no row.
const TLinhaCodigo<TfisCSOSNIcms> tabCSOSNGrupo[] = {
    {"101", csosn101},
    {"102", csosn102},
    {"102", csosn103},
    {"102", csosn300},
    {"102", csosn400},
    {"201", csosn201},
    {"202", csosn202},
    {"202", csosn203},
    {"500", csosn500},
    {"900", csosn900},
};

// Runs parallel to tabCSOSNGrupo: each group has one position text, so "102" corresponds to "10d"
// and "202" to "10f".
const TLinhaCodigo<TfisCSOSNIcms> tabCSOSNPosicao[] = {
    {"10c", csosn101},
    {"10d", csosn102},
    {"10d", csosn103},
    {"10d", csosn300},
    {"10d", csosn400},
    {"10e", csosn201},
    {"10f", csosn202},
    {"10f", csosn203},
    {"10g", csosn500},
    {"10h", csosn900},
};

// ---- Event tables ----

// One code per TfisTpEvento value, in value order.
const char* const codigosEvento[] = {
    "-99999",  // teNaoMapeado
    "110110",  // teCCe
    "110111",  // teCancelamento
    "210200",  // teManifDestConfirmacao
    "210210",  // teManifDestCiencia
    "210220",  // teManifDestDesconhecimento
    "210240",  // teManifDestOperNaoRealizada
    "110112",  // teEncerramento
    "110113",  // teEPEC
    "110114",  // teInclusaoCondutor
    "110160",  // teMultiModal
    "310620",  // teRegistroPassagem
    "510620",  // teRegistroPassagemBRId
    "110140",  // teEPECNFe
    "610600",  // teRegistroCTe
    "610501",  // teRegistroPassagemNFeCancelado
    "610550",  // teRegistroPassagemNFeRFID
    "610601",  // teCTeCancelado
    "610611",  // teMDFeCancelado
    "990900",  // teVistoriaSuframa
    "111500",  // tePedProrrog1
    "111501",  // tePedProrrog2
    "111502",  // teCanPedProrrog1
    "111503",  // teCanPedProrrog2
    "411500",  // teEventoFiscoPP1
    "411501",  // teEventoFiscoPP2
    "411502",  // teEventoFiscoCPP1
    "411503",  // teEventoFiscoCPP2
    "610500",  // teRegistroPassagemNFe
    "990910",  // teConfInternalizacao
    "000000",  // teCTeAutorizado
    "610610",  // teMDFeAutorizado
    "610110",  // tePrestDesacordo
    "110170",  // teGTV
    "310610",  // teMDFeAutorizado2
    "110115",  // teNaoEmbarque
    "310611",  // teMDFeCancelado2
    "610614",  // teMDFeAutorizadoComCTe
    "610510",  // teRegPasNfeProMDFe
    "610514",  // teRegPasNfeProMDFeCte
    "610554",  // teRegPasAutMDFeComCte
    "610615",  // teCancelamentoMDFeAutComCTe
    "790700",  // teAverbacaoExportacao
    "240130",  // teAutCteComplementar
    "240131",  // teCancCteComplementar
    "240140",  // teCTeSubstituicao
    "240150",  // teCTeAnulacao
    "240160",  // teLiberacaoEPEC
    "240170",  // teLiberacaoPrazoCanc
    "440130",  // teAutorizadoRedespacho
    "440140",  // teautorizadoRedespIntermed
    "440150",  // teAutorizadoSubcontratacao
    "440160",  // teautorizadoServMultimodal
    "110112",  // teCancSubst
    "110116",  // teAlteracaoPoltrona
    "110180",  // teComprEntrega
    "110181",  // teCancComprEntrega
    "110115",  // teInclusaoDFe
    "240140",  // teAutorizadoSubstituicao
    "240150",  // teAutorizadoAjuste
    "240170",  // teLiberacaoPrazoCancelado
    "110116",  // tePagamentoOperacao
    "110117",  // teExcessoBagagem
    "310112",  // teEncerramentoFisco
    "110130",  // teComprEntregaNFe
    "110131",  // teCancComprEntregaNFe
    "110150",  // teAtorInteressadoNFe
    "610130",  // teComprEntregaCTe
    "610131",  // teCancComprEntregaCTe
    "110117",  // teConfirmaServMDFe
    "110118",  // teAlteracaoPagtoServMDFe
};
// Fails the build unless the array has exactly one code for each value from 0 up to
// teAlteracaoPagtoServMDFe. Several values share a code, for example "110112" for both
// teEncerramento and teCancSubst, so this array can only map a value to a code, never a code back
// to a value.
static_assert(std::size(codigosEvento) == teAlteracaoPagtoServMDFe + 1);

// Folder names of the events; the values missing here have none.
const TLinhaCodigo<TfisTpEvento> tabNomeEvento[] = {
    {"NaoMapeado", teNaoMapeado},
    {"CCe", teCCe},
    {"Cancelamento", teCancelamento},
    {"ManifDestConfirmacao", teManifDestConfirmacao},
    {"ManifDestCiencia", teManifDestCiencia},
    {"ManifDestDesconhecimento", teManifDestDesconhecimento},
    {"ManifDestOperNaoRealizada", teManifDestOperNaoRealizada},
    {"Encerramento", teEncerramento},
    {"EPEC", teEPEC},
    {"InclusaoCondutor", teInclusaoCondutor},
    {"MultiModal", teMultiModal},
    {"RegistroPassagem", teRegistroPassagem},
    {"RegistroPassagemBRId", teRegistroPassagemBRId},
    {"EPECNFe", teEPECNFe},
    {"RegistroCTe", teRegistroCTe},
    {"RegistroPassagemNFeCancelado", teRegistroPassagemNFeCancelado},
    {"RegistroPassagemNFeRFID", teRegistroPassagemNFeRFID},
    {"CTeCancelado", teCTeCancelado},
    {"MDFeCancelado", teMDFeCancelado},
    {"VistoriaSuframa", teVistoriaSuframa},
    {"PedProrrog1", tePedProrrog1},
    {"PedProrrog2", tePedProrrog2},
    {"CanPedProrrog1", teCanPedProrrog1},
    {"CanPedProrrog2", teCanPedProrrog2},
    {"EventoFiscoPP1", teEventoFiscoPP1},
    {"EventoFiscoPP2", teEventoFiscoPP2},
    {"EventoFiscoCPP1", teEventoFiscoCPP1},
    {"EventoFiscoCPP2", teEventoFiscoCPP2},
    {"RegistroPassagemNFe", teRegistroPassagemNFe},
    {"ConfInternalizacao", teConfInternalizacao},
    {"CTeAutorizado", teCTeAutorizado},
    {"MDFeAutorizado", teMDFeAutorizado},
    {"PrestDesacordo", tePrestDesacordo},
    {"GTV", teGTV},
    {"MDFeAutorizado2", teMDFeAutorizado2},
    {"NaoEmbarque", teNaoEmbarque},
    {"MDFeCancelado2", teMDFeCancelado2},
    {"MDFeAutorizadoComCTe", teMDFeAutorizadoComCTe},
    {"RegPasNfeProMDFe", teRegPasNfeProMDFe},
    {"RegPasNfeProMDFeCte", teRegPasNfeProMDFeCte},
    {"RegPasAutMDFeComCte", teRegPasAutMDFeComCte},
    {"CancelamentoMDFeAutComCTe", teCancelamentoMDFeAutComCTe},
    {"AverbacaoExportacao", teAverbacaoExportacao},
    {"AutCteComplementar", teAutCteComplementar},
    {"CancCteComplementar", teCancCteComplementar},
    {"CTeSubstituicao", teCTeSubstituicao},
    {"CTeAnulacao", teCTeAnulacao},
    {"LiberacaoEPEC", teLiberacaoEPEC},
    {"LiberacaoPrazoCanc", teLiberacaoPrazoCanc},
    {"AutorizadoRedespacho", teAutorizadoRedespacho},
    {"AutorizadoRedespIntermed", teautorizadoRedespIntermed},
    {"AutorizadoSubcontratacao", teAutorizadoSubcontratacao},
    {"AutorizadoServMultimodal", teautorizadoServMultimodal},
    {"CancelamentoPorSubstituicao", teCancSubst},
    {"AlteracaoPoltrona", teAlteracaoPoltrona},
    {"ExcessoBagagem", teExcessoBagagem},
    {"EncerramentoFisco", teEncerramentoFisco},
    {"teComprEntregaNFe", teComprEntregaNFe},
    {"CancComprEntregaNFe", teCancComprEntregaNFe},
    {"AtorInteressadoNFe", teAtorInteressadoNFe},
    {"teComprEntregaCTe", teComprEntregaCTe},
    {"CancComprEntregaCTe", teCancComprEntregaCTe},
};

// Codes "4", "7" and "8" have no row.
const TLinhaCodigo<TfisTipoAutor> tabTipoAutor[] = {
    {"1", taEmpresaEmitente},
    {"2", taEmpresaDestinataria},
    {"3", taEmpresa},
    {"5", taFisco},
    {"6", taRFB},
    {"9", taOutros},
};

const TLinhaCodigo<TfisIndOperacao> tabIndOperacao[] = {
    {"1", ioConsultaCSC},
    {"2", ioNovoCSC},
    {"3", ioRevogaCSC},
};

// Only read through CodigoParaSituacaoDFe. There is no writer for these codes.
const TLinhaCodigo<TSituacaoDFe> tabSituacaoDFe[] = {
    {"1", snAutorizado},
    {"2", snDenegado},
    {"3", snCancelado},
    {"4", snEncerrado},
};

// Two-digit codes, read only, through CodigoParaModal.
const TLinhaCodigo<TpcteModal> tabModal[] = {
    {"01", mdRodoviario},
    {"02", mdAereo},
    {"03", mdAquaviario},
    {"04", mdFerroviario},
    {"05", mdDutoviario},
    {"06", mdMultimodal},
};

// Value names of TSchemaDFe, in value order.
const char* const nomesSchemaDFe[] = {
    "schresNFe",
    "schresEvento",
    "schprocNFe",
    "schprocEventoNFe",
    "schresCTe",
    "schprocCTe",
    "schprocCTeOS",
    "schprocEventoCTe",
    "schresMDFe",
    "schprocMDFe",
    "schprocEventoMDFe",
    "schresBPe",
    "schprocBPe",
    "schprocEventoBPe",
    "schprocGTVe",
};
// Fails the build unless there is one name for each TSchemaDFe value up to schprocGTVe.
// SchemaDoNome returns the index of the matching name as the enum value, so the names must stay in
// the enum's order.
static_assert(std::size(nomesSchemaDFe) == schprocGTVe + 1);

// The description at a value's position; empty outside the list.
QString descricaoNaPosicao(int Valor, std::span<const char16_t* const> Descricoes) {
  // Negative values and values at or past the end both give an empty string. The sign is tested
  // before the cast to size_t, so a negative value cannot wrap around to a large index.
  if (Valor < 0 || static_cast<size_t>(Valor) >= Descricoes.size())
    return QString();
  // Each entry is a null-terminated UTF-16 literal, which fromUtf16 reads up to its terminator.
  return QString::fromUtf16(Descricoes[static_cast<size_t>(Valor)]);
}

// The event converter registry: one entry per document kind.
struct TRegistroEventos {
  // Guards Entradas in both RegistrarConversorEvento and EventoDoTextoPorDFe.
  std::mutex Lock;
  // Holds at most one entry per name, stored as returned by AsciiUpperCase. Entries are only
  // appended and never removed in this file.
  std::vector<TStrToTpEventoDFe> Entradas;
};

// The registry is a function-local static, so the language constructs it once, on first call, even
// when threads race. It is therefore built before any registration uses it, whenever that
// registration happens.
TRegistroEventos& registroEventos() {
  static TRegistroEventos registro;
  return registro;
}

}  // namespace

bool CodigoIgual(const QString& Codigo, const char* CodigoDaLinha) {
  // Compares ignoring case, with the row's code read as Latin-1. For example, "sn" equals "SN" and
  // "10PART" equals "10part".
  return Codigo.compare(QLatin1String(CodigoDaLinha), Qt::CaseInsensitive) == 0;
}

QString EnumParaCodigoTabela(int Valor, std::span<const char* const> Codigos) {
  // Same bounds rule as descricaoNaPosicao. For example, a Valor of 1 gives "110110" from
  // codigosEvento, and -1 or a value past the end gives an empty string.
  if (Valor < 0 || static_cast<size_t>(Valor) >= Codigos.size())
    return QString();
  return QString::fromLatin1(Codigos[static_cast<size_t>(Valor)]);
}

// ---- General enumerations ----

QString IndicadorPagamentoParaCodigo(TfisIndicadorPagamento Valor) {
  // Each writer and reader pair below passes the same table in both directions. The CST ICMS pair
  // is the exception: it writes from one table and reads from another.
  return EnumParaCodigo<TfisIndicadorPagamento>(Valor, tabIndicadorPagamento);
}
TfisIndicadorPagamento CodigoParaIndicadorPagamento(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisIndicadorPagamento>(ok, Codigo, tabIndicadorPagamento);
}

QString TipoImpressaoParaCodigo(TfisTipoImpressao Valor) {
  return EnumParaCodigo<TfisTipoImpressao>(Valor, tabTipoImpressao);
}
TfisTipoImpressao CodigoParaTipoImpressao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoImpressao>(ok, Codigo, tabTipoImpressao);
}

QString TipoEmissaoParaCodigo(TfisTipoEmissao Valor) {
  return EnumParaCodigo<TfisTipoEmissao>(Valor, tabTipoEmissao);
}
TfisTipoEmissao CodigoParaTipoEmissao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoEmissao>(ok, Codigo, tabTipoEmissao);
}

QString TipoAmbienteParaCodigo(TfisTipoAmbiente Valor) {
  return EnumParaCodigo<TfisTipoAmbiente>(Valor, tabTipoAmbiente);
}
TfisTipoAmbiente CodigoParaTipoAmbiente(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoAmbiente>(ok, Codigo, tabTipoAmbiente);
}

QString ProcessoEmissaoParaCodigo(TfisProcessoEmissao Valor) {
  return EnumParaCodigo<TfisProcessoEmissao>(Valor, tabProcessoEmissao);
}
TfisProcessoEmissao CodigoParaProcessoEmissao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisProcessoEmissao>(ok, Codigo, tabProcessoEmissao);
}

QString TipoNFeParaCodigo(TfisTipoNFe Valor) {
  return EnumParaCodigo<TfisTipoNFe>(Valor, tabTipoNFe);
}
TfisTipoNFe CodigoParaTipoNFe(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoNFe>(ok, Codigo, tabTipoNFe);
}

QString DestinoOperacaoParaCodigo(TfisDestinoOperacao Valor) {
  return EnumParaCodigo<TfisDestinoOperacao>(Valor, tabDestinoOperacao);
}
TfisDestinoOperacao CodigoParaDestinoOperacao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisDestinoOperacao>(ok, Codigo, tabDestinoOperacao);
}

QString ConsumidorFinalParaCodigo(TfisConsumidorFinal Valor) {
  return EnumParaCodigo<TfisConsumidorFinal>(Valor, tabConsumidorFinal);
}
TfisConsumidorFinal CodigoParaConsumidorFinal(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisConsumidorFinal>(ok, Codigo, tabConsumidorFinal);
}

QString PresencaCompradorParaCodigo(TfisPresencaComprador Valor) {
  return EnumParaCodigo<TfisPresencaComprador>(Valor, tabPresencaComprador);
}
TfisPresencaComprador CodigoParaPresencaComprador(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisPresencaComprador>(ok, Codigo, tabPresencaComprador);
}

QString IndIEDestParaCodigo(TfisindIEDest Valor) {
  return EnumParaCodigo<TfisindIEDest>(Valor, tabIndIEDest);
}
TfisindIEDest CodigoParaIndIEDest(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisindIEDest>(ok, Codigo, tabIndIEDest);
}

QString TipoViaTranspParaCodigo(TfisTipoViaTransp Valor) {
  return EnumParaCodigo<TfisTipoViaTransp>(Valor, tabTipoViaTransp);
}
TfisTipoViaTransp CodigoParaTipoViaTransp(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoViaTransp>(ok, Codigo, tabTipoViaTransp);
}

QString TipoIntermedioParaCodigo(TfisTipoIntermedio Valor) {
  return EnumParaCodigo<TfisTipoIntermedio>(Valor, tabTipoIntermedio);
}
TfisTipoIntermedio CodigoParaTipoIntermedio(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoIntermedio>(ok, Codigo, tabTipoIntermedio);
}

QString TpIntegraParaCodigo(TtpIntegra Valor) {
  return EnumParaCodigo<TtpIntegra>(Valor, tabTpIntegra);
}
TtpIntegra CodigoParaTpIntegra(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TtpIntegra>(ok, Codigo, tabTpIntegra);
}

QString IndicadorProcessoParaCodigo(TfisIndicadorProcesso Valor) {
  return EnumParaCodigo<TfisIndicadorProcesso>(Valor, tabIndicadorProcesso);
}
TfisIndicadorProcesso CodigoParaIndicadorProcesso(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisIndicadorProcesso>(ok, Codigo, tabIndicadorProcesso);
}

QString CRTParaCodigo(TfisCRT Valor) {
  return EnumParaCodigo<TfisCRT>(Valor, tabCRT);
}
TfisCRT CodigoParaCRT(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisCRT>(ok, Codigo, tabCRT);
}

QString IndicadorTotalParaCodigo(TfisIndicadorTotal Valor) {
  return EnumParaCodigo<TfisIndicadorTotal>(Valor, tabIndicadorTotal);
}
TfisIndicadorTotal CodigoParaIndicadorTotal(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisIndicadorTotal>(ok, Codigo, tabIndicadorTotal);
}

QString ECFModRefParaCodigo(TfisECFModRef Valor) {
  return EnumParaCodigo<TfisECFModRef>(Valor, tabECFModRef);
}
TfisECFModRef CodigoParaECFModRef(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisECFModRef>(ok, Codigo, tabECFModRef);
}

QString FormaPagamentoParaCodigo(TfisFormaPagamento Valor) {
  return EnumParaCodigo<TfisFormaPagamento>(Valor, tabFormaPagamento);
}
TfisFormaPagamento CodigoParaFormaPagamento(bool& ok, const QString& Codigo) {
  const TfisFormaPagamento valor =
      CodigoParaEnum<TfisFormaPagamento>(ok, Codigo, tabFormaPagamento);
  // When ok comes back false, fpOutro replaces whatever the lookup returned. For example, "07" has
  // no row, so it yields fpOutro with ok false.
  return ok ? valor : fpOutro;
}

QString BandeiraCartaoParaCodigo(TfisBandeiraCartao Valor) {
  return EnumParaCodigo<TfisBandeiraCartao>(Valor, tabBandeiraCartao);
}
TfisBandeiraCartao CodigoParaBandeiraCartao(bool& ok, const QString& Codigo) {
  const TfisBandeiraCartao valor =
      CodigoParaEnum<TfisBandeiraCartao>(ok, Codigo, tabBandeiraCartao);
  // A failed read gives the same value as the empty-code row, so only ok tells an unmatched code
  // apart from an empty one.
  return ok ? valor : BandeiraCartaoNaoInformada;
}

QString DescricaoFormaPagamento(TfisFormaPagamento Valor, const QString& xPag) {
  // xPag is used only for fpOutro, and only when it is not empty. Every other value ignores xPag
  // and takes its text from descricoesFormaPagamento.
  if (Valor == fpOutro && !xPag.isEmpty())
    return xPag;
  // The enum is passed as its integer, so the description is chosen by declaration position, not
  // by the payment code.
  return descricaoNaPosicao(Valor, descricoesFormaPagamento);
}

QString DescricaoBandeiraCartao(TfisBandeiraCartao Valor) {
  return descricaoNaPosicao(Valor, descricoesBandeiraCartao);
}

QString DescricaoIndicadorProcesso(TfisIndicadorProcesso Valor) {
  return descricaoNaPosicao(Valor, descricoesIndicadorProcesso);
}

QString SiglaDoCodigoIBGE(int Codigo) {
  // Only a state's own code: the further codes of the Federal District
  // (90, 91) have no abbreviation here.
  const QString uf = UFDoCodigo(Codigo);
  // Checks the round trip: the abbreviation is kept only when CodigoDaUF of it gives back the same
  // code. Any other code, including one UFDoCodigo cannot resolve, gives an empty string.
  return CodigoDaUF(uf) == Codigo ? uf : QString();
}

// ---- Tax situations ----

QString OrigemMercadoriaParaCodigo(TfisOrigemMercadoria Valor) {
  return EnumParaCodigo<TfisOrigemMercadoria>(Valor, tabOrigemMercadoria);
}
TfisOrigemMercadoria CodigoParaOrigemMercadoria(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisOrigemMercadoria>(ok, Codigo, tabOrigemMercadoria);
}

QString CSTICMSParaCodigo(TfisCSTIcms Valor) {
  // Writes through tabCSTICMSEscrito, so the suffixed variants come out as plain CSTs.
  return EnumParaCodigo<TfisCSTIcms>(Valor, tabCSTICMSEscrito);
}
TfisCSTIcms CodigoParaCSTICMS(bool& ok, const QString& Codigo) {
  // Reads through tabCSTICMSLido, where "91", "10part", "90part", "41rep" and "60rep" each reach
  // their own value.
  return CodigoParaEnum<TfisCSTIcms>(ok, Codigo, tabCSTICMSLido);
}

QString CSOSNParaCodigo(TfisCSOSNIcms Valor) {
  return EnumParaCodigo<TfisCSOSNIcms>(Valor, tabCSOSN);
}
TfisCSOSNIcms CodigoParaCSOSN(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisCSOSNIcms>(ok, Codigo, tabCSOSN);
}

QString DeterminacaoBaseIcmsParaCodigo(TfisDeterminacaoBaseIcms Valor) {
  return EnumParaCodigo<TfisDeterminacaoBaseIcms>(Valor, tabDeterminacaoBaseIcms);
}
TfisDeterminacaoBaseIcms CodigoParaDeterminacaoBaseIcms(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisDeterminacaoBaseIcms>(ok, Codigo, tabDeterminacaoBaseIcms);
}

QString DeterminacaoBaseIcmsSTParaCodigo(TfisDeterminacaoBaseIcmsST Valor) {
  return EnumParaCodigo<TfisDeterminacaoBaseIcmsST>(Valor, tabDeterminacaoBaseIcmsST);
}
TfisDeterminacaoBaseIcmsST CodigoParaDeterminacaoBaseIcmsST(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisDeterminacaoBaseIcmsST>(ok, Codigo, tabDeterminacaoBaseIcmsST);
}

QString MotivoDesoneracaoICMSParaCodigo(TfisMotivoDesoneracaoICMS Valor) {
  return EnumParaCodigo<TfisMotivoDesoneracaoICMS>(Valor, tabMotivoDesoneracaoICMS);
}
TfisMotivoDesoneracaoICMS CodigoParaMotivoDesoneracaoICMS(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisMotivoDesoneracaoICMS>(ok, Codigo, tabMotivoDesoneracaoICMS);
}

QString CstIpiParaCodigo(TfisCstIpi Valor) {
  return EnumParaCodigo<TfisCstIpi>(Valor, tabCstIpi);
}
TfisCstIpi CodigoParaCstIpi(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisCstIpi>(ok, Codigo, tabCstIpi);
}

QString CstPisParaCodigo(TfisCstPis Valor) {
  return EnumParaCodigo<TfisCstPis>(Valor, tabCstPis);
}
TfisCstPis CodigoParaCstPis(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisCstPis>(ok, Codigo, tabCstPis);
}

QString CstCofinsParaCodigo(TfisCstCofins Valor) {
  return EnumParaCodigo<TfisCstCofins>(Valor, tabCstCofins);
}
TfisCstCofins CodigoParaCstCofins(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisCstCofins>(ok, Codigo, tabCstCofins);
}

QString IndSomaPISSTParaCodigo(TIndSomaPISST Valor) {
  return EnumParaCodigo<TIndSomaPISST>(Valor, tabIndSomaPISST);
}
TIndSomaPISST CodigoParaIndSomaPISST(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TIndSomaPISST>(ok, Codigo, tabIndSomaPISST);
}

QString IndSomaCOFINSSTParaCodigo(TIndSomaCOFINSST Valor) {
  return EnumParaCodigo<TIndSomaCOFINSST>(Valor, tabIndSomaCOFINSST);
}
TIndSomaCOFINSST CodigoParaIndSomaCOFINSST(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TIndSomaCOFINSST>(ok, Codigo, tabIndSomaCOFINSST);
}

QString ISSQNcSitTribParaCodigo(TfisISSQNcSitTrib Valor) {
  return EnumParaCodigo<TfisISSQNcSitTrib>(Valor, tabISSQNcSitTrib);
}
TfisISSQNcSitTrib CodigoParaISSQNcSitTrib(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisISSQNcSitTrib>(ok, Codigo, tabISSQNcSitTrib);
}

QString IndISSParaCodigo(TfisindISS Valor) {
  return EnumParaCodigo<TfisindISS>(Valor, tabIndISS);
}
TfisindISS CodigoParaIndISS(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisindISS>(ok, Codigo, tabIndISS);
}

QString IndIncentivoParaCodigo(TfisindIncentivo Valor) {
  return EnumParaCodigo<TfisindIncentivo>(Valor, tabIndIncentivo);
}
TfisindIncentivo CodigoParaIndIncentivo(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisindIncentivo>(ok, Codigo, tabIndIncentivo);
}

QString RegTribISSQNParaCodigo(TfisRegTribISSQN Valor) {
  return EnumParaCodigo<TfisRegTribISSQN>(Valor, tabRegTribISSQN);
}
TfisRegTribISSQN CodigoParaRegTribISSQN(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisRegTribISSQN>(ok, Codigo, tabRegTribISSQN);
}

QString CSTICMSParaPosicao(TfisCSTIcms Valor) {
  // Values with no row in tabCSTICMSPosicao, such as cst45, cstICMSSN, cstICMSOutraUF and
  // cstVazio, get whatever EnumParaCodigo gives for a value missing from its table. Several values
  // share a position, for example cst40, cst41 and cst50 all give "06".
  return EnumParaCodigo<TfisCSTIcms>(Valor, tabCSTICMSPosicao);
}

QString CSOSNParaGrupo(TfisCSOSNIcms Valor) {
  // Groups are shared as laid out in tabCSOSNGrupo; csosnVazio has no row there.
  return EnumParaCodigo<TfisCSOSNIcms>(Valor, tabCSOSNGrupo);
}

QString CSOSNParaPosicao(TfisCSOSNIcms Valor) {
  return EnumParaCodigo<TfisCSOSNIcms>(Valor, tabCSOSNPosicao);
}

// ---- Events, administration and distribution ----

QString CodigoDoEvento(TfisTpEvento Valor) {
  // Looks up by position in codigosEvento rather than through a code table, because several events
  // share a code and a table of code and value pairs could not tell them apart when read.
  return EnumParaCodigoTabela(Valor, codigosEvento);
}

QString NomeDoEvento(TfisTpEvento Valor) {
  // tabNomeEvento has no row for some values, such as teInclusaoDFe and teConfirmaServMDFe. Some
  // names also differ from the value name; for example, teCancSubst gives
  // "CancelamentoPorSubstituicao".
  return EnumParaCodigo<TfisTpEvento>(Valor, tabNomeEvento);
}

void RegistrarConversorEvento(TStrToTpEvento Conversor, const QString& NomeDFe) {
  // The name goes through AsciiUpperCase, as in EventoDoTextoPorDFe, so registration and lookup
  // compare names in the same form.
  const QString nome = AsciiUpperCase(NomeDFe);
  TRegistroEventos& registro = registroEventos();
  const std::lock_guard<std::mutex> trava(registro.Lock);
  for (const TStrToTpEventoDFe& entrada : registro.Entradas) {
    // A name that is already registered keeps its first converter; later calls with the same name
    // do nothing.
    if (entrada.NomeDFe == nome)
      return;
  }
  // Stores the normalized name, which is the form the lookup compares against.
  registro.Entradas.push_back({Conversor, nome});
}

TfisTpEvento EventoDoTextoPorDFe(bool& ok, const QString& Codigo, const QString& NomeDFe) {
  const QString nome = AsciiUpperCase(NomeDFe);
  TStrToTpEvento conversor = nullptr;
  {
    TRegistroEventos& registro = registroEventos();
    const std::lock_guard<std::mutex> trava(registro.Lock);
    for (const TStrToTpEventoDFe& entrada : registro.Entradas) {
      // Registration rejects duplicate names, so at most one entry can match here.
      if (entrada.NomeDFe == nome)
        conversor = entrada.StrToTpEventoMethod;
    }
  }
  // The converter runs outside the lock: it may itself read the registry.
  if (conversor == nullptr)
    return teNaoMapeado;
  // ok is written only on this path, by the converter. On the teNaoMapeado return above, ok keeps
  // whatever value the caller passed in.
  return conversor(ok, Codigo);
}

QString TipoAutorParaCodigo(TfisTipoAutor Valor) {
  return EnumParaCodigo<TfisTipoAutor>(Valor, tabTipoAutor);
}
TfisTipoAutor CodigoParaTipoAutor(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisTipoAutor>(ok, Codigo, tabTipoAutor);
}

QString IndOperacaoParaCodigo(TfisIndOperacao Valor) {
  return EnumParaCodigo<TfisIndOperacao>(Valor, tabIndOperacao);
}
TfisIndOperacao CodigoParaIndOperacao(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TfisIndOperacao>(ok, Codigo, tabIndOperacao);
}

TSituacaoDFe CodigoParaSituacaoDFe(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TSituacaoDFe>(ok, Codigo, tabSituacaoDFe);
}

TpcteModal CodigoParaModal(bool& ok, const QString& Codigo) {
  return CodigoParaEnum<TpcteModal>(ok, Codigo, tabModal);
}

TSchemaDFe SchemaDoNome(const QString& Nome) {
  // Everything from the first underscore on is dropped. For example, "resEvento_x" becomes
  // "resEvento".
  const qsizetype sublinhado = Nome.indexOf(u'_');
  QString nome = sublinhado < 0 ? Nome : Nome.left(sublinhado);
  // The prefix test is case-sensitive: only a lowercase "sch" is kept as it is. So "resEvento"
  // becomes "schresEvento", while "SCHresNFe" gets a second prefix and becomes "schSCHresNFe".
  if (!nome.startsWith(QLatin1String("sch")))
    nome.prepend(QLatin1String("sch"));

  const QString procurado = AsciiUpperCase(nome);
  for (size_t i = 0; i < std::size(nomesSchemaDFe); ++i) {
    // The comparison ignores case through AsciiUpperCase on both sides. "schresEvento" matches
    // entry 1 and returns schresEvento, because the array index equals the enum value.
    if (AsciiUpperCase(QString::fromLatin1(nomesSchemaDFe[i])) == procurado)
      return static_cast<TSchemaDFe>(i);
  }
  // Throws when no name matches; the message quotes the name after its prefix has been added.
  throw Exception(QStringLiteral("\"%1\" não é um valor TSchemaDFe válido.").arg(nome));
}
