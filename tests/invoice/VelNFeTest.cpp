/*
 * Tests for the invoice component TVelNFe, each building its own component so that no
 * configuration carries from one test to the next. They cover model names and status-code sets,
 * the order in which child objects are created and destroyed, schema identification and schema
 * file names, and the contingency key. They also cover the two-way link with a receipt printer,
 * QR-code version rules, consultation addresses and QR-code text. Helpers load XML fixtures from
 * beside this source file into TNFe objects and call GetURLQRCode with the arguments the receipts
 * pass. The hex and sha1 helpers build expected pieces with Qt alone, without the component's own
 * code.
 */
#include "VelNFe.h"

#include "VelDFeDANFeReportIntf.h"
#include "VelDFeException.h"
#include "VelDFeUtil.h"
#include "VelNFeConfiguracoes.h"
#include "VelNFeNotasFiscais.h"
#include "fisNFe.h"
#include "fisNFeR.h"
#include "support/VelInvoiceTestSupport.h"
#include "support/VelTestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// googletest looks for a PrintTo overload for a value's type, so failed QString comparisons show
// the text in quotes, converted to UTF-8, instead of raw bytes.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }

namespace {

// The components of these tests find no replacing services table.
const ::testing::Environment* const pastaDoPrograma =
    ::testing::AddGlobalTestEnvironment(new PastaDoProgramaTemporaria);

// The path is resolved from __FILE__, so fixtures are found whatever the working directory is. The
// check treats the text "<missing>" as ReadFileBytes' sign of an unreadable file and prints the
// path, but the test goes on with that text.
QString fixture(const QString& Nome) {
  const QString caminho =
      QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + Nome;
  const QByteArray bytes = ReadFileBytes(caminho);
  EXPECT_NE(bytes, QByteArray("<missing>")) << caminho.toStdString();
  return QString::fromUtf8(bytes);
}

// TNFeR holds the note by reference and fills it while reading. A failed LerXml is reported, but
// the partly read note is still returned so that later checks show what differs.
TNFe lerNota(const QString& Nome) {
  TNFe nfe;
  TNFeR leitor(nfe);
  leitor.Leitor().SetArquivo(fixture(Nome));
  EXPECT_TRUE(leitor.LerXml());
  return nfe;
}

// The QR text of an invoice with the arguments the receipts pass.
QString qrDaNota(TVelNFe& Componente, const TNFe& Nota, TfisTipoAmbiente Ambiente, const QString& Destinatario) {
  // The order matches the receipts: state, environment, key from infNFe.ID, recipient, issue date,
  // total, ICMS, signature digest, then layout version.
  return Componente.GetURLQRCode(Nota.Ide.cUF, Ambiente, Nota.infNFe.ID, Destinatario, Nota.Ide.dEmi,
                                 Nota.Total.ICMSTot.vNF, Nota.Total.ICMSTot.vICMS,
                                 Nota.signature.DigestValue, Nota.infNFe.Versao());
}

QString destinatarioDe(const TNFe& Nota) {
  // A foreign recipient's id wins over the CNPJ/CPF whenever it is not empty.
  return Nota.Dest.idEstrangeiro.isEmpty() ? Nota.Dest.CNPJCPF : Nota.Dest.idEstrangeiro;
}

// Second path to the expected texts: Qt's hexadecimal and SHA-1.
QString hex(const QString& Texto, bool Minusculo) {
  // toHex yields lower-case digits, so upper case needs the extra toUpper. For example, "abc="
  // gives 6162633d, or 6162633D when Minusculo is false.
  const QByteArray h = Texto.toLatin1().toHex();
  return QString::fromLatin1(Minusculo ? h : h.toUpper());
}
// A SHA-1 digest over the Latin-1 bytes, as 40 upper-case hexadecimal characters.
QString sha1(const QString& Texto) {
  return QString::fromLatin1(QCryptographicHash::hash(Texto.toLatin1(), QCryptographicHash::Sha1).toHex().toUpper());
}

// Builds Currency from double, so test tables can be written as plain numbers.
Currency moeda(double Valor) { return Currency::FromDouble(Valor); }

// ---- Model, namespace, status codes and schemas ----

TEST(Componente, ModeloNamespaceEStatus) {
  // The model name follows the configured model at each call, not the model at construction.
  TVelNFe nfe;
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  nfe.Configuracoes()->Geral().SetModeloDF(moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  // A newly built component reports stIdle before any request.
  EXPECT_EQ(nfe.Status(), stIdle);
  EXPECT_EQ(nfe.Configuracoes()->objectName(), "Configuracoes");
  EXPECT_EQ(nfe.Configuracoes()->WebServices().ResourceName(), "VelNFeServicos");
  // The note list points back to the component that owns it.
  EXPECT_EQ(&nfe.NotasFiscais()->VelNFe(), &nfe);
  EXPECT_EQ(nfe.NotasFiscais()->Count(), 0);

  // Checking every code from 0 to 999 proves that only the listed codes return true. Confirmed and
  // processed are the same set here, and no code is both confirmed and cancelled.
  for (int cStat = 0; cStat < 1000; ++cStat) {
    const bool confirmada = cStat == 100 || cStat == 110 || cStat == 150 || cStat == 301 ||
                            cStat == 302 || cStat == 303;
    const bool cancelada = cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155;
    ASSERT_EQ(nfe.CstatConfirmada(cStat), confirmada) << cStat;
    ASSERT_EQ(nfe.CstatProcessado(cStat), confirmada) << cStat;
    ASSERT_EQ(nfe.CstatCancelada(cStat), cancelada) << cStat;
  }

  // Only layout 3.10 with NFC-e in state 13 is not an authorisation. State 35 and model NFe are,
  // layout 4.00 is even for state 13, and layout 3.00 is not.
  EXPECT_FALSE(nfe.EhAutorizacao(ve310, moNFCe, 13));
  EXPECT_TRUE(nfe.EhAutorizacao(ve310, moNFCe, 35));
  EXPECT_TRUE(nfe.EhAutorizacao(ve310, moNFe, 13));
  EXPECT_TRUE(nfe.EhAutorizacao(ve400, moNFCe, 13));
  EXPECT_FALSE(nfe.EhAutorizacao(ve300, moNFe, 35));
}

TEST(Componente, PortadoresDasRequisicoesRecusamEnviar) {
  // The raw pointer outlives the unique_ptr so the destroyed handlers can query the half-destroyed
  // component.
  auto nfe = std::make_unique<TVelNFe>();
  TVelNFe* const componente = nfe.get();
  // The holders are read before any destruction; the pairs keep the expected object name with each
  // pointer.
  const std::vector<std::pair<QString, TRequisicaoWebService*>> portadores = {
      {QStringLiteral("CartaCorrecao"), nfe->CartaCorrecao()},
      {QStringLiteral("EventoNFe"), nfe->EventoNFe()},
      {QStringLiteral("InutNFe"), nfe->InutNFe()},
      {QStringLiteral("WebServices"), nfe->WebServices()}};

  // Made after the tree, in this order, as children of the component.
  QStringList filhos;
  // children() lists objects in creation order, so this checks that the configuration tree comes
  // before the four holders.
  for (const QObject* filho : nfe->children())
    filhos << filho->objectName();
  EXPECT_EQ(filhos, (QStringList{QStringLiteral("Configuracoes"), QStringLiteral("CartaCorrecao"),
                                 QStringLiteral("EventoNFe"), QStringLiteral("InutNFe"),
                                 QStringLiteral("WebServices")}));

  QStringList liberados;
  for (const auto& [nome, portador] : portadores) {
    SCOPED_TRACE(nome.toStdString());
    ASSERT_NE(portador, nullptr);
    EXPECT_EQ(portador->objectName(), nome);
    // Every holder refuses to send with the same message, which MessageOf returns from the thrown
    // exception.
    EXPECT_EQ(MessageOf([&] { portador->Enviar(); }),
              "Comunicação com web services fiscais não suportada neste sistema");
    // Each goes after the list, before the service and the tree.
    QObject::connect(portador, &QObject::destroyed, [&liberados, componente, nome = nome] {
      // This runs while the component is being destroyed. By then the note list is already null,
      // while SSL and the configuration are still alive.
      liberados << nome;
      EXPECT_EQ(componente->NotasFiscais(), nullptr);
      EXPECT_NE(componente->SSL(), nullptr);
      EXPECT_NE(componente->Configuracoes(), nullptr);
    });
  }
  // Then the base frees the service before the tree.
  TConfiguracoesNFe* const arvore = nfe->Configuracoes();
  // The configuration is destroyed last, and by then SSL has already been cleared.
  QObject::connect(arvore, &QObject::destroyed, [&liberados, componente] {
    liberados << QStringLiteral("Configuracoes");
    EXPECT_EQ(componente->SSL(), nullptr);
  });
  // Resetting destroys the component. liberados is declared in the test body, so the handlers can
  // still append to it.
  nfe.reset();
  EXPECT_EQ(liberados, (QStringList{QStringLiteral("CartaCorrecao"), QStringLiteral("EventoNFe"),
                                    QStringLiteral("InutNFe"), QStringLiteral("WebServices"),
                                    QStringLiteral("Configuracoes")}));
}

TEST(Componente, SchemasDosServicosEDosDocumentos) {
  TVelNFe nfe;
  // Service names map to schema names; the QR-code and consultation addresses have no schema and
  // give an empty name.
  EXPECT_EQ(nfe.NomeSchemaDoServico(QStringLiteral("NfeAutorizacao")), "Nfe");
  EXPECT_EQ(nfe.NomeSchemaDoServico(QStringLiteral("NfeStatusServico")), "consStatServ");
  EXPECT_EQ(nfe.NomeSchemaDoServico(QStringLiteral("URL-QRCode")), "");
  EXPECT_EQ(nfe.NomeSchemaDoServico(QStringLiteral("URL-ConsultaNFCe")), "");

  struct Caso {
    const char* XML;
    TSchemaNFe Schema;
  };
  // An unknown root such as outro falls back to schNfe. The padded " 110111 " is still recognised,
  // so the event type is trimmed before it is matched.
  const std::vector<Caso> casos = {
      {"<NFe><infNFe Id=\"x\"></infNFe></NFe>", schNfe},
      {"<cancNFe><infCanc></infCanc></cancNFe>", schcancNFe},
      {"<inutNFe><infInut></infInut></inutNFe>", schInutNFe},
      {"<outro/>", schNfe},
      {"<evento><infEvento><tpEvento> 110111 </tpEvento></infEvento></evento>", schEnvEventoCancNFe},
      {"<evento><infEvento><tpEvento>210240</tpEvento></infEvento></evento>", schEnvConfRecebto},
      {"<evento><infEvento><tpEvento>110140</tpEvento></infEvento></evento>", schEnvEPEC},
      {"<evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>", schEnvCCe},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(nfe.IdentificaSchema(QString::fromLatin1(caso.XML)), caso.Schema) << caso.XML;

  QTemporaryDir pasta;
  nfe.Configuracoes()->Arquivos().SetPathSchemas(pasta.path());
  nfe.Configuracoes()->Geral().SetModeloDF(moNFCe);
  // The EPEC event schema gets the model suffix NFCe, while the CCe schema does not. Version 0
  // gives an empty name.
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvEPEC, 1), pasta.path() + QStringLiteral("/e110140NFCe_v1.00.xsd"));
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvCCe, 1), pasta.path() + QStringLiteral("/e110110_v1.00.xsd"));
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvCCe, 0), "");

  // Only the version 4.00 file is written, so version 4 returns its path and version 3.1, whose
  // file is absent, returns empty.
  WriteFileBytes(pasta.filePath(QStringLiteral("consStatServ_v4.00.xsd")), "<xs/>");
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 4), pasta.path() + QStringLiteral("/consStatServ_v4.00.xsd"));
  EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 3.1), "");
}

