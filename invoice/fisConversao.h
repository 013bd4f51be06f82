// Enumerations of the NF-e family and their conversions to and from the
// codes the XML carries: the general enumerations, the tax situations, the
// event types with their converter registry, the distribution messages, the
// description texts the receipts print and the state table by IBGE code.
//
// Every enumeration is stored in one byte and numbered from 0 in declaration
// order. Each enumeration with codes has one ordered table of (code, value)
// rows; every conversion goes through the two table lookups below:
//   - code to value compares whole texts without regard to letter case (the
//     code is neither trimmed nor zero-filled) and takes the LAST matching
//     row; when no row matches, the result is the value of the table's FIRST
//     row and the success flag is false;
//   - value to code takes the last matching row; a value without a row gives
//     the empty code.
// All routines are free of state and may be called from any thread, except
// the event converter registry, which serialises its own access.
#pragma once

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <span>

// ---- Table lookups shared by every enumeration ----

// One row of a code table. Codes are ASCII.
template <typename E>
struct TLinhaCodigo {
  const char* Codigo;
  E Valor;
};

// True when the texts are equal without regard to letter case.
bool CodigoIgual(const QString& Codigo, const char* CodigoDaLinha);

// Code to value by the rule above; ok tells whether some row matched. An
// empty table gives the value 0 and false.
template <typename E>
E CodigoParaEnum(bool& ok, const QString& Codigo, std::span<const TLinhaCodigo<E>> Tabela) {
  ok = false;
  if (Tabela.empty())
    return E{};
  E resultado = Tabela.front().Valor;
  for (const TLinhaCodigo<E>& linha : Tabela) {
    if (CodigoIgual(Codigo, linha.Codigo)) {
      resultado = linha.Valor;
      ok = true;
    }
  }
  return resultado;
}

// Value to code by the rule above: the code of the last row holding the
// value, the empty text when no row holds it.
template <typename E>
QString EnumParaCodigo(E Valor, std::span<const TLinhaCodigo<E>> Tabela) {
  const char* codigo = "";
  for (const TLinhaCodigo<E>& linha : Tabela) {
    if (linha.Valor == Valor)
      codigo = linha.Codigo;
  }
  return QString::fromLatin1(codigo);
}

// The code at the value's position in a list of one code per value; the
// empty text for a value outside the list.
QString EnumParaCodigoTabela(int Valor, std::span<const char* const> Codigos);

// ---- General enumerations ----

enum TfisIndicadorPagamento : uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };

enum TfisTipoImpressao : uint8_t {
  tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica
};

enum TfisTipoEmissao : uint8_t {
  teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};

enum TfisTipoAmbiente : uint8_t { taProducao, taHomologacao };

enum TfisProcessoEmissao : uint8_t {
  peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};

enum TfisTipoNFe : uint8_t { tnEntrada, tnSaida };

enum TfisDestinoOperacao : uint8_t { doInterna, doInterestadual, doExterior };

enum TfisConsumidorFinal : uint8_t { cfNao, cfConsumidorFinal };

enum TfisPresencaComprador : uint8_t {
  pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio,
  pcPresencialForaEstabelecimento, pcOutros
};

enum TfisindIEDest : uint8_t { inContribuinte, inIsento, inNaoContribuinte };

enum TfisTipoViaTransp : uint8_t {
  tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria,
  tvConduto, tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};

enum TfisTipoIntermedio : uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };

enum TtpIntegra : uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

enum TfisIndicadorProcesso : uint8_t {
  ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros
};

enum TfisCRT : uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };

enum TfisIndicadorTotal : uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };

enum TfisECFModRef : uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };

enum TfisFormaPagamento : uint8_t {
  fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao,
  fpValeRefeicao, fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario,
  fpDepositoBancario, fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade,
  fpSemPagamento, fpRegimeEspecial, fpOutro
};

// The 28 named brands. The byte also holds BandeiraCartaoNaoInformada, which
// is none of them.
enum TfisBandeiraCartao : uint8_t {
  bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard,
  bcAura, bcCabal, bcAlelo, bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard,
  bcGreenCard, bcHiper, bcJcB, bcMais, bcMaxVan, bcPolicard, bcRedeCompras, bcSodexo,
  bcValeCard, bcVerocheque, bcVR, bcTicket, bcOutros
};

// The card brand of a payment that gives none (byte value 255).
inline constexpr TfisBandeiraCartao BandeiraCartaoNaoInformada = static_cast<TfisBandeiraCartao>(255);

// Enumerations without codes.
enum TDetFormato : uint8_t { tdetInteger, tdetMascara };

