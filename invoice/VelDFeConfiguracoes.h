// The settings tree of a fiscal-document component: five groups (Geral,
// WebServices, Certificados, Arquivos, RespTec) of settings with declared
// defaults and normalising setters, copied from another tree with Assign and
// read from and written to an INI object with LerIni and GravarIni.
//
// The tree is not thread-safe: the component that owns it is shared by the
// request threads, whose callers serialise its use.
//
// Secrets never go to an INI file: GravarIni leaves out every password (the
// certificate password, the proxy password), the consumer security code and
// its id, the technical-responsible security code and its id, and the fixed
// piece of the fallback security code. LerIni still reads those keys when a
// file holds them.
#pragma once

#include "VelBase.h"
#include "VelDFeUtil.h"
#include "VelIniFile.h"
#include "fisConversao.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// ---- Enumerations of the signing and transport service ----

// A set of the three libraries below (libCustom: any other combination).
enum TSSLLib : uint8_t { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };

enum TSSLCryptLib : uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };

enum TSSLHttpLib : uint8_t { httpNone, httpOpenSSL, httpWinINet, httpIndy, httpWinHttp };

enum TSSLXmlSignLib : uint8_t { xsNone, xsLibXml2, xsMsXmlCapicom };

// The protocol versions the transport may use.
enum TSSLType : uint8_t { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };

// One step of the storage folder order (TArquivosConf::GetPath).
enum TTagOrdenacaoPath : uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

// The settings the tree hands over to the component's signing and transport
// service. The value is read back from the tree (Geral, WebServices or
// Certificados) when the owner is told of the change.
enum TConfiguracaoSSL : uint8_t {
  cfgSSLCryptLib,      // Geral.SSLCryptLib
  cfgSSLHttpLib,       // Geral.SSLHttpLib
  cfgSSLXmlSignLib,    // Geral.SSLXmlSignLib
  cfgSSLType,          // WebServices.SSLType
  cfgProxyHost,        // WebServices.ProxyHost
  cfgProxyPort,        // WebServices.ProxyPort
  cfgProxyUser,        // WebServices.ProxyUser
  cfgProxyPass,        // WebServices.ProxyPass
  cfgTimeOut,          // WebServices.TimeOut
  cfgTimeOutPorThread, // WebServices.TimeOutPorThread
  cfgURLPFX,           // Certificados.URLPFX
  cfgArquivoPFX,       // Certificados.ArquivoPFX
  cfgDadosPFX,         // Certificados.DadosPFX
  cfgNumeroSerie,      // Certificados.NumeroSerie
  cfgSenha             // Certificados.Senha (the plain password)
};

// An enumeration stored in an INI by its ordinal. An ordinal outside 0 ..
// Ultimo keeps Atual, so that a damaged file never yields a value the type
// does not have.
template <typename E>
E LerEnumIni(const TMemIniFile& AIni, const QString& Secao, const QString& Chave, E Atual,
             E Ultimo) {
  const int valor = AIni.ReadInteger(Secao, Chave, static_cast<int>(Atual));
  if (valor < 0 || valor > static_cast<int>(Ultimo))
    return Atual;
  return static_cast<E>(valor);
}

class TConfiguracoes;

// What the tree needs from the component that owns it. TVelDFe derives from
// this interface (besides TVelComponent) and passes itself as the tree's
// owner; a tree without owner forwards nothing, finds no certificate CNPJ or
// model name for its folders and fills no default folder.
class TConfiguracoesDono {
public:
  // The document model's name ("NFe", "NFCe"); empty when the component has
  // none. Used for the model folder of the storage paths.
  virtual QString GetNomeModeloDFe() const = 0;

  // The CNPJ of the certificate the signing service holds (any punctuation);
  // empty when there is none or it is unknown. Used for the CNPJ folder of
  // the storage paths when the caller gives no CNPJ.
  virtual QString CNPJDoCertificado() const = 0;

  // A transport or certificate setting changed (or is being copied over as a
  // whole by TConfiguracoes::EncaminharConfiguracoesSSL): the owner reads
  // the new value from the tree and hands it to its signing and transport
  // service. May be called while the owner is still being constructed (its
  // service may not exist yet) and never from the tree's destructor.
  virtual void ConfiguracaoSSLAlterada(TConfiguracaoSSL Item) = 0;

protected:
  ~TConfiguracoesDono() = default;
};