TEST(Componente, ChaveDeContingencia) {
  TNFe nota;
  nota.Ide.tpNF = tnSaida;
  nota.Ide.tpEmis = teFSDA;
  nota.Ide.dEmi = EncodeDateTime(2024, 6, 7, 10, 0, 0);
  nota.Dest.EnderDest.cMun = 4106902;
  nota.Emit.EnderEmit.cMun = 3550308;
  nota.Dest.CNPJCPF = QStringLiteral("12345678909");
  nota.Total.ICMSTot.vNF = Currency::FromRaw(12345675);  // 1234.5675: 123457 cents
  nota.Total.ICMSTot.vICMS = moeda(1);
  // The parts are: state 41, taken from the destination municipality 4106902 because the note is
  // outgoing; digit 5 for teFSDA; the CPF padded to 14 digits; the total in cents padded to 14
  // digits; then 12; then issue day 07.
  const QString corpo = QStringLiteral("41") + QStringLiteral("5") + QStringLiteral("00012345678909") +
                        QStringLiteral("00000000123457") + QStringLiteral("12") + QStringLiteral("07");
  ASSERT_EQ(corpo.size(), 35);
  // The weights run 4, 3, 2, then repeat 9 down to 2. For this body the products add up to 505,
  // and 505 mod 11 is 10.
  const char* pesos = "43298765432987654329876543298765432";
  int soma = 0;
  for (int i = 0; i < 35; ++i)
    soma += corpo.at(i).digitValue() * (pesos[i] - '0');
  // Remainders 0 and 1 give digit 0; otherwise the digit is 11 minus the remainder, so 505 gives 1
  // and the key ends in 1.
  const int digito = soma % 11 < 2 ? 0 : 11 - soma % 11;

  TVelNFe nfe;
  EXPECT_EQ(nfe.GerarChaveContingencia(nota), corpo + QString::number(digito));

  // Abroad, and an incoming invoice takes the issuer's state.
  nota.Dest.EnderDest.UF = QStringLiteral("EX");
  // Only the 17-character prefix is checked for a recipient abroad.
  nota.Ide.tpEmis = teNormal;
  EXPECT_TRUE(nfe.GerarChaveContingencia(nota).startsWith(QStringLiteral("99000000000000000")));
  nota.Dest.EnderDest.UF = QStringLiteral("PR");
  nota.Ide.tpNF = tnEntrada;
  // An incoming note takes state 35 from the issuer's municipality 3550308 instead of the
  // destination's 41.
  EXPECT_TRUE(nfe.GerarChaveContingencia(nota).startsWith(QStringLiteral("350")));
}

