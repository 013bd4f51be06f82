/*
 * Checks that the fiscal-document operations of TDFeSSL and the sending of TVelMail each end in a
 * fixed message instead of doing any work, and that TVelMail keeps its addresses, subject, bodies
 * and attachments until they are cleared.
 */
#include "VelDFeSSL.h"

#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Lets gtest print a QString as quoted text in a failed expectation instead of as raw bytes.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }

namespace {

// Nothing is signed, validated, sent or mailed: each operation says so
// instead of pretending to succeed.
TEST(ServicosFiscais, CadaOperacaoDizQueNaoESuportada) {
  TDFeSSL ssl;
  TVelMail mail;
  QString erro;
  struct Caso {
    std::function<void()> Operacao;
    const char* Mensagem;
  };
  const std::vector<Caso> casos = {
      {[&] { ssl.Assinar(QStringLiteral("<NFe/>"), QStringLiteral("NFe"), QStringLiteral("infNFe")); },
       "Assinatura digital de documentos fiscais não suportada neste sistema"},
      {[&] { ssl.Validar(QStringLiteral("<NFe/>"), QStringLiteral("nfe_v4.00.xsd"), erro); },
       "Validação de XML por schema não suportada neste sistema"},
      {[&] { ssl.VerificarAssinatura(QStringLiteral("<NFe/>"), erro, QStringLiteral("infNFe")); },
       "Verificação de assinatura digital não suportada neste sistema"},
      {[&] { ssl.Enviar(QStringLiteral("<soap/>"), QStringLiteral("https://x"), QStringLiteral("acao")); },
       "Comunicação com web services fiscais não suportada neste sistema"},
      {[&] { mail.Enviar(); }, "Envio de e-mail não suportado neste sistema"},
  };
  // MessageOf runs each operation, and what it yields must be exactly that operation's message, so
  // a call that quietly succeeds fails the case.
  for (const Caso& caso : casos)
    EXPECT_EQ(MessageOf(caso.Operacao), QString::fromUtf8(caso.Mensagem));
  // Validar and VerificarAssinatura end without writing anything to their error text.
  EXPECT_EQ(erro, "");
  // With no certificate loaded, no CNPJ is reported.
  EXPECT_EQ(ssl.CertCNPJ(), "");
}

TEST(Email, GuardaAMensagemAteSerLimpo) {
  TVelMail mail;
  mail.AddAddress(QStringLiteral("a@b.c"));
  mail.AddCC(QStringLiteral("c@d.e"));
  mail.AddReplyTo(QStringLiteral("r@s.t"));
  mail.SetAssunto(QStringLiteral("Nota"));
  mail.SetCorpo(QStringLiteral("<b>x</b>"));
  mail.SetCorpoAlternativo(QStringLiteral("x"));
  mail.AddAttachment(QByteArray("<NFe/>"), QStringLiteral("nota.xml"));
  mail.AddAttachment(QStringLiteral("/tmp/danfe.pdf"));
  // Attachments are listed in the order they were added: the one given bytes by its name, the one
  // given only a path by that path.
  EXPECT_EQ(mail.Anexos(), (QStringList{QStringLiteral("nota.xml"), QStringLiteral("/tmp/danfe.pdf")}));
  EXPECT_EQ(mail.DadosDoAnexo(0), "<NFe/>");
  // Index 1 holds only a path, so it has no data, and index 2 is past the end; both give empty
  // data rather than failing.
  EXPECT_EQ(mail.DadosDoAnexo(1), "");
  EXPECT_EQ(mail.DadosDoAnexo(2), "");

  // ClearAttachments drops only the attachments: the recipients are still there afterwards.
  mail.ClearAttachments();
  EXPECT_TRUE(mail.Anexos().isEmpty());
  EXPECT_EQ(mail.Destinatarios(), QStringList{QStringLiteral("a@b.c")});

  mail.Clear();
  EXPECT_TRUE(mail.Destinatarios().isEmpty());
  EXPECT_TRUE(mail.CC().isEmpty());
  EXPECT_TRUE(mail.ResponderPara().isEmpty());
  EXPECT_EQ(mail.Assunto(), "");
  EXPECT_EQ(mail.Corpo(), "");
  EXPECT_EQ(mail.CorpoAlternativo(), "");
}

}  // namespace