// ---- Groups ----

// General settings: libraries, emission type, schema errors and the XML text
// rules. INI section: the tree's SessaoIni (the library choices in "DFe").
class TGeralConf : public TVelComponent {
  Q_OBJECT
public:
  // The default alert format.
  static const QString FormatoAlertaPadrao;

  explicit TGeralConf(TConfiguracoes& AConfiguracoes);

  TConfiguracoes& Configuracoes() const { return FConfiguracoes; }

  // Default libNone. Setting a set other than libCustom sets the three
  // libraries from its row (each forwarded); libCustom changes none of them.
  // Not stored in the INI.
  TSSLLib SSLLib() const { return FSSLLib; }
  void SetSSLLib(TSSLLib Value);
  // Default cryNone / httpNone / xsNone. Each setter forwards the value and
  // recalculates SSLLib from the three (libCustom when no set matches).
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib Value);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib Value);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib Value);

  // Default teNormal.
  TfisTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void SetFormaEmissao(TfisTipoEmissao Value) { FFormaEmissao = Value; }
  // The emission type's code as a number (1 for teNormal).
  int FormaEmissaoCodigo() const;

  // Default true (INI key "SalvarGer").
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool Value) { FSalvar = Value; }
  // Default true.
  bool ExibirErroSchema() const { return FExibirErroSchema; }
  void SetExibirErroSchema(bool Value) { FExibirErroSchema = Value; }

  // FormatoAlertaPadrao unless the stored text is non-empty and holds one of
  // "%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%".
  QString FormatoAlerta() const;
  void SetFormatoAlerta(const QString& Value) { FFormatoAlerta = Value; }

  // Defaults true, true, false, true.
  bool RetirarAcentos() const { return FRetirarAcentos; }
  void SetRetirarAcentos(bool Value) { FRetirarAcentos = Value; }
  bool RetirarEspacos() const { return FRetirarEspacos; }
  void SetRetirarEspacos(bool Value) { FRetirarEspacos = Value; }
  bool IdentarXML() const { return FIdentarXML; }
  void SetIdentarXML(bool Value) { FIdentarXML = Value; }
  bool ValidarDigest() const { return FValidarDigest; }
  void SetValidarDigest(bool Value) { FValidarDigest = Value; }

  // Copies every setting of From through the setters but IdentarXML, which
  // keeps its own value.
  virtual void Assign(const TGeralConf& From);
  virtual void GravarIni(TMemIniFile& AIni) const;
  // Reads every key with the current value as default, through the setters.
  virtual void LerIni(const TMemIniFile& AIni);

private:
  void recalcularSSLLib();

  TConfiguracoes& FConfiguracoes;
  TSSLLib FSSLLib = libNone;
  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  bool FDefinindoSSLLib = false;
  TfisTipoEmissao FFormaEmissao = teNormal;
  bool FSalvar = true;
  bool FExibirErroSchema = true;
  QString FFormatoAlerta;
  bool FRetirarAcentos = true;
  bool FRetirarEspacos = true;
  bool FIdentarXML = false;
  bool FValidarDigest = true;
};

// Web-service settings: state, environment, proxy, retries, time-out, line
// break, time zone and the services table text. INI section: the tree's
// SessaoIni ("UF" and the time zone in "DFe", the proxy in "Proxy").
class TWebServicesConf : public TVelComponent {
  Q_OBJECT
public:
  explicit TWebServicesConf(TConfiguracoes& AConfiguracoes);

  TConfiguracoes& Configuracoes() const { return FConfiguracoes; }

  // Default false.
  bool Visualizar() const { return FVisualizar; }
  void SetVisualizar(bool Value) { FVisualizar = Value; }

  // Default "SP". Accepted only when it is one of the 27 state letters (exact
  // case), which also sets UFCodigo; any other value is ignored.
  QString UF() const { return FUF; }
  void SetUF(const QString& Value);
  // The state's IBGE code (35 for "SP").
  int UFCodigo() const { return FUFCodigo; }