// ---- Receipt printer link ----

class ImpressoraFalsa : public IVelDFeDANFeReport {
public:
  // Records one name per print call, in call order, so tests can check both which calls were made
  // and their order.
  QStringList Chamadas;

  // Presents itself as an NFC-e printer with no PDF file name.
  TfisTipoImpressao TipoDANFE() const override { return tiNFCe; }
  QString ArquivoPDF() const override { return QString(); }
  void ImprimirDANFE(const TNFe*) override { Chamadas << QStringLiteral("DANFE"); }
  void ImprimirDANFECancelado(const TNFe*) override { Chamadas << QStringLiteral("Cancelado"); }
  void ImprimirDANFEResumido(const TNFe*) override { Chamadas << QStringLiteral("Resumido"); }
  void ImprimirDANFEPDF(const TNFe*) override { Chamadas << QStringLiteral("PDF"); }
  void ImprimirDANFEPDF(QIODevice&, const TNFe*) override { Chamadas << QStringLiteral("PDF stream"); }
  void ImprimirDANFEResumidoPDF(const TNFe*) override { Chamadas << QStringLiteral("ResumidoPDF"); }
  void ImprimirDANFEResumidoPDF(QIODevice&, const TNFe*) override { Chamadas << QStringLiteral("ResumidoPDF stream"); }
  // Records "?" when a note is passed, so a component that hands a note to event printing fails
  // the expected list.
  void ImprimirEVENTO(const TNFe* ANFe) override { Chamadas << (ANFe ? QStringLiteral("?") : QStringLiteral("EVENTO")); }
  void ImprimirEVENTOPDF(const TNFe*) override { Chamadas << QStringLiteral("EVENTOPDF"); }
  void ImprimirEVENTOPDF(QIODevice&, const TNFe*) override { Chamadas << QStringLiteral("EVENTOPDF stream"); }
  void ImprimirINUTILIZACAO(const TNFe*) override { Chamadas << QStringLiteral("INUTILIZACAO"); }
  void ImprimirINUTILIZACAOPDF(const TNFe*) override { Chamadas << QStringLiteral("INUTILIZACAOPDF"); }
  void ImprimirINUTILIZACAOPDF(QIODevice&, const TNFe*) override { Chamadas << QStringLiteral("INUTILIZACAOPDF stream"); }
};

