/*
 * Implements the configuration tree of a fiscal-document component. TConfiguracoes creates and
 * owns five groups: general, web services, certificates, files and technical responsible, each
 * holding a reference back to the tree. Setters of transport and certificate settings forward the
 * changed item through TConfiguracoes::EncaminharSSL to the owner's ConfiguracaoSSLAlterada, so
 * the owner's signing service follows each change. GravarIni and LerIni walk the groups in a fixed
 * order. Shared settings go in the "DFe" and "Proxy" sections and the rest in the tree's own
 * section; most reads default to the current value. TArquivosConf also builds the folders where
 * documents are saved, and TWebServicesConf loads the services table text from a file or a
 * built-in resource.
 */
#include "VelDFeConfiguracoes.h"

#include "VelDFeException.h"
#include "VelUtilBase.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <iterator>

namespace {

// Sections shared by every tree whatever its own SessaoIni: "DFe" holds the library, UF, time-zone
// and certificate settings, and "Proxy" the proxy settings.
const QString kSecaoDFe = QStringLiteral("DFe");
const QString kSecaoProxy = QStringLiteral("Proxy");

// The library sets, in the order SSLLib is recalculated from the three
// libraries (the first matching row wins).
struct TLinhaSSLLib {
  TSSLLib Lib;
  TSSLCryptLib Crypt;
  TSSLHttpLib Http;
  TSSLXmlSignLib XmlSign;
};

// Both SetSSLLib and recalcularSSLLib scan this table. libCustom has no row, so
// SetSSLLib(libCustom) changes none of the three libraries, and recalcularSSLLib yields it for any
// triple not listed. Every triple here is distinct, so the reverse lookup from libraries to SSLLib
// is unambiguous.
const TLinhaSSLLib tabelaSSLLib[] = {
    {libOpenSSL,     cryOpenSSL,  httpOpenSSL, xsLibXml2},
    {libNone,        cryNone,     httpNone,    xsNone},
    {libCapicom,     cryCapicom,  httpWinINet, xsMsXmlCapicom},
    {libCapicomSoap, cryCapicom,  httpIndy,    xsMsXmlCapicom},
    {libWinCrypt,    cryWinCrypt, httpWinHttp, xsLibXml2},
};

// Display names of the folder-ordering items, read by TOrdenacaoPathItem::GetDisplayName.
const char* const nomesOrdenacaoPath[] = {"(nenhum)", "CNPJ", "Modelo", "Data", "Literal", "IE"};

// FormatoAlerta keeps a custom format only when it contains at least one of these markers.
const char* const marcadoresFormatoAlerta[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%",
                                               "%DESCRICAO%"};

// Enumerations are stored as their integer value, so reordering an enumeration changes the meaning
// of files already saved.
template <typename E>
void gravarEnum(TMemIniFile& AIni, const QString& Secao, const QString& Chave, E Valor) {
  AIni.WriteInteger(Secao, Chave, static_cast<int>(Valor));
}

// A cardinal setting: written in decimal; a stored text that is not a
// non-negative 32-bit number keeps the current value.
quint32 lerCardinal(const TMemIniFile& AIni, const QString& Secao, const QString& Chave,
                    quint32 Atual) {
  // Example: "1500" gives 1500; "-3", "abc" or a number above 4294967295 fails toUInt and keeps
  // Atual. Surrounding spaces are trimmed first.
  bool ok = false;
  const quint32 valor =
      AIni.ReadString(Secao, Chave, QString::number(Atual)).trimmed().toUInt(&ok);
  return ok ? valor : Atual;
}

void gravarCardinal(TMemIniFile& AIni, const QString& Secao, const QString& Chave,
                    quint32 Valor) {
  AIni.WriteString(Secao, Chave, QString::number(Valor));
}

// Base64 text read back as bytes; Atual when the key is missing.
QByteArray lerBase64(const TMemIniFile& AIni, const QString& Secao, const QString& Chave,
                     const QByteArray& Atual) {
  // Only a missing key keeps the current bytes; a key present with an empty value yields empty
  // bytes.
  if (!AIni.ValueExists(Secao, Chave))
    return Atual;
  return QByteArray::fromBase64(AIni.ReadString(Secao, Chave, QString()).trimmed().toLatin1());
}

// The whole file as bytes. Raises Exception when it cannot be read.
QByteArray lerArquivo(const QString& NomeArquivo) {
  // Used for both the services file and the built-in resource, so a read failure in either reaches
  // the caller as this Exception.
  QFile arquivo(NomeArquivo);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Erro ao ler o arquivo: ") + NomeArquivo);
  return arquivo.readAll();
}

// The lines of a table's text (in the encoding its byte-order mark names,
// otherwise Windows-1252) split at CR LF, LF or CR; a final line break adds
// no empty line.
QStringList linhasDoTexto(const QByteArray& Bytes) {
  // Empty input gives an empty list, which also keeps linhas.last() below from running on an empty
  // list.
  if (Bytes.isEmpty())
    return {};
  // CR LF is tried first in the alternation so a Windows line break counts once. "a\r\nb\n" gives
  // ["a","b"], and "a\n\n" gives ["a",""], because only one trailing empty line is dropped.
  static const QRegularExpression quebra(QStringLiteral("\r\n|\r|\n"));
  QStringList linhas = TMemIniFile::TextOfBytes(Bytes).split(quebra);
  if (linhas.last().isEmpty())
    linhas.removeLast();
  return linhas;
}

// Path + delimiter + folder; the path unchanged for an empty folder name.
QString acrescentarPasta(const QString& Caminho, const QString& Pasta) {
  // An empty folder name, such as a CNPJ with no digits, adds no level instead of an empty path
  // segment.
  if (Pasta.isEmpty())
    return Caminho;
  return WithTrailingBackslash(Caminho) + Pasta;
}

QString semDelimitadorFinal(QString Caminho) {
  // Only '/' is stripped; GetPath uses this to compare the path's last level with the literal.
  while (Caminho.endsWith(u'/'))
    Caminho.chop(1);
  return Caminho;
}

void criarPasta(const QString& Pasta) {
  // Creates the folder and any missing parents; an existing folder or an empty name is left alone.
  if (!Pasta.isEmpty() && !QFileInfo::exists(Pasta))
    QDir().mkpath(Pasta);
}

// The owner of a tree must implement TConfiguracoesDono.
QObject* donoValidado(QObject* AOwner) {
  // A null owner is accepted and gives a tree with no Dono, which then forwards no SSL change and
  // fills in no default path.
  if (AOwner && !dynamic_cast<TConfiguracoesDono*>(AOwner))
    throw EVelDFeException(QStringLiteral("Owner de TConfiguracoes deve ser do tipo TVelDFe"));
  return AOwner;
}

}  // namespace

