/*
 * Tests the generic code-table lookups and the fiscal tables built on them. A small private table
 * pins down the lookup rule: letter case is ignored, the whole text is compared, the last matching
 * row wins when reading, the last row of a value wins when writing, and a miss returns the first
 * row's value. The real tables are then checked through shared case runners that wrap typed
 * readers and writers as int functions, by round trips over every enum value, and by their
 * descriptions. Event codes and names, the per-kind event converter registry (also from several
 * threads), and schema names of distributed documents close the file.
 */
#include "fisConversao.h"
#include "fisConversaoNFe.h"

#include "VelBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// ---- The lookup rule, on a table of its own ----

enum TCor : uint8_t { corAzul, corVerde, corVermelho, corSemLinha };

// The first row is not the first value, "v" stands twice, and corSemLinha
// has no row.
const TLinhaCodigo<TCor> tabCores[] = {
    {"VD", corVerde},
    {"az", corAzul},
    {"V", corVerde},
    {"V", corVermelho},
    {"", corAzul},
    {"AZ2", corAzul},
};

TEST(TabelaDeCodigos, CodigoParaEnumSegueARegra) {
  struct Caso {
    QString Codigo;
    TCor Esperado;
    bool Ok;
  };
  const std::vector<Caso> casos = {
      {"vd", corVerde, true},      // letter case ignored
      {"AZ", corAzul, true},
      {"v", corVermelho, true},    // the last matching row wins
      {"", corAzul, true},         // the empty code is a code like any other
      {"X", corVerde, false},      // unknown: the first row's value
      {" vd", corVerde, false},    // not trimmed
      {"0VD", corVerde, false},    // not zero-filled
      {"AZ22", corVerde, false},   // whole texts compared
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Codigo.toStdString());
    // Presetting ok to the opposite of the expected flag makes each row prove that CodigoParaEnum
    // writes it.
    bool ok = !caso.Ok;
    EXPECT_EQ(CodigoParaEnum<TCor>(ok, caso.Codigo, tabCores), caso.Esperado);
    EXPECT_EQ(ok, caso.Ok);
  }
}

TEST(TabelaDeCodigos, EnumParaCodigoSegueARegra) {
  EXPECT_EQ(EnumParaCodigo<TCor>(corVerde, tabCores), "V");      // last row of the value
  // corAzul has the rows "az", "" and "AZ2". Writing picks the last one, "AZ2", not the first.
  EXPECT_EQ(EnumParaCodigo<TCor>(corAzul, tabCores), "AZ2");
  EXPECT_EQ(EnumParaCodigo<TCor>(corVermelho, tabCores), "V");
  EXPECT_EQ(EnumParaCodigo<TCor>(corSemLinha, tabCores), "");    // value without a row
}

TEST(TabelaDeCodigos, TabelaPorPosicao) {
  const char* const codigos[] = {"A", "B"};
  // The table is indexed by position: index 1 gives "B". Indexes past the end (2) or below zero
  // give the empty text instead of reading outside the array.
  EXPECT_EQ(EnumParaCodigoTabela(1, codigos), "B");
  EXPECT_EQ(EnumParaCodigoTabela(2, codigos), "");
  EXPECT_EQ(EnumParaCodigoTabela(-1, codigos), "");
}

// ---- Real tables ----

using TLeitor = std::function<int(bool&, const QString&)>;
using TEscritor = std::function<QString(int)>;

// Wraps a typed reader as an int function, so one case list can hold readers of many enum types.
template <typename E>
TLeitor leitor(E (*Funcao)(bool&, const QString&)) {
  return [Funcao](bool& ok, const QString& codigo) { return static_cast<int>(Funcao(ok, codigo)); };
}

template <typename E>
TEscritor escritor(QString (*Funcao)(E)) {
  return [Funcao](int valor) { return Funcao(static_cast<E>(valor)); };
}

// One reading case: the table name for the trace, the reader, the code, the expected value as an
// int, and the expected ok flag.
struct CasoLeitura {
  const char* Tabela;
  TLeitor Ler;
  QString Codigo;
  int Esperado;
  bool Ok;
};