enum TfisTipoCampo : uint8_t {
  tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8,
  tcDe10, tcHor, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig, tcNumStr,
  tcInt64
};

enum TForcarGeracaoTag : uint8_t {
  fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre
};

QString IndicadorPagamentoParaCodigo(TfisIndicadorPagamento Valor);
TfisIndicadorPagamento CodigoParaIndicadorPagamento(bool& ok, const QString& Codigo);
QString TipoImpressaoParaCodigo(TfisTipoImpressao Valor);
TfisTipoImpressao CodigoParaTipoImpressao(bool& ok, const QString& Codigo);
QString TipoEmissaoParaCodigo(TfisTipoEmissao Valor);
TfisTipoEmissao CodigoParaTipoEmissao(bool& ok, const QString& Codigo);
QString TipoAmbienteParaCodigo(TfisTipoAmbiente Valor);
TfisTipoAmbiente CodigoParaTipoAmbiente(bool& ok, const QString& Codigo);
QString ProcessoEmissaoParaCodigo(TfisProcessoEmissao Valor);
TfisProcessoEmissao CodigoParaProcessoEmissao(bool& ok, const QString& Codigo);
QString TipoNFeParaCodigo(TfisTipoNFe Valor);
TfisTipoNFe CodigoParaTipoNFe(bool& ok, const QString& Codigo);
QString DestinoOperacaoParaCodigo(TfisDestinoOperacao Valor);
TfisDestinoOperacao CodigoParaDestinoOperacao(bool& ok, const QString& Codigo);
QString ConsumidorFinalParaCodigo(TfisConsumidorFinal Valor);
TfisConsumidorFinal CodigoParaConsumidorFinal(bool& ok, const QString& Codigo);
QString PresencaCompradorParaCodigo(TfisPresencaComprador Valor);
TfisPresencaComprador CodigoParaPresencaComprador(bool& ok, const QString& Codigo);
QString IndIEDestParaCodigo(TfisindIEDest Valor);
TfisindIEDest CodigoParaIndIEDest(bool& ok, const QString& Codigo);
QString TipoViaTranspParaCodigo(TfisTipoViaTransp Valor);
TfisTipoViaTransp CodigoParaTipoViaTransp(bool& ok, const QString& Codigo);
QString TipoIntermedioParaCodigo(TfisTipoIntermedio Valor);
TfisTipoIntermedio CodigoParaTipoIntermedio(bool& ok, const QString& Codigo);
QString TpIntegraParaCodigo(TtpIntegra Valor);
TtpIntegra CodigoParaTpIntegra(bool& ok, const QString& Codigo);
QString IndicadorProcessoParaCodigo(TfisIndicadorProcesso Valor);
TfisIndicadorProcesso CodigoParaIndicadorProcesso(bool& ok, const QString& Codigo);
QString CRTParaCodigo(TfisCRT Valor);
TfisCRT CodigoParaCRT(bool& ok, const QString& Codigo);
QString IndicadorTotalParaCodigo(TfisIndicadorTotal Valor);
TfisIndicadorTotal CodigoParaIndicadorTotal(bool& ok, const QString& Codigo);
QString ECFModRefParaCodigo(TfisECFModRef Valor);
TfisECFModRef CodigoParaECFModRef(bool& ok, const QString& Codigo);
QString FormaPagamentoParaCodigo(TfisFormaPagamento Valor);
// An unknown code reads as fpOutro (printed with the payment's xPag) and
// false, so that a new payment form is never printed as cash.
TfisFormaPagamento CodigoParaFormaPagamento(bool& ok, const QString& Codigo);
QString BandeiraCartaoParaCodigo(TfisBandeiraCartao Valor);
// An empty code reads as BandeiraCartaoNaoInformada and true; an unknown code
// as BandeiraCartaoNaoInformada and false, so that no brand is invented.
TfisBandeiraCartao CodigoParaBandeiraCartao(bool& ok, const QString& Codigo);

// The payment form's description; for fpOutro with a non-empty xPag, xPag
// unchanged.
QString DescricaoFormaPagamento(TfisFormaPagamento Valor, const QString& xPag);
// The brand's description; the empty text for a byte that is none of the 28
// named brands (BandeiraCartaoNaoInformada included).
QString DescricaoBandeiraCartao(TfisBandeiraCartao Valor);
// The process origin's description; the empty text for a value outside the
// list.
QString DescricaoIndicadorProcesso(TfisIndicadorProcesso Valor);
// The two-letter abbreviation of an IBGE state code; empty for an unknown
// code.
QString SiglaDoCodigoIBGE(int Codigo);

// ---- Tax situations ----