// ---- TGeralConf ----

const QString TGeralConf::FormatoAlertaPadrao =
    QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

TGeralConf::TGeralConf(TConfiguracoes& AConfiguracoes)
    : TVelComponent(&AConfiguracoes), FConfiguracoes(AConfiguracoes),
      FFormatoAlerta(FormatoAlertaPadrao) {}

// Chooses the three libraries of Value's row; a Value without a row leaves them as they are.
// FSSLLib is assigned last, so it ends as Value even though the setters run recalcularSSLLib.
void TGeralConf::SetSSLLib(TSSLLib Value) {
  for (const TLinhaSSLLib& linha : tabelaSSLLib) {
    if (linha.Lib != Value)
      continue;
    // The guard sets FDefinindoSSLLib for the three setter calls so recalcularSSLLib does not
    // rewrite FSSLLib from a half-changed triple. It clears the flag on scope exit, also when a
    // setter throws. Each setter still forwards its item to the owner.
    struct TRecalculoDesligado {
      bool& Flag;
      explicit TRecalculoDesligado(bool& AFlag) : Flag(AFlag) { Flag = true; }
      ~TRecalculoDesligado() { Flag = false; }
    } desligado(FDefinindoSSLLib);
    SetSSLCryptLib(linha.Crypt);
    SetSSLHttpLib(linha.Http);
    SetSSLXmlSignLib(linha.XmlSign);
    break;
  }
  FSSLLib = Value;
}

// The library setters forward even when the value is unchanged, then derive SSLLib from the new
// triple.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib Value) {
  FSSLCryptLib = Value;
  FConfiguracoes.EncaminharSSL(cfgSSLCryptLib);
  recalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib Value) {
  FSSLHttpLib = Value;
  FConfiguracoes.EncaminharSSL(cfgSSLHttpLib);
  recalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib Value) {
  FSSLXmlSignLib = Value;
  FConfiguracoes.EncaminharSSL(cfgSSLXmlSignLib);
  recalcularSSLLib();
}

// Example: cryWinCrypt, httpWinHttp and xsLibXml2 give libWinCrypt, while cryOpenSSL, httpWinHttp
// and xsLibXml2 match no row and give libCustom. Skipped while SetSSLLib is applying a row.
void TGeralConf::recalcularSSLLib() {
  if (FDefinindoSSLLib)
    return;
  for (const TLinhaSSLLib& linha : tabelaSSLLib) {
    if (linha.Crypt == FSSLCryptLib && linha.Http == FSSLHttpLib &&
        linha.XmlSign == FSSLXmlSignLib) {
      FSSLLib = linha.Lib;
      return;
    }
  }
  FSSLLib = libCustom;
}

// The emission form's code text as an integer; toInt yields 0 when that text is not a number.
int TGeralConf::FormaEmissaoCodigo() const {
  return TipoEmissaoParaCodigo(FFormaEmissao).toInt();
}

// Example: "Erro %MSG%" is returned as stored, while "Erro" or an empty text gives
// FormatoAlertaPadrao.
QString TGeralConf::FormatoAlerta() const {
  if (!FFormatoAlerta.isEmpty()) {
    for (const char* marcador : marcadoresFormatoAlerta) {
      if (FFormatoAlerta.contains(QLatin1String(marcador)))
        return FFormatoAlerta;
    }
  }
  return FormatoAlertaPadrao;
}

// SSLLib is set first and the three libraries after it. A source with an unlisted triple
// (libCustom) therefore still passes on its exact libraries, and SSLLib is recalculated to match
// them.
void TGeralConf::Assign(const TGeralConf& From) {
  SetSSLLib(From.SSLLib());
  SetSSLCryptLib(From.SSLCryptLib());
  SetSSLHttpLib(From.SSLHttpLib());
  SetSSLXmlSignLib(From.SSLXmlSignLib());
  SetFormaEmissao(From.FormaEmissao());
  SetSalvar(From.Salvar());
  SetExibirErroSchema(From.ExibirErroSchema());
  SetFormatoAlerta(From.FormatoAlerta());
  SetRetirarAcentos(From.RetirarAcentos());
  SetRetirarEspacos(From.RetirarEspacos());
  SetValidarDigest(From.ValidarDigest());
}

// SSLLib itself is not stored, because LerIni rebuilds it from the three libraries. FormatoAlerta
// is written through its getter, so a format without markers is saved as the default.
void TGeralConf::GravarIni(TMemIniFile& AIni) const {
  const QString secao = FConfiguracoes.SessaoIni();
  gravarEnum(AIni, kSecaoDFe, QStringLiteral("SSLCryptLib"), FSSLCryptLib);
  gravarEnum(AIni, kSecaoDFe, QStringLiteral("SSLHttpLib"), FSSLHttpLib);
  gravarEnum(AIni, kSecaoDFe, QStringLiteral("SSLXmlSignLib"), FSSLXmlSignLib);
  gravarEnum(AIni, secao, QStringLiteral("FormaEmissao"), FFormaEmissao);
  AIni.WriteBool(secao, QStringLiteral("SalvarGer"), FSalvar);
  AIni.WriteBool(secao, QStringLiteral("ExibirErroSchema"), FExibirErroSchema);
  AIni.WriteString(secao, QStringLiteral("FormatoAlerta"), FormatoAlerta());
  AIni.WriteBool(secao, QStringLiteral("RetirarAcentos"), FRetirarAcentos);
  AIni.WriteBool(secao, QStringLiteral("RetirarEspacos"), FRetirarEspacos);
  AIni.WriteBool(secao, QStringLiteral("IdentarXML"), FIdentarXML);
  AIni.WriteBool(secao, QStringLiteral("ValidarDigest"), FValidarDigest);
}