// Runs each row under a trace naming the table and the quoted code. It presets ok to the opposite
// of the expected flag, so a reader that leaves the flag untouched fails.
void conferirLeituras(const std::vector<CasoLeitura>& Casos) {
  for (const CasoLeitura& caso : Casos) {
    SCOPED_TRACE(std::string(caso.Tabela) + " \"" + caso.Codigo.toStdString() + "\"");
    bool ok = !caso.Ok;
    EXPECT_EQ(caso.Ler(ok, caso.Codigo), caso.Esperado);
    EXPECT_EQ(ok, caso.Ok);
  }
}

// One writing case: the table name, the writer, the enum value as an int, and the expected code.
struct CasoEscrita {
  const char* Tabela;
  TEscritor Escrever;
  int Valor;
  QString Esperado;
};

void conferirEscritas(const std::vector<CasoEscrita>& Casos) {
  for (const CasoEscrita& caso : Casos) {
    SCOPED_TRACE(std::string(caso.Tabela) + " " + std::to_string(caso.Valor));
    EXPECT_EQ(caso.Escrever(caso.Valor), caso.Esperado);
  }
}

TEST(TabelasGerais, LeituraDeCodigos) {
  // Misses return a default value with ok cleared, which is why "3" and "" give taProducao.
  // Several tables accept the empty code as valid: ipNenhum, tiNaoInformado, crtRegimeNormal,
  // ECFModRefVazio and BandeiraCartaoNaoInformada. Codes are not zero-filled, so "01" is no
  // TipoViaTransp code while "01" is a FormaPagamento code.
  conferirLeituras({
      {"TipoAmbiente", leitor(CodigoParaTipoAmbiente), "2", taHomologacao, true},
      {"TipoAmbiente", leitor(CodigoParaTipoAmbiente), "3", taProducao, false},
      {"TipoAmbiente", leitor(CodigoParaTipoAmbiente), "", taProducao, false},
      {"IndicadorPagamento", leitor(CodigoParaIndicadorPagamento), "", ipNenhum, true},
      {"IndicadorPagamento", leitor(CodigoParaIndicadorPagamento), "2", ipOutras, true},
      {"TipoImpressao", leitor(CodigoParaTipoImpressao), "4", tiNFCe, true},
      {"TipoEmissao", leitor(CodigoParaTipoEmissao), "9", teOffLine, true},
      {"TipoEmissao", leitor(CodigoParaTipoEmissao), "0", teNormal, false},
      {"ProcessoEmissao", leitor(CodigoParaProcessoEmissao), "3", peContribuinteAplicativoFisco, true},
      {"TipoNFe", leitor(CodigoParaTipoNFe), "1", tnSaida, true},
      {"DestinoOperacao", leitor(CodigoParaDestinoOperacao), "3", doExterior, true},
      {"ConsumidorFinal", leitor(CodigoParaConsumidorFinal), "1", cfConsumidorFinal, true},
      {"PresencaComprador", leitor(CodigoParaPresencaComprador), "9", pcOutros, true},
      {"PresencaComprador", leitor(CodigoParaPresencaComprador), "6", pcNao, false},
      {"IndIEDest", leitor(CodigoParaIndIEDest), "9", inNaoContribuinte, true},
      {"TipoViaTransp", leitor(CodigoParaTipoViaTransp), "10", tvEntradaSaidaFicta, true},
      {"TipoViaTransp", leitor(CodigoParaTipoViaTransp), "13", tvPorReboque, true},
      {"TipoViaTransp", leitor(CodigoParaTipoViaTransp), "01", tvMaritima, false},
      {"TipoIntermedio", leitor(CodigoParaTipoIntermedio), "3", tiEncomenda, true},
      {"TpIntegra", leitor(CodigoParaTpIntegra), "", tiNaoInformado, true},
      {"TpIntegra", leitor(CodigoParaTpIntegra), "2", tiPagNaoIntegrado, true},
      {"IndicadorProcesso", leitor(CodigoParaIndicadorProcesso), "9", ipOutros, true},
      {"CRT", leitor(CodigoParaCRT), "", crtRegimeNormal, true},
      {"CRT", leitor(CodigoParaCRT), "1", crtSimplesNacional, true},
      {"CRT", leitor(CodigoParaCRT), "4", crtRegimeNormal, false},
      {"IndicadorTotal", leitor(CodigoParaIndicadorTotal), "1", itSomaTotalNFe, true},
      {"IndicadorTotal", leitor(CodigoParaIndicadorTotal), "2", itNaoSomaTotalNFe, false},
      {"ECFModRef", leitor(CodigoParaECFModRef), "2b", ECFModRef2B, true},
      {"ECFModRef", leitor(CodigoParaECFModRef), "", ECFModRefVazio, true},
      {"FormaPagamento", leitor(CodigoParaFormaPagamento), "17", fpPagamentoInstantaneo, true},
      {"FormaPagamento", leitor(CodigoParaFormaPagamento), "01", fpDinheiro, true},
      {"FormaPagamento", leitor(CodigoParaFormaPagamento), "99", fpOutro, true},
      {"BandeiraCartao", leitor(CodigoParaBandeiraCartao), "27", bcTicket, true},
      {"BandeiraCartao", leitor(CodigoParaBandeiraCartao), "01", bcVisa, true},
      {"BandeiraCartao", leitor(CodigoParaBandeiraCartao), "99", bcOutros, true},
      {"BandeiraCartao", leitor(CodigoParaBandeiraCartao), "", BandeiraCartaoNaoInformada, true},
  });
}

