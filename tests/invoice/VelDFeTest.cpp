/*
 * Tests the fiscal document component and its NF-e subclass. It checks the built-in services
 * table: bytes, section order, keys, redirections and service names. It checks the lookups that
 * turn a model, state, environment and service into a URL and version by following "Usar"
 * redirections. It checks where the table text comes from, with caller lines over a services file
 * over the built-in resource. It also covers schema lookup by version, saving XML, error logging,
 * mail, component links and the settings passed to the signing service. A global environment
 * points the program folder variable at a temporary folder before any test runs, and the
 * components read their services file from that folder.
 */
#include "VelDFe.h"

#include "VelDFeException.h"
#include "VelDFeSSL.h"
#include "VelIniFile.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Defined outside the anonymous namespace so gtest's printer picks it up for QString values,
// showing them as quoted UTF-8 text in failure messages instead of raw bytes.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }

namespace {

// Every component of these tests finds its program folder (and so its
// replacing services table) in a folder of its own.
class PastaDoPrograma : public ::testing::Environment {
public:
  // SetUp runs once before the first test. The folder it names lives as long as the environment
  // object, which gtest keeps until all tests have run.
  void SetUp() override { qputenv("VELORIM_PRINTER_HOME", FPasta.path().toUtf8()); }
  // Returns the folder with a trailing slash so a file name can be appended directly, e.g.
  // Caminho() + "VelNFeServicos.ini".
  static QString Caminho() { return qEnvironmentVariable("VELORIM_PRINTER_HOME") + QLatin1Char('/'); }

private:
  // Created with the environment and removed with it, so a services file left here cannot outlive
  // the test run.
  QTemporaryDir FPasta;
};
// A namespace-scope initialiser registers the environment during static initialisation, before the
// tests start; gtest takes ownership of the pointer.
const ::testing::Environment* const pastaDoPrograma =
    ::testing::AddGlobalTestEnvironment(new PastaDoPrograma);

// The 27 state codes in the order the table lists its per-state sections.
// SecoesEComentariosNaOrdem depends on this order and EnderecosDoQRCode loops over all of them.
const char* const estados[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                               "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                               "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

// The built-in table as the program holds it.
QByteArray tabelaEmbutida() {
  // Only constructed, before the resource is opened; the test relies on a component having been
  // built for ":/VELNFESERVICOS" to be readable.
  TVelNFe registraORecurso;
  QFile arquivo(QStringLiteral(":/VELNFESERVICOS"));
  // EXPECT, not ASSERT, because ASSERT cannot be used in a function returning a value. A failed
  // open yields an empty array, which the callers' own checks then flag.
  EXPECT_TRUE(arquivo.open(QIODevice::ReadOnly));
  return arquivo.readAll();
}

TMemIniFile iniDaTabela() {
  TMemIniFile ini;
  // Latin-1 is enough here because TextoAsciiComLinhasCrLf proves the resource holds only ASCII
  // bytes.
  ini.SetText(QString::fromLatin1(tabelaEmbutida()));
  return ini;
}

// Splits on '\n' only, so a literal ending in '\n' gives a trailing empty entry, handed on to
// SetParams as a blank line.
QStringList linhas(const char* Texto) {
  return QString::fromUtf8(Texto).split(QLatin1Char('\n'));
}

// ---- The built-in table ----

TEST(TabelaEmbutida, TextoAsciiComLinhasCrLf) {
  const QByteArray texto = tabelaEmbutida();
  ASSERT_FALSE(texto.isEmpty());
  // ASSERT inside the loop stops at the first bad byte and reports its offset instead of flooding
  // the output.
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const auto byte = static_cast<unsigned char>(texto[i]);
    ASSERT_TRUE(byte < 0x80 && byte != 0) << "byte " << i;
    if (byte == '\n') {
      // Every LF must follow a CR; for i == 0 the bounds check fails first, so a leading LF is
      // reported too.
      ASSERT_TRUE(i > 0 && texto[i - 1] == '\r') << "LF sem CR em " << i;
    }
    if (byte == '\r') {
      // A CR as the last byte fails the bounds check, so a dangling CR at the end is caught.
      ASSERT_TRUE(i + 1 < texto.size() && texto[i + 1] == '\n') << "CR sem LF em " << i;
    }
  }
  // The table ends right after its last line's text, with no final line break.
  EXPECT_FALSE(texto.endsWith("\r\n"));
}

TEST(TabelaEmbutida, SecoesEComentariosNaOrdem) {
  // Builds the expected header order: NF-e per state, then the shared NF-e authorisers, then NFC-e
  // per state, the NFC-e shared sections and the WSDL/SOAP sections. Each pair is _P for
  // production then _H for homologation.
  QStringList esperadas;
  for (const char* uf : estados)
    esperadas << QStringLiteral("NFe_%1_P").arg(QLatin1String(uf))
              << QStringLiteral("NFe_%1_H").arg(QLatin1String(uf));
  for (const char* compartilhado : {"SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"})
    esperadas << QStringLiteral("NFe_%1_P").arg(QLatin1String(compartilhado))
              << QStringLiteral("NFe_%1_H").arg(QLatin1String(compartilhado));
  for (const char* uf : estados)
    esperadas << QStringLiteral("NFCe_%1_P").arg(QLatin1String(uf))
              << QStringLiteral("NFCe_%1_H").arg(QLatin1String(uf));
  esperadas << QStringLiteral("NFCe_SVAN_P") << QStringLiteral("NFCe_SVAN_H")
            << QStringLiteral("NFCe_SVRS_P") << QStringLiteral("NFCe_SVRS_H")
            << QStringLiteral("WSDL_V4") << QStringLiteral("SOAP_V4") << QStringLiteral("WSDL_V4_SP")
            << QStringLiteral("SOAP_V4_SP") << QStringLiteral("SOAP_V4_BA");
  // 27 states times 2 environments for NF-e (54), plus 5 shared times 2 (10), plus 27 times 2 for
  // NFC-e (54), plus 4 NFC-e shared sections and 5 WSDL/SOAP sections give 127.
  ASSERT_EQ(esperadas.size(), 127);

  // Section headers and comment lines in file order.
  QStringList secoes;
  QStringList comentarios;
  QString anteriorAoNFCe;
  QString ultimaNaoVazia;
  // Splits on CRLF, as the byte check requires. A header "[X]" yields X by dropping its first and
  // last character.
  for (const QString& linha : QString::fromLatin1(tabelaEmbutida()).split(QStringLiteral("\r\n"))) {
    if (linha.startsWith(QLatin1Char('['))) {
      secoes << linha.mid(1, linha.size() - 2);
      // Records the last nonempty line seen before the first NFC-e header. Checked below against
      // the NFC-e comment, so that comment must sit just above the header, with only blank lines
      // between.
      if (secoes.last() == QLatin1String("NFCe_AC_P"))
        anteriorAoNFCe = ultimaNaoVazia;
    }
    if (linha.startsWith(QLatin1Char(';')))
      comentarios << linha;
    if (!linha.isEmpty())
      ultimaNaoVazia = linha;
  }
  EXPECT_EQ(secoes, esperadas);
  ASSERT_EQ(comentarios.size(), 2);
  EXPECT_EQ(comentarios[0], ";;;;;;;;;;;;;; ENDERECOS DA NFe ;;;;;;;;;;;;;;;;");
  EXPECT_EQ(comentarios[1], ";;;;;;;;;;;;;; ENDERECOS DA NFCe ;;;;;;;;;;;;;;;;");
  // The NF-e comment must be the very first text of the table.
  EXPECT_TRUE(QString::fromLatin1(tabelaEmbutida()).startsWith(comentarios[0]));
  EXPECT_EQ(anteriorAoNFCe, comentarios[1]);
}

TEST(TabelaEmbutida, ChavesDasSecoesNFCe) {
  struct Linha {
    QStringList Estados;
    bool UsaSVRS;
    QStringList ChavesURL;
  };
  const QString qr = QStringLiteral("URL-QRCode");
  const QString qr1 = QStringLiteral("URL-QRCode_1.00");
  const QString qr2 = QStringLiteral("URL-QRCode_2.00");
  const QString co = QStringLiteral("URL-ConsultaNFCe");
  const QString co1 = QStringLiteral("URL-ConsultaNFCe_1.00");
  const QString co2 = QStringLiteral("URL-ConsultaNFCe_2.00");
  // Each row groups states whose NFC-e sections hold the same set of URL- keys. E.g. PI and TO
  // carry the three keys of the first row plus URL-QRCode_2.00. URL keys stay in the state's own
  // section even when Usar redirects its services.
  const std::vector<Linha> tabela = {
      {QString("AC AL AP DF ES MA PA PB PE RJ RN RO RR SC SE").split(' '), true, {qr, co, co2}},
      {{"PI", "TO"}, true, {qr, qr2, co, co2}},
      {{"BA"}, true, {qr, qr1, co, co1, co2}},
      {QString("AM CE MS MT RS").split(' '), false, {qr, co, co2}},
      {{"GO"}, false, {qr, co, co1, co2}},
      {{"MG"}, false, {qr2, co2}},
      {{"PR"}, false, {qr, qr1, qr2, co, co1, co2}},
      {{"SP"}, false, {qr, qr1, co, co1}},
  };
  const TMemIniFile ini = iniDaTabela();
  int contados = 0;
  for (const Linha& linha : tabela) {
    for (const QString& uf : linha.Estados) {
      ++contados;
      for (const char* ambiente : {"P", "H"}) {
        const QString secao = QStringLiteral("NFCe_") + uf + QLatin1Char('_') + QLatin1String(ambiente);
        SCOPED_TRACE(secao.toStdString());
        QStringList chavesURL;
        bool temServico = false;
        // Keys fall into three classes: URL- keys, the Usar redirection, and anything else, which
        // counts as a web service entry.
        for (const QString& chave : ini.ReadSection(secao)) {
          if (chave.startsWith(QLatin1String("URL-")))
            chavesURL << chave;
          else if (chave != QLatin1String("Usar"))
            temServico = true;
        }
        // Compared as sets, so key order within a section is free, but a missing or extra key
        // fails.
        EXPECT_EQ(QSet<QString>(chavesURL.begin(), chavesURL.end()),
                  QSet<QString>(linha.ChavesURL.begin(), linha.ChavesURL.end()));
        // A redirected state's Usar names the SVRS section of the same environment, e.g. NFCe_AC_H
        // uses NFCe_SVRS_H. For the others the read falls back to the empty default.
        EXPECT_EQ(ini.ReadString(secao, QStringLiteral("Usar"), QString()),
                  linha.UsaSVRS ? QStringLiteral("NFCe_SVRS_") + QLatin1String(ambiente) : QString());
        // States with their own authoriser carry its web services.
        EXPECT_EQ(temServico, !linha.UsaSVRS);
      }
    }
  }
  // The rows name 27 states in all, the length of estados.
  EXPECT_EQ(contados, 27);

  // The redirection targets hold only services: no URL keys and no Usar, so following them never
  // chains further.
  for (const char* secao : {"NFCe_SVRS_P", "NFCe_SVRS_H"}) {
    const QStringList chaves = ini.ReadSection(QString::fromLatin1(secao));
    EXPECT_FALSE(chaves.isEmpty()) << secao;
    for (const QString& chave : chaves)
      EXPECT_FALSE(chave.startsWith(QLatin1String("URL-")) || chave == QLatin1String("Usar")) << secao;
  }
  // The SVAN NFC-e sections exist as headers but hold no keys at all.
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("NFCe_SVAN_P")));
  EXPECT_TRUE(ini.ReadSection(QStringLiteral("NFCe_SVAN_P")).isEmpty());
  EXPECT_TRUE(ini.ReadSection(QStringLiteral("NFCe_SVAN_H")).isEmpty());
}