// Each library setter recalculates SSLLib, so after the three reads it matches the triple read.
// The ReadBool and ReadString calls default to the current values, so a missing key keeps its
// setting.
void TGeralConf::LerIni(const TMemIniFile& AIni) {
  const QString secao = FConfiguracoes.SessaoIni();
  SetSSLCryptLib(LerEnumIni(AIni, kSecaoDFe, QStringLiteral("SSLCryptLib"), FSSLCryptLib, cryWinCrypt));
  SetSSLHttpLib(LerEnumIni(AIni, kSecaoDFe, QStringLiteral("SSLHttpLib"), FSSLHttpLib, httpWinHttp));
  SetSSLXmlSignLib(
      LerEnumIni(AIni, kSecaoDFe, QStringLiteral("SSLXmlSignLib"), FSSLXmlSignLib, xsMsXmlCapicom));
  SetFormaEmissao(LerEnumIni(AIni, secao, QStringLiteral("FormaEmissao"), FFormaEmissao, teOffLine));
  SetSalvar(AIni.ReadBool(secao, QStringLiteral("SalvarGer"), FSalvar));
  SetExibirErroSchema(AIni.ReadBool(secao, QStringLiteral("ExibirErroSchema"), FExibirErroSchema));
  SetFormatoAlerta(AIni.ReadString(secao, QStringLiteral("FormatoAlerta"), FormatoAlerta()));
  SetRetirarAcentos(AIni.ReadBool(secao, QStringLiteral("RetirarAcentos"), FRetirarAcentos));
  SetRetirarEspacos(AIni.ReadBool(secao, QStringLiteral("RetirarEspacos"), FRetirarEspacos));
  SetIdentarXML(AIni.ReadBool(secao, QStringLiteral("IdentarXML"), FIdentarXML));
  SetValidarDigest(AIni.ReadBool(secao, QStringLiteral("ValidarDigest"), FValidarDigest));
}

// ---- TWebServicesConf ----

TWebServicesConf::TWebServicesConf(TConfiguracoes& AConfiguracoes)
    : TVelComponent(&AConfiguracoes), FConfiguracoes(AConfiguracoes),
      FUF(QStringLiteral("SP")), FUFCodigo(CodigoDaUF(FUF)), FQuebradeLinha(QStringLiteral("|")),
      FResourceName(QStringLiteral("VelServicos")) {}

// Goes through the tree to its owner; nothing happens when the tree has none.
void TWebServicesConf::encaminhar(TConfiguracaoSSL Item) const {
  FConfiguracoes.EncaminharSSL(Item);
}

// A UF for which CodigoDaUF gives 0 is ignored, so FUF and FUFCodigo change together and never
// disagree through this setter.
void TWebServicesConf::SetUF(const QString& Value) {
  const int codigo = CodigoDaUF(Value);
  if (codigo == 0)
    return;
  FUF = Value;
  FUFCodigo = codigo;
}

int TWebServicesConf::AmbienteCodigo() const {
  return TipoAmbienteParaCodigo(FAmbiente).toInt();
}

// The proxy and transport setters forward only on a real change, so reloading the same values does
// not push them to the owner again.
void TWebServicesConf::SetProxyHost(const QString& Value) {
  if (Value == FProxyHost)
    return;
  FProxyHost = Value;
  encaminhar(cfgProxyHost);
}

void TWebServicesConf::SetProxyPort(const QString& Value) {
  if (Value == FProxyPort)
    return;
  FProxyPort = Value;
  encaminhar(cfgProxyPort);
}

void TWebServicesConf::SetProxyUser(const QString& Value) {
  if (Value == FProxyUser)
    return;
  FProxyUser = Value;
  encaminhar(cfgProxyUser);
}

void TWebServicesConf::SetProxyPass(const QString& Value) {
  if (Value == FProxyPass)
    return;
  FProxyPass = Value;
  encaminhar(cfgProxyPass);
}

// Zero or a negative count falls back to 5 attempts.
void TWebServicesConf::SetTentativas(int Value) {
  FTentativas = Value <= 0 ? 5 : Value;
}

// Anything up to 1000 becomes 1000: 500 gives 1000 and 1500 stays 1500.
void TWebServicesConf::SetIntervaloTentativas(quint32 Value) {
  FIntervaloTentativas = Value <= 1000 ? 1000 : Value;
}

void TWebServicesConf::SetTimeOut(int Value) {
  if (Value == FTimeOut)
    return;
  FTimeOut = Value;
  encaminhar(cfgTimeOut);
}

void TWebServicesConf::SetTimeOutPorThread(bool Value) {
  if (Value == FTimeOutPorThread)
    return;
  FTimeOutPorThread = Value;
  encaminhar(cfgTimeOutPorThread);
}

void TWebServicesConf::SetSSLType(TSSLType Value) {
  if (Value == FSSLType)
    return;
  FSSLType = Value;
  encaminhar(cfgSSLType);
}

// The file named by Arquivos.IniServicos wins, and an absent or empty file falls back to the
// built-in resource. When neither can be read, the exception leaves FParams as it was.
void TWebServicesConf::LerParams() {
  QByteArray bytes = LerParamsDoArquivo();
  if (bytes.isEmpty())
    bytes = LerParamsDoRecurso();
  FParams = linhasDoTexto(bytes);
}

// IniServicos fills in ProgramFolder + ResourceName + ".ini" when blank and the tree has an owner.
// A name that is not an existing regular file yields empty bytes, not an error.
QByteArray TWebServicesConf::LerParamsDoArquivo() const {
  const QString nome = FConfiguracoes.Arquivos().IniServicos().trimmed();
  if (nome.isEmpty() || !QFileInfo(nome).isFile())
    return {};
  return lerArquivo(nome);
}