TEST(LigacaoComImpressora, OsDoisLadosConcordam) {
  TVelNFe nfe;
  ImpressoraFalsa a80mm;
  ImpressoraFalsa a4;

  // Linking from the component's side also sets the printer's back pointer.
  nfe.SetDANFE(&a80mm);
  EXPECT_EQ(nfe.DANFE(), &a80mm);
  EXPECT_EQ(a80mm.VelNFe(), &nfe);

  // Switching printers unlinks the previous one.
  nfe.SetDANFE(&a4);
  // The new printer points to the component, and the old one's pointer is cleared.
  EXPECT_EQ(nfe.DANFE(), &a4);
  EXPECT_EQ(a4.VelNFe(), &nfe);
  EXPECT_EQ(a80mm.VelNFe(), nullptr);

  // The same printer again changes nothing.
  nfe.SetDANFE(&a4);
  // Setting the already-linked printer again keeps the link instead of clearing it.
  EXPECT_EQ(a4.VelNFe(), &nfe);

  // The printer's side links as well.
  a80mm.SetVelNFe(&nfe);
  // Linking from the printer's side replaces the component's printer and unlinks the one it had
  // before.
  EXPECT_EQ(nfe.DANFE(), &a80mm);
  EXPECT_EQ(a4.VelNFe(), nullptr);

  a80mm.SetVelNFe(nullptr);
  // Clearing the link from the printer's side clears the component's side too.
  EXPECT_EQ(nfe.DANFE(), nullptr);
  nfe.SetDANFE(&a4);
  nfe.SetDANFE(nullptr);
  EXPECT_EQ(a4.VelNFe(), nullptr);

  // Two components: the printer follows the last one.
  TVelNFe outro;
  // A printer has one component. Linking it to a second component clears the first component's
  // DANFE.
  nfe.SetDANFE(&a4);
  outro.SetDANFE(&a4);
  EXPECT_EQ(a4.VelNFe(), &outro);
  EXPECT_EQ(nfe.DANFE(), nullptr);
  EXPECT_EQ(outro.DANFE(), &a4);
}

TEST(LigacaoComImpressora, QuemVaiEmboraDesliga) {
  TVelNFe nfe;
  {
    // The printer is destroyed at the end of this block, and its destruction clears the
    // component's link.
    ImpressoraFalsa temporaria;
    nfe.SetDANFE(&temporaria);
  }
  EXPECT_EQ(nfe.DANFE(), nullptr);

  // Only the linked printer's going away unlinks it.
  ImpressoraFalsa impressora;
  nfe.SetDANFE(&impressora);
  { ImpressoraFalsa outra; }
  EXPECT_EQ(nfe.DANFE(), &impressora);
  nfe.SetDANFE(nullptr);

  {
    // Here the component is destroyed first, so the printer's back pointer must be cleared.
    TVelNFe temporario;
    impressora.SetVelNFe(&temporario);
    EXPECT_EQ(temporario.DANFE(), &impressora);
  }
  EXPECT_EQ(impressora.VelNFe(), nullptr);

  // A component owned by a window goes with it.
  auto janela = std::make_unique<QObject>();
  // QObject parent ownership deletes the component when janela is reset; the printer observes that
  // deletion too.
  auto* doDesenho = new TVelNFe(janela.get());
  impressora.SetVelNFe(doDesenho);
  janela.reset();
  EXPECT_EQ(impressora.VelNFe(), nullptr);
}