TEST(TabelaEmbutida, RedirecionamentosWsdlESoap) {
  const TMemIniFile ini = iniDaTabela();
  const QStringList destinos = {"NFe_SVRS_", "NFe_SVAN_", "NFCe_SVRS_"};
  int comUsar = 0;
  for (const QString& secao : ini.ReadSections()) {
    SCOPED_TRACE(secao.toStdString());
    const QString usar = ini.ReadString(secao, QStringLiteral("Usar"), QString());
    if (!usar.isEmpty()) {
      ++comUsar;
      // chopped(1) drops the environment letter, so "NFe_SVRS_P" becomes "NFe_SVRS_", which must
      // be one of the three targets. The letter itself must match the section's, so production
      // never redirects to homologation.
      EXPECT_TRUE(destinos.contains(usar.chopped(1))) << usar.toStdString();
      EXPECT_EQ(usar.right(1), secao.right(1)) << "outro ambiente";
      EXPECT_TRUE(ini.SectionExists(usar));
    }
    const bool ehBA = secao == QLatin1String("NFe_BA_P") || secao == QLatin1String("NFe_BA_H");
    // Only the two NF-e BA sections name a SoapAction section, SOAP_V4_BA. No section in the table
    // has a WSDL key.
    EXPECT_EQ(ini.ReadString(secao, QStringLiteral("SoapAction"), QString()),
              ehBA ? QStringLiteral("SOAP_V4_BA") : QString());
    EXPECT_FALSE(ini.ValueExists(secao, QStringLiteral("WSDL")));
  }
  // 70 redirecting sections in all, NF-e and NFC-e together. 36 of them are the NFC-e sections of
  // the 18 states that ChavesDasSecoesNFCe marks as using SVRS.
  EXPECT_EQ(comUsar, 70);
  // Each WSDL/SOAP section carries 7 keys.
  for (const char* secao : {"WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP", "SOAP_V4_BA"})
    EXPECT_EQ(ini.ReadSection(QString::fromLatin1(secao)).size(), 7) << secao;
}

