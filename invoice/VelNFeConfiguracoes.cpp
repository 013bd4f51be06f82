/*
 * Implements the NF-e settings groups and the tree that holds them. The Geral setters normalise
 * the consumer security code fields and keep the model's numeric code in step with the model.
 * Assign, GravarIni and LerIni each run the base group's version first, then handle the NF-e
 * fields, always through the setters. Both groups use the section name that
 * Configuracoes().SessaoIni() gives. Arquivos builds the NF-e, disablement and event folders from
 * its path settings.
 */
#include "VelNFeConfiguracoes.h"

#include "VelUtilStrings.h"

// ---- TGeralConfNFe ----

const QString TGeralConfNFe::CSCFixoContingenciaPadrao = QStringLiteral("00");

TGeralConfNFe::TGeralConfNFe(TConfiguracoes& AConfiguracoes)
    : TGeralConf(AConfiguracoes), FCSCFixoContingencia(CSCFixoContingenciaPadrao) {}

void TGeralConfNFe::SetModeloDF(TfisModeloDF Value) {
  FModeloDF = Value;
  // The numeric code is kept only here, so the model must be changed through this setter, or
  // ModeloDFCodigo goes stale. A code that is not numeric gives 0.
  FModeloDFCodigo = ModeloDFParaCodigo(Value).toInt();
}

void TGeralConfNFe::SetIdCSC(const QString& Value) {
  // Comparing before normalising keeps the default empty id empty when it is set to empty. Once an
  // id is held, an empty value fails the parse below and gives "000000".
  if (Value == FIdCSC)
    return;
  bool ok = false;
  qint64 numero = Value.trimmed().toLongLong(&ok);
  // A value that is not a number, or is negative, such as "-5" or "abc", becomes 0.
  if (!ok || numero < 0)
    numero = 0;
  FIdCSC = ZeroFillInt(numero, 6);
}

void TGeralConfNFe::SetCSC(const QString& Value) {
  // The comparison uses the untrimmed value, so " x" still differs from a stored "x" and is
  // trimmed again.
  if (Value == FCSC)
    return;
  FCSC = Value.trimmed();
}

void TGeralConfNFe::SetCSCFixoContingencia(const QString& Value) {
  // Only digits are kept, then filled on the left, so "7" gives "07" and "a3" gives "03".
  FCSCFixoContingencia = FillLeft(KeepDigits(Value), 2, u'0');
}

void TGeralConfNFe::Assign(const TGeralConf& From) {
  TGeralConf::Assign(From);
  // A source that is not an NF-e group copies only the base fields.
  const auto* nfe = dynamic_cast<const TGeralConfNFe*>(&From);
  if (!nfe)
    return;
  // The setters are used instead of direct field copies, so ModeloDFCodigo is recomputed and the
  // code fields are normalised again.
  SetModeloDF(nfe->ModeloDF());
  SetVersaoDF(nfe->VersaoDF());
  SetAtualizarXMLCancelado(nfe->AtualizarXMLCancelado());
  SetIdCSC(nfe->IdCSC());
  SetCSC(nfe->CSC());
  SetCSCFixoContingencia(nfe->CSCFixoContingencia());
  SetVersaoQRCode(nfe->VersaoQRCode());
  SetCamposFatObrigatorios(nfe->CamposFatObrigatorios());
  SetForcarGerarTagRejeicao938(nfe->ForcarGerarTagRejeicao938());
}

void TGeralConfNFe::GravarIni(TMemIniFile& AIni) const {
  TGeralConf::GravarIni(AIni);
  // Unlike the Arquivos group, this writes even when the section name is empty. Enums are written
  // as integers.
  const QString secao = Configuracoes().SessaoIni();
  AIni.WriteInteger(secao, QStringLiteral("ModeloDF"), FModeloDF);
  AIni.WriteInteger(secao, QStringLiteral("VersaoDF"), FVersaoDF);
  AIni.WriteBool(secao, QStringLiteral("AtualizarXMLCancelado"), FAtualizarXMLCancelado);
  AIni.WriteInteger(secao, QStringLiteral("VersaoQRCode"), FVersaoQRCode);
  AIni.WriteBool(secao, QStringLiteral("CamposFatObrigatorios"), FCamposFatObrigatorios);
  AIni.WriteInteger(secao, QStringLiteral("TagNT2018005"), FForcarGerarTagRejeicao938);
}

void TGeralConfNFe::LerIni(const TMemIniFile& AIni) {
  TGeralConf::LerIni(AIni);
  const QString secao = Configuracoes().SessaoIni();
  // Each current value is passed as the fallback, so a key that is absent leaves its setting
  // unchanged. The security code fields are read here even though GravarIni never writes them.
  SetModeloDF(LerEnumIni(AIni, secao, QStringLiteral("ModeloDF"), FModeloDF, moNFCe));
  SetVersaoDF(LerEnumIni(AIni, secao, QStringLiteral("VersaoDF"), FVersaoDF, ve400));
  SetAtualizarXMLCancelado(
      AIni.ReadBool(secao, QStringLiteral("AtualizarXMLCancelado"), FAtualizarXMLCancelado));
  SetIdCSC(AIni.ReadString(secao, QStringLiteral("IdCSC"), FIdCSC));
  SetCSC(AIni.ReadString(secao, QStringLiteral("CSC"), FCSC));
  SetCSCFixoContingencia(
      AIni.ReadString(secao, QStringLiteral("CSCFixoContingencia"), FCSCFixoContingencia));
  SetVersaoQRCode(LerEnumIni(AIni, secao, QStringLiteral("VersaoQRCode"), FVersaoQRCode, veqr200));
  SetCamposFatObrigatorios(
      AIni.ReadBool(secao, QStringLiteral("CamposFatObrigatorios"), FCamposFatObrigatorios));
  SetForcarGerarTagRejeicao938(LerEnumIni(AIni, secao, QStringLiteral("TagNT2018005"),
                                       FForcarGerarTagRejeicao938, fgtSempre));
}

