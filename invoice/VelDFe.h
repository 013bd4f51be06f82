// The fiscal-document component base: what every fiscal-document component
// shares. It owns the configuration tree and the signing and transport
// service, keeps the services table in memory and answers its lookups by
// model, state, environment, service and version, finds schema files, saves
// XML files, sends e-mail through a linked mail component, and logs and
// raises its errors.
//
// Nothing here takes a lock: callers that use one component from several
// threads serialise their calls.
#pragma once

#include "VelBase.h"
#include "VelDFeConfiguracoes.h"
#include "VelDFeSSL.h"
#include "VelIniFile.h"
#include "fisConversao.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The integrator component a fiscal-document component can be linked to.
// This system only keeps the link; it never talks to an integrator.
class TVelIntegrador : public TVelComponent {
  Q_OBJECT
public:
  using TVelComponent::TVelComponent;
};

// A transport event: the component, the service's address and the text of
// the request sent (OnTransmit) or of the error it met (OnTransmitError).
using TEventoTransmissao =
    std::function<void(QObject* Sender, const QString& URL, const QString& Texto)>;

class TVelDFe : public TVelComponent, public TConfiguracoesDono {
  Q_OBJECT
public:
  // A component with the base configuration tree (TConfiguracoes).
  explicit TVelDFe(QObject* AOwner = nullptr);
  // Frees the service, the schema list, the configuration tree and the
  // services table, in this order.
  ~TVelDFe() override;

  TVelDFe(const TVelDFe&) = delete;
  TVelDFe& operator=(const TVelDFe&) = delete;

  // The configuration tree, owned and created with the component; never
  // null. Its transport and certificate settings reach SSL() as they change.
  TConfiguracoes* Configuracoes() const { return FConfiguracoes; }

  // The signing, validation and transport service, owned; never null before
  // the component's destruction begins.
  TDFeSSL* SSL() const { return FSSL.get(); }

  // The linked mail component (not owned); null when none is linked or the
  // linked one was destroyed.
  TVelMail* MAIL() const;
  void SetMAIL(TVelMail* Value);

  // The linked integrator component (not owned); null when none is linked
  // or the linked one was destroyed.
  TVelIntegrador* Integrador() const;
  void SetIntegrador(TVelIntegrador* Value);

  // Log handler: receives every line FazerLog writes and may take it over.
  TVelGravarLog OnGerarLog;
  // Called with the component after every change of its status.
  std::function<void(QObject* Sender)> OnStatusChange;
  // Transport events, unset at construction. This system transmits nothing,
  // so neither is ever called.
  TEventoTransmissao OnTransmit;
  TEventoTransmissao OnTransmitError;

  // The before-signing event, kept by SSL(); unset at construction.
  const TEventoAntesDeAssinar& OnAntesDeAssinar() const;
  void SetOnAntesDeAssinar(const TEventoAntesDeAssinar& Value);

  // The model's name in the services table and in file names ("NFe",
  // "NFCe"); empty in the base.
  QString GetNomeModeloDFe() const override;
  // The CNPJ of the signing service's certificate; empty when unknown.
  QString CNPJDoCertificado() const override;
  // Hands the changed transport or certificate setting to SSL().
  void ConfiguracaoSSLAlterada(TConfiguracaoSSL Item) override;
  // The namespace URI of the model's XML; empty in the base.
  virtual QString GetNameSpaceURI() const;

  // Saves ConteudoXML as a UTF-8 XML file. The folder is NomeArquivo's own,
  // else aPath, else Arquivos.PathSalvar; it is created when missing. Every
  // "<-><->" is removed; content that is not UTF-8 (ConteudoEhUTF8 false) or
  // that declares UTF-8 goes through ConvertXmlToUtf8, UTF-8 content without
  // a declaration gets the UTF-8 declaration in front. An empty file name or
  // a write error goes to GerarException("Erro ao salvar.", ...): true when
  // saved, false when the log handler took the error over.
  bool Gravar(const QString& NomeArquivo, const QString& ConteudoXML,
              const QString& aPath = QString(), bool ConteudoEhUTF8 = true);

  // Sends a mail through MAIL: sPara as recipient, sAssunto as subject,
  // sMensagem as body (and, without markup, as the alternative body), the
  // bytes of StreamNFe attached as NomeArq, the files of Anexos attached,
  // each line of sCC as copy and of sReplyTo as reply address. Raises
  // EVelDFeException "Componente VelMail não associado" without MAIL; the
  // mail component's own errors pass through.
  virtual void EnviarEmail(const QString& sPara, const QString& sAssunto,
                           const QStringList& sMensagem = QStringList(),
                           const QStringList& sCC = QStringList(),
                           const QStringList& Anexos = QStringList(),
                           const QByteArray* StreamNFe = nullptr,
                           const QString& NomeArq = QString(),
                           const QStringList& sReplyTo = QStringList());