// Looks only at files directly under the Qt resource root ":/" and compares the whole file name
// with ResourceName without regard to case. For example, "VelServicos" does not match a resource
// named "VelServicos.ini".
QByteArray TWebServicesConf::LerParamsDoRecurso() const {
  const QDir raiz(QStringLiteral(":/"));
  const QStringList nomes = raiz.entryList(QDir::Files);
  for (const QString& nome : nomes) {
    if (nome.compare(FResourceName, Qt::CaseInsensitive) == 0)
      return lerArquivo(raiz.filePath(nome));
  }
  throw Exception(QStringLiteral("Recurso não encontrado: ") + FResourceName);
}

// Copies each setting, the services table text included, through the setters, so changed proxy and
// transport items reach this tree's owner and an unknown UF is rejected by SetUF.
void TWebServicesConf::Assign(const TWebServicesConf& From) {
  SetResourceName(From.ResourceName());
  SetVisualizar(From.Visualizar());
  SetUF(From.UF());
  SetAmbiente(From.Ambiente());
  SetProxyHost(From.ProxyHost());
  SetProxyPort(From.ProxyPort());
  SetProxyUser(From.ProxyUser());
  SetProxyPass(From.ProxyPass());
  SetAguardarConsultaRet(From.AguardarConsultaRet());
  SetTentativas(From.Tentativas());
  SetIntervaloTentativas(From.IntervaloTentativas());
  SetAjustaAguardaConsultaRet(From.AjustaAguardaConsultaRet());
  SetSalvar(From.Salvar());
  SetQuebradeLinha(From.QuebradeLinha());
  SetSSLType(From.SSLType());
  SetTimeOut(From.TimeOut());
  SetTimeOutPorThread(From.TimeOutPorThread());
  SetParams(From.Params());
  FTimeZoneConf.Assign(From.TimeZoneConf());
}

// UF and the time zone go to the shared "DFe" section and the proxy to "Proxy". The cardinals are
// written as decimal text so lerCardinal can read them back.
void TWebServicesConf::GravarIni(TMemIniFile& AIni) const {
  const QString secao = FConfiguracoes.SessaoIni();
  AIni.WriteBool(secao, QStringLiteral("Visualizar"), FVisualizar);
  AIni.WriteString(kSecaoDFe, QStringLiteral("UF"), FUF);
  gravarEnum(AIni, secao, QStringLiteral("Ambiente"), FAmbiente);
  gravarCardinal(AIni, secao, QStringLiteral("AguardarConsultaRet"), FAguardarConsultaRet);
  AIni.WriteInteger(secao, QStringLiteral("Tentativas"), FTentativas);
  gravarCardinal(AIni, secao, QStringLiteral("IntervaloTentativas"), FIntervaloTentativas);
  AIni.WriteBool(secao, QStringLiteral("AjustaAguardaConsultaRet"), FAjustaAguardaConsultaRet);
  AIni.WriteBool(secao, QStringLiteral("SalvarWS"), FSalvar);
  AIni.WriteInteger(secao, QStringLiteral("Timeout"), FTimeOut);
  AIni.WriteBool(secao, QStringLiteral("TimeoutPorThread"), FTimeOutPorThread);
  AIni.WriteString(secao, QStringLiteral("QuebradeLinha"), FQuebradeLinha);
  gravarEnum(AIni, secao, QStringLiteral("SSLType"), FSSLType);
  // FTimeZoneConf hands out its mode and zone text only through Ler, which fills both variables.
  TTimeZoneModoDeteccao modo;
  QString fuso;
  FTimeZoneConf.Ler(modo, fuso);
  gravarEnum(AIni, kSecaoDFe, QStringLiteral("TimeZone.Modo"), modo);
  AIni.WriteString(kSecaoDFe, QStringLiteral("TimeZone.Str"), fuso);
  AIni.WriteString(kSecaoProxy, QStringLiteral("Servidor"), FProxyHost);
  AIni.WriteString(kSecaoProxy, QStringLiteral("Porta"), FProxyPort);
  AIni.WriteString(kSecaoProxy, QStringLiteral("Usuario"), FProxyUser);
}

// Every read defaults to the current value, so keys absent from the file leave their settings
// unchanged.
void TWebServicesConf::LerIni(const TMemIniFile& AIni) {
  const QString secao = FConfiguracoes.SessaoIni();
  SetVisualizar(AIni.ReadBool(secao, QStringLiteral("Visualizar"), FVisualizar));
  SetUF(AIni.ReadString(kSecaoDFe, QStringLiteral("UF"), FUF));
  SetAmbiente(LerEnumIni(AIni, secao, QStringLiteral("Ambiente"), FAmbiente, taHomologacao));
  SetAguardarConsultaRet(
      lerCardinal(AIni, secao, QStringLiteral("AguardarConsultaRet"), FAguardarConsultaRet));
  SetTentativas(AIni.ReadInteger(secao, QStringLiteral("Tentativas"), FTentativas));
  SetIntervaloTentativas(
      lerCardinal(AIni, secao, QStringLiteral("IntervaloTentativas"), FIntervaloTentativas));
  SetAjustaAguardaConsultaRet(
      AIni.ReadBool(secao, QStringLiteral("AjustaAguardaConsultaRet"), FAjustaAguardaConsultaRet));
  SetSalvar(AIni.ReadBool(secao, QStringLiteral("SalvarWS"), FSalvar));
  SetTimeOut(AIni.ReadInteger(secao, QStringLiteral("Timeout"), FTimeOut));
  SetTimeOutPorThread(AIni.ReadBool(secao, QStringLiteral("TimeoutPorThread"), FTimeOutPorThread));
  SetQuebradeLinha(AIni.ReadString(secao, QStringLiteral("QuebradeLinha"), FQuebradeLinha));
  SetSSLType(LerEnumIni(AIni, secao, QStringLiteral("SSLType"), FSSLType, LT_SSHv2));

  // The current time-zone mode and text serve as defaults for the two keys read below.
  TTimeZoneModoDeteccao modo;
  QString fuso;
  FTimeZoneConf.Ler(modo, fuso);
  FTimeZoneConf.SetModoDeteccao(
      LerEnumIni(AIni, kSecaoDFe, QStringLiteral("TimeZone.Modo"), modo, tzManual));
  FTimeZoneConf.SetTimeZoneStr(AIni.ReadString(kSecaoDFe, QStringLiteral("TimeZone.Str"), fuso));

  // The host is read before the password because, when ChaveCryptINI is empty, the host's bytes in
  // the system code page become the unscrambling key.
  SetProxyHost(AIni.ReadString(kSecaoProxy, QStringLiteral("Servidor"), FProxyHost));
  SetProxyPort(AIni.ReadString(kSecaoProxy, QStringLiteral("Porta"), FProxyPort));
  SetProxyUser(AIni.ReadString(kSecaoProxy, QStringLiteral("Usuario"), FProxyUser));
  // The password is touched only when its key exists. Its Base64 bytes are XOR-unscrambled with
  // the chosen key and turned back into text in the system code page.
  if (AIni.ValueExists(kSecaoProxy, QStringLiteral("Senha"))) {
    const QByteArray senhaGuardada = lerBase64(AIni, kSecaoProxy, QStringLiteral("Senha"), {});
    const QByteArray chave = FConfiguracoes.ChaveCryptINI().isEmpty()
                                 ? TextToCodePage(FProxyHost, CP_ACP)
                                 : FConfiguracoes.ChaveCryptINI();
    SetProxyPass(CodePageToText(XorScramble(senhaGuardada, chave), CP_ACP));
  }
}