  // Default taHomologacao.
  TfisTipoAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TfisTipoAmbiente Value) { FAmbiente = Value; }
  // The environment's code as a number (1 production, 2 homologation).
  int AmbienteCodigo() const;

  // Default empty. A different value is stored and forwarded.
  QString ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const QString& Value);
  QString ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const QString& Value);
  QString ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const QString& Value);
  // A secret: never written to an INI file.
  QString ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const QString& Value);

  // Default 0.
  quint32 AguardarConsultaRet() const { return FAguardarConsultaRet; }
  void SetAguardarConsultaRet(quint32 Value) { FAguardarConsultaRet = Value; }
  // Default 5; values <= 0 become 5.
  int Tentativas() const { return FTentativas; }
  void SetTentativas(int Value);
  // Default 1000; values <= 1000 become 1000.
  quint32 IntervaloTentativas() const { return FIntervaloTentativas; }
  void SetIntervaloTentativas(quint32 Value);
  // Default false.
  bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
  void SetAjustaAguardaConsultaRet(bool Value) { FAjustaAguardaConsultaRet = Value; }
  // Default false (INI key "SalvarWS").
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool Value) { FSalvar = Value; }

  // The services table text, one line per entry; not stored in the INI.
  const QStringList& Params() const { return FParams; }
  void SetParams(const QStringList& Value) { FParams = Value; }

  // Default 5000 ms (INI key "Timeout"). A different value is stored and
  // forwarded.
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int Value);
  // Default false (INI key "TimeoutPorThread"); same rule.
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool Value);

  // Default "|".
  QString QuebradeLinha() const { return FQuebradeLinha; }
  void SetQuebradeLinha(const QString& Value) { FQuebradeLinha = Value; }

  // Owned; mode tzSistema by default. The QR-code text reads the
  // process-wide ConfiguracaoFusoHorario, not this one.
  TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }
  const TTimeZoneConf& TimeZoneConf() const { return FTimeZoneConf; }

  // Default LT_all. A different value is stored and forwarded.
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType Value);

  // The name of the built-in services table: "VelServicos" by default,
  // "VelNFeServicos" in the NF-e tree. Not stored in the INI.
  QString ResourceName() const { return FResourceName; }
  void SetResourceName(const QString& Value) { FResourceName = Value; }

  // Fills Params with the services table: the file Arquivos.IniServicos when
  // its trimmed name is not empty, it exists and holds something, else the
  // built-in table (LerParamsDoRecurso). The 8-bit text is read as
  // Windows-1252 and split at CR LF, LF or CR. Raises Exception when the file
  // cannot be read or no built-in table has the name ResourceName.
  virtual void LerParams();

  // Copies every setting of From (Params line by line, the time zone too).
  virtual void Assign(const TWebServicesConf& From);
  // Writes every stored key except the proxy password.
  virtual void GravarIni(TMemIniFile& AIni) const;
  // Reads every key with the current value as default, through the setters;
  // the proxy keys in the order host, port, user, password. The password is
  // Base64 of XorScramble(password, key), the key being ChaveCryptINI, or
  // the host just read when ChaveCryptINI is blank. Raises Exception when the
  // stored time-zone text is not a valid offset (the previous one stays).
  virtual void LerIni(const TMemIniFile& AIni);

protected:
  // The bytes of the file Arquivos.IniServicos; empty when its trimmed name
  // is empty or the file does not exist. Raises Exception when it exists but
  // cannot be read.
  virtual QByteArray LerParamsDoArquivo() const;
  // The bytes of the built-in table: the Qt resource ":/" + a name equal to
  // ResourceName without regard to letter case. Raises Exception
  // "Recurso não encontrado: " + ResourceName when there is none.
  virtual QByteArray LerParamsDoRecurso() const;

private:
  void encaminhar(TConfiguracaoSSL Item) const;

  TConfiguracoes& FConfiguracoes;
  bool FVisualizar = false;
  QString FUF;
  int FUFCodigo = 0;
  TfisTipoAmbiente FAmbiente = taHomologacao;
  QString FProxyHost;
  QString FProxyPort;
  QString FProxyUser;
  QString FProxyPass;
  quint32 FAguardarConsultaRet = 0;
  int FTentativas = 5;
  quint32 FIntervaloTentativas = 1000;
  bool FAjustaAguardaConsultaRet = false;
  bool FSalvar = false;
  QStringList FParams;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  QString FQuebradeLinha;
  TTimeZoneConf FTimeZoneConf;
  TSSLType FSSLType = LT_all;
  QString FResourceName;
};

