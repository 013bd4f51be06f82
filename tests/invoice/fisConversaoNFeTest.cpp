/*
 * Checks the NF-e conversions between enum values and their codes, texts and numbers: document
 * models, layout versions, web-service names and layouts, schemas, note fields and event codes.
 * Each reader reports through a bool out-parameter whether its input was known, and the tests
 * check both the returned value and that flag. Table-driven cases often preset the flag to the
 * opposite of the expected result, so a reader that never writes it fails. The last test registers
 * the NF-e event converter before resolving an event by document kind, since lookups by kind
 * depend on that registration.
 */
#include "fisConversaoNFe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(ModeloEVersoes, ModeloDF) {
  bool ok = false;
  // "65" is known and gives moNFCe. An unknown code such as "59" still returns a value, moNFe, but
  // clears the flag, so callers must check ok and not the value.
  EXPECT_EQ(CodigoParaModeloDF(ok, "65"), moNFCe);
  EXPECT_TRUE(ok);
  EXPECT_EQ(CodigoParaModeloDF(ok, "59"), moNFe);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ModeloDFParaCodigo(moNFe), "55");
  EXPECT_EQ(ModeloDFParaPrefixo(moNFe), "NFe");
  EXPECT_EQ(ModeloDFParaPrefixo(moNFCe), "NFCe");
}

TEST(ModeloEVersoes, NumeroParaVersaoDF) {
  struct Caso {
    double Numero;
    TfisVersaoDF Esperado;
  };
  // Every number here resolves with ok set, even out-of-range ones. The rows show the result is
  // the highest version not above the number: 3.09 gives ve300, 3.99 gives ve310 and 5.0 gives
  // ve400. Anything under 3.0, including 1.0 and -1.0, gives ve200.
  const std::vector<Caso> casos = {
      {4.0, ve400}, {3.1, ve310}, {3.0, ve300}, {3.09, ve300}, {1.0, ve200},
      {5.0, ve400}, {2.0, ve200}, {2.99, ve200}, {3.99, ve310}, {-1.0, ve200},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Numero);
    bool ok = false;
    EXPECT_EQ(NumeroParaVersaoDF(ok, caso.Numero), caso.Esperado);
    EXPECT_TRUE(ok);
  }
  // The number of the text "3.10" reads back as its version.
  bool ok = false;
  EXPECT_EQ(NumeroParaVersaoDF(ok, QStringLiteral("3.10").toDouble()), ve310);
  // The round trip walks every int from ve200 to ve400, so it assumes the version values are
  // contiguous. ok keeps its value from the line above and is not rechecked here.
  for (int v = ve200; v <= ve400; ++v) {
    const auto versao = static_cast<TfisVersaoDF>(v);
    EXPECT_EQ(NumeroParaVersaoDF(ok, VersaoDFParaNumero(versao)), versao);
  }
}

TEST(ModeloEVersoes, TextosENumeros) {
  EXPECT_EQ(VersaoDFParaTexto(ve400), "4.00");
  EXPECT_EQ(VersaoDFParaTexto(ve310), "3.10");
  EXPECT_EQ(VersaoDFParaNumero(ve310), 3.1);
  EXPECT_EQ(VersaoDFParaNumero(ve200), 2.0);
  // A value past ve400 has no number and yields 0.0. QR code versions behave the same past
  // veqr200.
  EXPECT_EQ(VersaoDFParaNumero(static_cast<TfisVersaoDF>(ve400 + 1)), 0.0);
  EXPECT_EQ(VersaoQrCodeParaCodigo(veqr200), "2");
  EXPECT_EQ(VersaoQrCodeParaCodigo(veqr000), "0");
  EXPECT_EQ(VersaoQrCodeParaNumero(veqr100), 1.0);
  EXPECT_EQ(VersaoQrCodeParaNumero(static_cast<TfisVersaoQrCode>(veqr200 + 1)), 0.0);
}