TEST(TabelaEmbutida, NomesVersoesEEnderecos) {
  const QStringList nomes = {"NfeRecepcao",         "NfeRetRecepcao",    "NfeInutilizacao",
                             "NfeConsultaProtocolo", "NfeStatusServico",  "NfeConsultaCadastro",
                             "RecepcaoEvento",      "NfeDownloadNF",     "NfeAutorizacao",
                             "NfeRetAutorizacao",   "AdministrarCSCNFCe", "NFeDistribuicaoDFe",
                             "EventoEPEC",          "CadConsultaCadastro"};
  // Service keys read name_major.minor. E.g. "NfeConsultaCadastro_2.0" captures
  // "NfeConsultaCadastro", "2" and "0"; the greedy first group backtracks to the last underscore.
  const QRegularExpression chaveDeServico(QStringLiteral("^(.+)_(\\d+)\\.(\\d+)$"));
  const TMemIniFile ini = iniDaTabela();
  QSet<QString> encontrados;
  QSet<QString> grafias;
  QStringList umaCasaDecimal;
  for (const QString& secao : ini.ReadSections()) {
    // Only NF-e and NFC-e sections are scanned; the WSDL/SOAP sections are skipped.
    if (!secao.startsWith(QLatin1String("NFe_")) && !secao.startsWith(QLatin1String("NFCe_")))
      continue;
    for (const QString& chave : ini.ReadSection(secao)) {
      const QString valor = ini.ReadString(secao, chave, QString());
      SCOPED_TRACE((secao + QLatin1Char('/') + chave).toStdString());
      // QR code addresses may be http or https. Every other service address below must be https.
      if (chave.startsWith(QLatin1String("URL-QRCode"))) {
        EXPECT_TRUE(valor.startsWith(QLatin1String("http://")) ||
                    valor.startsWith(QLatin1String("https://")));
      }
      // URL-, Usar and SoapAction entries are not services, so they are left out of the name
      // check.
      if (chave.startsWith(QLatin1String("URL-")) || chave == QLatin1String("Usar") ||
          chave == QLatin1String("SoapAction"))
        continue;
      const QRegularExpressionMatch partes = chaveDeServico.match(chave);
      // ASSERT ends the test at the first key that does not fit the pattern, since its captures
      // would be meaningless.
      ASSERT_TRUE(partes.hasMatch());
      EXPECT_TRUE(valor.startsWith(QLatin1String("https://")));
      grafias.insert(partes.captured(1));
      // Names are compared upper-cased because the table spells some with different case. grafias
      // keeps the real spellings so both NfeAutorizacao and NFeAutorizacao can be shown to occur.
      encontrados.insert(partes.captured(1).toUpper());
      // Collects keys whose minor part has one digit; NfeConsultaCadastro_2.0 must be the only
      // one.
      if (partes.captured(3).size() == 1)
        umaCasaDecimal << chave;
    }
  }
  QSet<QString> esperados;
  for (const QString& nome : nomes)
    esperados.insert(nome.toUpper());
  EXPECT_EQ(encontrados, esperados);
  EXPECT_EQ(umaCasaDecimal, QStringList{QStringLiteral("NfeConsultaCadastro_2.0")});
  EXPECT_TRUE(grafias.contains(QStringLiteral("NfeAutorizacao")));
  EXPECT_TRUE(grafias.contains(QStringLiteral("NFeAutorizacao")));
}

// ---- Lookups ----

// An NF-e component whose services table is the given text.
std::unique_ptr<TVelNFe> componenteComTabela(const QStringList& Linhas) {
  // SetParams hands over the table as caller lines, which take precedence over a services file and
  // the resource (see LinhasDoChamadorValemMaisQueArquivoERecurso).
  auto nfe = std::make_unique<TVelNFe>();
  nfe->Configuracoes()->WebServices().SetParams(Linhas);
  return nfe;
}

TEST(LerServicoChaveDeParams, EscolheAVersao) {
  // Section S mixes key case, a non-numeric suffix, a comma decimal, a bare key, and a versioned
  // key with an empty value beside a bare one.
  auto nfe = componenteComTabela(linhas("[S]\n"
                                        "Servico_1.00=um\n"
                                        "SERVICO_2.00=dois\n"
                                        "servico_3.50=tres e meio\n"
                                        "Servico_abc=nao numero\n"
                                        "Servico_2,00=dois repetido\n"
                                        "Servico=sem versao\n"
                                        "Vazio_1.00=\n"
                                        "Vazio=sem versao\n"));
  struct Caso {
    const char* Servico;
    double Desejada;
    const char* URL;
    double Encontrada;
  };
  // Traced: asking for 2.5 among 1.00, 2.00 and 3.50 takes the highest not above it, 2.00
  // ("dois"), and asking for 9 takes 3.5. Asking for 0.5 or 0 finds no versioned key and falls
  // back to the bare key with version 0. Case is ignored ("servico" finds SERVICO_2.00). Vazio at
  // 1.0 returns the empty value rather than the bare key. An absent service gives an empty URL and
  // version 0.
  const std::vector<Caso> casos = {
      {"Servico", 1.0, "um", 1.0},          {"servico", 2.0, "dois", 2.0},
      {"Servico", 2.5, "dois", 2.0},        {"Servico", 9.0, "tres e meio", 3.5},
      {"Servico", 0.5, "sem versao", 0.0},  {"Servico", 0.0, "sem versao", 0.0},
      {"Vazio", 1.0, "", 1.0},              {"Outro", 4.0, "", 0.0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Servico) + " " + std::to_string(caso.Desejada));
    double versao = caso.Desejada;
    // Starting from "antes" shows that the URL output is always overwritten, even when nothing is
    // found.
    QString url = QStringLiteral("antes");
    nfe->LerServicoChaveDeParams(QStringLiteral("S"), QString::fromLatin1(caso.Servico), versao, url);
    EXPECT_EQ(url, QString::fromUtf8(caso.URL));
    EXPECT_DOUBLE_EQ(versao, caso.Encontrada);
  }

  // A missing section leaves the version alone and finds nothing.
  double versao = 4.0;
  QString url = QStringLiteral("antes");
  nfe->LerServicoChaveDeParams(QStringLiteral("Nenhuma"), QStringLiteral("Servico"), versao, url);
  EXPECT_EQ(url, "");
  EXPECT_DOUBLE_EQ(versao, 4.0);
}