// Certificate settings. INI section "DFe".
class TCertificadosConf : public TVelComponent {
  Q_OBJECT
public:
  explicit TCertificadosConf(TConfiguracoes& AConfiguracoes);

  TConfiguracoes& Configuracoes() const { return FConfiguracoes; }

  // Default empty. A different value is stored and forwarded.
  QString URLPFX() const { return FURLPFX; }
  void SetURLPFX(const QString& Value);
  QString ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const QString& Value);
  // The certificate file's bytes (INI: Base64).
  QByteArray DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const QByteArray& Value);

  // Default empty. A different value loses its blanks, is upper-cased (ASCII
  // letters) and forwarded.
  QString NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(const QString& Value);

  // The certificate password, in plain. It is held scrambled in memory under
  // a key taken from the clock at each change; a new value is forwarded in
  // plain. A secret: never written to an INI file.
  QByteArray Senha() const;
  void SetSenha(const QByteArray& Value);

  // Default true.
  bool VerificarValidade() const { return FVerificarValidade; }
  void SetVerificarValidade(bool Value) { FVerificarValidade = Value; }

  // Copies every setting of From through the setters but
  // VerificarValidade, which keeps its own value.
  virtual void Assign(const TCertificadosConf& From);
  // Writes every key except "Senha".
  virtual void GravarIni(TMemIniFile& AIni) const;
  // Reads every key with the current value as default. "Senha" is Base64 of
  // the password, XOR-scrambled with ChaveCryptINI when that is not blank.
  virtual void LerIni(const TMemIniFile& AIni);

private:
  TConfiguracoes& FConfiguracoes;
  QString FURLPFX;
  QString FArquivoPFX;
  QByteArray FDadosPFX;
  QString FNumeroSerie;
  QByteArray FSenhaEmbaralhada;
  QByteArray FChaveSenha;
  bool FVerificarValidade = true;
};

// One step of the storage folder order.
class TOrdenacaoPathItem {
public:
  explicit TOrdenacaoPathItem(TTagOrdenacaoPath AItem = opNenhum) : FItem(AItem) {}

  TTagOrdenacaoPath Item() const { return FItem; }
  void SetItem(TTagOrdenacaoPath Value) { FItem = Value; }

  // "(nenhum)", "CNPJ", "Modelo", "Data", "Literal", "IE".
  QString GetDisplayName() const;

  void Assign(const TOrdenacaoPathItem& Source) { FItem = Source.FItem; }

private:
  TTagOrdenacaoPath FItem;
};

// The ordered steps of the storage folder; owns its items.
class TOrdenacaoPath : public TVelObjectList<TOrdenacaoPathItem> {
public:
  TOrdenacaoPath() : TVelObjectList<TOrdenacaoPathItem>(true) {}

  using TVelObjectList<TOrdenacaoPathItem>::Add;
  // Appends a new item (opNenhum unless given) and returns it.
  TOrdenacaoPathItem* New(TTagOrdenacaoPath AItem = opNenhum);
};

// Where downloaded documents go.
class TDownloadConf {
public:
  // Default empty.
  QString PathDownload() const { return FPathDownload; }
  void SetPathDownload(const QString& Value) { FPathDownload = Value; }
  // Default false.
  bool SepararPorNome() const { return FSepararPorNome; }
  void SetSepararPorNome(bool Value) { FSepararPorNome = Value; }

  void Assign(const TDownloadConf& Source);

private:
  QString FPathDownload;
  bool FSepararPorNome = false;
};

// File settings: storage folders and how they are split. INI section: the
// tree's SessaoIni; nothing is read or written when it is empty.
class TArquivosConf : public TVelComponent {
  Q_OBJECT
public:
  explicit TArquivosConf(TConfiguracoes& AConfiguracoes);

  TConfiguracoes& Configuracoes() const { return FConfiguracoes; }

  // The three folders below: an empty value becomes its default when the
  // tree has an owner (the program folder + "Docs", + "Schemas", + the
  // services table's ResourceName + ".ini"); the two folders are trimmed and
  // end in the path delimiter. What the getter returns is stored back.
  QString PathSalvar() const;
  void SetPathSalvar(const QString& Value) { FPathSalvar = Value; }
  QString PathSchemas() const;
  void SetPathSchemas(const QString& Value) { FPathSchemas = Value; }
  QString IniServicos() const;
  void SetIniServicos(const QString& Value) { FIniServicos = Value; }