TEST(ServicosESchemas, ServicoParaLayOut) {
  bool ok = false;
  // Service names match without regard to case, as "nfeautorizacao" shows. An unknown name such as
  // "URL-QRCode" returns LayNfeRecepcao and clears ok.
  EXPECT_EQ(ServicoParaLayOut(ok, "RecepcaoEvento"), LayNFeEventoAN);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ServicoParaLayOut(ok, "nfeautorizacao"), LayNfeAutorizacao);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ServicoParaLayOut(ok, "NfeConsultaProtocolo"), LayNfeConsulta);
  EXPECT_EQ(ServicoParaLayOut(ok, "URL-QRCode"), LayNfeRecepcao);
  EXPECT_FALSE(ok);

  // Several layouts share one service name: LayNFeCCe writes "RecepcaoEvento", but that name reads
  // back as LayNFeEventoAN. So a service round trip does not hold for every layout.
  EXPECT_EQ(LayOutParaServico(LayNFeCCe), "RecepcaoEvento");
  EXPECT_EQ(LayOutParaServico(LayDistDFeInt), "NFeDistribuicaoDFe");
  EXPECT_EQ(LayOutParaServico(LayNFCeEPEC), "EventoEPEC");
}

TEST(ServicosESchemas, SchemasETextos) {
  EXPECT_EQ(LayOutParaSchema(LayNfeAutorizacao), schNfe);
  EXPECT_EQ(LayOutParaSchema(LayNfeRetAutorizacao), schretEnviNFe);
  EXPECT_EQ(LayOutParaSchema(LayNFeEvento), schenvEvento);
  EXPECT_EQ(LayOutParaSchema(LayNFCeEPEC), scheventoEPEC);
  // One past the last layout gives schErro rather than an out-of-range value.
  EXPECT_EQ(LayOutParaSchema(static_cast<TLayOut>(LayNFCeEPEC + 1)), schErro);

  EXPECT_EQ(SchemaNFeParaTexto(schNfe), "Nfe");
  EXPECT_EQ(SchemaNFeParaTexto(schconsReciNFe), "consReciNFe");
  EXPECT_EQ(SchemaNFeParaTexto(schErro), "Erro");
  EXPECT_EQ(SchemaNFeParaTexto(schAtorInteressadoNFe), "AtorInteressadoNFe");
  // One past the last schema gives the empty text, while schErro itself has the text "Erro".
  EXPECT_EQ(SchemaNFeParaTexto(static_cast<TSchemaNFe>(schAtorInteressadoNFe + 1)), "");

  // Single-event schemas map to their event code prefixed with "e". Schemas that are not single
  // events, including schEnvEventoCancNFe, give the empty text.
  EXPECT_EQ(SchemaEventoParaTexto(schEnvCCe), "e110110");
  EXPECT_EQ(SchemaEventoParaTexto(schcancNFe), "e110111");
  EXPECT_EQ(SchemaEventoParaTexto(schAtorInteressadoNFe), "e110150");
  EXPECT_EQ(SchemaEventoParaTexto(schNfe), "");
  EXPECT_EQ(SchemaEventoParaTexto(schEnvEventoCancNFe), "");
}

// Wraps a typed code reader as a function returning int, so readers of different enum types fit in
// one case table.
template <typename E>
std::function<int(bool&, const QString&)> leitor(E (*Funcao)(bool&, const QString&)) {
  return [Funcao](bool& ok, const QString& codigo) { return static_cast<int>(Funcao(ok, codigo)); };
}