// ---- TCertificadosConf ----

TCertificadosConf::TCertificadosConf(TConfiguracoes& AConfiguracoes)
    : TVelComponent(&AConfiguracoes), FConfiguracoes(AConfiguracoes) {}

// Certificate setters forward to the owner only when the value changes.
void TCertificadosConf::SetURLPFX(const QString& Value) {
  if (Value == FURLPFX)
    return;
  FURLPFX = Value;
  FConfiguracoes.EncaminharSSL(cfgURLPFX);
}

void TCertificadosConf::SetArquivoPFX(const QString& Value) {
  if (Value == FArquivoPFX)
    return;
  FArquivoPFX = Value;
  FConfiguracoes.EncaminharSSL(cfgArquivoPFX);
}

void TCertificadosConf::SetDadosPFX(const QByteArray& Value) {
  if (Value == FDadosPFX)
    return;
  FDadosPFX = Value;
  FConfiguracoes.EncaminharSSL(cfgDadosPFX);
}

void TCertificadosConf::SetNumeroSerie(const QString& Value) {
  // Normalised before the comparison: " 1a 2b " becomes "1A2B", so the same number typed with
  // spaces or lower case causes no forwarding.
  const QString numero = AsciiUpperCase(RemoveAll(QStringLiteral(" "), Value)).trimmed();
  if (numero == FNumeroSerie)
    return;
  FNumeroSerie = numero;
  FConfiguracoes.EncaminharSSL(cfgNumeroSerie);
}

QByteArray TCertificadosConf::Senha() const {
  // The password is held only XOR-scrambled with FChaveSenha, and each read unscrambles it.
  return XorScramble(FSenhaEmbaralhada, FChaveSenha);
}

void TCertificadosConf::SetSenha(const QByteArray& Value) {
  // Scrambling Value with the current key and comparing it with the stored bytes detects an
  // unchanged password; then neither the key nor the owner is touched.
  if (XorScramble(Value, FChaveSenha) == FSenhaEmbaralhada)
    return;
  // A fresh key at each change, so that the scrambled bytes differ from one
  // run (and one change) to the next.
  FChaveSenha = FormatDateTimeText(QStringLiteral("hhnnsszzz"), Now()).toLatin1();
  FSenhaEmbaralhada = XorScramble(Value, FChaveSenha);
  FConfiguracoes.EncaminharSSL(cfgSenha);
}

void TCertificadosConf::Assign(const TCertificadosConf& From) {
  SetDadosPFX(From.DadosPFX());
  // Senha() yields From's plain password, which SetSenha scrambles again under a fresh key of this
  // group.
  SetSenha(From.Senha());
  SetNumeroSerie(From.NumeroSerie());
  SetArquivoPFX(From.ArquivoPFX());
  SetURLPFX(From.URLPFX());
}

void TCertificadosConf::GravarIni(TMemIniFile& AIni) const {
  AIni.WriteString(kSecaoDFe, QStringLiteral("URLPFX"), FURLPFX);
  AIni.WriteString(kSecaoDFe, QStringLiteral("ArquivoPFX"), FArquivoPFX);
  // DadosPFX is stored as Base64 text, which lerBase64 decodes when reading.
  AIni.WriteString(kSecaoDFe, QStringLiteral("DadosPFX"), QString::fromLatin1(FDadosPFX.toBase64()));
  AIni.WriteString(kSecaoDFe, QStringLiteral("NumeroSerie"), FNumeroSerie);
  AIni.WriteBool(kSecaoDFe, QStringLiteral("VerificarValidade"), FVerificarValidade);
}

void TCertificadosConf::LerIni(const TMemIniFile& AIni) {
  SetURLPFX(AIni.ReadString(kSecaoDFe, QStringLiteral("URLPFX"), FURLPFX));
  SetArquivoPFX(AIni.ReadString(kSecaoDFe, QStringLiteral("ArquivoPFX"), FArquivoPFX));
  SetDadosPFX(lerBase64(AIni, kSecaoDFe, QStringLiteral("DadosPFX"), FDadosPFX));
  SetNumeroSerie(AIni.ReadString(kSecaoDFe, QStringLiteral("NumeroSerie"), FNumeroSerie));
  // A stored password is Base64 of the password XOR-scrambled with ChaveCryptINI. It is
  // unscrambled here and then scrambled again by SetSenha under a fresh key.
  if (AIni.ValueExists(kSecaoDFe, QStringLiteral("Senha"))) {
    const QByteArray guardada = lerBase64(AIni, kSecaoDFe, QStringLiteral("Senha"), {});
    SetSenha(XorScramble(guardada, FConfiguracoes.ChaveCryptINI()));
  }
  SetVerificarValidade(
      AIni.ReadBool(kSecaoDFe, QStringLiteral("VerificarValidade"), FVerificarValidade));
}