enum TfisOrigemMercadoria : uint8_t {
  oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40, oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70,
  oeReservadoParaUsoFuturo, oeVazio
};

enum TfisCSTIcms : uint8_t {
  cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81,
  cst90, cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60
};

enum TfisCSOSNIcms : uint8_t {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
  csosn500, csosn900
};

enum TfisDeterminacaoBaseIcms : uint8_t {
  dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};

enum TfisDeterminacaoBaseIcmsST : uint8_t {
  dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra,
  dbisMargemValorAgregado, dbisPauta, dbisValordaOperacao
};

enum TfisMotivoDesoneracaoICMS : uint8_t {
  mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora,
  mdiDiplomaticoConsular, mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos,
  mdiOutros, mdiDeficienteCondutor, mdiDeficienteNaoCondutor, mdiOrgaoFomento,
  mdiOlimpiadaRio2016, mdiSolicitadoFisco
};

enum TfisCstIpi : uint8_t {
  ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54,
  ipi55
};

enum TfisCstPis : uint8_t {
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52,
  pis53, pis54, pis55, pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70,
  pis71, pis72, pis73, pis74, pis75, pis98, pis99
};

enum TfisCstCofins : uint8_t {
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52,
  cof53, cof54, cof55, cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70,
  cof71, cof72, cof73, cof74, cof75, cof98, cof99
};

enum TIndSomaPISST : uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };

enum TIndSomaCOFINSST : uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };

enum TfisISSQNcSitTrib : uint8_t {
  ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA
};

enum TfisindISS : uint8_t {
  iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade,
  iiExigSuspDecisaoJudicial, iiExigSuspProcessoAdm
};

enum TfisindIncentivo : uint8_t { iiSim, iiNao };

enum TfisRegTribISSQN : uint8_t {
  RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa,
  RTISSMEI, RTISSMEEPP, RTISSNenhum
};

enum TfisindISSRet : uint8_t { iirSim, iirNao };

QString OrigemMercadoriaParaCodigo(TfisOrigemMercadoria Valor);
TfisOrigemMercadoria CodigoParaOrigemMercadoria(bool& ok, const QString& Codigo);
// Writes the plain CST of the value (cstPart10 as "10", cstICMSOutraUF as
// "90"); reads the codes of its own table ("10part", "91").
QString CSTICMSParaCodigo(TfisCSTIcms Valor);
TfisCSTIcms CodigoParaCSTICMS(bool& ok, const QString& Codigo);
QString CSOSNParaCodigo(TfisCSOSNIcms Valor);
TfisCSOSNIcms CodigoParaCSOSN(bool& ok, const QString& Codigo);
QString DeterminacaoBaseIcmsParaCodigo(TfisDeterminacaoBaseIcms Valor);
TfisDeterminacaoBaseIcms CodigoParaDeterminacaoBaseIcms(bool& ok, const QString& Codigo);
QString DeterminacaoBaseIcmsSTParaCodigo(TfisDeterminacaoBaseIcmsST Valor);
TfisDeterminacaoBaseIcmsST CodigoParaDeterminacaoBaseIcmsST(bool& ok, const QString& Codigo);
QString MotivoDesoneracaoICMSParaCodigo(TfisMotivoDesoneracaoICMS Valor);
TfisMotivoDesoneracaoICMS CodigoParaMotivoDesoneracaoICMS(bool& ok, const QString& Codigo);
QString CstIpiParaCodigo(TfisCstIpi Valor);
TfisCstIpi CodigoParaCstIpi(bool& ok, const QString& Codigo);
QString CstPisParaCodigo(TfisCstPis Valor);
TfisCstPis CodigoParaCstPis(bool& ok, const QString& Codigo);
QString CstCofinsParaCodigo(TfisCstCofins Valor);
TfisCstCofins CodigoParaCstCofins(bool& ok, const QString& Codigo);
QString IndSomaPISSTParaCodigo(TIndSomaPISST Valor);
TIndSomaPISST CodigoParaIndSomaPISST(bool& ok, const QString& Codigo);
QString IndSomaCOFINSSTParaCodigo(TIndSomaCOFINSST Valor);
TIndSomaCOFINSST CodigoParaIndSomaCOFINSST(bool& ok, const QString& Codigo);
QString ISSQNcSitTribParaCodigo(TfisISSQNcSitTrib Valor);
TfisISSQNcSitTrib CodigoParaISSQNcSitTrib(bool& ok, const QString& Codigo);
QString IndISSParaCodigo(TfisindISS Valor);
TfisindISS CodigoParaIndISS(bool& ok, const QString& Codigo);
QString IndIncentivoParaCodigo(TfisindIncentivo Valor);
TfisindIncentivo CodigoParaIndIncentivo(bool& ok, const QString& Codigo);
QString RegTribISSQNParaCodigo(TfisRegTribISSQN Valor);
TfisRegTribISSQN CodigoParaRegTribISSQN(bool& ok, const QString& Codigo);

