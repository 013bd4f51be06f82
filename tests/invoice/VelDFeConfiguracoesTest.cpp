// The invoice settings tree: defaults, normalising setters, forwarding to the
// owner, Assign, INI round trip with the secrets kept out of the file, and
// the storage folders.
#include "VelDFeConfiguracoes.h"
#include "VelNFeConfiguracoes.h"

#include "VelDFeException.h"
#include "VelUtilBase.h"
#include "VelUtilDateTime.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// An owner as the invoice component is one: it records what the tree hands
// over to the signing service.
class DonoDeTeste : public QObject, public TConfiguracoesDono {
public:
  // Reported as the owner's model. The folder tests expect it wherever a call gives no model:
  // "d/NFCe" in the owner case, and "NFe" once a test assigns Modelo.
  QString GetNomeModeloDFe() const override { return Modelo; }
  // Handed over with its punctuation. GetPath keeps only the digits and gives 12345678000195 when
  // a call passes an empty CNPJ.
  QString CNPJDoCertificado() const override { return CNPJ; }
  // Appends in arrival order and keeps repeats, so a test can compare the exact sequence of
  // forwarded items with an expected vector.
  void ConfiguracaoSSLAlterada(TConfiguracaoSSL Item) override { Recebidos.push_back(Item); }

  QString Modelo = QStringLiteral("NFCe");
  QString CNPJ = QStringLiteral("12.345.678/0001-95");
  // Filled only through ConfiguracaoSSLAlterada. Tests clear it between phases, so each check sees
  // only the items its own calls forwarded.
  std::vector<TConfiguracaoSSL> Recebidos;
};

// Every setting of the tree as "value" text by name, read through the
// getters.
std::map<QString, QString> descrever(const TConfiguracoesNFe& c) {
  // These are references into the tree, so the map shows its state at the moment of the call.
  // Calling descrever before and after Assign or LerIni therefore shows what changed.
  const TGeralConfNFe& g = c.Geral();
  const TWebServicesConf& w = c.WebServices();
  const TCertificadosConf& k = c.Certificados();
  const TArquivosConfNFe& a = c.Arquivos();
  const TRespTecConf& r = c.RespTec();
  // Booleans and enums pass through this lambda, so false reads "0", true reads "1" and an enum
  // reads as its underlying integer.
  auto n = [](qint64 v) { return QString::number(v); };
  TTimeZoneModoDeteccao modo;
  QString fuso;
  // Ler fills the mode and the zone text, which are then joined into one string. The default tree
  // gives "0" (mode 0, empty text); the filled tree gives the manual mode's number followed by
  // "-04:00".
  w.TimeZoneConf().Ler(modo, fuso);
  QStringList ordem;
  // Each order item is listed by its display name, joined with commas. The two entries preencher
  // adds give a two-name string, and an empty list gives "".
  for (const TOrdenacaoPathItem* item : a.OrdenacaoPath())
    ordem << item->GetDisplayName();
  // DadosPFX is hex-encoded so its non-ASCII bytes compare as plain text. Params are joined with
  // '|', so the test can still see where each line ends.
  return {
      {"Geral.SSLLib", n(g.SSLLib())},
      {"Geral.SSLCryptLib", n(g.SSLCryptLib())},
      {"Geral.SSLHttpLib", n(g.SSLHttpLib())},
      {"Geral.SSLXmlSignLib", n(g.SSLXmlSignLib())},
      {"Geral.FormaEmissao", n(g.FormaEmissao())},
      {"Geral.Salvar", n(g.Salvar())},
      {"Geral.ExibirErroSchema", n(g.ExibirErroSchema())},
      {"Geral.FormatoAlerta", g.FormatoAlerta()},
      {"Geral.RetirarAcentos", n(g.RetirarAcentos())},
      {"Geral.RetirarEspacos", n(g.RetirarEspacos())},
      {"Geral.IdentarXML", n(g.IdentarXML())},
      {"Geral.ValidarDigest", n(g.ValidarDigest())},
      {"Geral.ModeloDF", n(g.ModeloDF())},
      {"Geral.VersaoDF", n(g.VersaoDF())},
      {"Geral.AtualizarXMLCancelado", n(g.AtualizarXMLCancelado())},
      {"Geral.IdCSC", g.IdCSC()},
      {"Geral.CSC", g.CSC()},
      {"Geral.CSCFixoContingencia", g.CSCFixoContingencia()},
      {"Geral.VersaoQRCode", n(g.VersaoQRCode())},
      {"Geral.CamposFatObrigatorios", n(g.CamposFatObrigatorios())},
      {"Geral.ForcarGerarTagRejeicao938", n(g.ForcarGerarTagRejeicao938())},
      {"WebServices.Visualizar", n(w.Visualizar())},
      {"WebServices.UF", w.UF()},
      {"WebServices.Ambiente", n(w.Ambiente())},
      {"WebServices.ProxyHost", w.ProxyHost()},
      {"WebServices.ProxyPort", w.ProxyPort()},
      {"WebServices.ProxyUser", w.ProxyUser()},
      {"WebServices.ProxyPass", w.ProxyPass()},
      {"WebServices.AguardarConsultaRet", n(w.AguardarConsultaRet())},
      {"WebServices.Tentativas", n(w.Tentativas())},
      {"WebServices.IntervaloTentativas", n(w.IntervaloTentativas())},
      {"WebServices.AjustaAguardaConsultaRet", n(w.AjustaAguardaConsultaRet())},
      {"WebServices.Salvar", n(w.Salvar())},
      {"WebServices.Params", w.Params().join(u'|')},
      {"WebServices.TimeOut", n(w.TimeOut())},
      {"WebServices.TimeOutPorThread", n(w.TimeOutPorThread())},
      {"WebServices.QuebradeLinha", w.QuebradeLinha()},
      {"WebServices.TimeZone", n(modo) + fuso},
      {"WebServices.SSLType", n(w.SSLType())},
      {"WebServices.ResourceName", w.ResourceName()},
      {"Certificados.URLPFX", k.URLPFX()},
      {"Certificados.ArquivoPFX", k.ArquivoPFX()},
      {"Certificados.DadosPFX", QString::fromLatin1(k.DadosPFX().toHex())},
      {"Certificados.NumeroSerie", k.NumeroSerie()},
      {"Certificados.Senha", QString::fromLatin1(k.Senha())},
      {"Certificados.VerificarValidade", n(k.VerificarValidade())},
      {"Arquivos.PathSalvar", a.PathSalvar()},
      {"Arquivos.PathSchemas", a.PathSchemas()},
      {"Arquivos.IniServicos", a.IniServicos()},
      {"Arquivos.Salvar", n(a.Salvar())},
      {"Arquivos.AdicionarLiteral", n(a.AdicionarLiteral())},
      {"Arquivos.SepararPorCNPJ", n(a.SepararPorCNPJ())},
      {"Arquivos.SepararPorIE", n(a.SepararPorIE())},
      {"Arquivos.SepararPorModelo", n(a.SepararPorModelo())},
      {"Arquivos.SepararPorAno", n(a.SepararPorAno())},
      {"Arquivos.SepararPorMes", n(a.SepararPorMes())},
      {"Arquivos.SepararPorDia", n(a.SepararPorDia())},
      {"Arquivos.OrdenacaoPath", ordem.join(u',')},
      {"Arquivos.DownloadDFe.PathDownload", a.DownloadDFe().PathDownload()},
      {"Arquivos.DownloadDFe.SepararPorNome", n(a.DownloadDFe().SepararPorNome())},
      {"Arquivos.EmissaoPathNFe", n(a.EmissaoPathNFe())},
      {"Arquivos.SalvarEvento", n(a.SalvarEvento())},
      {"Arquivos.SalvarApenasNFeProcessadas", n(a.SalvarApenasNFeProcessadas())},
      {"Arquivos.NormatizarMunicipios", n(a.NormatizarMunicipios())},
      {"Arquivos.PathNFe", a.PathNFe()},
      {"Arquivos.PathInu", a.PathInu()},
      {"Arquivos.PathEvento", a.PathEvento()},
      {"Arquivos.PathArquivoMunicipios", a.PathArquivoMunicipios()},
      {"RespTec.IdCSRT", n(r.IdCSRT())},
      {"RespTec.CSRT", r.CSRT()},
  };
}