// ---- TArquivosConfNFe ----

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes& AConfiguracoes)
    : TArquivosConf(AConfiguracoes) {}

QString TArquivosConfNFe::GetPathNFe(TDateTime Data, const QString& CNPJ, const QString& IE,
                                     int Modelo) {
  // Modelo 0, or any number other than 55 and 65, takes the owner's model name, so the folder
  // follows the configured model.
  QString nome;
  if (Modelo == 55)
    nome = QStringLiteral("NFe");
  else if (Modelo == 65)
    nome = QStringLiteral("NFCe");
  else if (Configuracoes().Dono())
    nome = Configuracoes().Dono()->GetNomeModeloDFe();
  else
    nome = QStringLiteral("NFe");
  // The same name is passed to GetPath both as the literal and as the model name.
  return GetPath(FPathNFe, nome, CNPJ, IE, Data, nome);
}

QString TArquivosConfNFe::GetPathInu(const QString& CNPJ, const QString& IE) {
  // No date is passed, so this folder takes none from the caller.
  return GetPath(FPathInu, QStringLiteral("Inu"), CNPJ, IE);
}

QString TArquivosConfNFe::GetPathEvento(TfisTpEvento tipoEvento, const QString& CNPJ,
                                        const QString& IE, TDateTime Data) {
  // The event-type folder is added to the path GetPath returns, after the date folder.
  return AdicionarPastaEvento(GetPath(FPathEvento, QStringLiteral("Evento"), CNPJ, IE, Data),
                              tipoEvento);
}

void TArquivosConfNFe::Assign(const TArquivosConf& From) {
  TArquivosConf::Assign(From);
  const auto* nfe = dynamic_cast<const TArquivosConfNFe*>(&From);
  if (!nfe)
    return;
  SetEmissaoPathNFe(nfe->EmissaoPathNFe());
  SetSalvarEvento(nfe->SalvarEvento());
  SetSalvarApenasNFeProcessadas(nfe->SalvarApenasNFeProcessadas());
  SetNormatizarMunicipios(nfe->NormatizarMunicipios());
  SetPathNFe(nfe->PathNFe());
  SetPathInu(nfe->PathInu());
  SetPathEvento(nfe->PathEvento());
  SetPathArquivoMunicipios(nfe->PathArquivoMunicipios());
}

void TArquivosConfNFe::GravarIni(TMemIniFile& AIni) const {
  TArquivosConf::GravarIni(AIni);
  const QString secao = Configuracoes().SessaoIni();
  // The base fields have already been written when an empty section stops the NF-e fields.
  if (secao.isEmpty())
    return;
  AIni.WriteBool(secao, QStringLiteral("EmissaoPathNFe"), FEmissaoPathNFe);
  AIni.WriteBool(secao, QStringLiteral("SalvarEvento"), FSalvarEvento);
  AIni.WriteBool(secao, QStringLiteral("SalvarApenasNFeProcessadas"), FSalvarApenasNFeProcessadas);
  AIni.WriteBool(secao, QStringLiteral("NormatizarMunicipios"), FNormatizarMunicipios);
  AIni.WriteString(secao, QStringLiteral("PathNFe"), FPathNFe);
  AIni.WriteString(secao, QStringLiteral("PathInu"), FPathInu);
  AIni.WriteString(secao, QStringLiteral("PathEvento"), FPathEvento);
  AIni.WriteString(secao, QStringLiteral("PathArquivoMunicipios"), FPathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TMemIniFile& AIni) {
  TArquivosConf::LerIni(AIni);
  const QString secao = Configuracoes().SessaoIni();
  // With an empty section, only the base group's settings are read.
  if (secao.isEmpty())
    return;
  SetEmissaoPathNFe(AIni.ReadBool(secao, QStringLiteral("EmissaoPathNFe"), FEmissaoPathNFe));
  SetSalvarEvento(AIni.ReadBool(secao, QStringLiteral("SalvarEvento"), FSalvarEvento));
  SetSalvarApenasNFeProcessadas(AIni.ReadBool(
      secao, QStringLiteral("SalvarApenasNFeProcessadas"), FSalvarApenasNFeProcessadas));
  SetNormatizarMunicipios(
      AIni.ReadBool(secao, QStringLiteral("NormatizarMunicipios"), FNormatizarMunicipios));
  SetPathNFe(AIni.ReadString(secao, QStringLiteral("PathNFe"), FPathNFe));
  SetPathInu(AIni.ReadString(secao, QStringLiteral("PathInu"), FPathInu));
  SetPathEvento(AIni.ReadString(secao, QStringLiteral("PathEvento"), FPathEvento));
  SetPathArquivoMunicipios(
      AIni.ReadString(secao, QStringLiteral("PathArquivoMunicipios"), FPathArquivoMunicipios));
}

// ---- TConfiguracoesNFe ----

TConfiguracoesNFe::TConfiguracoesNFe(QObject* AOwner)
    : TConfiguracoes(
          AOwner, QStringLiteral("NFe"), [](TConfiguracoes& c) { return new TGeralConfNFe(c); },
          [](TConfiguracoes& c) { return new TArquivosConfNFe(c); }) {
  // Runs after the base constructor has built the WebServices group, replacing its resource name
  // with the NF-e services table.
  WebServices().SetResourceName(QStringLiteral("VelNFeServicos"));
}