TEST(TabelasGerais, EscritaDeCodigos) {
  conferirEscritas({
      {"IndicadorPagamento", escritor(IndicadorPagamentoParaCodigo), ipNenhum, ""},
      {"TipoEmissao", escritor(TipoEmissaoParaCodigo), teSVCAN, "6"},
      {"TipoAmbiente", escritor(TipoAmbienteParaCodigo), taHomologacao, "2"},
      {"CRT", escritor(CRTParaCodigo), crtRegimeNormal, "3"},
      {"IndicadorTotal", escritor(IndicadorTotalParaCodigo), itNaoSomaTotalNFe, "0"},
      {"TipoViaTransp", escritor(TipoViaTranspParaCodigo), tvCourier, "11"},
      {"FormaPagamento", escritor(FormaPagamentoParaCodigo), fpRegimeEspecial, "98"},
      {"BandeiraCartao", escritor(BandeiraCartaoParaCodigo), bcVR, "26"},
      {"BandeiraCartao", escritor(BandeiraCartaoParaCodigo), BandeiraCartaoNaoInformada, ""},
      {"TpIntegra", escritor(TpIntegraParaCodigo), tiNaoInformado, ""},
      {"ECFModRef", escritor(ECFModRefParaCodigo), ECFModRef2D, "2D"},
  });
}

// Unknown payment forms print as "other" with their own text, and unknown
// card brands print no brand, rather than cash and Visa.
TEST(TabelasGerais, CodigoDesconhecidoDePagamentoEBandeira) {
  // "20" is unlisted, the empty text is no payment code, and "1" is not "01". All three give
  // fpOutro with ok cleared, and the description then falls to the caller's own text.
  for (const QString& codigo : {QStringLiteral("20"), QString(), QStringLiteral("1")}) {
    SCOPED_TRACE(codigo.toStdString());
    bool ok = true;
    const TfisFormaPagamento forma = CodigoParaFormaPagamento(ok, codigo);
    EXPECT_EQ(forma, fpOutro);
    EXPECT_FALSE(ok);
    EXPECT_EQ(DescricaoFormaPagamento(forma, "Carteira digital"), "Carteira digital");
  }
  // "28" is unlisted, while "1" and "00" fail because codes are compared whole. The no-brand value
  // has neither a description nor a code.
  for (const QString& codigo : {QStringLiteral("28"), QStringLiteral("1"), QStringLiteral("00")}) {
    SCOPED_TRACE(codigo.toStdString());
    bool ok = true;
    const TfisBandeiraCartao bandeira = CodigoParaBandeiraCartao(ok, codigo);
    EXPECT_EQ(bandeira, BandeiraCartaoNaoInformada);
    EXPECT_FALSE(ok);
    EXPECT_EQ(DescricaoBandeiraCartao(bandeira), "");
    EXPECT_EQ(BandeiraCartaoParaCodigo(bandeira), "");
  }
}