// ---- Storage folder order and downloads ----

QString TOrdenacaoPathItem::GetDisplayName() const {
  // The entry of nomesOrdenacaoPath that EnumParaCodigoTabela gives for this item.
  return EnumParaCodigoTabela(FItem, nomesOrdenacaoPath);
}

// Adds a new item for AItem to this list and returns it, so the caller can fill or Assign it.
TOrdenacaoPathItem* TOrdenacaoPath::New(TTagOrdenacaoPath AItem) {
  auto* item = new TOrdenacaoPathItem(AItem);
  Add(item);
  return item;
}

void TDownloadConf::Assign(const TDownloadConf& Source) {
  SetPathDownload(Source.PathDownload());
  SetSepararPorNome(Source.SepararPorNome());
}

// ---- TArquivosConf ----

TArquivosConf::TArquivosConf(TConfiguracoes& AConfiguracoes)
    : TVelComponent(&AConfiguracoes), FConfiguracoes(AConfiguracoes) {}

QString TArquivosConf::caminhoComPadrao(QString& Campo, const QString& Padrao,
                                        bool ComoPasta) const {
  // A blank field is filled with Padrao only when the tree has an owner. The result is written
  // back into the field, so later calls return the same path. With ComoPasta the stored value also
  // gets a trailing delimiter; for example, a blank PathSalvar becomes ProgramFolder() + "Docs"
  // plus the delimiter.
  if (Campo.trimmed().isEmpty() && FConfiguracoes.Dono())
    Campo = Padrao;
  if (ComoPasta)
    Campo = WithTrailingBackslash(Campo);
  return Campo;
}

QString TArquivosConf::PathSalvar() const {
  return caminhoComPadrao(FPathSalvar, ProgramFolder() + QStringLiteral("Docs"), true);
}

QString TArquivosConf::PathSchemas() const {
  return caminhoComPadrao(FPathSchemas, ProgramFolder() + QStringLiteral("Schemas"), true);
}

QString TArquivosConf::IniServicos() const {
  // A file name, so no trailing delimiter. The default takes ResourceName at the first call with a
  // blank field and is then kept in the field.
  return caminhoComPadrao(
      FIniServicos,
      ProgramFolder() + FConfiguracoes.WebServices().ResourceName() + QStringLiteral(".ini"),
      false);
}

// Day folders need month folders, so switching months off also switches days off. SetSepararPorDia
// keeps the same rule from the other side.
void TArquivosConf::SetSepararPorMes(bool Value) {
  FSepararPorMes = Value;
  if (!Value)
    FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool Value) {
  FSepararPorDia = Value;
  if (Value)
    FSepararPorMes = true;
}

QString TArquivosConf::GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ,
                               const QString& IE, TDateTime Data, const QString& ModeloDescr) {
  // Starts from APath, or from PathSalvar when APath is empty, adds one folder level per ordering
  // item and creates the result before returning it.
  QString pasta = APath.isEmpty() ? PathSalvar() : APath;

  // The ordering list is built from the flags only when empty and is then kept, in the order CNPJ,
  // IE, model, date, literal. Later flag changes do not add or remove items until the list is
  // cleared.
  if (FOrdenacaoPath.Count() == 0) {
    if (FSepararPorCNPJ)
      FOrdenacaoPath.New(opCNPJ);
    if (FSepararPorIE)
      FOrdenacaoPath.New(opIE);
    if (FSepararPorModelo)
      FOrdenacaoPath.New(opModelo);
    if (FSepararPorAno || FSepararPorMes || FSepararPorDia)
      FOrdenacaoPath.New(opData);
    if (FAdicionarLiteral)
      FOrdenacaoPath.New(opLiteral);
  }

  TConfiguracoesDono* dono = FConfiguracoes.Dono();
  for (const TOrdenacaoPathItem* item : FOrdenacaoPath) {
    switch (item->Item()) {
      case opCNPJ: {
        // Only digits are kept: "11.222.333/0001-44" gives "11222333000144". With no digits the
        // certificate's CNPJ is used instead, and when that is empty too no level is added.
        QString digitos = KeepDigits(CNPJ);
        if (digitos.isEmpty() && dono)
          digitos = KeepDigits(dono->CNPJDoCertificado());
        pasta = acrescentarPasta(pasta, digitos);
        break;
      }
      case opModelo: {
        QString modelo = ModeloDescr;
        // An empty description falls back to the owner's model name, which the base component
        // leaves empty.
        if (modelo.isEmpty() && dono)
          modelo = dono->GetNomeModeloDFe();
        pasta = acrescentarPasta(pasta, modelo);
        break;
      }
      case opData: {
        int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, ms = 0;
        // A Data of 0 means the current time.
        DecodeDateTime(Data == 0 ? Now() : Data, ano, mes, dia, hora, minuto, segundo, ms);
        // Year and month give two levels, "YYYY" then "MM". Month without year gives one level
        // "YYYYMM", and the day level "DD" is added only under a month level.
        if (FSepararPorAno)
          pasta = acrescentarPasta(pasta, QString::asprintf("%04d", ano));
        if (FSepararPorMes) {
          pasta = acrescentarPasta(pasta, FSepararPorAno ? QString::asprintf("%02d", mes)
                                                         : QString::asprintf("%04d%02d", ano, mes));
          if (FSepararPorDia)
            pasta = acrescentarPasta(pasta, QString::asprintf("%02d", dia));
        }
        break;
      }
      case opLiteral:
        // The literal is skipped when the path already ends with it (a trailing '/' ignored), so a
        // start folder that already holds it is not doubled.
        if (!ALiteral.isEmpty() && !semDelimitadorFinal(pasta).endsWith(ALiteral))
          pasta = acrescentarPasta(pasta, ALiteral);
        break;
      case opIE:
        // The IE keeps only its digits, and an empty IE adds no level.
        pasta = acrescentarPasta(pasta, KeepDigits(IE));
        break;
      case opNenhum:
        break;
    }
  }

  criarPasta(pasta);
  return pasta;
}

