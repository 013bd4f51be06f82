/*
 * Base component for electronic tax documents. It owns the signing and transport service (FSSL)
 * and the settings tree (FConfiguracoes), and copies each SSL, proxy or certificate setting the
 * tree reports into that service. It saves XML files and sends mail through a linked mail
 * component. It looks up each service's address, WSDL, SOAP action and version in the services
 * table, which is loaded once on first use, and finds schema files by version, caching the file
 * list per folder. Errors pass through GerarException, which logs them and then throws unless the
 * log handler marks them handled.
 */
#include "VelDFe.h"

#include "VelDFeException.h"
#include "VelDFeSSL.h"
#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"
#include "VelUtilXMLHTML.h"

namespace {

const QString mascaraVersao = QStringLiteral("0.00");

// The version as the services table and the schema files write it: two
// decimals and "." whatever the locale ("4.00").
QString textoDaVersao(double Versao) {
  // For example, 4 gives "4.00" and 3.1 gives "3.10". These are the exact suffixes that the
  // services table keys and schema file names carry.
  return FormatDecimalPlain(Versao, u'.', mascaraVersao);
}

// A value between double quotes, as the lookup messages quote names.
QString entreAspas(const QString& Valor) {
  return QLatin1Char('"') + Valor + QLatin1Char('"');
}

}  // namespace

// ---- Construction ----

TVelDFe::TVelDFe(QObject* AOwner)
    : TVelDFe(AOwner, [](TVelDFe* Owner) { return new TConfiguracoes(Owner); }) {}

// The factory lets a caller supply its own settings tree. FSSL is built in the initializer list,
// so it already exists when the tree is made and when the settings are first forwarded.
TVelDFe::TVelDFe(QObject* AOwner,
                 const std::function<TConfiguracoes*(TVelDFe* Owner)>& CriarConfiguracoes)
    : TVelComponent(AOwner), FSSL(std::make_unique<TDFeSSL>()) {
  // The service exists before the tree, so that every setting the tree
  // forwards finds it.
  FConfiguracoes = CriarConfiguracoes(this);
  FConfiguracoes->setObjectName(QStringLiteral("Configuracoes"));
  FSSL->NameSpaceURI = GetNameSpaceURI();
  // FConfiguracoes is set by now, so ConfiguracaoSSLAlterada no longer returns early, and the
  // service starts with every value the tree holds.
  FConfiguracoes->EncaminharConfiguracoesSSL();
}

TVelDFe::~TVelDFe() {
  // The service, the schema list, the tree, then (as the last member) the
  // services table. The tree is a child of the component; freeing it here,
  // while the component is whole, keeps its teardown away from a
  // half-destroyed owner, and what it still forwards finds no service.
  FSSL.reset();
  FListaDeSchemas.clear();
  // Nulling the pointer makes any later report from the tree return early in
  // ConfiguracaoSSLAlterada.
  delete FConfiguracoes;
  FConfiguracoes = nullptr;
}

// Null when no mail component is linked; EnviarEmail checks for this before use.
TVelMail* TVelDFe::MAIL() const {
  return FMAIL.data();
}

void TVelDFe::SetMAIL(TVelMail* Value) {
  FMAIL = Value;
}

TVelIntegrador* TVelDFe::Integrador() const {
  return FIntegrador.data();
}

void TVelDFe::SetIntegrador(TVelIntegrador* Value) {
  FIntegrador = Value;
}

const TEventoAntesDeAssinar& TVelDFe::OnAntesDeAssinar() const {
  return FSSL->OnAntesDeAssinar;
}

void TVelDFe::SetOnAntesDeAssinar(const TEventoAntesDeAssinar& Value) {
  FSSL->OnAntesDeAssinar = Value;
}

QString TVelDFe::GetNomeModeloDFe() const {
  return QString();
}

QString TVelDFe::GetNameSpaceURI() const {
  return QString();
}

QString TVelDFe::CNPJDoCertificado() const {
  // Empty once the service has been freed.
  return FSSL ? FSSL->CertCNPJ() : QString();
}