TEST(LerServicoDeParams, SegueUsarEMontaAsMensagens) {
  // XX redirects to YY, which names W as its WSDL section and S as its SoapAction section. C1 and
  // C2 redirect to each other, SO points at a missing section, and FIM leads to a section without
  // the service.
  auto nfe = componenteComTabela(linhas("[NFCe_XX_P]\nUsar=NFCe_YY_P\n"
                                        "[NFCe_YY_P]\nSvc_1.00=endereco yy\nWSDL=W\nSoapAction=S\n"
                                        "[W]\nSvc_1.00=wsdl yy\n"
                                        "[S]\nSvc=soap sem versao\nSvc_1.00=soap yy\n"
                                        "[NFCe_C1_P]\nUsar=NFCe_C2_P\n"
                                        "[NFCe_C2_P]\nUsar=NFCe_C1_P\n"
                                        "[NFCe_SO_P]\nUsar=NFCe_NAO_EXISTE\n"
                                        "[NFCe_FIM_P]\nUsar=NFCe_SEMURL_P\n"
                                        "[NFCe_SEMURL_P]\nOutro=1\n"));
  double versao = 1.0;
  QString url, servico, soap;
  // The lookup follows Usar from NFCe_XX_P to NFCe_YY_P. It then reads the same versioned key,
  // Svc_1.00, in that section and in the sections named by WSDL and SoapAction; S's bare Svc loses
  // to Svc_1.00 at version 1.
  nfe->LerServicoDeParams(QStringLiteral("NFCe"), QStringLiteral("XX"), taProducao, QStringLiteral("Svc"),
                          versao, url, servico, soap);
  EXPECT_EQ(url, "endereco yy");
  EXPECT_EQ(servico, "wsdl yy");
  EXPECT_EQ(soap, "soap yy");
  EXPECT_DOUBLE_EQ(versao, 1.0);

  // Returns the message thrown by LerURLDeParams for the given model, state and environment,
  // always asking for Svc at version 1.
  const auto erro = [&](const char* Modelo, const char* UF, TfisTipoAmbiente Ambiente) {
    return MessageOf([&] {
      nfe->LerURLDeParams(QString::fromLatin1(Modelo), QString::fromLatin1(UF), Ambiente,
                          QStringLiteral("Svc"), 1.0);
    });
  };
  // The loop is caught on reaching a section a second time, here the starting one, instead of
  // recursing without end.
  EXPECT_EQ(erro("NFCe", "C1", taProducao),
            "Redirecionamento circular detectado: Sessão \"NFCe_C1_P\" no arquivo \"VelNFeServicos\"");
  EXPECT_EQ(erro("NFCe", "SO", taProducao),
            "Sessão \"NFCe_NAO_EXISTE\", não encontrada no arquivo \"VelNFeServicos\"");
  EXPECT_EQ(erro("NFCe", "FIM", taProducao),
            "URL para o serviço \"Svc\" não encontrada na sessão \"NFCe_SEMURL_P\" no arquivo "
            "\"VelNFeServicos\"");
  // The section name joins model, state and environment letter, so YY in homologation gives
  // NFCe_YY_H, which this table lacks.
  EXPECT_EQ(erro("NFCe", "YY", taHomologacao),
            "Sessão \"NFCe_YY_H\", não encontrada no arquivo \"VelNFeServicos\"");
  // An empty model or state is refused with its own message, not with a section-not-found error.
  EXPECT_EQ(erro("", "YY", taProducao), "ModeloDFe não pode ser vazio");
  EXPECT_EQ(erro("NFCe", "", taProducao), "UF não pode ser vazia");

  // The errors are the component's own.
  EXPECT_THROW(nfe->LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("C1"), taProducao,
                                   QStringLiteral("Svc"), 1.0),
               EVelDFeException);
}