// Distinctive secrets: the INI round-trip test searches the written file for each one, both plain
// and in Base64, to show that none was stored.
const QString kCSC = QStringLiteral("CSC-SEGREDO-123");
const QString kCSRT = QStringLiteral("CSRT-SEGREDO-456");
// A byte array because the certificate password getter returns bytes; tests compare Senha() with
// it directly.
const QByteArray kSenhaCertificado = "senha-do-certificado";
const QString kSenhaProxy = QStringLiteral("senha-do-proxy");

// Every setting away from its default.
void preencher(TConfiguracoesNFe& c) {
  // Each setter below must move its setting away from the default.
  // AssignCopiesEverySettingButThree checks every name against a fresh tree, so a setting added to
  // descrever needs a line here as well.
  TGeralConfNFe& g = c.Geral();
  // libOpenSSL also sets the crypt, http and xml-sign libraries to the OpenSSL row of LibrarySets,
  // so those three need no setters of their own.
  g.SetSSLLib(libOpenSSL);
  g.SetFormaEmissao(teOffLine);
  g.SetSalvar(false);
  g.SetExibirErroSchema(false);
  g.SetFormatoAlerta(QStringLiteral("Alerta: %MSG%"));
  g.SetRetirarAcentos(false);
  g.SetRetirarEspacos(false);
  g.SetIdentarXML(true);
  g.SetValidarDigest(false);
  g.SetModeloDF(moNFCe);
  g.SetVersaoDF(ve310);
  g.SetAtualizarXMLCancelado(true);
  // The setter turns "42" into "000042". The INI test forbids that padded text in the written
  // file.
  g.SetIdCSC(QStringLiteral("42"));
  g.SetCSC(kCSC);
  g.SetCSCFixoContingencia(QStringLiteral("37"));
  g.SetVersaoQRCode(veqr100);
  g.SetCamposFatObrigatorios(false);
  // Written to the INI as TagNT2018005=3, as IniRoundTripLeavesSecretsOut checks.
  g.SetForcarGerarTagRejeicao938(fgtSempre);

  TWebServicesConf& w = c.WebServices();
  w.SetVisualizar(true);
  w.SetUF(QStringLiteral("RO"));
  w.SetAmbiente(taProducao);
  w.SetProxyHost(QStringLiteral("proxy.local"));
  w.SetProxyPort(QStringLiteral("3128"));
  w.SetProxyUser(QStringLiteral("usuario"));
  // The proxy password is one of the secrets that must not reach the INI file; after a round trip
  // it reads back empty.
  w.SetProxyPass(kSenhaProxy);
  w.SetAguardarConsultaRet(7);
  w.SetTentativas(9);
  w.SetIntervaloTentativas(2500);
  w.SetAjustaAguardaConsultaRet(true);
  w.SetSalvar(true);
  // Params are not kept in the INI (they are in kForaDoIni), so a round trip brings them back as
  // the default empty list.
  w.SetParams({QStringLiteral("[NFCe_RO_P]"), QStringLiteral("URL-QRCode=http://x")});
  w.SetTimeOut(9000);
  w.SetTimeOutPorThread(true);
  w.SetQuebradeLinha(QStringLiteral(";"));
  // Mode first, then the text. "-04:00" has the six characters that LerIni requires of a zone,
  // while "-3:00" is refused.
  w.TimeZoneConf().SetModoDeteccao(tzManual);
  w.TimeZoneConf().SetTimeZoneStr(QStringLiteral("-04:00"));
  w.SetSSLType(LT_TLSv1_2);
  w.SetResourceName(QStringLiteral("OutraTabela"));

  TCertificadosConf& k = c.Certificados();
  k.SetURLPFX(QStringLiteral("https://certificados.local/a.pfx"));
  k.SetArquivoPFX(QStringLiteral("/certificados/a.pfx"));
  // Six bytes, including 0x01, 0x02 and 0xff, so the hex form in descrever compares bytes that are
  // not printable.
  k.SetDadosPFX(QByteArray("\x01\x02PFX\xff", 6));
  k.SetNumeroSerie(QStringLiteral("ab12"));
  k.SetSenha(kSenhaCertificado);
  k.SetVerificarValidade(false);

  TArquivosConfNFe& a = c.Arquivos();
  a.SetPathSalvar(QStringLiteral("/dados/docs"));
  a.SetPathSchemas(QStringLiteral("/dados/schemas"));
  a.SetIniServicos(QStringLiteral("/dados/servicos.ini"));
  a.SetSalvar(false);
  a.SetAdicionarLiteral(true);
  a.SetSepararPorCNPJ(true);
  a.SetSepararPorIE(true);
  a.SetSepararPorModelo(true);
  a.SetSepararPorAno(true);
  // Turning day on also turns month on (see SettersNormalise), which is why SepararPorMes differs
  // from its default without a setter of its own.
  a.SetSepararPorDia(true);
  // Appends without clearing first, so this relies on the fresh tree's order list being empty.
  a.OrdenacaoPath().New(opIE);
  a.OrdenacaoPath().New(opData);
  a.DownloadDFe().SetPathDownload(QStringLiteral("/dados/down"));
  a.DownloadDFe().SetSepararPorNome(true);
  a.SetEmissaoPathNFe(true);
  a.SetSalvarEvento(true);
  a.SetSalvarApenasNFeProcessadas(true);
  a.SetNormatizarMunicipios(true);
  a.SetPathNFe(QStringLiteral("/dados/nfe"));
  a.SetPathInu(QStringLiteral("/dados/inu"));
  a.SetPathEvento(QStringLiteral("/dados/evento"));
  a.SetPathArquivoMunicipios(QStringLiteral("/dados/municipios.json"));

  // Neither IdCSRT nor CSRT is stored in the INI, so both read back as their defaults, 0 and "".
  c.RespTec().SetIdCSRT(3);
  c.RespTec().SetCSRT(kCSRT);
}

