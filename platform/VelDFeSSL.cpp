/*
 * Refuses fiscal signing, schema validation, signature checking and web-service posting by raising
 * Exception, and reports an empty certificate CNPJ. TVelMail only gathers a message: addresses,
 * subject, bodies and attachments accumulate until Clear empties them, and its Enviar raises
 * Exception too.
 */
#include "VelDFeSSL.h"

// ---- Signing, validation and transport ----

QString TDFeSSL::CertCNPJ() const {
  return QString();
}

QString TDFeSSL::Assinar(const QString& ConteudoXML, const QString& docElement,
                         const QString& infElement) {
  // The arguments are ignored and no value is ever returned, so callers must catch Exception
  // rather than test a result.
  Q_UNUSED(ConteudoXML);
  Q_UNUSED(docElement);
  Q_UNUSED(infElement);
  throw Exception(
      QStringLiteral("Assinatura digital de documentos fiscais não suportada neste sistema"));
}

bool TDFeSSL::Validar(const QString& ConteudoXML, const QString& ArqSchema, QString& MsgErro) {
  Q_UNUSED(ConteudoXML);
  Q_UNUSED(ArqSchema);
  Q_UNUSED(MsgErro);
  throw Exception(QStringLiteral("Validação de XML por schema não suportada neste sistema"));
}

bool TDFeSSL::VerificarAssinatura(const QString& ConteudoXML, QString& MsgErro,
                                  const QString& infElement) {
  Q_UNUSED(ConteudoXML);
  Q_UNUSED(MsgErro);
  Q_UNUSED(infElement);
  throw Exception(
      QStringLiteral("Verificação de assinatura digital não suportada neste sistema"));
}

QString TDFeSSL::Enviar(const QString& ConteudoXML, const QString& URL,
                        const QString& SoapAction) {
  Q_UNUSED(ConteudoXML);
  Q_UNUSED(URL);
  Q_UNUSED(SoapAction);
  throw Exception(
      QStringLiteral("Comunicação com web services fiscais não suportada neste sistema"));
}

// ---- Mail ----

TVelMail::TVelMail(QObject* AOwner) : TVelComponent(AOwner) {}

void TVelMail::Clear() {
  FDestinatarios.clear();
  FCC.clear();
  FResponderPara.clear();
  FAssunto.clear();
  FCorpo.clear();
  FCorpoAlternativo.clear();
  // Both attachment lists are emptied together, so they stay the same length.
  ClearAttachments();
}

void TVelMail::AddAttachment(const QByteArray& Dados, const QString& NomeArq) {
  // Names and bytes are appended in step, so index i of FAnexos matches index i of FDadosAnexos,
  // which DadosDoAnexo relies on.
  FAnexos.append(NomeArq);
  FDadosAnexos.append(Dados);
}

void TVelMail::AddAttachment(const QString& NomeArquivo) {
  FAnexos.append(NomeArquivo);
  // Empty bytes keep the lists aligned for a file attachment; an attachment given as empty bytes
  // looks the same.
  FDadosAnexos.append(QByteArray());
}

void TVelMail::ClearAttachments() {
  FAnexos.clear();
  FDadosAnexos.clear();
}

void TVelMail::Enviar() {
  throw Exception(QStringLiteral("Envio de e-mail não suportado neste sistema"));
}