TEST(TabelaEmbutida, EnderecosDoQRCode) {
  TVelNFe nfe;
  const auto url = [&](const char* UF, TfisTipoAmbiente Ambiente, const char* Servico, double Versao) {
    return nfe.LerURLDeParams(QStringLiteral("NFCe"), QString::fromLatin1(UF), Ambiente,
                              QString::fromLatin1(Servico), Versao);
  };
  // These read the built-in table, since no services file is put in the program folder for this
  // test.
  EXPECT_EQ(url("SP", taProducao, "URL-QRCode", 1), "https://www.nfce.fazenda.sp.gov.br/qrcode");
  EXPECT_EQ(url("RS", taProducao, "URL-QRCode", 1), "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx");
  // BA has no URL-QRCode_2.00, so version 2 falls to URL-QRCode_1.00. LerVersaoDeParams then
  // reports the version actually found, 1.0.
  EXPECT_EQ(url("BA", taProducao, "URL-QRCode", 2), "http://nfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx");
  EXPECT_DOUBLE_EQ(nfe.LerVersaoDeParams(QStringLiteral("NFCe"), QStringLiteral("BA"), taProducao,
                                         QStringLiteral("URL-QRCode"), 2),
                   1.0);
  EXPECT_EQ(url("PR", taHomologacao, "URL-QRCode", 2), "http://www.fazenda.pr.gov.br/nfce/qrcode");
  // Version 0 skips every versioned key and takes the bare key, which for PR is a different
  // address.
  EXPECT_EQ(url("PR", taHomologacao, "URL-QRCode", 0),
            "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe");
  EXPECT_EQ(url("SP", taHomologacao, "URL-ConsultaNFCe", 2),
            "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
  // MG holds only the 2.00 QR key and no Usar, so version 1 finds nothing and has nowhere else to
  // look.
  EXPECT_EQ(MessageOf([&] { url("MG", taProducao, "URL-QRCode", 1); }),
            "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_P\" no arquivo "
            "\"VelNFeServicos\"");
  // A state served by SVRS for a service that neither section holds.
  EXPECT_EQ(MessageOf([&] { url("AC", taProducao, "NfeDownloadNF", 1); }),
            "URL para o serviço \"NfeDownloadNF\" não encontrada na sessão \"NFCe_SVRS_P\" no "
            "arquivo \"VelNFeServicos\"");

  // Every state has its consumer addresses in both environments, in the
  // version 2 format and (but for MG) in the version 1 format.
  for (const char* uf : estados) {
    for (const TfisTipoAmbiente ambiente : {taProducao, taHomologacao}) {
      SCOPED_TRACE(std::string(uf) + (ambiente == taProducao ? " P" : " H"));
      // Asking for version 2 also finds a 1.00 or bare key where 2.00 is absent, since lower
      // versions qualify; only the http prefix is checked.
      const QString qr2 = url(uf, ambiente, "URL-QRCode", 2);
      EXPECT_TRUE(qr2.startsWith(QLatin1String("http"))) << qr2.toStdString();
      EXPECT_FALSE(url(uf, ambiente, "URL-ConsultaNFCe", 2).isEmpty());
      if (QLatin1String(uf) != QLatin1String("MG")) {
        EXPECT_TRUE(url(uf, ambiente, "URL-QRCode", 1).startsWith(QLatin1String("http")));
        EXPECT_FALSE(url(uf, ambiente, "URL-ConsultaNFCe", 0).isEmpty());
      }
    }
  }
}

TEST(TabelaEmbutida, ServicosDoNFeComSchemaESoapAction) {
  QTemporaryDir schemas;
  TVelNFe nfe;
  TConfiguracoesNFe& conf = *nfe.Configuracoes();
  // Schemas point at an empty temporary folder, so a service with a schema fails before any
  // address is returned.
  conf.Arquivos().SetPathSchemas(schemas.path());

  // The authorisation service has a schema: without any schema file the
  // lookup says so.
  double versao = 4.0;
  QString url;
  EXPECT_EQ(MessageOf([&] {
              nfe.LerServicoDeParams(QStringLiteral("NFe"), QStringLiteral("AC"), taProducao,
                                     QStringLiteral("NfeAutorizacao"), versao, url);
            }),
            QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + schemas.path() +
                QLatin1Char('/'));

  // With two schema files present, the lookup succeeds and keeps the asked version 4.0.
  WriteFileBytes(schemas.filePath(QStringLiteral("nfe_v4.00.xsd")), "<xs/>");
  WriteFileBytes(schemas.filePath(QStringLiteral("nfe_v3.10.xsd")), "<xs/>");
  versao = 4.0;
  nfe.LerServicoDeParams(QStringLiteral("NFe"), QStringLiteral("AC"), taProducao,
                         QStringLiteral("NfeAutorizacao"), versao, url);
  EXPECT_EQ(url, "https://nfe.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx");
  EXPECT_DOUBLE_EQ(versao, 4.0);

  // Bahia names its SOAP actions' section.
  QString servico, soap;
  versao = 4.0;
  nfe.LerServicoDeParams(QStringLiteral("NFe"), QStringLiteral("BA"), taHomologacao,
                         QStringLiteral("NfeAutorizacao"), versao, url, servico, soap);
  EXPECT_EQ(url, "https://hnfe.sefaz.ba.gov.br/webservices/NFeAutorizacao4/NFeAutorizacao4.asmx");
  EXPECT_EQ(soap, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote");
  // servico stays empty because the NF-e BA sections name no WSDL section, as
  // RedirecionamentosWsdlESoap checks.
  EXPECT_EQ(servico, "");

  // The component's own form: configured state, environment and layout;
  // the contingency authorisers replace the state.
  conf.Geral().SetModeloDF(moNFe);
  conf.WebServices().SetUF(QStringLiteral("MA"));
  conf.WebServices().SetAmbiente(taProducao);
  // The layout overload takes model, state and environment from the configuration. Changing
  // FormaEmissao to a contingency form switches the address to the contingency authoriser, as the
  // changing URL shows, without touching the state.
  nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
  EXPECT_EQ(url, "https://www.sefazvirtual.fazenda.gov.br/NFeAutorizacao4/NFeAutorizacao4.asmx");
  conf.Geral().SetFormaEmissao(teSVCAN);
  nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
  EXPECT_EQ(url, "https://www.svc.fazenda.gov.br/NFeAutorizacao4/NFeAutorizacao4.asmx");
  conf.Geral().SetFormaEmissao(teSVCRS);
  nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
  EXPECT_EQ(url, "https://nfe.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx");
  conf.Geral().SetVersaoDF(ve310);
  // The layout overload returns version text from the configured VersaoDF, "3.10" for ve310, not a
  // number.
  EXPECT_EQ(nfe.LerVersaoDeParams(LayNfeAutorizacao), "3.10");
}

// ---- Where the table comes from ----

TEST(OrigemDaTabela, ArquivoDaPastaDoProgramaSubstituiAEmbutida) {
  const QString arquivo = PastaDoPrograma::Caminho() + QStringLiteral("VelNFeServicos.ini");
  // Deletes the file when the test ends, even after a failed ASSERT, so the shared program folder
  // does not keep a file that would replace the table for later tests.
  struct Remover {
    QString Nome;
    ~Remover() { QFile::remove(Nome); }
  } remover{arquivo};

  // Written before any component is built, so the first component reads it in place of the
  // built-in table.
  WriteFileBytes(arquivo, "[NFCe_SP_P]\r\nURL-QRCode_1.00=http://arquivo/qrcode\r\n");
  {
    TVelNFe nfe;
    EXPECT_EQ(nfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taProducao,
                                 QStringLiteral("URL-QRCode"), 1),
              "http://arquivo/qrcode");
    // The file replaces the table whole.
    EXPECT_EQ(MessageOf([&] {
                nfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("RS"), taProducao,
                                   QStringLiteral("URL-QRCode"), 1);
              }),
              "Sessão \"NFCe_RS_P\", não encontrada no arquivo \"VelNFeServicos\"");

    // Read once and kept: a later change of the file is not seen, not even
    // when the kept text is parsed again.
    WriteFileBytes(arquivo, "[NFCe_SP_P]\r\nURL-QRCode_1.00=http://mudou/qrcode\r\n");
    // Reparsing works on the text kept from the first read; the file is not opened again.
    nfe.CarregarIniParams(false);
    EXPECT_EQ(nfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taProducao,
                                 QStringLiteral("URL-QRCode"), 1),
              "http://arquivo/qrcode");
  }

  // An empty file leaves the built-in table in force.
  WriteFileBytes(arquivo, "");
  // A fresh component, built after the file was emptied: an empty file counts as absent.
  TVelNFe nfe;
  EXPECT_EQ(nfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taProducao,
                               QStringLiteral("URL-QRCode"), 1),
            "https://www.nfce.fazenda.sp.gov.br/qrcode");
}