// Every value with a row reads back from its own code.
template <typename E>
void conferirIdaEVolta(const char* Nome, QString (*ParaCodigo)(E),
                       E (*ParaValor)(bool&, const QString&), int Quantidade) {
  // Walks the values from 0 to Quantidade - 1, so it assumes each enum is dense from zero. Writing
  // and then reading each value must give it back with ok set, which fails if two values share a
  // code.
  for (int v = 0; v < Quantidade; ++v) {
    SCOPED_TRACE(std::string(Nome) + " " + std::to_string(v));
    const E valor = static_cast<E>(v);
    const QString codigo = ParaCodigo(valor);
    bool ok = false;
    EXPECT_EQ(ParaValor(ok, codigo), valor) << codigo.toStdString();
    EXPECT_TRUE(ok);
  }
}

TEST(TabelasGerais, IdaEVolta) {
  // Each count is the last listed enum value plus one. A value added after that one stays
  // unchecked until the bound is moved.
  conferirIdaEVolta("IndicadorPagamento", IndicadorPagamentoParaCodigo, CodigoParaIndicadorPagamento, ipNenhum + 1);
  conferirIdaEVolta("TipoImpressao", TipoImpressaoParaCodigo, CodigoParaTipoImpressao, tiMsgEletronica + 1);
  conferirIdaEVolta("TipoEmissao", TipoEmissaoParaCodigo, CodigoParaTipoEmissao, teOffLine + 1);
  conferirIdaEVolta("ProcessoEmissao", ProcessoEmissaoParaCodigo, CodigoParaProcessoEmissao, peContribuinteAplicativoFisco + 1);
  conferirIdaEVolta("PresencaComprador", PresencaCompradorParaCodigo, CodigoParaPresencaComprador, pcOutros + 1);
  conferirIdaEVolta("IndIEDest", IndIEDestParaCodigo, CodigoParaIndIEDest, inNaoContribuinte + 1);
  conferirIdaEVolta("TipoViaTransp", TipoViaTranspParaCodigo, CodigoParaTipoViaTransp, tvPorReboque + 1);
  conferirIdaEVolta("TipoIntermedio", TipoIntermedioParaCodigo, CodigoParaTipoIntermedio, tiEncomenda + 1);
  conferirIdaEVolta("TpIntegra", TpIntegraParaCodigo, CodigoParaTpIntegra, tiPagNaoIntegrado + 1);
  conferirIdaEVolta("IndicadorProcesso", IndicadorProcessoParaCodigo, CodigoParaIndicadorProcesso, ipOutros + 1);
  conferirIdaEVolta("CRT", CRTParaCodigo, CodigoParaCRT, crtRegimeNormal + 1);
  conferirIdaEVolta("IndicadorTotal", IndicadorTotalParaCodigo, CodigoParaIndicadorTotal, itNaoSomaTotalNFe + 1);
  conferirIdaEVolta("ECFModRef", ECFModRefParaCodigo, CodigoParaECFModRef, ECFModRef2D + 1);
  conferirIdaEVolta("FormaPagamento", FormaPagamentoParaCodigo, CodigoParaFormaPagamento, fpOutro + 1);
  conferirIdaEVolta("BandeiraCartao", BandeiraCartaoParaCodigo, CodigoParaBandeiraCartao, bcOutros + 1);
  conferirIdaEVolta("OrigemMercadoria", OrigemMercadoriaParaCodigo, CodigoParaOrigemMercadoria, oeVazio + 1);
  conferirIdaEVolta("CSOSN", CSOSNParaCodigo, CodigoParaCSOSN, csosn900 + 1);
  conferirIdaEVolta("DeterminacaoBaseIcms", DeterminacaoBaseIcmsParaCodigo, CodigoParaDeterminacaoBaseIcms, dbiNenhum + 1);
  conferirIdaEVolta("DeterminacaoBaseIcmsST", DeterminacaoBaseIcmsSTParaCodigo, CodigoParaDeterminacaoBaseIcmsST, dbisValordaOperacao + 1);
  conferirIdaEVolta("MotivoDesoneracaoICMS", MotivoDesoneracaoICMSParaCodigo, CodigoParaMotivoDesoneracaoICMS, mdiSolicitadoFisco + 1);
  conferirIdaEVolta("CstIpi", CstIpiParaCodigo, CodigoParaCstIpi, ipi55 + 1);
  conferirIdaEVolta("CstPis", CstPisParaCodigo, CodigoParaCstPis, pis99 + 1);
  conferirIdaEVolta("CstCofins", CstCofinsParaCodigo, CodigoParaCstCofins, cof99 + 1);
  conferirIdaEVolta("IndSomaPISST", IndSomaPISSTParaCodigo, CodigoParaIndSomaPISST, ispPISSTCompoe + 1);
  conferirIdaEVolta("IndSomaCOFINSST", IndSomaCOFINSSTParaCodigo, CodigoParaIndSomaCOFINSST, iscCOFINSSTCompoe + 1);
  conferirIdaEVolta("ISSQNcSitTrib", ISSQNcSitTribParaCodigo, CodigoParaISSQNcSitTrib, ISSQNcSitTribISENTA + 1);
  conferirIdaEVolta("IndISS", IndISSParaCodigo, CodigoParaIndISS, iiExigSuspProcessoAdm + 1);
  conferirIdaEVolta("IndIncentivo", IndIncentivoParaCodigo, CodigoParaIndIncentivo, iiNao + 1);
  conferirIdaEVolta("RegTribISSQN", RegTribISSQNParaCodigo, CodigoParaRegTribISSQN, RTISSNenhum + 1);
  conferirIdaEVolta("TipoAutor", TipoAutorParaCodigo, CodigoParaTipoAutor, taOutros + 1);
  conferirIdaEVolta("IndOperacao", IndOperacaoParaCodigo, CodigoParaIndOperacao, ioRevogaCSC + 1);
}