  // Default true (INI key "SalvarArq").
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool Value) { FSalvar = Value; }
  // Defaults false.
  bool AdicionarLiteral() const { return FAdicionarLiteral; }
  void SetAdicionarLiteral(bool Value) { FAdicionarLiteral = Value; }
  bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
  void SetSepararPorCNPJ(bool Value) { FSepararPorCNPJ = Value; }
  bool SepararPorIE() const { return FSepararPorIE; }
  void SetSepararPorIE(bool Value) { FSepararPorIE = Value; }
  bool SepararPorModelo() const { return FSepararPorModelo; }
  void SetSepararPorModelo(bool Value) { FSepararPorModelo = Value; }
  bool SepararPorAno() const { return FSepararPorAno; }
  void SetSepararPorAno(bool Value) { FSepararPorAno = Value; }
  // False also clears SepararPorDia.
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool Value);
  // True also sets SepararPorMes.
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool Value);

  // Not stored in the INI. GetPath fills it from the flags when it is empty.
  TOrdenacaoPath& OrdenacaoPath() { return FOrdenacaoPath; }
  const TOrdenacaoPath& OrdenacaoPath() const { return FOrdenacaoPath; }

  // INI keys "Download.PathDownload", "Download.SepararPorNome".
  TDownloadConf& DownloadDFe() { return FDownloadDFe; }
  const TDownloadConf& DownloadDFe() const { return FDownloadDFe; }

  // The storage folder, created when missing:
  //  1. APath, or PathSalvar when APath is empty;
  //  2. an empty OrdenacaoPath is filled once from the flags: opCNPJ
  //     (SepararPorCNPJ), opIE (SepararPorIE), opModelo (SepararPorModelo),
  //     opData (any of SepararPorAno/Mes/Dia), opLiteral (AdicionarLiteral);
  //  3. one sub-folder per item: the digits of CNPJ (else of the owner's
  //     certificate CNPJ); ModeloDescr (else the owner's model name); the date
  //     (Data, or now when 0) as "yyyy", then "mm" (or "yyyymm" without the
  //     year flag), then "dd"; ALiteral unless empty or the path already ends
  //     with it; the digits of IE. Empty pieces add nothing.
  // The result ends without a delimiter unless it is the start folder itself.
  virtual QString GetPath(const QString& APath, const QString& ALiteral,
                          const QString& CNPJ = QString(), const QString& IE = QString(),
                          TDateTime Data = 0, const QString& ModeloDescr = QString());
  // From DownloadDFe.PathDownload (PathSalvar when empty), plus a folder of
  // the ASCII letters and digits of xNome when SepararPorNome, with the
  // literal "Down".
  QString GetPathDownload(const QString& xNome = QString(), const QString& CNPJ = QString(),
                          const QString& IE = QString(), TDateTime Data = 0);
  // Like GetPathDownload with the literal "Evento" and, with
  // AdicionarLiteral, a further folder named after the event type.
  QString GetPathDownloadEvento(TfisTpEvento tipoEvento, const QString& xNome = QString(),
                                const QString& CNPJ = QString(), const QString& IE = QString(),
                                TDateTime Data = 0);

  // Copies every setting of From but SepararPorAno, which keeps its own
  // value (the three folders as their getters give them, OrdenacaoPath item
  // by item).
  virtual void Assign(const TArquivosConf& From);
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);

protected:
  // The folder with a sub-folder named after the event type (created) when
  // AdicionarLiteral is set and the type has a name.
  QString AdicionarPastaEvento(const QString& Pasta, TfisTpEvento tipoEvento) const;

private:
  QString caminhoComPadrao(QString& Campo, const QString& Padrao, bool ComoPasta) const;

  TConfiguracoes& FConfiguracoes;
  mutable QString FPathSalvar;
  mutable QString FPathSchemas;
  mutable QString FIniServicos;
  bool FSalvar = true;
  bool FAdicionarLiteral = false;
  bool FSepararPorCNPJ = false;
  bool FSepararPorIE = false;
  bool FSepararPorModelo = false;
  bool FSepararPorAno = false;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
  TOrdenacaoPath FOrdenacaoPath;
  TDownloadConf FDownloadDFe;
};