void TVelDFe::ConfiguracaoSSLAlterada(TConfiguracaoSSL Item) {
  // The tree may report while it is being built, before it is ours, and
  // while it is freed, after the service.
  if (FConfiguracoes == nullptr || !FSSL)
    return;
  const TGeralConf& geral = FConfiguracoes->Geral();
  const TWebServicesConf& ws = FConfiguracoes->WebServices();
  const TCertificadosConf& cert = FConfiguracoes->Certificados();
  TDFeSSL& ssl = *FSSL;
  // Each item copies exactly one field from its branch of the tree into the service; an item not
  // listed leaves the service unchanged.
  switch (Item) {
    case cfgSSLCryptLib: ssl.SSLCryptLib = geral.SSLCryptLib(); break;
    case cfgSSLHttpLib: ssl.SSLHttpLib = geral.SSLHttpLib(); break;
    case cfgSSLXmlSignLib: ssl.SSLXmlSignLib = geral.SSLXmlSignLib(); break;
    case cfgSSLType: ssl.SSLType = ws.SSLType(); break;
    case cfgProxyHost: ssl.ProxyHost = ws.ProxyHost(); break;
    case cfgProxyPort: ssl.ProxyPort = ws.ProxyPort(); break;
    case cfgProxyUser: ssl.ProxyUser = ws.ProxyUser(); break;
    case cfgProxyPass: ssl.ProxyPass = ws.ProxyPass(); break;
    case cfgTimeOut: ssl.TimeOut = ws.TimeOut(); break;
    case cfgTimeOutPorThread: ssl.TimeOutPorThread = ws.TimeOutPorThread(); break;
    case cfgURLPFX: ssl.URLPFX = cert.URLPFX(); break;
    case cfgArquivoPFX: ssl.ArquivoPFX = cert.ArquivoPFX(); break;
    case cfgDadosPFX: ssl.DadosPFX = cert.DadosPFX(); break;
    case cfgNumeroSerie: ssl.NumeroSerie = cert.NumeroSerie(); break;
    case cfgSenha: ssl.Senha = cert.Senha(); break;
  }
}

void TVelDFe::StatusAlterado() {
  if (OnStatusChange)
    OnStatusChange(this);
}

// ---- Files and mail ----

bool TVelDFe::Gravar(const QString& NomeArquivo, const QString& ConteudoXML,
                     const QString& aPath, bool ConteudoEhUTF8) {
  try {
    // The name is split at the last '/'. "dir/a.xml" gives folder "dir/" and name "a.xml". "a.xml"
    // gives barra = -1, so the name is the whole text and the folder is empty, falling back to
    // aPath and then to the configured save folder.
    const qsizetype barra = NomeArquivo.lastIndexOf(QLatin1Char('/'));
    const QString nome = NomeArquivo.mid(barra + 1);
    if (nome.isEmpty())
      throw Exception(QStringLiteral("Nome de arquivo não informado"));

    QString pasta = NomeArquivo.left(barra + 1);
    if (pasta.isEmpty())
      pasta = aPath;
    if (pasta.isEmpty())
      pasta = FConfiguracoes->Arquivos().PathSalvar();
    pasta = WithTrailingBackslash(pasta);

    QString conteudo = RemoveAll(QStringLiteral("<-><->"), ConteudoXML);
    // Content not marked as UTF-8, or content that already declares UTF-8, goes through
    // ConvertXmlToUtf8. Otherwise the UTF-8 declaration is only prepended.
    if (!ConteudoEhUTF8 || DeclaresUtf8(conteudo))
      conteudo = ConvertXmlToUtf8(conteudo);
    else
      conteudo = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + conteudo;

    // The content holds its UTF-8 bytes one per character.
    WriteToFile(pasta + nome, TextToCodePage(conteudo, CP_ACP), true);
    return true;
  } catch (const Exception& e) {
    // GerarException throws unless a log handler marks the error handled, so false is returned
    // only in that case.
    GerarException(QStringLiteral("Erro ao salvar."), &e);
    return false;
  }
}