TEST(TabelasGerais, Descricoes) {
  // fpOutro uses the caller's text when one is given, else "Outro". Other forms ignore the text,
  // so fpCheque stays "Cheque". A value past fpOutro gives the empty text.
  EXPECT_EQ(DescricaoFormaPagamento(fpPagamentoInstantaneo, ""), "Pagamento Instantâneo (PIX)");
  EXPECT_EQ(DescricaoFormaPagamento(fpCartaoCredito, ""), "Cartão de Crédito");
  EXPECT_EQ(DescricaoFormaPagamento(fpDepositoBancario, ""), "Deposito Bancário");
  EXPECT_EQ(DescricaoFormaPagamento(fpOutro, "Cashback"), "Cashback");
  EXPECT_EQ(DescricaoFormaPagamento(fpOutro, ""), "Outro");
  EXPECT_EQ(DescricaoFormaPagamento(fpCheque, "Cashback"), "Cheque");
  EXPECT_EQ(DescricaoFormaPagamento(static_cast<TfisFormaPagamento>(fpOutro + 1), ""), "");

  EXPECT_EQ(DescricaoBandeiraCartao(bcVisa), "Visa");
  EXPECT_EQ(DescricaoBandeiraCartao(bcDinersClub), "Diners Club");
  EXPECT_EQ(DescricaoBandeiraCartao(bcOutros), "Outros");
  EXPECT_EQ(DescricaoBandeiraCartao(static_cast<TfisBandeiraCartao>(bcOutros + 1)), "");
  // The no-brand value has no description, just like a value past bcOutros.
  EXPECT_EQ(DescricaoBandeiraCartao(BandeiraCartaoNaoInformada), "");

  EXPECT_EQ(DescricaoIndicadorProcesso(ipJusticaFederal), "JUSTIÇA FEDERAL");
  EXPECT_EQ(DescricaoIndicadorProcesso(ipSecexRFB), "SECEX / RFB");
  EXPECT_EQ(DescricaoIndicadorProcesso(ipOutros), "OUTROS");
}

TEST(TabelasGerais, SiglaDoCodigoIBGE) {
  // Codes with no state, such as 99, 0 and 90, give the empty text.
  EXPECT_EQ(SiglaDoCodigoIBGE(11), "RO");
  EXPECT_EQ(SiglaDoCodigoIBGE(53), "DF");
  EXPECT_EQ(SiglaDoCodigoIBGE(35), "SP");
  EXPECT_EQ(SiglaDoCodigoIBGE(41), "PR");
  EXPECT_EQ(SiglaDoCodigoIBGE(99), "");
  EXPECT_EQ(SiglaDoCodigoIBGE(0), "");
  EXPECT_EQ(SiglaDoCodigoIBGE(90), "");
}