QString TArquivosConf::AdicionarPastaEvento(const QString& Pasta, TfisTpEvento tipoEvento) const {
  // Adds the event's name as a folder and creates it, but only when AdicionarLiteral is on and the
  // event has a name; otherwise Pasta comes back unchanged.
  if (!FAdicionarLiteral)
    return Pasta;
  const QString nome = NomeDoEvento(tipoEvento);
  if (nome.isEmpty())
    return Pasta;
  const QString resultado = acrescentarPasta(Pasta, nome);
  criarPasta(resultado);
  return resultado;
}

QString TArquivosConf::GetPathDownload(const QString& xNome, const QString& CNPJ,
                                       const QString& IE, TDateTime Data) {
  // Starts at DownloadDFe.PathDownload, or PathSalvar when that is empty. It then adds a level of
  // xNome's letters and digits when SepararPorNome is on, followed by the GetPath levels with the
  // literal "Down".
  QString inicio = FDownloadDFe.PathDownload();
  if (inicio.isEmpty())
    inicio = PathSalvar();
  if (FDownloadDFe.SepararPorNome())
    inicio = acrescentarPasta(inicio, KeepLettersAndDigits(xNome));
  return GetPath(inicio, QStringLiteral("Down"), CNPJ, IE, Data);
}

QString TArquivosConf::GetPathDownloadEvento(TfisTpEvento tipoEvento, const QString& xNome,
                                             const QString& CNPJ, const QString& IE,
                                             TDateTime Data) {
  // Same start as GetPathDownload, then the GetPath levels with the literal "Evento" and finally
  // the event's own folder.
  QString inicio = FDownloadDFe.PathDownload();
  if (inicio.isEmpty())
    inicio = PathSalvar();
  if (FDownloadDFe.SepararPorNome())
    inicio = acrescentarPasta(inicio, KeepLettersAndDigits(xNome));
  return AdicionarPastaEvento(GetPath(inicio, QStringLiteral("Evento"), CNPJ, IE, Data),
                              tipoEvento);
}

void TArquivosConf::Assign(const TArquivosConf& From) {
  // From's path getters fill in its defaults before they are copied. The ordering list is replaced
  // by copies of From's items, so this group keeps items of its own.
  SetPathSalvar(From.PathSalvar());
  SetPathSchemas(From.PathSchemas());
  SetIniServicos(From.IniServicos());
  SetSalvar(From.Salvar());
  SetAdicionarLiteral(From.AdicionarLiteral());
  SetSepararPorCNPJ(From.SepararPorCNPJ());
  SetSepararPorIE(From.SepararPorIE());
  SetSepararPorModelo(From.SepararPorModelo());
  SetSepararPorMes(From.SepararPorMes());
  SetSepararPorDia(From.SepararPorDia());
  FDownloadDFe.Assign(From.DownloadDFe());
  FOrdenacaoPath.Clear();
  for (const TOrdenacaoPathItem* item : From.OrdenacaoPath())
    FOrdenacaoPath.New()->Assign(*item);
}

void TArquivosConf::GravarIni(TMemIniFile& AIni) const {
  const QString secao = FConfiguracoes.SessaoIni();
  // Nothing is written for a tree without its own section. Paths are written through their
  // getters, so filled-in defaults are saved too.
  if (secao.isEmpty())
    return;
  AIni.WriteString(secao, QStringLiteral("PathSalvar"), PathSalvar());
  AIni.WriteString(secao, QStringLiteral("PathSchemas"), PathSchemas());
  AIni.WriteString(secao, QStringLiteral("IniServicos"), IniServicos());
  AIni.WriteBool(secao, QStringLiteral("SalvarArq"), FSalvar);
  AIni.WriteBool(secao, QStringLiteral("AdicionarLiteral"), FAdicionarLiteral);
  AIni.WriteBool(secao, QStringLiteral("SepararPorCNPJ"), FSepararPorCNPJ);
  AIni.WriteBool(secao, QStringLiteral("SepararPorIE"), FSepararPorIE);
  AIni.WriteBool(secao, QStringLiteral("SepararPorModelo"), FSepararPorModelo);
  AIni.WriteBool(secao, QStringLiteral("SepararPorAno"), FSepararPorAno);
  AIni.WriteBool(secao, QStringLiteral("SepararPorMes"), FSepararPorMes);
  AIni.WriteBool(secao, QStringLiteral("SepararPorDia"), FSepararPorDia);
  AIni.WriteString(secao, QStringLiteral("Download.PathDownload"), FDownloadDFe.PathDownload());
  AIni.WriteBool(secao, QStringLiteral("Download.SepararPorNome"), FDownloadDFe.SepararPorNome());
}