// Settings that never travel through an INI file: the secrets, and what is
// not stored at all.
const std::vector<QString> kForaDoIni = {
    "Geral.IdCSC", "Geral.CSC", "Geral.CSCFixoContingencia", "WebServices.ProxyPass",
    "Certificados.Senha", "RespTec.IdCSRT", "RespTec.CSRT", "WebServices.Params",
    "WebServices.ResourceName", "Arquivos.OrdenacaoPath"};

// Settings that Assign leaves as the receiving tree has them.
const std::vector<QString> kForaDoAssign = {"Geral.IdentarXML", "Certificados.VerificarValidade",
                                           "Arquivos.SepararPorAno"};

// Linear search over the short name lists. Tests use it to decide, for each setting, whether the
// expected value is the copied one or the one kept from before.
bool consta(const std::vector<QString>& Nomes, const QString& Nome) {
  return std::find(Nomes.begin(), Nomes.end(), Nome) != Nomes.end();
}

// A tree built with no owner: Dono() is null, and the expected table pins every default at once.
TEST(VelDFeConfiguracoes, DefaultsOfTheNFeTree) {
  TConfiguracoesNFe c;
  // The NF-e tree reports the "NFe" section, while the base tree below reports an empty one.
  EXPECT_EQ(c.SessaoIni(), "NFe");
  EXPECT_EQ(c.Dono(), nullptr);
  EXPECT_EQ(c.Geral().objectName(), "GeralConf");
  EXPECT_EQ(c.WebServices().objectName(), "WebServicesConf");
  EXPECT_EQ(c.Certificados().objectName(), "CertificadosConf");
  EXPECT_EQ(c.Arquivos().objectName(), "ArquivosConf");
  EXPECT_EQ(c.RespTec().objectName(), "RespTecConf");

  // Comparing whole maps reports every setting that differs. It also fails if descrever gains a
  // name that the expected table lacks.
  const std::map<QString, QString> padrao = descrever(c);
  const std::map<QString, QString> esperado = {
      {"Geral.SSLLib", "0"}, {"Geral.SSLCryptLib", "0"}, {"Geral.SSLHttpLib", "0"},
      {"Geral.SSLXmlSignLib", "0"}, {"Geral.FormaEmissao", "0"}, {"Geral.Salvar", "1"},
      {"Geral.ExibirErroSchema", "1"},
      {"Geral.FormatoAlerta", "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."},
      {"Geral.RetirarAcentos", "1"}, {"Geral.RetirarEspacos", "1"}, {"Geral.IdentarXML", "0"},
      {"Geral.ValidarDigest", "1"}, {"Geral.ModeloDF", "0"}, {"Geral.VersaoDF", "3"},
      {"Geral.AtualizarXMLCancelado", "0"}, {"Geral.IdCSC", ""}, {"Geral.CSC", ""},
      {"Geral.CSCFixoContingencia", "00"}, {"Geral.VersaoQRCode", "2"},
      {"Geral.CamposFatObrigatorios", "1"}, {"Geral.ForcarGerarTagRejeicao938", "0"},
      {"WebServices.Visualizar", "0"}, {"WebServices.UF", "SP"}, {"WebServices.Ambiente", "1"},
      {"WebServices.ProxyHost", ""}, {"WebServices.ProxyPort", ""}, {"WebServices.ProxyUser", ""},
      {"WebServices.ProxyPass", ""}, {"WebServices.AguardarConsultaRet", "0"},
      {"WebServices.Tentativas", "5"}, {"WebServices.IntervaloTentativas", "1000"},
      {"WebServices.AjustaAguardaConsultaRet", "0"}, {"WebServices.Salvar", "0"},
      {"WebServices.Params", ""}, {"WebServices.TimeOut", "5000"},
      {"WebServices.TimeOutPorThread", "0"}, {"WebServices.QuebradeLinha", "|"},
      {"WebServices.TimeZone", "0"}, {"WebServices.SSLType", "0"},
      {"WebServices.ResourceName", "VelNFeServicos"}, {"Certificados.URLPFX", ""},
      {"Certificados.ArquivoPFX", ""}, {"Certificados.DadosPFX", ""},
      {"Certificados.NumeroSerie", ""}, {"Certificados.Senha", ""},
      {"Certificados.VerificarValidade", "1"},
      // Without owner the default folders stay empty.
      {"Arquivos.PathSalvar", ""}, {"Arquivos.PathSchemas", ""}, {"Arquivos.IniServicos", ""},
      {"Arquivos.Salvar", "1"}, {"Arquivos.AdicionarLiteral", "0"},
      {"Arquivos.SepararPorCNPJ", "0"}, {"Arquivos.SepararPorIE", "0"},
      {"Arquivos.SepararPorModelo", "0"}, {"Arquivos.SepararPorAno", "0"},
      {"Arquivos.SepararPorMes", "0"}, {"Arquivos.SepararPorDia", "0"},
      {"Arquivos.OrdenacaoPath", ""}, {"Arquivos.DownloadDFe.PathDownload", ""},
      {"Arquivos.DownloadDFe.SepararPorNome", "0"}, {"Arquivos.EmissaoPathNFe", "0"},
      {"Arquivos.SalvarEvento", "0"}, {"Arquivos.SalvarApenasNFeProcessadas", "0"},
      {"Arquivos.NormatizarMunicipios", "0"}, {"Arquivos.PathNFe", ""}, {"Arquivos.PathInu", ""},
      {"Arquivos.PathEvento", ""}, {"Arquivos.PathArquivoMunicipios", ""},
      {"RespTec.IdCSRT", "0"}, {"RespTec.CSRT", ""},
  };
  EXPECT_EQ(padrao, esperado);

  // Codes derived from the defaults: model 0 maps to 55, emission form 0 to 1, UF "SP" to 35, and
  // environment 1 to 2.
  EXPECT_EQ(c.Geral().ModeloDFCodigo(), 55);
  EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 1);
  EXPECT_EQ(c.WebServices().UFCodigo(), 35);
  EXPECT_EQ(c.WebServices().AmbienteCodigo(), 2);

  // The base tree shares the group types, but its resource name is different and its Geral group
  // is not the NF-e subclass, so the dynamic_cast yields null.
  TConfiguracoes base;
  EXPECT_EQ(base.SessaoIni(), "");
  EXPECT_EQ(base.WebServices().ResourceName(), "VelServicos");
  EXPECT_EQ(dynamic_cast<TGeralConfNFe*>(&base.Geral()), nullptr);
}