TEST(LigacaoComImpressora, EventosEInutilizacoes) {
  TVelNFe nfe;
  const QString semImpressora = QStringLiteral("Componente DANFE não associado.");
  // With no printer linked, each event and disabling print throws the same exception text.
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirEvento(); }), semImpressora);
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirEventoPDF(); }), semImpressora);
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirInutilizacao(); }), semImpressora);
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirInutilizacaoPDF(); }), semImpressora);
  EXPECT_THROW(nfe.ImprimirEvento(), EVelDFeException);

  // A log handler that takes the error over silences it.
  QStringList log;
  // The handler gets the message prefixed with "ERRO: ". Setting Tratado stops the throw, and
  // MessageOf then reports "<no exception>".
  nfe.OnGerarLog = [&](const QString& Linha, bool& Tratado) {
    log << Linha;
    Tratado = true;
  };
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirEvento(); }), "<no exception>");
  EXPECT_EQ(log, QStringList{QStringLiteral("ERRO: Componente DANFE não associado.")});

  ImpressoraFalsa impressora;
  nfe.SetDANFE(&impressora);
  // Each call is forwarded once in this order; "?" never appears, so no note is passed to the
  // event calls.
  nfe.ImprimirEvento();
  nfe.ImprimirEventoPDF();
  nfe.ImprimirInutilizacao();
  nfe.ImprimirInutilizacaoPDF();
  EXPECT_EQ(impressora.Chamadas,
            (QStringList{"EVENTO", "EVENTOPDF", "INUTILIZACAO", "INUTILIZACAOPDF"}));
}

// ---- QR-code version and consultation address ----

