// The signing, schema-validation and web-service transport service of the
// fiscal-document components, and the mail component they send through.
//
// This system prints invoices; it does not sign, validate, transmit or mail
// them. Each of those operations raises Exception with a message that says
// so ("... não suportada neste sistema"), so that no caller mistakes it for
// success. The settings are kept as the component hands them over.
#pragma once

#include "VelBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Told the document about to be signed (which it may change), the element
// that holds the signature and the element to sign.
using TEventoAntesDeAssinar = std::function<void(QString& ConteudoXML, const QString& docElement,
                                                 const QString& infElement)>;

class TDFeSSL {
public:
  // Certificate: address, file and bytes of a PFX, serial number, password.
  QString URLPFX;
  QString ArquivoPFX;
  QByteArray DadosPFX;
  QString NumeroSerie;
  QByteArray Senha;
  // Namespace URI of the documents signed and sent.
  QString NameSpaceURI;
  // Proxy of the transport.
  QString ProxyHost;
  QString ProxyPort;
  QString ProxyUser;
  QString ProxyPass;
  // Transport time-out in milliseconds, and whether it runs on a thread.
  int TimeOut = 5000;
  bool TimeOutPorThread = false;
  // Library choices and protocol versions, as the ordinals the configuration
  // tree uses for them.
  int SSLCryptLib = 0;
  int SSLHttpLib = 0;
  int SSLXmlSignLib = 0;
  int SSLType = 0;
  // Before-signing event, set through the component's OnAntesDeAssinar.
  // Never called: Assinar refuses before any signing begins.
  TEventoAntesDeAssinar OnAntesDeAssinar;

  // The CNPJ of the loaded certificate. Always empty: this system loads no
  // certificate.
  QString CertCNPJ() const;

  // Signs the element infElement of the document docElement. Raises
  // Exception "Assinatura digital de documentos fiscais não suportada neste
  // sistema".
  QString Assinar(const QString& ConteudoXML, const QString& docElement,
                  const QString& infElement);

  // Checks a document against a schema file. Raises Exception "Validação de
  // XML por schema não suportada neste sistema".
  bool Validar(const QString& ConteudoXML, const QString& ArqSchema, QString& MsgErro);

  // Checks the signature of infElement. Raises Exception "Verificação de
  // assinatura digital não suportada neste sistema".
  bool VerificarAssinatura(const QString& ConteudoXML, QString& MsgErro,
                           const QString& infElement);

  // Posts a SOAP envelope to a web service. Raises Exception "Comunicação
  // com web services fiscais não suportada neste sistema".
  QString Enviar(const QString& ConteudoXML, const QString& URL, const QString& SoapAction);
};

// A mail message and its sending.
class TVelMail : public TVelComponent {
  Q_OBJECT
public:
  explicit TVelMail(QObject* AOwner = nullptr);

  // Empties recipients, subject, bodies, attachments, copies and reply
  // addresses.
  void Clear();

  void AddAddress(const QString& Endereco) { FDestinatarios.append(Endereco); }
  void AddCC(const QString& Endereco) { FCC.append(Endereco); }
  void AddReplyTo(const QString& Endereco) { FResponderPara.append(Endereco); }

  QString Assunto() const { return FAssunto; }
  void SetAssunto(const QString& Value) { FAssunto = Value; }
  QString Corpo() const { return FCorpo; }
  void SetCorpo(const QString& Value) { FCorpo = Value; }
  QString CorpoAlternativo() const { return FCorpoAlternativo; }
  void SetCorpoAlternativo(const QString& Value) { FCorpoAlternativo = Value; }

  // Attaches bytes under a file name.
  void AddAttachment(const QByteArray& Dados, const QString& NomeArq);
  // Attaches a file by its name (read when the mail is sent).
  void AddAttachment(const QString& NomeArquivo);
  void ClearAttachments();

  const QStringList& Destinatarios() const { return FDestinatarios; }
  const QStringList& CC() const { return FCC; }
  const QStringList& ResponderPara() const { return FResponderPara; }
  // The attachments' file names, in order.
  const QStringList& Anexos() const { return FAnexos; }
  // The bytes of attachment Index when it was given as bytes; empty for a
  // file attachment.
  QByteArray DadosDoAnexo(int Index) const { return FDadosAnexos.value(Index); }

  // Raises Exception "Envio de e-mail não suportado neste sistema".
  void Enviar();

private:
  QStringList FDestinatarios;
  QStringList FCC;
  QStringList FResponderPara;
  QString FAssunto;
  QString FCorpo;
  QString FCorpoAlternativo;
  QStringList FAnexos;
  QList<QByteArray> FDadosAnexos;
};