// An owner of the wrong type makes construction throw with the shown message.
TEST(VelDFeConfiguracoes, OwnerMustBeTheComponent) {
  QObject outro;
  EXPECT_EQ(MessageOf([&] { TConfiguracoesNFe c(&outro); }),
            "Owner de TConfiguracoes deve ser do tipo TVelDFe");
  // If the tree had become a child before throwing, it would still be listed here.
  EXPECT_TRUE(outro.children().isEmpty());
  EXPECT_THROW(TConfiguracoes{&outro}, EVelDFeException);

  // QPointer becomes null once the object is deleted. That is how the test sees that destroying
  // the owner freed the tree, with no delete written in the test.
  QPointer<TConfiguracoesNFe> arvore;
  {
    DonoDeTeste dono;
    arvore = new TConfiguracoesNFe(&dono);
    EXPECT_EQ(arvore->Dono(), &dono);
    EXPECT_TRUE(dono.Recebidos.empty()) << "nothing is forwarded while constructing";
  }
  EXPECT_TRUE(arvore.isNull()) << "the owner frees the tree";
}

TEST(VelDFeConfiguracoes, SettersNormalise) {
  TConfiguracoesNFe c;
  TGeralConfNFe& g = c.Geral();
  TWebServicesConf& w = c.WebServices();

  // Each case pairs the raw input to SetIdCSC with the six-character text it must read back.
  struct Caso {
    const char* Entrada;
    const char* IdCSC;
  };
  // The cases cover the rules. Spaces are trimmed, and short numbers are padded on the left with
  // zeros. Non-numeric, negative and empty input give "000000". Seven digits are cut to the first
  // six, so "1234567" gives "123456".
  for (const Caso& caso : std::vector<Caso>{{"12", "000012"},
                                            {"abc", "000000"},
                                            {" 7 ", "000007"},
                                            {"1234567", "123456"},
                                            {"-5", "000000"},
                                            {"", "000000"},
                                            {"000042", "000042"}}) {
    SCOPED_TRACE(caso.Entrada);
    g.SetIdCSC(QString::fromLatin1(caso.Entrada));
    EXPECT_EQ(g.IdCSC(), caso.IdCSC);
  }

  // The outer spaces are trimmed and the inner one is kept.
  g.SetCSC(QStringLiteral("  abc DEF  "));
  EXPECT_EQ(g.CSC(), "abc DEF");

  // Digits are kept, at most two, padded on the left to two places. "1a2b3" keeps "12", "7"
  // becomes "07", and input with no digits gives "00".
  for (const auto& [entrada, fixo] : std::vector<std::pair<QString, QString>>{
           {"7", "07"}, {"1a2b3", "12"}, {"", "00"}, {"xy", "00"}, {"99", "99"}}) {
    SCOPED_TRACE(entrada.toStdString());
    g.SetCSCFixoContingencia(entrada);
    EXPECT_EQ(g.CSCFixoContingencia(), fixo);
  }

  g.SetModeloDF(moNFCe);
  EXPECT_EQ(g.ModeloDFCodigo(), 65);
  g.SetFormaEmissao(teContingencia);
  EXPECT_EQ(g.FormaEmissaoCodigo(), 2);

  // A format with no %...% marker falls back to FormatoAlertaPadrao, and so does an empty one; a
  // format with a marker is kept as given.
  g.SetFormatoAlerta(QStringLiteral("sem marcador"));
  EXPECT_EQ(g.FormatoAlerta(), TGeralConf::FormatoAlertaPadrao);
  g.SetFormatoAlerta(QStringLiteral("Tag %TAG%"));
  EXPECT_EQ(g.FormatoAlerta(), "Tag %TAG%");
  g.SetFormatoAlerta(QString());
  EXPECT_EQ(g.FormatoAlerta(), TGeralConf::FormatoAlertaPadrao);

  // A valid UF is set first, so the test can show that each invalid value leaves it unchanged.
  // Lowercase, unknown codes, empty text and a trailing space are all ignored.
  w.SetUF(QStringLiteral("RO"));
  for (const char* invalida : {"sp", "XX", "EX", "", "RO "}) {
    SCOPED_TRACE(invalida);
    w.SetUF(QString::fromLatin1(invalida));
    EXPECT_EQ(w.UF(), "RO");
    EXPECT_EQ(w.UFCodigo(), 11);
  }
  w.SetAmbiente(taProducao);
  EXPECT_EQ(w.AmbienteCodigo(), 1);

  // Values below 1 fall back to the default 5; positive values are kept.
  for (const auto& [entrada, tentativas] :
       std::vector<std::pair<int, int>>{{0, 5}, {-3, 5}, {1, 1}, {7, 7}}) {
    w.SetTentativas(entrada);
    EXPECT_EQ(w.Tentativas(), tentativas) << entrada;
  }
  // Values below 1000 are raised to 1000; larger ones are kept, including values near the top of
  // quint32.
  for (const auto& [entrada, intervalo] : std::vector<std::pair<quint32, quint32>>{
           {0, 1000}, {999, 1000}, {1000, 1000}, {1001, 1001}, {4000000000u, 4000000000u}}) {
    w.SetIntervaloTentativas(entrada);
    EXPECT_EQ(w.IntervaloTentativas(), intervalo) << entrada;
  }

  // All whitespace, including the tab, is removed and the letters are upper-cased.
  c.Certificados().SetNumeroSerie(QStringLiteral("  ab 12 cd\t"));
  EXPECT_EQ(c.Certificados().NumeroSerie(), "AB12CD");

  // Day needs month. Turning day on turns month on, turning month off turns day off, and turning
  // month on again does not bring day back.
  TArquivosConf& a = c.Arquivos();
  a.SetSepararPorDia(true);
  EXPECT_TRUE(a.SepararPorMes());
  a.SetSepararPorMes(false);
  EXPECT_FALSE(a.SepararPorDia());
  a.SetSepararPorMes(true);
  EXPECT_FALSE(a.SepararPorDia());
}