// The layout position of the XML group carrying an ICMS situation ("02",
// "10a"...); empty for a situation without one.
QString CSTICMSParaPosicao(TfisCSTIcms Valor);
// The number of the Simples Nacional group of a CSOSN ("101", "102"...);
// empty for csosnVazio.
QString CSOSNParaGrupo(TfisCSOSNIcms Valor);
// The layout position of that group ("10c" ... "10h"); empty for csosnVazio.
QString CSOSNParaPosicao(TfisCSOSNIcms Valor);

// ---- Events, administration and distribution ----

enum TfisTpEvento : uint8_t {
  teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia,
  teManifDestDesconhecimento, teManifDestOperNaoRealizada, teEncerramento, teEPEC,
  teInclusaoCondutor, teMultiModal, teRegistroPassagem, teRegistroPassagemBRId, teEPECNFe,
  teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID, teCTeCancelado,
  teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
  teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2,
  teRegistroPassagemNFe, teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado,
  tePrestDesacordo, teGTV, teMDFeAutorizado2, teNaoEmbarque, teMDFeCancelado2,
  teMDFeAutorizadoComCTe, teRegPasNfeProMDFe, teRegPasNfeProMDFeCte, teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe, teAverbacaoExportacao, teAutCteComplementar,
  teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC,
  teLiberacaoPrazoCanc, teAutorizadoRedespacho, teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao, teautorizadoServMultimodal, teCancSubst, teAlteracaoPoltrona,
  teComprEntrega, teCancComprEntrega, teInclusaoDFe, teAutorizadoSubstituicao,
  teAutorizadoAjuste, teLiberacaoPrazoCancelado, tePagamentoOperacao, teExcessoBagagem,
  teEncerramentoFisco, teComprEntregaNFe, teCancComprEntregaNFe, teAtorInteressadoNFe,
  teComprEntregaCTe, teCancComprEntregaCTe, teConfirmaServMDFe, teAlteracaoPagtoServMDFe
};

enum TfisTipoAutor : uint8_t {
  taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros
};

enum TfisIndOperacao : uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

enum TSituacaoDFe : uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };

enum TpcteModal : uint8_t {
  mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal
};

enum TSchemaDFe : uint8_t {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS,
  schprocEventoCTe, schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe,
  schprocEventoBPe, schprocGTVe
};

// The six-digit event type code of a value ("-99999" for teNaoMapeado).
QString CodigoDoEvento(TfisTpEvento Valor);
// The event's folder name; empty for the values that have none.
QString NomeDoEvento(TfisTpEvento Valor);

// Reads an event type code for one kind of fiscal document.
using TStrToTpEvento = TfisTpEvento (*)(bool& ok, const QString& s);

// One entry of the event converter registry.
struct TStrToTpEventoDFe {
  TStrToTpEvento StrToTpEventoMethod;
  QString NomeDFe;  // the document kind, upper case ("NFE")
};

// Registers the converter of a document kind (upper-cased, letters a to z
// only). The first registration of a kind stays; later ones are ignored.
// Thread-safe.
void RegistrarConversorEvento(TStrToTpEvento Conversor, const QString& NomeDFe);

// Reads an event type code with the converter registered for the kind
// (letter case ignored). Without one the result is teNaoMapeado and ok is
// left as the caller set it. Thread-safe.
TfisTpEvento EventoDoTextoPorDFe(bool& ok, const QString& Codigo, const QString& NomeDFe);

QString TipoAutorParaCodigo(TfisTipoAutor Valor);
TfisTipoAutor CodigoParaTipoAutor(bool& ok, const QString& Codigo);
QString IndOperacaoParaCodigo(TfisIndOperacao Valor);
TfisIndOperacao CodigoParaIndOperacao(bool& ok, const QString& Codigo);
TSituacaoDFe CodigoParaSituacaoDFe(bool& ok, const QString& Codigo);
TpcteModal CodigoParaModal(bool& ok, const QString& Codigo);

// The schema of a distributed document from its schema name ("resNFe",
// "procNFe_v4.00.xsd"): the text before the first "_", with "sch" put in
// front unless it starts with exactly "sch", matched against the value names
// without regard to ASCII letter case. Raises Exception
// "\"<name>\" não é um valor TSchemaDFe válido." for an unknown name.
TSchemaDFe SchemaDoNome(const QString& Nome);