void TVelDFe::EnviarEmail(const QString& sPara, const QString& sAssunto,
                          const QStringList& sMensagem, const QStringList& sCC,
                          const QStringList& Anexos, const QByteArray* StreamNFe,
                          const QString& NomeArq, const QStringList& sReplyTo) {
  TVelMail* mail = MAIL();
  if (mail == nullptr)
    throw EVelDFeException(QStringLiteral("Componente VelMail não associado"));

  mail->Clear();
  mail->AddAddress(sPara);
  mail->SetAssunto(sAssunto);
  // Each message line is ended with CRLF. The alternative body is the same text with its markup
  // stripped.
  if (!sMensagem.isEmpty()) {
    QString corpo;
    for (const QString& linha : sMensagem)
      corpo += linha + QStringLiteral("\r\n");
    mail->SetCorpo(corpo);
    mail->SetCorpoAlternativo(StripMarkup(corpo));
  }
  mail->ClearAttachments();
  // The in-memory document is attached first, before the files named in Anexos.
  if (StreamNFe != nullptr)
    mail->AddAttachment(*StreamNFe, NomeArq);
  for (const QString& anexo : Anexos)
    mail->AddAttachment(anexo);
  for (const QString& copia : sCC)
    mail->AddCC(copia);
  for (const QString& resposta : sReplyTo)
    mail->AddReplyTo(resposta);
  mail->Enviar();
}

// ---- Services table ----

void TVelDFe::CarregarIniParams(bool ApenasSeNecessario) {
  // With ApenasSeNecessario set, the table is read only once; a false argument reloads it from the
  // tree's params.
  if (ApenasSeNecessario && FIniParamsCarregado)
    return;
  TWebServicesConf& ws = FConfiguracoes->WebServices();
  // The params are read from their source only when the tree holds none yet.
  if (ws.Params().isEmpty())
    ws.LerParams();
  FIniParams.SetStrings(ws.Params());
  FIniParamsCarregado = true;
}

// Worked example: wanted 4.00 with keys SVC_3.10 and SVC_2.00 in the section. No SVC_4.00 key
// exists, so the scan picks 3.10 and Versao becomes 3.10. When no versioned key qualifies, Versao
// becomes 0 and the plain key SVC is read. A missing section leaves URL empty and Versao
// untouched.
void TVelDFe::LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico,
                                      double& Versao, QString& URL) {
  CarregarIniParams(true);

  // 1. Nothing found yet.
  URL.clear();
  const double desejada = Versao;
  double encontrada = 0;
  if (!FIniParams.SectionExists(NomeSessao))
    return;

  // 2. The exact key of the wanted version.
  const QString prefixo = UpperCaseSameLength(NomeServico) + QLatin1Char('_');
  QString chave = prefixo + textoDaVersao(desejada);
  if (!FIniParams.ReadString(NomeSessao, chave, QString()).isEmpty())
    encontrada = desejada;

  // 3. Else the highest version above 0 and not above the wanted one; the
  //    first key wins among equal versions.
  if (encontrada == 0) {
    for (const QString& nome : FIniParams.ReadSection(NomeSessao)) {
      if (!UpperCaseSameLength(nome).startsWith(prefixo))
        continue;
      // A suffix that does not parse gives 0, which never beats encontrada, so such keys are
      // ignored.
      const double versaoDaChave = ParseDecimalDef(nome.mid(prefixo.size()), 0);
      if (versaoDaChave > encontrada && versaoDaChave <= desejada) {
        encontrada = versaoDaChave;
        chave = nome;
      }
    }
  }

  // 4. Without a versioned key, the plain one.
  Versao = encontrada;
  URL = FIniParams.ReadString(NomeSessao, encontrada <= 0 ? NomeServico : chave, QString());
}