// Choosing the whole library sets the three lower libraries to a fixed row of the table below.
TEST(VelDFeConfiguracoes, LibrarySets) {
  TConfiguracoesNFe c;
  TGeralConf& g = c.Geral();
  struct Linha {
    TSSLLib Lib;
    TSSLCryptLib Crypt;
    TSSLHttpLib Http;
    TSSLXmlSignLib XmlSign;
  };
  const std::vector<Linha> tabela = {
      {libNone, cryNone, httpNone, xsNone},
      {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
      {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
      {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
      {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
  };
  for (const Linha& linha : tabela) {
    SCOPED_TRACE(int(linha.Lib));
    g.SetSSLLib(linha.Lib);
    EXPECT_EQ(g.SSLLib(), linha.Lib);
    EXPECT_EQ(g.SSLCryptLib(), linha.Crypt);
    EXPECT_EQ(g.SSLHttpLib(), linha.Http);
    EXPECT_EQ(g.SSLXmlSignLib(), linha.XmlSign);
  }
  // libCustom leaves the three as they are.
  g.SetSSLLib(libCustom);
  // libCustom keeps the previous row's set, the WinCrypt one, so crypt is still cryWinCrypt.
  EXPECT_EQ(g.SSLLib(), libCustom);
  EXPECT_EQ(g.SSLCryptLib(), cryWinCrypt);
  // One library recalculates the set.
  g.SetSSLHttpLib(httpOpenSSL);
  EXPECT_EQ(g.SSLLib(), libCustom);
  // After the http change, crypt is WinCrypt, http is OpenSSL and xml-sign is LibXml2, which
  // matches no row, so the library is custom. Changing crypt completes the OpenSSL row and gives
  // libOpenSSL; then xsNone breaks it again.
  g.SetSSLCryptLib(cryOpenSSL);
  EXPECT_EQ(g.SSLLib(), libOpenSSL);
  g.SetSSLXmlSignLib(xsNone);
  EXPECT_EQ(g.SSLLib(), libCustom);
}

// DonoDeTeste is an owner type the tree accepts. The tree is made with new because the owner frees
// it.
TEST(VelDFeConfiguracoes, TransportAndCertificateSettingsReachTheOwner) {
  DonoDeTeste dono;
  auto* c = new TConfiguracoesNFe(&dono);
  TWebServicesConf& w = c->WebServices();
  TCertificadosConf& k = c->Certificados();

  // Some setters run twice with the same value, to show that only a real change is forwarded. 5000
  // is already the default timeout, so only 6000 reports, and serial "n" and " N " both become
  // "N".
  w.SetProxyHost(QStringLiteral("h"));
  w.SetProxyHost(QStringLiteral("h"));
  w.SetProxyPort(QStringLiteral("1"));
  w.SetProxyUser(QStringLiteral("u"));
  w.SetProxyPass(QStringLiteral("p"));
  w.SetTimeOut(5000);
  w.SetTimeOut(6000);
  w.SetTimeOutPorThread(true);
  w.SetSSLType(LT_all);
  w.SetSSLType(LT_TLSv1_2);
  k.SetURLPFX(QStringLiteral("u"));
  k.SetArquivoPFX(QStringLiteral("a"));
  k.SetDadosPFX("d");
  k.SetNumeroSerie(QStringLiteral("n"));
  k.SetNumeroSerie(QStringLiteral(" N "));
  k.SetSenha("s");
  k.SetSenha("s");
  // One item per setting that changed, in call order, matching what ConfiguracaoSSLAlterada
  // recorded.
  const std::vector<TConfiguracaoSSL> esperados = {
      cfgProxyHost, cfgProxyPort, cfgProxyUser, cfgProxyPass, cfgTimeOut, cfgTimeOutPorThread,
      cfgSSLType, cfgURLPFX, cfgArquivoPFX, cfgDadosPFX, cfgNumeroSerie, cfgSenha};
  EXPECT_EQ(dono.Recebidos, esperados) << "each change once; an unchanged value not at all";
  EXPECT_EQ(k.Senha(), "s");

  dono.Recebidos.clear();
  // Moving from the default set to WinCrypt changes all three lower libraries, so each is
  // forwarded once.
  c->Geral().SetSSLLib(libWinCrypt);
  EXPECT_EQ(dono.Recebidos,
            (std::vector<TConfiguracaoSSL>{cfgSSLCryptLib, cfgSSLHttpLib, cfgSSLXmlSignLib}));

  dono.Recebidos.clear();
  // Forwarding the whole configuration sends 15 items whether or not they changed. The loop checks
  // that item i equals enum value i, so the items follow the enum order from 0.
  c->EncaminharConfiguracoesSSL();
  ASSERT_EQ(dono.Recebidos.size(), 15u);
  for (size_t i = 0; i < dono.Recebidos.size(); ++i)
    EXPECT_EQ(dono.Recebidos[i], static_cast<TConfiguracaoSSL>(i));
}

// The names in kForaDoAssign keep the receiving tree's values; every other setting takes the
// source's value.
TEST(VelDFeConfiguracoes, AssignCopiesEverySettingButThree) {
  TConfiguracoesNFe origem;
  preencher(origem);
  const std::map<QString, QString> preenchida = descrever(origem);
  const std::map<QString, QString> padrao = descrever(TConfiguracoesNFe());
  // This guard makes sure every setting left its default. Otherwise, a setting that Assign ignored
  // would still pass, because the copy would equal the default anyway.
  for (const auto& [nome, valor] : preenchida)
    EXPECT_NE(valor, padrao.at(nome)) << nome.toStdString() << " is not away from its default";

  DonoDeTeste dono;
  // The receiver has an owner so that forwarding during Assign can be observed; the copied
  // password must arrive as cfgSenha.
  auto* destino = new TConfiguracoesNFe(&dono);
  const std::map<QString, QString> antes = descrever(*destino);
  destino->Assign(origem);
  for (const auto& [nome, valor] : descrever(*destino)) {
    SCOPED_TRACE(nome.toStdString());
    EXPECT_EQ(valor, consta(kForaDoAssign, nome) ? antes.at(nome) : preenchida.at(nome));
  }
  EXPECT_NE(std::find(dono.Recebidos.begin(), dono.Recebidos.end(), cfgSenha),
            dono.Recebidos.end());

  // Assigning again replaces the folder order rather than adding to it.
  const std::map<QString, QString> copiada = descrever(*destino);
  // If Assign appended to the folder order, preencher's two entries would become four and the two
  // maps would differ.
  destino->Assign(origem);
  EXPECT_EQ(descrever(*destino), copiada);

  // A general tree copies the groups it shares with the NF-e tree.
  TConfiguracoes geral;
  // The general tree keeps its own defaults for the three excluded settings: IdentarXML and
  // SepararPorAno stay false, and VerificarValidade stays true.
  geral.Assign(origem);
  EXPECT_EQ(geral.WebServices().UF(), "RO");
  EXPECT_EQ(geral.Certificados().Senha(), kSenhaCertificado);
  EXPECT_EQ(geral.Geral().SSLLib(), libOpenSSL);
  EXPECT_FALSE(geral.Geral().IdentarXML());
  EXPECT_FALSE(geral.Arquivos().SepararPorAno());
  EXPECT_TRUE(geral.Certificados().VerificarValidade());

  // Copying a tree of defaults over a filled one leaves the three settings
  // as the filled tree has them.
  origem.Assign(TConfiguracoesNFe());
  // A tree of defaults copied over the filled one must not reset the three names.
  const std::map<QString, QString> depois = descrever(origem);
  for (const QString& nome : kForaDoAssign)
    EXPECT_EQ(depois.at(nome), preenchida.at(nome)) << nome.toStdString();
}

// The filled tree is written to a real file. The test then checks its raw bytes and its keys, and
// reads it back into a fresh tree.
TEST(VelDFeConfiguracoes, IniRoundTripLeavesSecretsOut) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  const QString arquivo = pasta.filePath(QStringLiteral("config.ini"));

  TConfiguracoesNFe origem;
  preencher(origem);
  {
    TMemIniFile ini(arquivo);
    origem.GravarIni(ini);
    // UpdateFile writes the in-memory INI to disk; the block then ends the object before the file
    // is read.
    ini.UpdateFile();
  }

  // The raw bytes are checked, so a secret in any section or key is caught, whether plain or in
  // Base64.
  const QByteArray conteudo = ReadFileBytes(arquivo);
  for (const QByteArray& segredo :
       {kCSC.toLatin1(), kCSRT.toLatin1(), kSenhaCertificado, kSenhaCertificado.toBase64(),
        kSenhaProxy.toLatin1(), kSenhaProxy.toLatin1().toBase64(), QByteArray("000042")}) {
    EXPECT_FALSE(conteudo.contains(segredo)) << segredo.constData();
  }
  // The keys are also checked one by one, because a key written with an empty value would pass the
  // byte search.
  const TMemIniFile gravado(arquivo);
  for (const auto& [secao, chave] : std::vector<std::pair<QString, QString>>{
           {"NFe", "IdCSC"}, {"NFe", "CSC"}, {"NFe", "CSCFixoContingencia"}, {"DFe", "Senha"},
           {"Proxy", "Senha"}, {"NFe", "IdCSRT"}, {"NFe", "CSRT"}}) {
    EXPECT_FALSE(gravado.ValueExists(secao, chave)) << chave.toStdString();
  }
  // A sample of stored settings, under the names the file uses: "Servidor" for the proxy host and
  // "TagNT2018005" for the rejection-938 option.
  EXPECT_EQ(gravado.ReadString("NFe", "FormatoAlerta", ""), "Alerta: %MSG%");
  EXPECT_EQ(gravado.ReadString("DFe", "UF", ""), "RO");
  EXPECT_EQ(gravado.ReadString("Proxy", "Servidor", ""), "proxy.local");
  EXPECT_EQ(gravado.ReadString("NFe", "TagNT2018005", ""), "3");

  // Names in kForaDoIni come back as a fresh tree's defaults; every other setting equals the
  // written tree.
  TConfiguracoesNFe lida;
  lida.LerIni(gravado);
  const std::map<QString, QString> esperado = descrever(origem);
  const std::map<QString, QString> padrao = descrever(TConfiguracoesNFe());
  for (const auto& [nome, valor] : descrever(lida)) {
    SCOPED_TRACE(nome.toStdString());
    EXPECT_EQ(valor, consta(kForaDoIni, nome) ? padrao.at(nome) : esperado.at(nome));
  }
}

TEST(VelDFeConfiguracoes, LerIniReadsSecretsAFileHolds) {
  const QByteArray chave = "chave-ini";
  // Passwords in the file are XorScramble output, Base64-encoded; this helper does the encoding
  // step.
  auto base64 = [](const QByteArray& b) { return QString::fromLatin1(b.toBase64()); };

  TMemIniFile ini;
  ini.SetStrings({
      "[NFe]", "IdCSC=42", "CSC=  segredo  ", "CSCFixoContingencia=5", "IdCSRT=8", "CSRT=tec",
      "[DFe]", "Senha=" + base64(XorScramble("pw-cert", chave)),
      "[Proxy]", "Servidor=proxy.local", "Senha=" + base64(XorScramble("pw-proxy", chave)),
  });
  TConfiguracoesNFe c;
  // The key is set before LerIni, which uses it to unscramble both passwords. The same read pads
  // IdCSC "42" to "000042", trims CSC and pads the contingency "5" to "05".
  c.SetChaveCryptINI(chave);
  c.LerIni(ini);
  EXPECT_EQ(c.Geral().IdCSC(), "000042");
  EXPECT_EQ(c.Geral().CSC(), "segredo");
  EXPECT_EQ(c.Geral().CSCFixoContingencia(), "05");
  EXPECT_EQ(c.RespTec().IdCSRT(), 8);
  EXPECT_EQ(c.RespTec().CSRT(), "tec");
  EXPECT_EQ(c.Certificados().Senha(), "pw-cert");
  EXPECT_EQ(c.WebServices().ProxyPass(), "pw-proxy");

  // Without a key the certificate password is plain Base64 and the proxy
  // password is scrambled with the host just read.
  TMemIniFile semChave;
  // With no key set, the proxy password here is scrambled with the Servidor value of this same
  // file, "outro.host".
  semChave.SetStrings({
      "[DFe]", "Senha=cHctY2VydA==",
      "[Proxy]", "Servidor=outro.host", "Senha=" + base64(XorScramble("pw-proxy", "outro.host")),
  });
  TConfiguracoesNFe d;
  d.LerIni(semChave);
  EXPECT_EQ(d.Certificados().Senha(), "pw-cert");
  EXPECT_EQ(d.WebServices().ProxyPass(), "pw-proxy");
  EXPECT_EQ(d.Geral().IdCSC(), "") << "a missing key leaves the id unset";
}

// Values that are out of range or not numbers are ignored. The tree keeps what it had: the values
// set just before (ModeloDF, AguardarConsultaRet) or the defaults.
TEST(VelDFeConfiguracoes, LerIniKeepsCurrentValuesForDamagedEntries) {
  TMemIniFile ini;
  ini.SetStrings({"[NFe]", "ModeloDF=7", "VersaoQRCode=-1", "Ambiente=x", "TagNT2018005=4",
                  "IntervaloTentativas=-20", "AguardarConsultaRet=abc", "Tentativas=0",
                  "[DFe]", "SSLHttpLib=99", "UF=zz", "TimeZone.Modo=9"});
  TConfiguracoesNFe c;
  c.Geral().SetModeloDF(moNFCe);
  c.WebServices().SetAguardarConsultaRet(3);
  c.LerIni(ini);
  EXPECT_EQ(c.Geral().ModeloDF(), moNFCe);
  // VersaoQRCode=-1 is ignored, so the default veqr200 remains.
  EXPECT_EQ(c.Geral().VersaoQRCode(), veqr200);
  EXPECT_EQ(c.Geral().ForcarGerarTagRejeicao938(), fgtNunca);
  EXPECT_EQ(c.WebServices().Ambiente(), taHomologacao);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(c.WebServices().AguardarConsultaRet(), 3u);
  EXPECT_EQ(c.WebServices().Tentativas(), 5);
  EXPECT_EQ(c.Geral().SSLHttpLib(), httpNone);
  EXPECT_EQ(c.WebServices().UF(), "SP");
  // Mode 9 is ignored, so detection stays at tzSistema.
  EXPECT_EQ(c.WebServices().TimeZoneConf().ModoDeteccao(), tzSistema);

  TMemIniFile fuso;
  fuso.SetStrings({"[DFe]", "TimeZone.Modo=2", "TimeZone.Str=-3:00"});
  // This zone text throws instead of being ignored: it has five characters, and the message asks
  // for six.
  EXPECT_EQ(MessageOf([&] { c.LerIni(fuso); }), "Tamanho de TimeZone deve ser 6. Ex: -03:00");
}

// The base tree leaves file settings out of the INI and ignores them on reading. It still writes
// UF under "DFe" and SalvarGer in the unnamed section.
TEST(VelDFeConfiguracoes, GeneralTreeWritesNoFileSettings) {
  TConfiguracoes c;
  c.Arquivos().SetPathSalvar(QStringLiteral("/docs"));
  TMemIniFile ini;
  c.GravarIni(ini);
  EXPECT_FALSE(ini.ValueExists("", "PathSalvar"));
  EXPECT_TRUE(ini.ValueExists("DFe", "UF"));
  EXPECT_TRUE(ini.ValueExists("", "SalvarGer"));

  TMemIniFile outra;
  outra.SetStrings({"[NFe]", "PathSalvar=/outra"});
  c.LerIni(outra);
  // The value set earlier stays, with a trailing slash added; "/outra" from the file is not
  // applied.
  EXPECT_EQ(c.Arquivos().PathSalvar(), "/docs/");
}

// Points the program folder at a temporary directory through VELORIM_PRINTER_HOME, so default
// folders are predictable, and restores the variable afterwards.
class PastasTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fPasta.isValid());
    fHomeAnterior = qgetenv("VELORIM_PRINTER_HOME");
    qputenv("VELORIM_PRINTER_HOME", fPasta.path().toUtf8());
    // The tree is created after the variable is set, since its default folders come from it. fDono
    // is declared before the pointer and frees the tree when the fixture ends.
    fArvore = new TConfiguracoesNFe(&fDono);
  }
  void TearDown() override {
    // isNull tells an unset variable from one set to empty, so an empty value is put back rather
    // than removed.
    if (fHomeAnterior.isNull())
      qunsetenv("VELORIM_PRINTER_HOME");
    else
      qputenv("VELORIM_PRINTER_HOME", fHomeAnterior);
  }

  // The temporary root with a trailing slash, the same form as the folders the tree returns.
  QString raiz() const { return fPasta.path() + u'/'; }

  QTemporaryDir fPasta;
  QByteArray fHomeAnterior;
  DonoDeTeste fDono;
  TConfiguracoesNFe* fArvore = nullptr;
};