// ---- Tax situations ----

TEST(TabelasDeImpostos, LeituraDeCodigos) {
  // "SN" reads in either case, and composite codes such as "10part" and "60REP" read to their own
  // values. "91" gives cstICMSOutraUF. The empty code is cstVazio with ok set, while the unknown
  // "99" gives cstVazio with ok cleared. The fallback differs per table: ipi00, pis01, cof01,
  // mdiTaxi and RTISSNenhum.
  conferirLeituras({
      {"CSTICMS", leitor(CodigoParaCSTICMS), "60", cst60, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "SN", cstICMSSN, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "sn", cstICMSSN, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "10part", cstPart10, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "90", cst90, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "91", cstICMSOutraUF, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "60REP", cstRep60, true},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "99", cstVazio, false},
      {"CSTICMS", leitor(CodigoParaCSTICMS), "", cstVazio, true},
      {"CSOSN", leitor(CodigoParaCSOSN), "102", csosn102, true},
      {"CSOSN", leitor(CodigoParaCSOSN), "104", csosnVazio, false},
      {"CstIpi", leitor(CodigoParaCstIpi), "49", ipi49, true},
      {"CstIpi", leitor(CodigoParaCstIpi), "48", ipi00, false},
      {"CstPis", leitor(CodigoParaCstPis), "56", pis56, true},
      {"CstPis", leitor(CodigoParaCstPis), "57", pis01, false},
      {"CstCofins", leitor(CodigoParaCstCofins), "75", cof75, true},
      {"CstCofins", leitor(CodigoParaCstCofins), "76", cof01, false},
      {"MotivoDesoneracaoICMS", leitor(CodigoParaMotivoDesoneracaoICMS), "16", mdiOlimpiadaRio2016, true},
      {"MotivoDesoneracaoICMS", leitor(CodigoParaMotivoDesoneracaoICMS), "13", mdiTaxi, false},
      {"MotivoDesoneracaoICMS", leitor(CodigoParaMotivoDesoneracaoICMS), "", mdiTaxi, false},
      {"RegTribISSQN", leitor(CodigoParaRegTribISSQN), "0", RTISSNenhum, true},
      {"RegTribISSQN", leitor(CodigoParaRegTribISSQN), "5", RTISSMEI, true},
      {"RegTribISSQN", leitor(CodigoParaRegTribISSQN), "7", RTISSNenhum, false},
      {"ISSQNcSitTrib", leitor(CodigoParaISSQNcSitTrib), "r", ISSQNcSitTribRETIDA, true},
      {"DeterminacaoBaseIcms", leitor(CodigoParaDeterminacaoBaseIcms), "", dbiNenhum, true},
      {"DeterminacaoBaseIcmsST", leitor(CodigoParaDeterminacaoBaseIcmsST), "6", dbisValordaOperacao, true},
      {"OrigemMercadoria", leitor(CodigoParaOrigemMercadoria), "8", oeNacionalConteudoImportacaoSuperior70, true},
      {"IndSomaPISST", leitor(CodigoParaIndSomaPISST), "1", ispPISSTCompoe, true},
      {"IndISS", leitor(CodigoParaIndISS), "7", iiExigSuspProcessoAdm, true},
  });
}