void TVelDFe::LerDeParams(const QString& NomeSessao, const QString& NomeServico,
                          double& Versao, QString& Servico) {
  LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

// The URL comes from the section itself, while the WSDL and SoapAction keys name other sections
// searched for the same service. Versao is updated in place, so the version found by each read
// becomes the wanted version of the next. A 0 found first makes the later reads use their plain
// keys.
void TVelDFe::lerTresChaves(const QString& Sessao, const QString& NomeServico, double& Versao,
                            QString& URL, QString& Servico, QString& SoapAction) {
  LerServicoChaveDeParams(Sessao, NomeServico, Versao, URL);
  LerDeParams(FIniParams.ReadString(Sessao, QStringLiteral("WSDL"), QString()), NomeServico,
              Versao, Servico);
  LerDeParams(FIniParams.ReadString(Sessao, QStringLiteral("SoapAction"), QString()),
              NomeServico, Versao, SoapAction);
}

void TVelDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                                 TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                 double& Versao, QString& URL, QString& Servico,
                                 QString& SoapAction) {
  if (ModeloDFe.isEmpty())
    throw EVelDFeException(QStringLiteral("ModeloDFe não pode ser vazio"));
  if (UF.isEmpty())
    throw EVelDFeException(QStringLiteral("UF não pode ser vazia"));

  const QString arquivo = entreAspas(FConfiguracoes->WebServices().ResourceName());

  // 1. The section of the model, state and environment.
  QString sessao = ModeloDFe + QLatin1Char('_') + UF + QLatin1Char('_') +
                   (TipoAmbiente == taHomologacao ? QLatin1Char('H') : QLatin1Char('P'));
  double versao = Versao;
  lerTresChaves(sessao, NomeServico, versao, URL, Servico, SoapAction);

  // 2. Follow "Usar" while the address is empty.
  QString visitadas;
  // Each hop records the section in a ';'-joined text. Meeting a recorded section again throws
  // instead of looping forever.
  while (URL.isEmpty()) {
    if (!IsBlank(sessao)) {
      if (visitadas.contains(sessao))
        throw EVelDFeException(QStringLiteral("Redirecionamento circular detectado: Sessão ") +
                               entreAspas(sessao) + QStringLiteral(" no arquivo ") + arquivo);
      visitadas += QLatin1Char(';') + sessao;
    }
    if (!FIniParams.SectionExists(sessao))
      throw EVelDFeException(QStringLiteral("Sessão ") + entreAspas(sessao) +
                             QStringLiteral(", não encontrada no arquivo ") + arquivo);
    const QString usar = FIniParams.ReadString(sessao, QStringLiteral("Usar"), QString());
    if (usar.isEmpty())
      throw EVelDFeException(QStringLiteral("URL para o serviço ") + entreAspas(NomeServico) +
                             QStringLiteral(" não encontrada na sessão ") + entreAspas(sessao) +
                             QStringLiteral(" no arquivo ") + arquivo);
    sessao = usar;
    // Every hop starts again from the caller's wanted version, not from the version the previous
    // section answered.
    versao = Versao;
    lerTresChaves(sessao, NomeServico, versao, URL, Servico, SoapAction);
  }

  // 3. A service with a schema takes the version of its schema file.
  const QString schema = NomeSchemaDoServico(NomeServico);
  if (!schema.isEmpty()) {
    double versaoDoSchema = Versao;
    LocalizarSchema(schema, versaoDoSchema);
    if (versaoDoSchema > 0)
      versao = versaoDoSchema;
  }

  // The caller's Versao changes only when a positive version was found. Otherwise it keeps what it
  // came with.
  if (versao > 0)
    Versao = versao;
}

void TVelDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                                 TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                 double& Versao, QString& URL) {
  QString servico;
  QString soapAction;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

// Returns the resolved version; the lookup throws on an empty model or state, a missing section, a
// circular "Usar" chain or an address it cannot find.
double TVelDFe::LerVersaoDeParams(const QString& ModeloDFe, const QString& UF,
                                  TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                  double VersaoBase) {
  double versao = VersaoBase;
  QString url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return versao;
}

QString TVelDFe::LerURLDeParams(const QString& ModeloDFe, const QString& UF,
                                TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                double VersaoBase) {
  double versao = VersaoBase;
  QString url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return url;
}

// ---- Schema files ----

QString TVelDFe::NomeSchemaDoServico(const QString& NomeServico) const {
  Q_UNUSED(NomeServico);
  return QString();
}

QString TVelDFe::VersaoDoNomeSchema(const QString& Name) const {
  // For "<Name><sep>4.00.xsd" this returns "4.00". It returns empty without the separator, and the
  // whole rest when ".xsd" is absent.
  const qsizetype inicio = Name.indexOf(FSeparadorVersao);
  if (inicio < 0)
    return QString();
  const QString resto = Name.mid(inicio + FSeparadorVersao.size());
  const qsizetype fim = resto.indexOf(QStringLiteral(".xsd"));
  return fim < 0 ? resto : resto.left(fim);
}

QString TVelDFe::VersaoParaTexto(double Versao) const {
  return Versao <= 0 ? QString() : textoDaVersao(Versao);
}

double TVelDFe::TextoParaVersao(const QString& Text) const {
  return ParseDecimalDef(Text, 0);
}

QString TVelDFe::LocalizarSchema(const QString& Name, double& Versao) {
  if (Name.isEmpty())
    return QString();

  // 1. The list of schema files of the configured folder.
  const QString pasta = FConfiguracoes->Arquivos().PathSchemas();
  // A change of folder drops the cached list, so it is rebuilt from the new folder.
  if (pasta != FPathDosSchemas) {
    FListaDeSchemas.clear();
    FPathDosSchemas = pasta;
  }
  if (FListaDeSchemas.isEmpty()) {
    FindFilesList(pasta + QStringLiteral("*.xsd"), FListaDeSchemas, false);
    // An empty folder throws. Because the throw leaves the list empty, the next call scans the
    // folder again.
    if (FListaDeSchemas.isEmpty())
      throw EVelDFeException(QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: ") +
                             QStringLiteral("\r\n") + pasta);
    // The list is sorted so that, among files of equal version, the first in name order wins the
    // scan below.
    FListaDeSchemas.sort(Qt::CaseInsensitive);
  }

  // 2. The file of the wanted version, else the best one below it.
  const QString desejado =
      Versao != 0 ? Name + FSeparadorVersao + VersaoParaTexto(Versao) + QStringLiteral(".xsd")
                  : Name + QStringLiteral(".xsd");
  QString resultado;
  for (const QString& arquivo : std::as_const(FListaDeSchemas)) {
    if (arquivo.compare(desejado, Qt::CaseInsensitive) == 0) {
      resultado = arquivo;
      break;
    }
  }
  // With no exact file, the best version not above the wanted one is chosen. Wanted 4.00 with
  // files of 3.10 and 2.00 picks 3.10 and sets Versao to 3.10. With Versao 0 no scan runs, and
  // Versao stays 0.
  if (resultado.isEmpty()) {
    double encontrada = 0;
    if (Versao > 0) {
      for (const QString& arquivo : std::as_const(FListaDeSchemas)) {
        if (!arquivo.startsWith(Name + FSeparadorVersao, Qt::CaseInsensitive))
          continue;
        const double versaoDoArquivo = TextoParaVersao(VersaoDoNomeSchema(arquivo));
        if (versaoDoArquivo > 0 && versaoDoArquivo > encontrada && versaoDoArquivo <= Versao) {
          encontrada = versaoDoArquivo;
          resultado = arquivo;
        }
      }
    }
    Versao = encontrada;
  }
  // Gives the full path, or empty when no file matched.
  return resultado.isEmpty() ? resultado : pasta + resultado;
}

// ---- Log and errors ----

void TVelDFe::FazerLog(const QString& Msg, bool& Tratado) {
  // Cleared first, so a message without a handler, or an empty message, counts as not handled.
  Tratado = false;
  if (!Msg.isEmpty() && OnGerarLog)
    OnGerarLog(Msg, Tratado);
}

void TVelDFe::GerarException(const QString& Msg, const Exception* E) {
  QString texto = Msg;
  if (E != nullptr)
    texto += QStringLiteral("\r\n") + E->Message();
  bool tratado = false;
  FazerLog(QStringLiteral("ERRO: ") + texto, tratado);
  // Handled errors are only logged, and the caller carries on past this call.
  if (!tratado)
    throw EVelDFeException(texto);
}