TEST(CamposDaNota, LeituraDeCodigos) {
  struct Caso {
    const char* Campo;
    std::function<int(bool&, const QString&)> Ler;
    QString Codigo;
    int Esperado;
    bool Ok;
  };
  // Unknown codes fall back to a default value with ok cleared: "X" gives ieRelevante, "4" gives
  // toVendaConcessionaria and "5" gives mfContaEmitente. Codes are compared whole, so "8" does not
  // match "08" and gives taNenhum. The empty code is valid for IndEscala and IndIntermed.
  const std::vector<Caso> casos = {
      {"IndEscala", leitor(CodigoParaIndEscala), "s", ieRelevante, true},
      {"IndEscala", leitor(CodigoParaIndEscala), "", ieNenhum, true},
      {"IndEscala", leitor(CodigoParaIndEscala), "X", ieRelevante, false},
      {"TipoOperacao", leitor(CodigoParaTipoOperacao), "0", toOutros, true},
      {"TipoOperacao", leitor(CodigoParaTipoOperacao), "4", toVendaConcessionaria, false},
      {"FinalidadeNFe", leitor(CodigoParaFinalidadeNFe), "4", fnDevolucao, true},
      {"CondicaoVeiculo", leitor(CodigoParaCondicaoVeiculo), "3", cvSemiAcabado, true},
      {"TipoArma", leitor(CodigoParaTipoArma), "1", taUsoRestrito, true},
      {"ModalidadeFrete", leitor(CodigoParaModalidadeFrete), "9", mfSemFrete, true},
      {"ModalidadeFrete", leitor(CodigoParaModalidadeFrete), "5", mfContaEmitente, false},
      {"IndIntermed", leitor(CodigoParaIndIntermed), "", iiSemOperacao, true},
      {"IndIntermed", leitor(CodigoParaIndIntermed), "1", iiOperacaoComIntermediador, true},
      {"TpAto", leitor(CodigoParaTpAto), "08", taTermoAcordo, true},
      {"TpAto", leitor(CodigoParaTpAto), "8", taNenhum, false},
      {"Autorizacao", leitor(CodigoParaAutorizacao), "1", taPermite, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Campo) + " \"" + caso.Codigo.toStdString() + "\"");
    // Presetting ok to the opposite of the expected flag makes each row prove that the reader
    // writes it.
    bool ok = !caso.Ok;
    EXPECT_EQ(caso.Ler(ok, caso.Codigo), caso.Esperado);
    EXPECT_EQ(ok, caso.Ok);
  }
}

TEST(CamposDaNota, EscritaDeCodigos) {
  EXPECT_EQ(TipoOperacaoParaCodigo(toOutros), "0");
  // ieNenhum writes as the empty text, the same code it is read from.
  EXPECT_EQ(IndEscalaParaCodigo(ieNenhum), "");
  EXPECT_EQ(IndIntermedParaCodigo(iiOperacaoSemIntermediador), "0");
  EXPECT_EQ(TpAtoParaCodigo(taAutorizacaoEspecifica), "12");
  EXPECT_EQ(ModalidadeFreteParaCodigo(mfProprioDestinatario), "4");
  EXPECT_EQ(FinalidadeNFeParaCodigo(fnNormal), "1");
}

TEST(EventosNFe, CodigoParaEventoNFe) {
  struct Caso {
    QString Codigo;
    TfisTpEvento Esperado;
    bool Ok;
  };
  // "-99999" is itself a listed code and reads with ok set. The unlisted "110113" and the empty
  // text give teNaoMapeado with ok cleared.
  const std::vector<Caso> casos = {
      {"110112", teCancSubst, true},  // not the closing event of other kinds
      {"110111", teCancelamento, true},
      {"-99999", teNaoMapeado, true},
      {"110140", teEPECNFe, true},
      {"610601", teCTeCancelado, true},
      {"110130", teComprEntregaNFe, true},
      {"110113", teNaoMapeado, false},
      {"", teNaoMapeado, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Codigo.toStdString());
    bool ok = !caso.Ok;
    EXPECT_EQ(CodigoParaEventoNFe(ok, caso.Codigo), caso.Esperado);
    EXPECT_EQ(ok, caso.Ok);
  }
}

TEST(EventosNFe, RegistradoSobONomeNFe) {
  // EventoDoTextoPorDFe only knows kinds whose converter has been registered, so registration must
  // come first. After it, "NFe" resolves "210200" through the NF-e converter.
  RegistrarConversorEventoNFe();
  bool ok = false;
  EXPECT_EQ(EventoDoTextoPorDFe(ok, "210200", "NFe"), teManifDestConfirmacao);
  EXPECT_TRUE(ok);
}

}  // namespace