TEST(TabelasDeImpostos, EscritaDeCodigos) {
  conferirEscritas({
      {"CSTICMS", escritor(CSTICMSParaCodigo), cstRep60, "60"},
      {"CSTICMS", escritor(CSTICMSParaCodigo), cstICMSOutraUF, "90"},
      {"CSTICMS", escritor(CSTICMSParaCodigo), cstPart10, "10"},
      {"CSTICMS", escritor(CSTICMSParaCodigo), cstRep41, "41"},
      {"CSTICMS", escritor(CSTICMSParaCodigo), cstICMSSN, "SN"},
      {"CSTICMS", escritor(CSTICMSParaCodigo), cst00, "00"},
      {"CSTICMS", escritor(CSTICMSParaCodigo), cstVazio, ""},
      {"CSOSN", escritor(CSOSNParaCodigo), csosnVazio, ""},
      {"CSOSN", escritor(CSOSNParaCodigo), csosn900, "900"},
      {"CstIpi", escritor(CstIpiParaCodigo), ipi01, "01"},
      {"CstIpi", escritor(CstIpiParaCodigo), ipi99, "99"},
      {"RegTribISSQN", escritor(RegTribISSQNParaCodigo), RTISSMEEPP, "6"},
      {"RegTribISSQN", escritor(RegTribISSQNParaCodigo), RTISSNenhum, "0"},
      {"CSTICMSPosicao", escritor(CSTICMSParaPosicao), cst00, "02"},
      {"CSTICMSPosicao", escritor(CSTICMSParaPosicao), cst50, "06"},
      {"CSTICMSPosicao", escritor(CSTICMSParaPosicao), cst45, ""},
      {"CSTICMSPosicao", escritor(CSTICMSParaPosicao), cstRep60, "10b"},
      {"CSTICMSPosicao", escritor(CSTICMSParaPosicao), cstPart90, "10a"},
      {"CSTICMSPosicao", escritor(CSTICMSParaPosicao), cstICMSSN, ""},
      {"CSOSNGrupo", escritor(CSOSNParaGrupo), csosn400, "102"},
      {"CSOSNGrupo", escritor(CSOSNParaGrupo), csosn203, "202"},
      {"CSOSNGrupo", escritor(CSOSNParaGrupo), csosnVazio, ""},
      {"CSOSNPosicao", escritor(CSOSNParaPosicao), csosn101, "10c"},
      {"CSOSNPosicao", escritor(CSOSNParaPosicao), csosn300, "10d"},
      {"CSOSNPosicao", escritor(CSOSNParaPosicao), csosn900, "10h"},
  });
}

// ---- Events and distribution ----

TEST(Eventos, CodigosENomes) {
  // teNaoMapeado writes "-99999" and teCTeAutorizado writes "000000". A value past
  // teAlteracaoPagtoServMDFe gives the empty text.
  EXPECT_EQ(CodigoDoEvento(teCancelamento), "110111");
  EXPECT_EQ(CodigoDoEvento(teNaoMapeado), "-99999");
  EXPECT_EQ(CodigoDoEvento(teCTeAutorizado), "000000");
  EXPECT_EQ(CodigoDoEvento(teCancSubst), "110112");
  EXPECT_EQ(CodigoDoEvento(teAlteracaoPagtoServMDFe), "110118");
  EXPECT_EQ(CodigoDoEvento(static_cast<TfisTpEvento>(teAlteracaoPagtoServMDFe + 1)), "");

  EXPECT_EQ(NomeDoEvento(teCCe), "CCe");
  EXPECT_EQ(NomeDoEvento(teManifDestCiencia), "ManifDestCiencia");
  EXPECT_EQ(NomeDoEvento(teCancSubst), "CancelamentoPorSubstituicao");
  EXPECT_EQ(NomeDoEvento(teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
  EXPECT_EQ(NomeDoEvento(teComprEntregaNFe), "teComprEntregaNFe");
  EXPECT_EQ(NomeDoEvento(teComprEntrega), "");

  // Nine values have no name; every other value has one of its own.
  int semNome = 0;
  QStringList nomes;
  // Counts every value from 0 through teAlteracaoPagtoServMDFe. Adding an event value moves one of
  // the two counts: a named value must raise 62, an unnamed one must raise 9.
  for (int v = 0; v <= teAlteracaoPagtoServMDFe; ++v) {
    const QString nome = NomeDoEvento(static_cast<TfisTpEvento>(v));
    if (nome.isEmpty())
      ++semNome;
    else
      nomes.append(nome);
  }
  EXPECT_EQ(semNome, 9);
  // If the distinct count still equals the number of named values, no two events share a name.
  nomes.removeDuplicates();
  EXPECT_EQ(nomes.size(), 62);
}

// Always returns teGTV with ok set, so a lookup that reaches this converter is easy to recognize.
TfisTpEvento conversorDeTeste(bool& ok, const QString&) {
  ok = true;
  return teGTV;
}

TEST(Eventos, RegistroDeConversores) {
  // Registering the NF-e converter twice is harmless, and a later converter for "nfe" does not
  // replace it. Kind names then match as "nfe", "NFe" and "NFE".
  RegistrarConversorEventoNFe();
  RegistrarConversorEventoNFe();
  RegistrarConversorEvento(conversorDeTeste, "nfe");  // the first registration stays

  bool ok = false;
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "110111", "nfe"), teCancelamento);
  EXPECT_TRUE(ok);
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "110112", "NFe"), teCancSubst);
  EXPECT_TRUE(ok);
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "110113", "NFE"), teNaoMapeado);
  EXPECT_FALSE(ok);

  // An unregistered kind leaves the flag as the caller set it.
  ok = true;
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "110111", "CTe"), teNaoMapeado);
  EXPECT_TRUE(ok);
  ok = false;
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "110111", "CTe"), teNaoMapeado);
  EXPECT_FALSE(ok);

  // Only a to z are upper-cased: "é" stays and makes another kind.
  RegistrarConversorEvento(conversorDeTeste, "té");
  // ok is not checked here. Only the returned value shows which kind matched.
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "1", "Té"), teGTV);
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "1", "TÉ"), teNaoMapeado);
}