TEST(VersaoDoQRCode, AjustaPeloLeiaute) {
  // Layout 4.00 raises veqr000 to veqr100 and keeps veqr100 and veqr200. Every earlier layout
  // gives veqr000, whatever is configured.
  TVelNFe nfe;
  struct Caso {
    TfisVersaoQrCode Configurada;
    TfisVersaoDF Leiaute;
    TfisVersaoQrCode Efetiva;
  };
  const std::vector<Caso> casos = {
      {veqr000, ve400, veqr100}, {veqr100, ve400, veqr100}, {veqr200, ve400, veqr200},
      {veqr200, ve310, veqr000}, {veqr100, ve300, veqr000}, {veqr000, ve200, veqr000},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(nfe.AjustarVersaoQRCode(caso.Configurada, caso.Leiaute), caso.Efetiva)
        << int(caso.Configurada) << " " << int(caso.Leiaute);
}

TEST(ConsultaNFCe, EnderecoPelaVersaoEfetiva) {
  TVelNFe nfe;
  TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
  geral.SetVersaoQRCode(veqr200);
  // The address depends on state and environment: 41 and 35 in homologation, 29 in production.
  EXPECT_EQ(nfe.GetURLConsultaNFCe(41, taHomologacao, 4.0), "http://www.fazenda.pr.gov.br/nfce/consulta");
  EXPECT_EQ(nfe.GetURLConsultaNFCe(35, taHomologacao, 4.0), "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
  EXPECT_EQ(nfe.GetURLConsultaNFCe(29, taProducao, 4.0), "http://www.sefaz.ba.gov.br/nfce/consulta");
  // Layout 3.10 looks up the plain key.
  EXPECT_EQ(nfe.GetURLConsultaNFCe(43, taProducao, 3.1), "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx");
  // The model is NFC-e whatever the component's model.
  geral.SetModeloDF(moNFe);
  // Even with the component set to NFe, state 31 resolves to its NFC-e address.
  EXPECT_EQ(nfe.GetURLConsultaNFCe(31, taProducao, 4.0), "https://portalsped.fazenda.mg.gov.br/portalnfce");
  // State 99 has no mapping and raises the empty-UF error rather than returning an empty address.
  EXPECT_EQ(MessageOf([&] { nfe.GetURLConsultaNFCe(99, taProducao, 4.0); }), "UF não pode ser vazia");
}

// ---- QR-code text ----

const QString csc = QStringLiteral("VELORIMTESTE0000CSC0HOMOLOG0000001");

// The hand-made contingency NFC-e of Sao Paulo; the expected texts were
// computed apart from this system (see fixtures/qrcode/README.md).
TEST(QRCode, NotaDeContingenciaFeitaAMao) {
  FusoPorUF fuso;
  const TNFe nota = lerNota(QStringLiteral("qrcode/nfce_contingencia_sp.xml"));
  TVelNFe nfe;
  TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
  // Id "1" appears padded to six digits as cIdToken=000001 in version 1, and as 1 in version 2.
  geral.SetIdCSC(QStringLiteral("1"));
  geral.SetCSC(csc);

  geral.SetVersaoQRCode(veqr100);
  // Version 1 adds each field as a named parameter and hashes the whole text with the CSC.
  EXPECT_EQ(qrDaNota(nfe, nota, nota.Ide.tpAmb, destinatarioDe(nota)),
            "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?chNFe="
            "35240612345678000195650010000004569123456785&nVersao=100&tpAmb=2&cDest=12345678909"
            "&dhEmi=323032342d30362d31305431343a33303a30352d30333a3030&vNF=1234.50&vICMS=12.34"
            "&digVal=713177326533723474357936753769386f3970306173646667686a3d&cIdToken=000001"
            "&cHashQRCode=E964E2BD2DD7B1A669FE56A1F27A64683D0D1151");

  geral.SetVersaoQRCode(veqr200);
  // The key's contingency form puts issue day 10, the total and the hexadecimal digest before the
  // token id 1.
  EXPECT_EQ(qrDaNota(nfe, nota, nota.Ide.tpAmb, destinatarioDe(nota)),
            "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
            "35240612345678000195650010000004569123456785|2|2|10|1234.50|"
            "713177326533723474357936753769386f3970306173646667686a3d|1|"
            "CFEEC585AA9906771DC02BD4BE483F83C86D6700");
}

// The published NFC-e: without their security codes the hash cannot be
// rebuilt, but every other part of the stored text can.
TEST(QRCode, NotasPublicadasSemOHash) {
  FusoPorUF fuso;
  TVelNFe nfe;
  nfe.Configuracoes()->Geral().SetIdCSC(QStringLiteral("1"));
  // Version 0 is raised to version 1 for these layout 4.00 notes, matching their stored
  // nVersao=100 text.
  nfe.Configuracoes()->Geral().SetVersaoQRCode(veqr000);
  struct Caso {
    const char* Arquivo;
    bool ComDestinatario;
  };
  // NFCeProd1 names a recipient that its issuer left out of the QR text.
  const std::vector<Caso> formato1 = {{"NFCeHom2.xml", true}, {"NFCeProd2.xml", true}, {"NFCeProd1.xml", false}};
  // Each published hash needs its issuer's CSC, so only the text up to "&cHashQRCode=" (13
  // characters) and the total length are compared.
  for (const Caso& caso : formato1) {
    SCOPED_TRACE(caso.Arquivo);
    const TNFe nota = lerNota(QStringLiteral("nfce/") + QLatin1String(caso.Arquivo));
    const QString publicado = nota.infNFeSupl.qrCode;
    // Omitting the recipient for NFCeProd1 reproduces what its issuer stored.
    const QString nosso = qrDaNota(nfe, nota, nota.Ide.tpAmb, caso.ComDestinatario ? destinatarioDe(nota) : QString());
    const qsizetype hash = publicado.indexOf(QStringLiteral("&cHashQRCode="));
    ASSERT_GT(hash, 0);
    EXPECT_EQ(nosso.left(hash + 13), publicado.left(hash + 13));
    EXPECT_EQ(nosso.size(), publicado.size());
  }

  // Layout 4.00 in the version 2 format. The invoice says production but was
  // authorised, and its QR text made, in homologation.
  nfe.Configuracoes()->Geral().SetVersaoQRCode(veqr200);
  // The environment comes from procNFe, the authorisation record, rather than from Ide.
  for (const char* arquivo : {"nfce111.xml", "nfce112.xml"}) {
    SCOPED_TRACE(arquivo);
    const TNFe nota = lerNota(QStringLiteral("nfce/") + QLatin1String(arquivo));
    const QString publicado = nota.infNFeSupl.qrCode;
    const QString nosso = qrDaNota(nfe, nota, nota.procNFe.tpAmb, destinatarioDe(nota));
    // In version 2 the hash follows the last '|', so everything up to and including it must match.
    const qsizetype hash = publicado.lastIndexOf(QLatin1Char('|'));
    EXPECT_EQ(nosso.left(hash + 1), publicado.left(hash + 1));
    EXPECT_EQ(nosso.size(), publicado.size());
    // The consultation address built for the note's state, environment and layout equals the one
    // stored in the note.
    EXPECT_EQ(nfe.GetURLConsultaNFCe(nota.Ide.cUF, nota.procNFe.tpAmb, nota.infNFe.Versao()),
              nota.infNFeSupl.urlChave);
  }

  // The hand-made Sao Paulo note of the fixtures.
  const TNFe sp = lerNota(QStringLiteral("nfce/nfce_mod65.xml"));
  // Only the part before the hash is compared, since this note's CSC is not configured here.
  const QString publicado = sp.infNFeSupl.qrCode;
  const QString nosso = qrDaNota(nfe, sp, sp.Ide.tpAmb, destinatarioDe(sp));
  EXPECT_EQ(nosso.left(publicado.lastIndexOf(QLatin1Char('|')) + 1),
            publicado.left(publicado.lastIndexOf(QLatin1Char('|')) + 1));
}

// Each case's text was written out by hand from the two formats and the
// addresses of the built-in services table; the hexadecimal parts and the
// SHA-1 digests were computed apart from this system, with Python's hashlib
// over the Windows-1252 bytes.
TEST(QRCode, FormatosComposicaoIndependente) {
  FusoPorUF fuso;
  const TDateTime emissao = EncodeDateTime(2024, 3, 5, 8, 9, 7);
  // One digest serves every case; it appears hex-encoded in digVal, or after the total in the
  // contingency form.
  const QString digest = QStringLiteral("OZImXzkhvK2D0ABoXkChyiO2KxQ=");
  struct Caso {
    const char* Nome;
    int cUF;
    TfisTipoAmbiente Ambiente;
    const char* Chave;
    const char* Destinatario;
    double Leiaute;
    TfisVersaoQrCode Configurada;
    const char* IdCSC;
    double vNF;
    double vICMS;
    const char* Esperado;
  };
  // SP strips the NFe prefix from the key, pads an empty id to 000000, rounds 1234567.891 to
  // 1234567.89 and 12.345 to 12.35, and drops cDest. PR trims "  123  " to 123, and layout 3.1
  // forces version 1. AM writes id 000002 as 2. MG's key has 9 at the emission-type position,
  // which adds day 05, total 0.50 and the digest, with id 0.
  const std::vector<Caso> casos = {
      {"RS: version 1, upper-case hexadecimal, the plain key of the table", 43, taProducao,
       "43240312345678000195650010000000011000000015", "12345678909", 4.0, veqr100, "000007", 1234.5, 0,
       "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx"
       "?chNFe=43240312345678000195650010000000011000000015&nVersao=100&tpAmb=1&cDest=12345678909"
       "&dhEmi=323032342D30332D30355430383A30393A30372D30333A3030&vNF=1234.50&vICMS=0.00"
       "&digVal=4F5A496D587A6B68764B32443041426F586B436879694F324B78513D&cIdToken=000007"
       "&cHashQRCode=8F2718C25CC384DE93E28C324AF2604B7B6F56E6"},
      {"SP: version 1 from veqr000, lower-case hexadecimal, no recipient, no token", 35, taHomologacao,
       "NFe35240312345678000195650010000000011000000015", "", 4.0, veqr000, "", 1234567.891, 12.345,
       "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode"
       "?chNFe=35240312345678000195650010000000011000000015&nVersao=100&tpAmb=2"
       "&dhEmi=323032342d30332d30355430383a30393a30372d30333a3030&vNF=1234567.89&vICMS=12.35"
       "&digVal=4f5a496d587a6b68764b32443041426f586b436879694f324b78513d&cIdToken=000000"
       "&cHashQRCode=8B41986E80CEAA19831BC9919D911C91B124FF45"},
      {"PR: layout 3.10 gives version 1 over veqr200, the recipient trimmed", 41, taProducao,
       "41240312345678000195650010000000011000000015", "  123  ", 3.1, veqr200, "12", 9.9, 0,
       "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe"
       "?chNFe=41240312345678000195650010000000011000000015&nVersao=100&tpAmb=1&cDest=123"
       "&dhEmi=323032342d30332d30355430383a30393a30372d30333a3030&vNF=9.90&vICMS=0.00"
       "&digVal=4f5a496d587a6b68764b32443041426f586b436879694f324b78513d&cIdToken=000012"
       "&cHashQRCode=8E092C3787DF340A8D4B18FE406A4CC4EFA77701"},
      {"AM: version 2, the token as plain digits", 13, taProducao, "13240312345678000195650010000000011000000015",
       "12345678909", 4.0, veqr200, "000002", 10, 1,
       "https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp"
       "?p=13240312345678000195650010000000011000000015|2|1|2|D6C6696871CF5E1A39AAC6C92A6ADA0346FE5997"},
      {"MG: version 2 of an offline contingency key", 31, taHomologacao,
       "31240312345678000195650010000000019000000015", "", 4.0, veqr200, "", 0.5, 0,
       "https://hportalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml"
       "?p=31240312345678000195650010000000019000000015|2|2|05|0.50|"
       "4F5A496D587A6B68764B32443041426F586B436879694F324B78513D|0|C4EA6E4B9CCB31E92AF37587FDCD72FA1720A112"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // A fresh component for each case keeps one case's CSC, id and version out of the next.
    TVelNFe nfe;
    TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
    geral.SetCSC(csc);
    geral.SetIdCSC(QString::fromLatin1(caso.IdCSC));
    geral.SetVersaoQRCode(caso.Configurada);
    EXPECT_EQ(nfe.GetURLQRCode(caso.cUF, caso.Ambiente, QString::fromLatin1(caso.Chave),
                               QString::fromLatin1(caso.Destinatario), emissao, moeda(caso.vNF), moeda(caso.vICMS),
                               digest, caso.Leiaute),
              QString::fromLatin1(caso.Esperado));
  }
}

TEST(QRCode, EnderecosComInterrogacaoETokenVazio) {
  FusoPorUF fuso;
  TVelNFe nfe;
  // These entries replace the built-in addresses for the SP and RS homologation sections.
  nfe.Configuracoes()->WebServices().SetParams({QStringLiteral("[NFCe_SP_H]"),
                                                QStringLiteral("URL-QRCode=http://sp/qr?modo=1"),
                                                QStringLiteral("[NFCe_RS_H]"),
                                                QStringLiteral("URL-QRCode=http://rs/qr?p=")});
  TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
  geral.SetCSC(csc);
  const QString chave = QStringLiteral("35240312345678000195650010000000011000000015");
  const auto qr = [&](int cUF, const QString& Chave) {
    return nfe.GetURLQRCode(cUF, taHomologacao, Chave, QString(), EncodeDateTime(2024, 3, 5, 8, 9, 7), moeda(1),
                            moeda(0), QStringLiteral("abc="), 4.0);
  };

  geral.SetVersaoQRCode(veqr100);
  // An address that already has '?' gets '&' before chNFe. An empty id gives 000000, and an empty
  // recipient leaves out cDest.
  EXPECT_TRUE(qr(35, chave).startsWith(QStringLiteral("http://sp/qr?modo=1&chNFe=") + chave + QStringLiteral("&")));
  EXPECT_TRUE(qr(35, chave).contains(QStringLiteral("&cIdToken=000000&cHashQRCode=")));
  EXPECT_FALSE(qr(35, chave).contains(QStringLiteral("cDest")));

  geral.SetVersaoQRCode(veqr200);
  const QString rs = QStringLiteral("43240312345678000195650010000000011000000015");
  // An address ending in "?p=" gets the key appended directly, and an empty id appears as 0 in the
  // version 2 form.
  EXPECT_TRUE(qr(43, rs).startsWith(QStringLiteral("http://rs/qr?p=") + rs + QStringLiteral("|2|2|0|")));

  // A model-59 key never adds the contingency part.
  const QString sat = QStringLiteral("43240312345678000195590010000000019000000015");
  // Characters 21 and 22 of this key give model 59, so the 9 at the emission-type position does
  // not add the contingency part.
  EXPECT_TRUE(qr(43, sat).startsWith(QStringLiteral("http://rs/qr?p=") + sat + QStringLiteral("|2|2|0|")));
  // The same 9 in a model 65 key adds day 05, total 1.00 and the upper-case hexadecimal digest
  // before id 0.
  const QString contingencia = QStringLiteral("43240312345678000195650010000000019000000015");
  EXPECT_TRUE(qr(43, contingencia).startsWith(QStringLiteral("http://rs/qr?p=") + contingencia +
                                               QStringLiteral("|2|2|05|1.00|") + hex(QStringLiteral("abc="), false) +
                                               QStringLiteral("|0|")));
}

TEST(QRCode, CodigoDeSegurancaDeContingenciaUsaAParteFixa) {
  FusoPorUF fuso;
  TVelNFe nfe;
  TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
  geral.SetVersaoQRCode(veqr200);
  geral.SetIdCSC(QStringLiteral("4321"));
  // With no CSC configured, the fixed contingency piece starts as "00".
  EXPECT_EQ(geral.CSCFixoContingencia(), "00");
  // Digits 36 to 43 of this key, 87654321, are the numeric code used in the built security code.
  const QString chave = QStringLiteral("43240312345678000195650010000000011876543215");
  const auto qr = [&] {
    return nfe.GetURLQRCode(43, taProducao, chave, QString(), EncodeDateTime(2024, 3, 5, 8, 9, 7), moeda(1), moeda(0),
                            QStringLiteral("abc="), 4.0);
  };
  // Without a CSC, the hash covers these parameters followed by the built code.
  const QString parametros = chave + QStringLiteral("|2|1|4321");
  // The numeric code, the fixed piece, two digits of the number and the
  // token's last four characters.
  EXPECT_TRUE(qr().endsWith(QLatin1Char('|') + sha1(parametros + QStringLiteral("87654321") +
                                                   QStringLiteral("00") + QStringLiteral("00") + QStringLiteral("4321"))));
  // Changing the fixed piece to 37 changes only that slot of the built code.
  geral.SetCSCFixoContingencia(QStringLiteral("37"));
  const QString comFixo37 = qr();
  EXPECT_TRUE(comFixo37.endsWith(QLatin1Char('|') + sha1(parametros + QStringLiteral("87654321") +
                                                        QStringLiteral("37") + QStringLiteral("00") + QStringLiteral("4321"))));

  // A configured code wins.
  geral.SetCSC(csc);
  // Once a CSC is set, it replaces the whole built code in the hashed text.
  EXPECT_TRUE(qr().endsWith(QLatin1Char('|') + sha1(parametros + csc)));
}

TEST(QRCode, ErrosDaTabelaPassam) {
  TVelNFe nfe;
  TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
  const auto qr = [&](int cUF) {
    // A two-character key and an issue time of 0 are accepted, so only the address lookup can
    // fail.
    return nfe.GetURLQRCode(cUF, taProducao, QStringLiteral("31"), QString(), 0, moeda(0), moeda(0), QString(), 4.0);
  };
  geral.SetVersaoQRCode(veqr100);
  // Version 1 looks up URL-QRCode in the MG production section, which has no entry. The error
  // names the service, the section and the table.
  EXPECT_EQ(MessageOf([&] { qr(31); }),
            "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_P\" no arquivo \"VelNFeServicos\"");
  // State 0 fails before any address lookup.
  EXPECT_EQ(MessageOf([&] { qr(0); }), "UF não pode ser vazia");
  // Nothing is validated: an empty key and digest still give a text.
  geral.SetVersaoQRCode(veqr200);
  // Version 2 finds the MG address, and an empty key still yields a text that starts with
  // "|2|1|0|".
  EXPECT_TRUE(nfe.GetURLQRCode(31, taProducao, QString(), QString(), 0, moeda(0), moeda(0), QString(), 4.0)
                  .startsWith(QStringLiteral("https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml?p=|2|1|0|")));
}

}  // namespace