  // ---- Services table ----
  //
  // The table is an INI text: sections "<model>_<state>_<P|H>" hold keys
  // "<service>_<version with two decimals>" or "<service>" whose values are
  // addresses, and may name another section in "Usar". It comes from
  // WebServices.Params when the caller filled it, else from the file
  // Arquivos.IniServicos when that exists and is not empty, else from the
  // built-in table named WebServices.ResourceName. It is loaded at the first
  // lookup and kept; sections and keys are found without regard to case.

  // Loads WebServices.Params (reading the file or the built-in table first,
  // WebServices.LerParams, when Params is empty) into the in-memory table;
  // with ApenasSeNecessario nothing happens once the table is loaded. The
  // errors of LerParams pass through.
  virtual void CarregarIniParams(bool ApenasSeNecessario = true);

  // The key of NomeServico in section NomeSessao for the wanted version
  // Versao: the exact key "<NOMESERVICO>_<Versao as 0.00>" when not empty,
  // else the key with the highest version above 0 and not above Versao
  // (the first such key on a tie), else the plain key NomeServico. Versao
  // becomes the version found (0 for the plain key). A missing section
  // leaves Versao as it was and URL empty.
  void LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico,
                               double& Versao, QString& URL);
  // The same lookup, for the WSDL and SOAP-action sections.
  void LerDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao,
                   QString& Servico);

  // The address of a service for a model, state and environment, following
  // "Usar" redirections while the address is empty. Versao is the wanted
  // version on entry and the version found on return (unchanged when none
  // above 0 was found). Servico and SoapAction come from the sections that
  // the section names in "WSDL" and "SoapAction". Raises EVelDFeException
  // for an empty model or state, a missing section, a section without the
  // address and without "Usar", and a circular redirection.
  void LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                          TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                          double& Versao, QString& URL, QString& Servico, QString& SoapAction);
  void LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                          TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                          double& Versao, QString& URL);

  // LerServicoDeParams with VersaoBase, returning the version found.
  virtual double LerVersaoDeParams(const QString& ModeloDFe, const QString& UF,
                                   TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                   double VersaoBase);
  // LerServicoDeParams with VersaoBase, returning the address.
  virtual QString LerURLDeParams(const QString& ModeloDFe, const QString& UF,
                                 TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                 double VersaoBase);

  // ---- Schema files ----

  // The schema name of a service name; empty in the base.
  virtual QString NomeSchemaDoServico(const QString& NomeServico) const;
  // The text after the first "_v" of a schema file name, up to ".xsd" (or
  // the end); empty when the name holds no "_v".
  virtual QString VersaoDoNomeSchema(const QString& Name) const;
  // The version with two decimals and "." ("4.00"); empty for Versao <= 0.
  virtual QString VersaoParaTexto(double Versao) const;
  // The version in a text ("." or "," as decimal mark); 0 when not a number.
  virtual double TextoParaVersao(const QString& Text) const;
  // The full name of the schema file of Name in Arquivos.PathSchemas: the
  // file Name + "_v" + Versao + ".xsd" (Name + ".xsd" for Versao 0) when it
  // exists, else the file of Name with the highest version above 0 and not
  // above Versao, Versao then becoming that version (0 and an empty result
  // when none). An empty Name gives an empty text. Raises EVelDFeException
  // when the folder holds no ".xsd" file at all.
  virtual QString LocalizarSchema(const QString& Name, double& Versao);

  // ---- Log and errors ----

  // Tratado := false; when Msg is not empty and OnGerarLog is set, the
  // handler gets Msg and may set Tratado.
  void FazerLog(const QString& Msg, bool& Tratado);
  // Logs "ERRO: " + the text (Msg, plus CR LF and E's message when E is
  // given) and raises EVelDFeException with the text unless the log handler
  // took it over; then it returns.
  void GerarException(const QString& Msg, const Exception* E = nullptr);

protected:
  // Makes a component whose configuration tree CriarConfiguracoes creates
  // with the component as owner (a derived component gives its own tree).
  TVelDFe(QObject* AOwner,
          const std::function<TConfiguracoes*(TVelDFe* Owner)>& CriarConfiguracoes);

  // Tells OnStatusChange; derived components call it after a status change.
  void StatusAlterado();

private:
  void lerServico(QString Sessao, TfisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                  double& Versao, QString& URL, QString& Servico, QString& SoapAction);
  void lerTresChaves(const QString& Sessao, const QString& NomeServico, double& Versao,
                     QString& URL, QString& Servico, QString& SoapAction);

  TConfiguracoes* FConfiguracoes = nullptr;
  std::unique_ptr<TDFeSSL> FSSL;
  QPointer<TVelMail> FMAIL;
  QPointer<TVelIntegrador> FIntegrador;
  QString FSeparadorVersao = QStringLiteral("_v");
  QStringList FListaDeSchemas;
  QString FPathDosSchemas;
  TMemIniFile FIniParams;
  bool FIniParamsCarregado = false;
};