TEST(OrigemDaTabela, ArquivoComMarcaDeOrdemDeBytesELidoNaCodificacaoDaMarca) {
  QTemporaryDir pasta;
  // The same text with a c-cedilla in each encoding. The three marked cases must be decoded by
  // their mark; the unmarked Windows-1252 case holds the character as one byte and must still read
  // back as the same character.
  const QString texto = u"[NFCe_SP_P]\r\nURL-QRCode_1.00=http://arquivo/qrcode?a=\u00E7\r\n"_qs;
  struct Caso {
    const char* Nome;
    QByteArray Bytes;
  };
  const std::vector<Caso> casos = {
      {"UTF-8", QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::WriteBom)(texto)},
      {"UTF-16 LE",
       QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(texto)},
      {"UTF-16 BE",
       QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(texto)},
      {"Windows-1252", "[NFCe_SP_P]\r\nURL-QRCode_1.00=http://arquivo/qrcode?a=\xE7\r\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const QString arquivo = pasta.filePath(QString::fromLatin1(caso.Nome) + ".ini");
    WriteFileBytes(arquivo, caso.Bytes);
    TVelNFe nfe;
    // SetIniServicos names a file anywhere, not only in the program folder.
    nfe.Configuracoes()->Arquivos().SetIniServicos(arquivo);
    EXPECT_EQ(nfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taProducao,
                                 QStringLiteral("URL-QRCode"), 1),
              u"http://arquivo/qrcode?a=\u00E7"_qs);
  }
}

TEST(OrigemDaTabela, LinhasDoChamadorValemMaisQueArquivoERecurso) {
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("outra.ini"));
  WriteFileBytes(arquivo, "[NFCe_SP_P]\r\nURL-QRCode=http://arquivo\r\n");
  TVelNFe nfe;
  nfe.Configuracoes()->Arquivos().SetIniServicos(arquivo);
  // Caller lines win even over an explicitly set services file. At version 0 the bare key is used.
  nfe.Configuracoes()->WebServices().SetParams({QStringLiteral("[NFCe_SP_P]"), QStringLiteral("URL-QRCode=http://linhas")});
  EXPECT_EQ(nfe.LerURLDeParams(QStringLiteral("NFCe"), QStringLiteral("SP"), taProducao,
                               QStringLiteral("URL-QRCode"), 0),
            "http://linhas");
}

TEST(OrigemDaTabela, SemRecursoDoNomeOErroPassa) {
  TVelDFe dfe;
  // The base component's resource name is VelServicos. Here no such resource is readable, so the
  // lookup fails with that error instead of falling back to another table.
  EXPECT_EQ(dfe.Configuracoes()->WebServices().ResourceName(), "VelServicos");
  EXPECT_EQ(MessageOf([&] {
              dfe.LerURLDeParams(QStringLiteral("NFe"), QStringLiteral("SP"), taProducao,
                                 QStringLiteral("NfeStatusServico"), 4);
            }),
            "Recurso não encontrado: VelServicos");
}

// ---- Schema files ----

TEST(Schemas, LocalizaPelaVersao) {
  QTemporaryDir pasta;
  // Besides two versioned nfe files, the folder holds a consStatServ file, a file without version,
  // one with a non-numeric version and a non-xsd file.
  for (const char* nome : {"nfe_v3.10.xsd", "nfe_v4.00.xsd", "consStatServ_v4.00.xsd", "leiauteNFe.xsd",
                           "nfe_vx.xsd", "notas.txt"})
    WriteFileBytes(pasta.filePath(QString::fromLatin1(nome)), "<xs/>");
  TVelDFe dfe;
  dfe.Configuracoes()->Arquivos().SetPathSchemas(pasta.path());
  const QString prefixo = pasta.path() + QLatin1Char('/');
  struct Caso {
    const char* Nome;
    double Versao;
    const char* Arquivo;
    double Encontrada;
  };
  // Traced: asking 3.5 finds nfe_v3.10.xsd and reports 3.1, the highest version not above it, and
  // asking 9 finds 4.00. Asking 3.0 finds nothing, giving an empty path and version 0. leiauteNFe
  // at 0 matches the unversioned file. An empty name finds nothing and leaves 4.0 untouched.
  const std::vector<Caso> casos = {
      {"nfe", 4.0, "nfe_v4.00.xsd", 4.0},      {"nfe", 3.5, "nfe_v3.10.xsd", 3.1},
      {"nfe", 9.0, "nfe_v4.00.xsd", 4.0},      {"nfe", 3.0, "", 0.0},
      {"leiauteNFe", 0, "leiauteNFe.xsd", 0},  {"consStatServ", 4.0, "consStatServ_v4.00.xsd", 4.0},
      {"", 4.0, "", 4.0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Nome) + " " + std::to_string(caso.Versao));
    double versao = caso.Versao;
    const QString achado = dfe.LocalizarSchema(QString::fromLatin1(caso.Nome), versao);
    // The path returned is the schema folder plus '/' plus the file name, or empty when nothing
    // fits.
    EXPECT_EQ(achado, *caso.Arquivo ? prefixo + QLatin1String(caso.Arquivo) : QString());
    EXPECT_DOUBLE_EQ(versao, caso.Encontrada);
  }

  // VersaoDoNomeSchema takes the text after "_v", without extension, or empty. VersaoParaTexto
  // writes two decimals, and 0 gives empty. TextoParaVersao accepts a comma and gives 0 for
  // non-numbers.
  EXPECT_EQ(dfe.VersaoDoNomeSchema(QStringLiteral("nfe_v4.00.xsd")), "4.00");
  EXPECT_EQ(dfe.VersaoDoNomeSchema(QStringLiteral("e110111_v1.00")), "1.00");
  EXPECT_EQ(dfe.VersaoDoNomeSchema(QStringLiteral("leiauteNFe.xsd")), "");
  EXPECT_EQ(dfe.VersaoParaTexto(3.1), "3.10");
  EXPECT_EQ(dfe.VersaoParaTexto(0), "");
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao(QStringLiteral("4,00")), 4.0);
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao(QStringLiteral("x")), 0.0);
}