void TArquivosConf::LerIni(const TMemIniFile& AIni) {
  const QString secao = FConfiguracoes.SessaoIni();
  if (secao.isEmpty())
    return;
  SetPathSalvar(AIni.ReadString(secao, QStringLiteral("PathSalvar"), PathSalvar()));
  SetPathSchemas(AIni.ReadString(secao, QStringLiteral("PathSchemas"), PathSchemas()));
  SetIniServicos(AIni.ReadString(secao, QStringLiteral("IniServicos"), IniServicos()));
  SetSalvar(AIni.ReadBool(secao, QStringLiteral("SalvarArq"), FSalvar));
  SetAdicionarLiteral(AIni.ReadBool(secao, QStringLiteral("AdicionarLiteral"), FAdicionarLiteral));
  SetSepararPorCNPJ(AIni.ReadBool(secao, QStringLiteral("SepararPorCNPJ"), FSepararPorCNPJ));
  SetSepararPorIE(AIni.ReadBool(secao, QStringLiteral("SepararPorIE"), FSepararPorIE));
  SetSepararPorModelo(AIni.ReadBool(secao, QStringLiteral("SepararPorModelo"), FSepararPorModelo));
  SetSepararPorAno(AIni.ReadBool(secao, QStringLiteral("SepararPorAno"), FSepararPorAno));
  // Months are read before days. A stored SepararPorMes of false clears days, and a stored
  // SepararPorDia of true then turns months back on.
  SetSepararPorMes(AIni.ReadBool(secao, QStringLiteral("SepararPorMes"), FSepararPorMes));
  SetSepararPorDia(AIni.ReadBool(secao, QStringLiteral("SepararPorDia"), FSepararPorDia));
  FDownloadDFe.SetPathDownload(
      AIni.ReadString(secao, QStringLiteral("Download.PathDownload"), FDownloadDFe.PathDownload()));
  FDownloadDFe.SetSepararPorNome(AIni.ReadBool(secao, QStringLiteral("Download.SepararPorNome"),
                                               FDownloadDFe.SepararPorNome()));
}

// ---- TRespTecConf ----

TRespTecConf::TRespTecConf(TConfiguracoes& AConfiguracoes)
    : TVelComponent(&AConfiguracoes), FConfiguracoes(AConfiguracoes) {}

void TRespTecConf::Assign(const TRespTecConf& From) {
  SetIdCSRT(From.IdCSRT());
  SetCSRT(From.CSRT());
}

void TRespTecConf::GravarIni(TMemIniFile&) const {}

void TRespTecConf::LerIni(const TMemIniFile& AIni) {
  const QString secao = FConfiguracoes.SessaoIni();
  // Read only for a tree with its own section; missing keys keep the current values.
  if (secao.isEmpty())
    return;
  SetIdCSRT(AIni.ReadInteger(secao, QStringLiteral("IdCSRT"), FIdCSRT));
  SetCSRT(AIni.ReadString(secao, QStringLiteral("CSRT"), FCSRT));
}

// ---- TConfiguracoes ----

TConfiguracoes::TConfiguracoes(QObject* AOwner)
    : TConfiguracoes(
          AOwner, QString(), [](TConfiguracoes& c) { return new TGeralConf(c); },
          [](TConfiguracoes& c) { return new TArquivosConf(c); }) {}

TConfiguracoes::TConfiguracoes(QObject* AOwner, const QString& ASessaoIni,
                               const TCriarGeral& CriarGeral, const TCriarArquivos& CriarArquivos)
    : TVelComponent(donoValidado(AOwner)), FDono(dynamic_cast<TConfiguracoesDono*>(AOwner)),
      FSessaoIni(ASessaoIni) {
  FGeral = CriarGeral(*this);
  FGeral->setObjectName(QStringLiteral("GeralConf"));
  FWebServices = new TWebServicesConf(*this);
  FWebServices->setObjectName(QStringLiteral("WebServicesConf"));
  FCertificados = new TCertificadosConf(*this);
  FCertificados->setObjectName(QStringLiteral("CertificadosConf"));
  FArquivos = CriarArquivos(*this);
  FArquivos->setObjectName(QStringLiteral("ArquivosConf"));
  FRespTec = new TRespTecConf(*this);
  FRespTec->setObjectName(QStringLiteral("RespTecConf"));
}

TConfiguracoes::~TConfiguracoes() {
  // The groups refer to the tree: free them while it is whole.
  delete FRespTec;
  delete FArquivos;
  delete FCertificados;
  delete FWebServices;
  delete FGeral;
}

void TConfiguracoes::EncaminharSSL(TConfiguracaoSSL Item) const {
  // The single path from every group to the owner; a tree without an owner drops each change.
  if (FDono)
    FDono->ConfiguracaoSSLAlterada(Item);
}

void TConfiguracoes::EncaminharConfiguracoesSSL() const {
  // Forwards each item whose value lies between cfgSSLCryptLib and cfgSenha inclusive, in numeric
  // order, so the owner can be brought fully in step in one call.
  for (int item = cfgSSLCryptLib; item <= cfgSenha; ++item)
    EncaminharSSL(static_cast<TConfiguracaoSSL>(item));
}

void TConfiguracoes::Assign(const TConfiguracoes& DeConfiguracoes) {
  // Group by group through each group's own Assign, so the setters run and forward their changes
  // to this tree's owner.
  FGeral->Assign(DeConfiguracoes.Geral());
  FWebServices->Assign(DeConfiguracoes.WebServices());
  FCertificados->Assign(DeConfiguracoes.Certificados());
  FArquivos->Assign(DeConfiguracoes.Arquivos());
  FRespTec->Assign(DeConfiguracoes.RespTec());
}

void TConfiguracoes::GravarIni(TMemIniFile& AIni) const {
  // Writing and reading visit the groups in the same order.
  FGeral->GravarIni(AIni);
  FWebServices->GravarIni(AIni);
  FCertificados->GravarIni(AIni);
  FArquivos->GravarIni(AIni);
  FRespTec->GravarIni(AIni);
}

void TConfiguracoes::LerIni(const TMemIniFile& AIni) {
  // WebServices is read before Certificados and Arquivos, so the proxy host and UF are already in
  // place when the later groups read.
  FGeral->LerIni(AIni);
  FWebServices->LerIni(AIni);
  FCertificados->LerIni(AIni);
  FArquivos->LerIni(AIni);
  FRespTec->LerIni(AIni);
}

void TConfiguracoes::LerParams(const QString& NomeArqParams) {
  // A name that is not an existing file raises EVelDFeException. Otherwise its lines, split as in
  // linhasDoTexto, replace WebServices.Params, which the owner's table loading uses when it is
  // filled.
  if (!QFileInfo(NomeArqParams).isFile())
    throw EVelDFeException(QStringLiteral("Arquivo de Parâmetro não encontrado: ") + NomeArqParams);
  FWebServices->SetParams(linhasDoTexto(lerArquivo(NomeArqParams)));
}