// Technical-responsible settings. INI section: the tree's SessaoIni; nothing
// is read or written when it is empty.
class TRespTecConf : public TVelComponent {
  Q_OBJECT
public:
  explicit TRespTecConf(TConfiguracoes& AConfiguracoes);

  TConfiguracoes& Configuracoes() const { return FConfiguracoes; }

  // Default 0. A secret's id: never written to an INI file.
  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int Value) { FIdCSRT = Value; }
  // Default empty. A secret: never written to an INI file.
  QString CSRT() const { return FCSRT; }
  void SetCSRT(const QString& Value) { FCSRT = Value; }

  virtual void Assign(const TRespTecConf& From);
  // Writes nothing: both settings are secrets.
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);

private:
  TConfiguracoes& FConfiguracoes;
  int FIdCSRT = 0;
  QString FCSRT;
};

// ---- The tree ----

class TConfiguracoes : public TVelComponent {
  Q_OBJECT
public:
  // AOwner, when given, must implement TConfiguracoesDono (TVelDFe does),
  // else EVelDFeException "Owner de TConfiguracoes deve ser do tipo TVelDFe"
  // is raised. The owner (QObject parent) frees the tree. The groups are
  // created in the order Geral, WebServices, Certificados, Arquivos, RespTec
  // and named "GeralConf", "WebServicesConf", "CertificadosConf",
  // "ArquivosConf", "RespTecConf". Nothing is forwarded while constructing.
  explicit TConfiguracoes(QObject* AOwner = nullptr);
  ~TConfiguracoes() override;

  TGeralConf& Geral() const { return *FGeral; }
  TWebServicesConf& WebServices() const { return *FWebServices; }
  TCertificadosConf& Certificados() const { return *FCertificados; }
  TArquivosConf& Arquivos() const { return *FArquivos; }
  TRespTecConf& RespTec() const { return *FRespTec; }

  // The owner's interface; nullptr for a tree without owner.
  TConfiguracoesDono* Dono() const { return FDono; }

  // The INI section of the component's own settings: empty here, "NFe" in
  // the NF-e tree.
  QString SessaoIni() const { return FSessaoIni; }

  // Key of the scrambled passwords in an INI file; default empty.
  QByteArray ChaveCryptINI() const { return FChaveCryptINI; }
  void SetChaveCryptINI(const QByteArray& Value) { FChaveCryptINI = Value; }

  // Each group copies itself from the same group of DeConfiguracoes, in the
  // order Geral, WebServices, Certificados, Arquivos, RespTec; the setters'
  // rules and forwarding apply.
  virtual void Assign(const TConfiguracoes& DeConfiguracoes);
  // Each group writes itself in the same order; secrets are left out.
  virtual void GravarIni(TMemIniFile& AIni) const;
  // Each group reads itself in the same order.
  virtual void LerIni(const TMemIniFile& AIni);

  // Loads the services table from the file NomeArqParams into
  // WebServices.Params (read as Windows-1252, split into lines). Raises
  // EVelDFeException "Arquivo de Parâmetro não encontrado: " + the name when
  // the file does not exist, Exception when it cannot be read.
  void LerParams(const QString& NomeArqParams);

  // Tells the owner of every forwarded setting, in the order of
  // TConfiguracaoSSL, so that a new service receives them all. Nothing
  // without owner.
  void EncaminharConfiguracoesSSL() const;
  // Tells the owner of one changed setting; nothing without owner.
  void EncaminharSSL(TConfiguracaoSSL Item) const;

protected:
  using TCriarGeral = std::function<TGeralConf*(TConfiguracoes&)>;
  using TCriarArquivos = std::function<TArquivosConf*(TConfiguracoes&)>;

  // For the trees of each document kind: their own Geral and Arquivos
  // groups and INI section.
  TConfiguracoes(QObject* AOwner, const QString& ASessaoIni, const TCriarGeral& CriarGeral,
                 const TCriarArquivos& CriarArquivos);

private:
  TConfiguracoesDono* FDono = nullptr;
  QString FSessaoIni;
  QByteArray FChaveCryptINI;
  TGeralConf* FGeral = nullptr;
  TWebServicesConf* FWebServices = nullptr;
  TCertificadosConf* FCertificados = nullptr;
  TArquivosConf* FArquivos = nullptr;
  TRespTecConf* FRespTec = nullptr;
};