// ---- Saving, logging and mail ----

TEST(Gravar, EscreveUtf8ComDeclaracao) {
  QTemporaryDir pasta;
  TVelDFe dfe;
  dfe.Configuracoes()->Arquivos().SetPathSalvar(pasta.filePath(QStringLiteral("salvar")));

  // Text that is not UTF-8 yet, in a folder that does not exist.
  const QString sub = pasta.filePath(QStringLiteral("a/b"));
  // Gravar creates the missing folders a/b, drops each "<->" sequence, encodes the text as UTF-8
  // (ã becomes C3 A3), and puts the UTF-8 declaration in front.
  EXPECT_TRUE(dfe.Gravar(QStringLiteral("texto.xml"), QStringLiteral("<NFe>Pão<-><-></NFe>"), sub, false));
  EXPECT_EQ(ReadFileBytes(sub + QStringLiteral("/texto.xml")),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>P\xC3\xA3o</NFe>"));

  // UTF-8 bytes held one per character, without declaration, to PathSalvar.
  EXPECT_TRUE(dfe.Gravar(QStringLiteral("bytes.xml"), QString::fromLatin1("<a>\xC3\xA7</a>")));
  EXPECT_EQ(ReadFileBytes(pasta.filePath(QStringLiteral("salvar/bytes.xml"))),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>"));

  // A full name keeps its own folder.
  const QString nome = pasta.filePath(QStringLiteral("proprio.xml"));
  // A full name's own folder wins over the folder argument, and an existing declaration is not
  // written twice.
  EXPECT_TRUE(dfe.Gravar(nome, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"),
                         pasta.filePath(QStringLiteral("ignorado"))));
  EXPECT_EQ(ReadFileBytes(nome), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"));
}

TEST(Gravar, ErroPassaPeloLog) {
  QTemporaryDir pasta;
  TVelDFe dfe;
  // A name ending in '/' has no file part. With no log handler, the error is raised with the "Erro
  // ao salvar." prefix.
  EXPECT_EQ(MessageOf([&] { dfe.Gravar(pasta.path() + QLatin1Char('/'), QStringLiteral("<a/>")); }),
            "Erro ao salvar.\r\nNome de arquivo não informado");

  QStringList log;
  // A handler that sets Tratado absorbs the error: Gravar returns false and the handler gets the
  // message prefixed with "ERRO: ".
  dfe.OnGerarLog = [&](const QString& Linha, bool& Tratado) {
    log << Linha;
    Tratado = true;
  };
  EXPECT_FALSE(dfe.Gravar(QString(), QStringLiteral("<a/>"), pasta.path()));
  EXPECT_EQ(log, QStringList{QStringLiteral("ERRO: Erro ao salvar.\r\nNome de arquivo não informado")});

  // A handler that only listens leaves the error raised.
  dfe.OnGerarLog = [&](const QString& Linha, bool&) { log << Linha; };
  // GerarException logs first and still throws, because the handler leaves Tratado untouched.
  EXPECT_THROW(dfe.GerarException(QStringLiteral("Falhou")), EVelDFeException);
  EXPECT_EQ(log.last(), "ERRO: Falhou");
}

TEST(EnviarEmail, MontaAMensagemEUsaOServicoDeEmail) {
  TVelNFe nfe;
  // Without a linked mail component, sending is refused before any status change.
  EXPECT_EQ(MessageOf([&] { nfe.EnviarEmail(QStringLiteral("a@b.c"), QStringLiteral("Nota")); }),
            "Componente VelMail não associado");

  QList<TStatusVelNFe> estados;
  // The status goes to stNFeEmail while sending and back to stIdle even though sending throws.
  nfe.OnStatusChange = [&](QObject* Sender) {
    EXPECT_EQ(Sender, &nfe);
    estados << nfe.Status();
  };
  auto mail = std::make_unique<TVelMail>();
  nfe.SetMAIL(mail.get());
  const QByteArray xml = "<NFe/>";
  // The mail fields are filled before sending fails on this system. The XML data is attached first
  // under the given name, then the extra files. The plain body is the HTML body without tags, and
  // each body line ends with CRLF.
  EXPECT_EQ(MessageOf([&] {
              nfe.EnviarEmail(QStringLiteral("a@b.c"), QStringLiteral("Nota"),
                              {QStringLiteral("<b>Olá</b>")}, {QStringLiteral("c@d.e")},
                              {QStringLiteral("/tmp/extra.pdf")}, &xml, QStringLiteral("nota.xml"),
                              {QStringLiteral("r@s.t")});
            }),
            "Envio de e-mail não suportado neste sistema");
  EXPECT_EQ(estados, (QList<TStatusVelNFe>{stNFeEmail, stIdle}));
  EXPECT_EQ(mail->Destinatarios(), QStringList{QStringLiteral("a@b.c")});
  EXPECT_EQ(mail->Assunto(), "Nota");
  EXPECT_EQ(mail->Corpo(), "<b>Olá</b>\r\n");
  EXPECT_EQ(mail->CorpoAlternativo(), "Olá\r\n");
  EXPECT_EQ(mail->Anexos(), (QStringList{QStringLiteral("nota.xml"), QStringLiteral("/tmp/extra.pdf")}));
  EXPECT_EQ(mail->DadosDoAnexo(0), xml);
  EXPECT_EQ(mail->CC(), QStringList{QStringLiteral("c@d.e")});
  EXPECT_EQ(mail->ResponderPara(), QStringList{QStringLiteral("r@s.t")});

  // A mail component that goes away unlinks itself.
  mail.reset();
  EXPECT_EQ(nfe.MAIL(), nullptr);
}

// ---- Links and events ----

TEST(LigacoesEEventos, VaziosNaCriacao) {
  TVelDFe dfe;
  TVelNFe nfe;
  // Both the base and the NF-e component are checked through a base pointer, so the subclass must
  // not set any link or event at construction.
  for (const TVelDFe* componente : {static_cast<const TVelDFe*>(&dfe), static_cast<const TVelDFe*>(&nfe)}) {
    EXPECT_EQ(componente->MAIL(), nullptr);
    EXPECT_EQ(componente->Integrador(), nullptr);
    EXPECT_FALSE(componente->OnGerarLog);
    EXPECT_FALSE(componente->OnTransmit);
    EXPECT_FALSE(componente->OnTransmitError);
    // OnAntesDeAssinar is read through a call here, unlike the event fields above.
    EXPECT_FALSE(componente->OnAntesDeAssinar());
  }
}

TEST(LigacoesEEventos, SoOIntegradorLigadoQueVaiEmboraDesliga) {
  TVelDFe dfe;
  auto integrador = std::make_unique<TVelIntegrador>();
  auto mail = std::make_unique<TVelMail>();
  dfe.SetIntegrador(integrador.get());
  dfe.SetMAIL(mail.get());
  EXPECT_EQ(dfe.Integrador(), integrador.get());

  // Another integrator, or the mail component, going away leaves the link.
  { TVelIntegrador outro; }
  mail.reset();
  EXPECT_EQ(dfe.MAIL(), nullptr);
  EXPECT_EQ(dfe.Integrador(), integrador.get());

  integrador.reset();
  EXPECT_EQ(dfe.Integrador(), nullptr);

  // An integrator owned by a window goes with it.
  auto janela = std::make_unique<QObject>();
  // The window owns the integrator as its QObject parent. Deleting the window deletes the
  // integrator, which clears the link.
  dfe.SetIntegrador(new TVelIntegrador(janela.get()));
  janela.reset();
  EXPECT_EQ(dfe.Integrador(), nullptr);
}

TEST(LigacoesEEventos, AntesDeAssinarFicaNoServicoDeAssinatura) {
  TVelNFe nfe;
  QStringList chamadas;
  // The setter stores the handler on the signing service, not on the component, so the SSL object
  // calls it directly.
  nfe.SetOnAntesDeAssinar([&](QString& ConteudoXML, const QString& docElement, const QString& infElement) {
    chamadas << docElement + QLatin1Char('/') + infElement;
    ConteudoXML += QStringLiteral("<!-- visto -->");
  });
  ASSERT_TRUE(nfe.SSL()->OnAntesDeAssinar);
  QString xml = QStringLiteral("<NFe/>");
  nfe.SSL()->OnAntesDeAssinar(xml, QStringLiteral("NFe"), QStringLiteral("infNFe"));
  EXPECT_EQ(chamadas, QStringList{QStringLiteral("NFe/infNFe")});
  EXPECT_EQ(xml, "<NFe/><!-- visto -->");

  // Signing refuses before it begins, so the event is not told.
  EXPECT_EQ(MessageOf([&] { nfe.SSL()->Assinar(xml, QStringLiteral("NFe"), QStringLiteral("infNFe")); }),
            "Assinatura digital de documentos fiscais não suportada neste sistema");
  EXPECT_EQ(chamadas.size(), 1);

  // Passing nullptr clears the handler on the signing service.
  nfe.SetOnAntesDeAssinar(nullptr);
  EXPECT_FALSE(nfe.SSL()->OnAntesDeAssinar);
}

// ---- Settings handed to the signing service ----

TEST(ServicoDeAssinatura, RecebeAsConfiguracoes) {
  TVelNFe nfe;
  TConfiguracoesNFe& conf = *nfe.Configuracoes();
  TDFeSSL& ssl = *nfe.SSL();
  // Defaults set by the NF-e component before any configuration.
  EXPECT_EQ(ssl.NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(ssl.TimeOut, 5000);

  // Each setter is passed to the signing service at once, with no extra call. libOpenSSL alone
  // sets the crypto, HTTP and XML-signing libraries.
  conf.Geral().SetSSLLib(libOpenSSL);
  conf.WebServices().SetProxyHost(QStringLiteral("proxy.local"));
  conf.WebServices().SetProxyPort(QStringLiteral("3128"));
  conf.WebServices().SetProxyUser(QStringLiteral("ana"));
  conf.WebServices().SetProxyPass(QStringLiteral("segredo"));
  conf.WebServices().SetTimeOut(9000);
  conf.WebServices().SetTimeOutPorThread(true);
  conf.WebServices().SetSSLType(LT_TLSv1_2);
  // The serial number loses its spaces and is upper-cased: " ab 12 cd " becomes "AB12CD".
  conf.Certificados().SetNumeroSerie(QStringLiteral(" ab 12 cd "));
  conf.Certificados().SetArquivoPFX(QStringLiteral("/tmp/cert.pfx"));
  conf.Certificados().SetURLPFX(QStringLiteral("https://certificados/1"));
  conf.Certificados().SetDadosPFX("PFX");
  conf.Certificados().SetSenha("1234");

  EXPECT_EQ(ssl.SSLCryptLib, cryOpenSSL);
  EXPECT_EQ(ssl.SSLHttpLib, httpOpenSSL);
  EXPECT_EQ(ssl.SSLXmlSignLib, xsLibXml2);
  EXPECT_EQ(ssl.ProxyHost, "proxy.local");
  EXPECT_EQ(ssl.ProxyPort, "3128");
  EXPECT_EQ(ssl.ProxyUser, "ana");
  EXPECT_EQ(ssl.ProxyPass, "segredo");
  EXPECT_EQ(ssl.TimeOut, 9000);
  EXPECT_TRUE(ssl.TimeOutPorThread);
  EXPECT_EQ(ssl.SSLType, LT_TLSv1_2);
  EXPECT_EQ(ssl.NumeroSerie, "AB12CD");
  EXPECT_EQ(ssl.ArquivoPFX, "/tmp/cert.pfx");
  EXPECT_EQ(ssl.URLPFX, "https://certificados/1");
  EXPECT_EQ(ssl.DadosPFX, "PFX");
  EXPECT_EQ(ssl.Senha, "1234");
  // With no certificate loaded, the CNPJ read from it is empty.
  EXPECT_EQ(nfe.CNPJDoCertificado(), "");
}

}  // namespace