TEST(Eventos, RegistroEntreThreads) {
  // Eight threads each register the NF-e converter again and 200 new kinds, while resolving
  // "110110" for "NFe". Any wrong event or cleared flag counts as an error, so lookups must stay
  // correct while registrations run alongside them.
  std::atomic<int> erros{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &erros] {
      for (int i = 0; i < 200; ++i) {
        RegistrarConversorEventoNFe();
        RegistrarConversorEvento(conversorDeTeste, QStringLiteral("K%1").arg(t * 1000 + i));
        bool ok = false;
        if (EventoDoTextoPorDFe(ok, "110110", "NFe") != teCCe || !ok)
          ++erros;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(erros.load(), 0);
}

TEST(Distribuicao, CodigosDeSituacaoEModal) {
  conferirLeituras({
      {"TipoAutor", leitor(CodigoParaTipoAutor), "5", taFisco, true},
      {"TipoAutor", leitor(CodigoParaTipoAutor), "4", taEmpresaEmitente, false},
      {"IndOperacao", leitor(CodigoParaIndOperacao), "3", ioRevogaCSC, true},
      {"SituacaoDFe", leitor(CodigoParaSituacaoDFe), "3", snCancelado, true},
      {"SituacaoDFe", leitor(CodigoParaSituacaoDFe), "5", snAutorizado, false},
      {"Modal", leitor(CodigoParaModal), "06", mdMultimodal, true},
      {"Modal", leitor(CodigoParaModal), "6", mdRodoviario, false},
  });
  EXPECT_EQ(TipoAutorParaCodigo(taOutros), "9");
}

TEST(Distribuicao, SchemaDoNome) {
  // Matching ignores letter case and drops the version suffix after "_" and the ".xsd" extension.
  // A name that already starts with lowercase "sch" is used as it stands.
  EXPECT_EQ(SchemaDoNome("procNFe_v4.00.xsd"), schprocNFe);
  EXPECT_EQ(SchemaDoNome("schresEvento"), schresEvento);
  EXPECT_EQ(SchemaDoNome("PROCNFE_v4.00.xsd"), schprocNFe);
  EXPECT_EQ(SchemaDoNome("resNFe_v1.01.xsd"), schresNFe);
  EXPECT_EQ(SchemaDoNome("procGTVe"), schprocGTVe);

  struct Caso {
    QString Nome;
    QString Mensagem;
  };
  // Failed names raise with the cut name behind "sch". "SCHprocNFe" shows that the prefix is
  // recognized only in lowercase, and "nfe" has no schema of its own.
  const std::vector<Caso> casos = {
      {"SCHprocNFe", "\"schSCHprocNFe\" não é um valor TSchemaDFe válido."},
      {"nfe_v4.00.xsd", "\"schnfe\" não é um valor TSchemaDFe válido."},
      {"", "\"sch\" não é um valor TSchemaDFe válido."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome.toStdString());
    // EVelException is caught first, so that it is reported as a failure before the general
    // Exception clause can match.
    try {
      SchemaDoNome(caso.Nome);
      ADD_FAILURE() << "no exception";
    } catch (const EVelException&) {
      ADD_FAILURE() << "raised an exception of the invoice layer";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), caso.Mensagem);
    }
  }
}

}  // namespace