TEST_F(PastasTest, DefaultFoldersComeFromTheProgramFolder) {
  TArquivosConfNFe& a = fArvore->Arquivos();
  EXPECT_EQ(a.PathSalvar(), raiz() + "Docs/");
  EXPECT_EQ(a.PathSchemas(), raiz() + "Schemas/");
  EXPECT_EQ(a.IniServicos(), raiz() + "VelNFeServicos.ini");
  // Spaces are trimmed and a slash is added; text that is only blanks falls back to the default
  // folder.
  a.SetPathSalvar(QStringLiteral("  /outra/pasta  "));
  EXPECT_EQ(a.PathSalvar(), "/outra/pasta/");
  a.SetPathSalvar(QStringLiteral("   "));
  EXPECT_EQ(a.PathSalvar(), raiz() + "Docs/");
  // The default is computed once and kept.
  qputenv("VELORIM_PRINTER_HOME", "/em/outro/lugar");
  // Reading again after the variable moved still gives the first root.
  EXPECT_EQ(a.IniServicos(), raiz() + "VelNFeServicos.ini");
}

TEST_F(PastasTest, GetPathFollowsTheFlags) {
  TArquivosConfNFe& a = fArvore->Arquivos();
  a.SetPathSalvar(raiz() + "docs");
  const TDateTime data = EncodeDate(2023, 5, 7);

  a.SetSepararPorCNPJ(true);
  a.SetSepararPorAno(true);
  // No order was set, so GetPath fills it from the flags as CNPJ, then date. The CNPJ is reduced
  // to digits, and the folder is created on disk.
  const QString pasta = a.GetPath(QString(), QStringLiteral("NFCe"), "11.222.333/0001-81", "", data);
  EXPECT_EQ(pasta, raiz() + "docs/11222333000181/2023");
  EXPECT_TRUE(QFileInfo(pasta).isDir());
  ASSERT_EQ(a.OrdenacaoPath().Count(), 2);
  EXPECT_EQ(a.OrdenacaoPath()[0]->Item(), opCNPJ);
  EXPECT_EQ(a.OrdenacaoPath()[1]->Item(), opData);

  // The filled order stays when the flags change.
  a.SetSepararPorCNPJ(false);
  // Only the CNPJ source changes here: DonoDeTeste's 12.345.678/0001-95 becomes 12345678000195.
  EXPECT_EQ(a.GetPath(raiz() + "x", "", "", "", data), raiz() + "x/12345678000195/2023")
      << "without a CNPJ the certificate's is used";

  struct Caso {
    const char* Nome;
    std::vector<TTagOrdenacaoPath> Ordem;
    bool Ano, Mes, Dia;
    QString Inicio, Literal, CNPJ, IE, Modelo, Esperado;
  };
  // Worked cases. Month without year gives "202305", and day adds its own "07" level. A literal is
  // not added again when the start already ends with it. An empty literal or IE adds nothing, and
  // separators are removed, so "1/2" gives "12".
  const std::vector<Caso> casos = {
      {"month without year, day", {opData}, false, true, true, "d", "", "", "", "", "d/202305/07"},
      {"year, month", {opData}, true, true, false, "d", "", "", "", "", "d/2023/05"},
      {"model from the owner", {opModelo}, false, false, false, "d", "", "", "", "", "d/NFCe"},
      {"model given", {opModelo}, false, false, false, "d", "", "", "", "NFe", "d/NFe"},
      {"literal", {opLiteral}, false, false, false, "d", "Inu", "", "", "", "d/Inu"},
      {"literal already at the end", {opLiteral}, false, false, false, "d/Inu/", "Inu", "", "", "",
       "d/Inu/"},
      {"empty literal", {opLiteral}, false, false, false, "d", "", "", "", "", "d"},
      {"IE digits", {opIE}, false, false, false, "d", "", "", "12.345-6", "", "d/123456"},
      {"empty IE", {opIE}, false, false, false, "d", "", "", "", "", "d"},
      {"all, in the given order", {opIE, opLiteral, opModelo, opCNPJ}, false, false, false, "d",
       "Lit", "1/2", "3", "M", "d/3/Lit/M/12"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // Cleared first so each case's order is exactly its own list; otherwise entries from earlier
    // cases would pile up.
    a.OrdenacaoPath().Clear();
    for (TTagOrdenacaoPath item : caso.Ordem)
      a.OrdenacaoPath().New(item);
    a.SetSepararPorAno(caso.Ano);
    a.SetSepararPorMes(caso.Mes);
    a.SetSepararPorDia(caso.Dia);
    const QString obtido =
        a.GetPath(raiz() + caso.Inicio, caso.Literal, caso.CNPJ, caso.IE, data, caso.Modelo);
    EXPECT_EQ(obtido, raiz() + caso.Esperado);
    // Each returned folder must also exist on disk.
    EXPECT_TRUE(QFileInfo(obtido).isDir());
  }
}

TEST_F(PastasTest, DocumentFolders) {
  TArquivosConfNFe& a = fArvore->Arquivos();
  a.SetPathSalvar(raiz() + "docs");
  a.SetPathNFe(raiz() + "nfe");
  a.SetPathInu(raiz() + "inu");
  a.SetPathEvento(raiz() + "evento");
  a.SetSepararPorModelo(true);
  a.SetAdicionarLiteral(true);
  const TDateTime data = EncodeDate(2024, 1, 2);

  // With model separation on, 55 gives NFe and 65 gives NFCe; 0 falls back to the owner's model.
  EXPECT_EQ(a.GetPathNFe(data, "", "", 55), raiz() + "nfe/NFe");
  EXPECT_EQ(a.GetPathNFe(data, "", "", 65), raiz() + "nfe/NFCe");
  fDono.Modelo = QStringLiteral("NFe");
  EXPECT_EQ(a.GetPathNFe(data, "", "", 0), raiz() + "nfe/NFe");
  // The Inu and event folders add the model, then their literal: "inu/NFe/Inu" and
  // "evento/NFe/Evento/<event name>".
  EXPECT_EQ(a.GetPathInu(), raiz() + "inu/NFe/Inu");
  const QString evento = a.GetPathEvento(teCancelamento, "", "", data);
  ASSERT_FALSE(NomeDoEvento(teCancelamento).isEmpty());
  EXPECT_EQ(evento, raiz() + "evento/NFe/Evento/" + NomeDoEvento(teCancelamento));
  EXPECT_TRUE(QFileInfo(evento).isDir());

  a.DownloadDFe().SetSepararPorNome(true);
  // Separation by name keeps letters and digits: "Loja Ábc 1" becomes "Lojabc1", with the spaces
  // and Á dropped. With no download folder set, it goes under PathSalvar.
  EXPECT_EQ(a.GetPathDownload(QStringLiteral("Loja Ábc 1")), raiz() + "docs/Lojabc1/NFe/Down");
  a.DownloadDFe().SetPathDownload(raiz() + "baixados");
  // Once a download folder is set it replaces PathSalvar, and the event path adds the model,
  // "Evento" and the event's name.
  EXPECT_EQ(a.GetPathDownloadEvento(teCancelamento, QString()),
            raiz() + "baixados/NFe/Evento/" + NomeDoEvento(teCancelamento));
}

TEST_F(PastasTest, ServicesTableText) {
  TWebServicesConf& w = fArvore->WebServices();
  const QString ini = raiz() + "VelNFeServicos.ini";
  // The table comes from the services file in the program folder. Byte \xe7 reads as ç. CRLF and
  // LF both end lines, and the final blank line becomes an empty last entry.
  WriteFileBytes(ini, "[NFCe_SP_P]\r\nURL-QRCode=http://a\xe7\r\nUsar=X\n\r\n");
  w.LerParams();
  EXPECT_EQ(w.Params(), QStringList({"[NFCe_SP_P]", "URL-QRCode=http://a\u00e7", "Usar=X", ""}));

  // An empty file does not replace the built-in table.
  WriteFileBytes(ini, "");
  w.SetResourceName(QStringLiteral("TabelaQueNaoExiste"));
  // When the file is empty the tree looks for the named built-in resource, and a name that does
  // not exist throws.
  EXPECT_EQ(MessageOf([&] { w.LerParams(); }), "Recurso não encontrado: TabelaQueNaoExiste");

  const QString outro = raiz() + "params.ini";
  // A lone CR also ends a line.
  WriteFileBytes(outro, "[A]\rB=1");
  fArvore->LerParams(outro);
  EXPECT_EQ(w.Params(), QStringList({"[A]", "B=1"}));
  // An explicit file that does not exist throws EVelDFeException, with the path in the message.
  EXPECT_EQ(MessageOf([&] { fArvore->LerParams(raiz() + "falta.ini"); }),
            "Arquivo de Parâmetro não encontrado: " + raiz() + "falta.ini");
  EXPECT_THROW(fArvore->LerParams(raiz() + "falta.ini"), EVelDFeException);
}

}  // namespace
