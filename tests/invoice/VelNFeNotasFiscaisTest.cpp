#include "VelNFeNotasFiscais.h"

#include "VelDFeDANFeReportIntf.h"
#include "VelDFeException.h"
#include "VelMemoryBudget.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"
#include "VelUtilXMLHTML.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

// Readable values in failure messages.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }
void PrintTo(Currency Valor, std::ostream* Saida) { *Saida << Valor.ToDouble(); }

namespace {

QString pastaDosTestes() { return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath(); }

QByteArray bytesDe(const QString& Relativo) {
  const QString caminho = pastaDosTestes() + QStringLiteral("/fixtures/") + Relativo;
  const QByteArray bytes = ReadFileBytes(caminho);
  EXPECT_NE(bytes, QByteArray("<missing>")) << caminho.toStdString();
  return bytes;
}

// The bytes widened one character per byte, as a downloaded body arrives.
QString comoBytes(const QByteArray& Bytes) { return CodePageToText(Bytes, CP_ACP); }

Currency moeda(double Valor) { return Currency::FromDouble(Valor); }

const QString kDeclaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// A small NF-e document the reader accepts: its key ends in Final, its
// issuer is Nome.
QString nfe(const QString& Final, const QString& Nome = QStringLiteral("Loja")) {
  return QStringLiteral(
             "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe3524061234567800019565001000000%1\" "
             "versao=\"4.00\"><ide><nNF>%1</nNF></ide><emit><xNome>%2</xNome></emit></infNFe></NFe>")
      .arg(Final, Nome);
}

QString protocolo(const QString& Status) {
  return QStringLiteral("<protNFe versao=\"4.00\"><infProt><cStat>%1</cStat></infProt></protNFe>").arg(Status);
}

// A receipt printer that records what it is asked to print.
class ImpressoraFalsa : public IVelDFeDANFeReport {
public:
  struct Chamada {
    QString Operacao;
    const TNFe* NFe;
    bool ComStream;
    qint64 TamanhoDoStream;  // the stream's size when the call arrived
  };

  TfisTipoImpressao Tipo = tiNFCe;
  std::vector<Chamada> Chamadas;

  TfisTipoImpressao TipoDANFE() const override { return Tipo; }
  QString ArquivoPDF() const override { return QStringLiteral("/tmp/recibo.pdf"); }
  void ImprimirDANFE(const TNFe* ANFe) override { anotar("ImprimirDANFE", ANFe); }
  void ImprimirDANFECancelado(const TNFe* ANFe) override { anotar("ImprimirDANFECancelado", ANFe); }
  void ImprimirDANFEResumido(const TNFe* ANFe) override { anotar("ImprimirDANFEResumido", ANFe); }
  void ImprimirDANFEPDF(const TNFe* ANFe) override { anotar("ImprimirDANFEPDF", ANFe); }
  void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe) override {
    anotar("ImprimirDANFEPDF", ANFe, &AStream);
  }
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe) override { anotar("ImprimirDANFEResumidoPDF", ANFe); }
  void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe) override {
    anotar("ImprimirDANFEResumidoPDF", ANFe, &AStream);
  }
  void ImprimirEVENTO(const TNFe* ANFe) override { anotar("ImprimirEVENTO", ANFe); }
  void ImprimirEVENTOPDF(const TNFe* ANFe) override { anotar("ImprimirEVENTOPDF", ANFe); }
  void ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe) override {
    anotar("ImprimirEVENTOPDF", ANFe, &AStream);
  }
  void ImprimirINUTILIZACAO(const TNFe* ANFe) override { anotar("ImprimirINUTILIZACAO", ANFe); }
  void ImprimirINUTILIZACAOPDF(const TNFe* ANFe) override { anotar("ImprimirINUTILIZACAOPDF", ANFe); }
  void ImprimirINUTILIZACAOPDF(QIODevice& AStream, const TNFe* ANFe) override {
    anotar("ImprimirINUTILIZACAOPDF", ANFe, &AStream);
  }

private:
  void anotar(const char* Operacao, const TNFe* ANFe, QIODevice* Stream = nullptr) {
    Chamadas.push_back({QLatin1String(Operacao), ANFe, Stream != nullptr, Stream ? Stream->size() : -1});
    if (Stream)
      Stream->write("%PDF");
  }
};

// The invoice component as the main window's design sets it: NFC-e, layout
// 4.00, homologation, normal emission.
class NotasFiscaisTest : public ::testing::Test {
protected:
  NotasFiscaisTest() { FVelNFe.Configuracoes()->Geral().SetModeloDF(moNFCe); }

  TNotasFiscais& Lista() { return *FVelNFe.NotasFiscais(); }

  TVelNFe FVelNFe;
};

// ---- Published samples ----

TEST_F(NotasFiscaisTest, PublishedSamplesLoadFromTheStreamAndFromText) {
  struct Amostra {
    const char* arquivo;
    const char* chave;
    int itens;
    double vNF;
    const char* nProt;
    const char* emitente;
    const char* municipio;
    bool assinada;
  };
  const std::vector<Amostra> amostras = {
      {"NFCeProd1.xml", "41170410422724000187650010000000071000012588", 3, 9.90, "141170488039743",
       "Lumer Informática Serviços Digitais LTDA", "Santa Gertrudes do Assaí de Baixo", true},
      {"NFCeProd2.xml", "41170310422724000187650010000000061000005858", 1, 42.00, "141170361108204",
       "Lumer Informática LTDA", "Assaí", true},
      {"NFCeHom2.xml", "41170410422724000187650010000005101000010235", 1, 1500.00, "141170000192238",
       "Lumer Informática LTDA", "Assaí", true},
      {"nfce111.xml", "41200323285089000185650010000013051817822496", 4, 30.00, "141200000160021",
       "ANA F. ZCHROTKE MARTIN SORVETERIA", "GUAIRA", true},
      {"nfce112.xml", "41200323285089000185650010000013051817822496", 4, 30.00, "141200000160021",
       "ANA F. ZCHROTKE MARTIN SORVETERIA", "GUAIRA", true},
      {"nfce_mod65.xml", "35250655555555000191650010000001231000000013", 1, 20.00, "135250000000001",
       "EMPRESA DE TESTE LTDA", "SAO PAULO", false},
  };
  // The three ways in: the downloaded body, the body as text (one character
  // per byte), and the file's text decoded.
  struct Entrada {
    const char* nome;
    std::function<bool(TNotasFiscais&, const QByteArray&)> carregar;
  };
  const std::vector<Entrada> entradas = {
      {"LoadFromStream", [](TNotasFiscais& L, const QByteArray& B) { return L.LoadFromStream(B); }},
      {"LoadFromString bytes", [](TNotasFiscais& L, const QByteArray& B) { return L.LoadFromString(comoBytes(B)); }},
      {"LoadFromString text",
       [](TNotasFiscais& L, const QByteArray& B) { return L.LoadFromString(QString::fromUtf8(B)); }},
  };
  for (const Amostra& amostra : amostras) {
    const QByteArray bytes = bytesDe(QStringLiteral("nfce/") + QLatin1String(amostra.arquivo));
    for (const Entrada& entrada : entradas) {
      SCOPED_TRACE(std::string(amostra.arquivo) + " " + entrada.nome);
      Lista().Clear();
      ASSERT_TRUE(entrada.carregar(Lista(), bytes));
      ASSERT_EQ(Lista().Count(), 1);
      NotaFiscal& nota = *Lista().Items(0);
      const TNFe& modelo = nota.NFe();
      EXPECT_EQ(modelo.infNFe.ID, QStringLiteral("NFe") + QLatin1String(amostra.chave));
      EXPECT_EQ(nota.NumID(), QLatin1String(amostra.chave));
      EXPECT_EQ(modelo.Ide.modelo, 65);
      EXPECT_EQ(modelo.Det.Count(), amostra.itens);
      EXPECT_EQ(modelo.Total.ICMSTot.vNF, moeda(amostra.vNF));
      EXPECT_EQ(modelo.procNFe.nProt, QLatin1String(amostra.nProt));
      EXPECT_EQ(modelo.Emit.xNome, QString::fromUtf8(amostra.emitente));
      EXPECT_EQ(modelo.Emit.EnderEmit.xMun, QString::fromUtf8(amostra.municipio));
      EXPECT_EQ(nota.cStat(), 100);
      EXPECT_EQ(nota.Msg(), QStringLiteral("Autorizado o uso da NF-e"));
      EXPECT_TRUE(nota.Confirmada());
      EXPECT_TRUE(nota.Processada());
      EXPECT_FALSE(nota.Cancelada());
      // The note keeps the envelope as UTF-8 bytes behind a new declaration.
      EXPECT_TRUE(nota.XMLOriginal().startsWith(kDeclaracao + u'\n' + QLatin1String("<nfeProc")));
      EXPECT_TRUE(nota.XMLOriginal().endsWith(QLatin1String("</nfeProc>")));
      const QString original = Utf8BytesToString(TextToCodePage(nota.XMLOriginal(), CP_ACP));
      EXPECT_TRUE(original.contains(QString::fromUtf8(amostra.emitente)));
      EXPECT_TRUE(original.contains(QLatin1String("xmlns=\"http://www.portalfiscal.inf.br/nfe\"")));
      // An unsigned note would have to be signed first.
      if (amostra.assinada)
        EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());
      else
        EXPECT_EQ(MessageOf([&] { nota.XMLAssinado(); }),
                  QStringLiteral("Geração do XML da NF-e não suportada neste sistema"));
    }
  }
}

// ---- Cutting a text into invoices ----

TEST_F(NotasFiscaisTest, CutsTheTextIntoInvoices) {
  struct Caso {
    const char* nome;
    QString texto;
    std::vector<const char*> numeros;    // nNF of each note read
    std::vector<const char*> terminam;   // the end of each note's XML
  };
  const QString proc = QStringLiteral("<nfeProc versao=\"4.00\">") + nfe(QStringLiteral("21")) +
                       protocolo(QStringLiteral("100")) + QStringLiteral("</nfeProc>");
  const std::vector<Caso> casos = {
      {"two bare documents, in text order", nfe(QStringLiteral("11")) + u'\n' + nfe(QStringLiteral("12")),
       {"11", "12"}, {"</emit></infNFe></NFe>", "</emit></infNFe></NFe>"}},
      {"an nfeProc with text after it that holds no </NFe>",
       kDeclaracao + proc + QStringLiteral("\n<!-- fim --><outro/>"), {"21"}, {"</protNFe></nfeProc>"}},
      {"a procNFe envelope",
       QStringLiteral("<procNFe>") + nfe(QStringLiteral("31")) + QStringLiteral("</procNFe>"), {"31"},
       {"</NFe></procNFe>"}},
      {"an nfeProc, then a bare document", proc + QStringLiteral(" \t\r\n\x01") + nfe(QStringLiteral("51")),
       {"21", "51"}, {"</nfeProc>", "</NFe>"}},
      {"other letter cases do not end a document",
       QString(nfe(QStringLiteral("61"))).replace(QLatin1String("</NFe>"), QLatin1String("</nfe>")) +
           QString(nfe(QStringLiteral("62"))).replace(QLatin1String("</NFe>"), QLatin1String("</NFE>")),
       {}, {}},
      {"no text", QString(), {}, {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Lista().Clear();
    EXPECT_EQ(Lista().LoadFromString(caso.texto), !caso.numeros.empty());
    ASSERT_EQ(Lista().Count(), static_cast<int>(caso.numeros.size()));
    for (int i = 0; i < Lista().Count(); ++i) {
      const NotaFiscal& nota = *Lista().Items(i);
      EXPECT_EQ(nota.NFe().Ide.nNF, QByteArray(caso.numeros[static_cast<size_t>(i)]).toInt());
      EXPECT_TRUE(nota.XMLOriginal().endsWith(QLatin1String(caso.terminam[static_cast<size_t>(i)])))
          << nota.XMLOriginal().toStdString();
      // Each piece starts where the previous one ended, blanks dropped.
      const QString inicio = nota.XMLOriginal().mid(kDeclaracao.size(), 1);
      EXPECT_EQ(inicio, QStringLiteral("<"));
    }
  }
}

TEST_F(NotasFiscaisTest, EachInvoiceKeepsItsOwnProtocol) {
  // An envelope around nfe(Final) with the protocol of status Status.
  const auto envelope = [](const char* Nome, const char* Final, const char* Status) {
    const QString nome = QLatin1String(Nome);
    return u'<' + nome + QStringLiteral(" versao=\"4.00\">") + nfe(QLatin1String(Final)) +
           protocolo(QLatin1String(Status)) + QStringLiteral("</") + nome + u'>';
  };
  const auto nua = [](const char* Final) { return nfe(QLatin1String(Final)); };
  struct Caso {
    const char* nome;
    QString texto;
    std::vector<int> numeros;  // nNF of each note read
    std::vector<int> status;   // cStat of each note's protocol, 0 for none
  };
  const std::vector<Caso> casos = {
      {"bare, then nfeProc", nua("41") + u'\n' + envelope("nfeProc", "42", "100"), {41, 42}, {0, 100}},
      {"nfeProc, then bare", envelope("nfeProc", "41", "100") + nua("42"), {41, 42}, {100, 0}},
      {"nfeProc, then nfeProc", envelope("nfeProc", "41", "100") + envelope("nfeProc", "42", "101"),
       {41, 42}, {100, 101}},
      {"bare, then bare", nua("41") + nua("42"), {41, 42}, {0, 0}},
      {"two bare, then nfeProc", nua("41") + nua("42") + envelope("nfeProc", "43", "150"), {41, 42, 43},
       {0, 0, 150}},
      {"bare, then procNFe", nua("41") + envelope("procNFe", "42", "100"), {41, 42}, {0, 100}},
      {"procNFe, then bare", envelope("procNFe", "41", "101") + nua("42"), {41, 42}, {101, 0}},
      {"procNFe, then nfeProc", envelope("procNFe", "41", "101") + envelope("nfeProc", "42", "100"),
       {41, 42}, {101, 100}},
      {"nfeProc, bare, nfeProc",
       envelope("nfeProc", "41", "100") + nua("42") + envelope("nfeProc", "43", "135"), {41, 42, 43},
       {100, 0, 135}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Lista().Clear();
    EXPECT_TRUE(Lista().LoadFromString(caso.texto));
    ASSERT_EQ(Lista().Count(), static_cast<int>(caso.numeros.size()));
    for (int i = 0; i < Lista().Count(); ++i) {
      const NotaFiscal& nota = *Lista().Items(i);
      const size_t n = static_cast<size_t>(i);
      EXPECT_EQ(nota.NFe().Ide.nNF, caso.numeros[n]);
      EXPECT_EQ(nota.cStat(), caso.status[n]);
      // Each note's text holds its own invoice and nothing of the others.
      EXPECT_EQ(nota.XMLOriginal().count(QStringLiteral("</NFe>")), 1);
      EXPECT_EQ(nota.XMLOriginal().count(QStringLiteral("<protNFe")), caso.status[n] != 0 ? 1 : 0);
    }
  }
}

// The cut as it was: every envelope end in the whole remaining text counts,
// and the rest is copied after each invoice. The one-pass cut must give the
// same pieces on every text this handled correctly.
QStringList corteAnterior(const QString& Texto) {
  QStringList pedacos;
  QByteArray resto = TextToCodePage(Texto, CP_ACP);
  qsizetype fimNFe = resto.indexOf("</NFe>");
  while (fimNFe >= 0) {
    qsizetype fim = resto.indexOf("</nfeProc>");
    if (fim < 0)
      fim = resto.indexOf("</procNFe>");
    fim = fim >= 0 ? fim + 10 : fimNFe + 6;
    pedacos.append(CodePageToText(resto.left(fim), CP_ACP));
    resto = resto.mid(fim);
    qsizetype inicio = 0;
    while (inicio < resto.size() && static_cast<quint8>(resto[inicio]) <= 0x20)
      ++inicio;
    qsizetype final = resto.size();
    while (final > inicio && static_cast<quint8>(resto[final - 1]) <= 0x20)
      --final;
    resto = resto.mid(inicio, final - inicio);
    fimNFe = resto.indexOf("</NFe>");
  }
  return pedacos;
}

TEST_F(NotasFiscaisTest, TheOnePassCutGivesThePiecesOfTheFormerCut) {
  // The fixtures, decoded, without their declaration: the enveloped ones
  // first, then the bare ones.
  QStringList publicadas;
  for (const char* arquivo : {"nfce/NFCeProd1.xml", "nfce/NFCeProd2.xml", "nfce/NFCeHom2.xml", "nfce/nfce111.xml",
                              "nfce/nfce112.xml", "nfce/nfce_mod65.xml", "nfce310_pag.xml", "lista/aspas-mistas.xml",
                              "nfce400.xml", "itens400.xml", "nfe200.xml", "aspas_simples.xml"})
    publicadas.append(RemoveXmlDeclaration(QString::fromUtf8(bytesDe(QLatin1String(arquivo)))));

  std::vector<QString> textos(publicadas.begin(), publicadas.end());
  textos.push_back(publicadas.join(QStringLiteral("\r\n")));
  // Sequences of small invoices, every enveloped one before every bare one,
  // with blanks, control characters, comments or other text between them.
  const QStringList entre = {QString(), QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\t\x01 \n"),
                             QStringLiteral("<!-- lote -->"), QStringLiteral("\n lixo \n"), QStringLiteral("<a/>")};
  std::mt19937 sorteio(20240620);
  for (int sequencia = 0; sequencia < 20; ++sequencia) {
    const int envelopadas = static_cast<int>(sorteio() % 6);
    const int nuas = static_cast<int>(sorteio() % 6);
    // One kind of envelope per text: the former cut took any "</nfeProc>"
    // before a "</procNFe>".
    const QString nome = sorteio() % 3 == 0 ? QStringLiteral("procNFe") : QStringLiteral("nfeProc");
    QString texto = entre[static_cast<qsizetype>(sorteio() % entre.size())];
    for (int i = 0; i < envelopadas + nuas; ++i) {
      const QString final = QString::number(10 + i);
      QString nota = nfe(final);
      if (i < envelopadas) {
        nota = u'<' + nome + u'>' + nota + protocolo(QStringLiteral("100")) + QStringLiteral("</") + nome + u'>';
      }
      texto += nota + entre[static_cast<qsizetype>(sorteio() % entre.size())];
    }
    textos.push_back(texto);
  }

  for (size_t t = 0; t < textos.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "text " << t);
    const QStringList pedacos = corteAnterior(textos[t]);
    Lista().Clear();
    EXPECT_EQ(Lista().LoadFromString(textos[t]), !pedacos.isEmpty());
    ASSERT_EQ(Lista().Count(), pedacos.size());
    for (int i = 0; i < Lista().Count(); ++i) {
      EXPECT_EQ(Lista().Items(i)->XMLOriginal(), kDeclaracao + comoBytes(pedacos[i].toUtf8())) << i;
      EXPECT_FALSE(Lista().Items(i)->NumID().isEmpty()) << i;
    }
  }
}

// ---- Attribute quotes ----

// The values of a model that loading depends on: identity, items, totals,
// payments, protocol and signature, one line each.
QStringList valoresDe(const TNFe& Nota) {
  const auto dinheiro = [](Currency Valor) { return QString::number(Valor.Raw()); };
  QStringList valores = {Nota.infNFe.ID, QString::number(Nota.infNFe.Versao()), QString::number(Nota.Ide.nNF),
                         QString::number(Nota.Ide.dEmi, 'f', 8), Nota.Emit.CNPJCPF, Nota.Emit.xNome};
  for (int i = 0; i < Nota.Det.Count(); ++i) {
    const TDetCollectionItem& item = *Nota.Det.Items(i);
    valores << QStringLiteral("item %1: %2 %3 %4 %5 %6 %7 %8 %9")
                   .arg(item.Prod.nItem)
                   .arg(item.Prod.cProd, item.Prod.xProd, dinheiro(item.Prod.qCom))
                   .arg(item.Prod.vUnCom)
                   .arg(dinheiro(item.Prod.vProd), item.Prod.CFOP)
                   .arg(static_cast<int>(item.Imposto.ICMS.CSOSN))
                   .arg(dinheiro(item.Imposto.vTotTrib));
  }
  const TICMSTot& total = Nota.Total.ICMSTot;
  valores << QStringLiteral("total: ") + dinheiro(total.vBC) + u' ' + dinheiro(total.vICMS) + u' ' +
                 dinheiro(total.vProd) + u' ' + dinheiro(total.vDesc) + u' ' + dinheiro(total.vNF);
  for (int i = 0; i < Nota.pag.Count(); ++i) {
    const TpagCollectionItem& pagamento = *Nota.pag.Items(i);
    valores << QStringLiteral("pag: %1 %2").arg(static_cast<int>(pagamento.tPag)).arg(dinheiro(pagamento.vPag));
  }
  valores << QStringLiteral("troco: ") + dinheiro(Nota.pag.vTroco);
  const TProcNFe& protocolo = Nota.procNFe;
  valores << QStringLiteral("protocolo: %1 %2 %3 %4 %5 %6 %7")
                 .arg(protocolo.chNFe, protocolo.nProt, protocolo.digVal, protocolo.xMotivo)
                 .arg(protocolo.cStat)
                 .arg(protocolo.dhRecbto, 0, 'f', 8)
                 .arg(protocolo.verAplic);
  valores << Nota.signature.URI << Nota.signature.DigestValue << Nota.infNFeSupl.qrCode << Nota.InfAdic.infCpl;
  return valores;
}

TEST_F(NotasFiscaisTest, ReadsEachAttributeWithTheQuoteItOpensWith) {
  // The published invoice, and the same invoice with the numbers of items 1
  // and 3, the signature's reference and the protocol's version between
  // apostrophes while every other attribute keeps its double quotes.
  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("nfce/NFCeProd1.xml"))));
  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("lista/aspas-mistas.xml"))));
  ASSERT_EQ(Lista().Count(), 2);
  const TNFe& original = Lista().Items(0)->NFe();
  const TNFe& mista = Lista().Items(1)->NFe();
  ASSERT_EQ(mista.Det.Count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(mista.Det.Items(i)->Prod.nItem, i + 1);
  EXPECT_EQ(mista.procNFe.nProt, QStringLiteral("141170488039743"));
  EXPECT_EQ(mista.signature.URI, QStringLiteral("#NFe41170410422724000187650010000000071000012588"));
  EXPECT_EQ(valoresDe(mista), valoresDe(original));
}

TEST_F(NotasFiscaisTest, LoadingAppendsAndCountsTheNotesAlreadyThere) {
  ASSERT_TRUE(Lista().LoadFromString(nfe(QStringLiteral("11"))));
  // A text without documents adds nothing but the list is not empty.
  EXPECT_TRUE(Lista().LoadFromStream(QByteArray()));
  EXPECT_TRUE(Lista().LoadFromString(nfe(QStringLiteral("12"))));
  ASSERT_EQ(Lista().Count(), 2);
  EXPECT_EQ(Lista().Items(1)->NFe().Ide.nNF, 12);
  Lista().Clear();
  EXPECT_EQ(Lista().Count(), 0);
  EXPECT_FALSE(Lista().LoadFromStream(QByteArray()));
}

TEST_F(NotasFiscaisTest, AReaderErrorKeepsTheNotesCutSoFarAndStopsTheLoad) {
  const QString semId = QStringLiteral("<NFe><infNFe versao=\"4.00\"></infNFe></NFe>");
  const QString texto = nfe(QStringLiteral("11")) + semId + nfe(QStringLiteral("13"));
  EXPECT_EQ(MessageOf([&] { Lista().LoadFromString(texto); }),
            QStringLiteral("Não encontrei o atributo: Id"));
  // The failing note was added before it was read; the third never was.
  ASSERT_EQ(Lista().Count(), 2);
  EXPECT_EQ(Lista().Items(0)->NFe().Ide.nNF, 11);
  EXPECT_TRUE(Lista().Items(1)->XMLOriginal().endsWith(semId));
}

// ---- What no authorised invoice holds ----

namespace {

// An NF-e whose number is Numero, with Itens items before its totals and
// the additional information infAdFisco and infCpl.
QString nfeCom(int Numero, int Itens, const QString& InfAdFisco = QString(), const QString& InfCpl = QString()) {
  QString itens;
  for (int k = 1; k <= Itens; ++k)
    itens += QStringLiteral("<det nItem=\"%1\"><prod><xProd>P%1</xProd></prod></det>").arg(k);
  return QStringLiteral(
             "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe35240612345678000195650010000000%1\" "
             "versao=\"4.00\"><ide><nNF>%1</nNF></ide>%2<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>"
             "<infAdic><infAdFisco>%3</infAdFisco><infCpl>%4</infCpl></infAdic></infNFe></NFe>")
      .arg(QString::number(Numero), itens, InfAdFisco, InfCpl);
}

QString varias(int Notas) {
  QString texto;
  for (int n = 1; n <= Notas; ++n)
    texto += nfeCom(n, 1);
  return texto;
}

}  // namespace

// The limits of the national layout, at each limit and one past it. A text
// past a limit is refused with its reason and leaves none of its notes,
// those it cut before the one past the limit included; a note loaded before
// stays. Character references are counted as the characters they stand for,
// and a character outside the 16-bit range counts once.
TEST_F(NotasFiscaisTest, TextsPastTheLayoutsLimitsAreRefusedWhole) {
  struct Caso {
    const char* nome;
    QString texto;
    QString erro;  // empty: loads
    int notas;     // notes of the text when it loads
    int itens;     // items of its last note
    qsizetype infAdFisco, infCpl;  // 16-bit units of its last note's texts
  };
  const QString a = QStringLiteral("a");
  const QString referencia = QStringLiteral("&#x41;");
  const QString foraDoPlano = QStringLiteral("&#x1F600;");
  const QString notas = QStringLiteral("Documento com mais de 50 notas fiscais");
  const QString itens = QStringLiteral("NF-e com mais de 990 itens");
  const QString cpl = QStringLiteral("infCpl com mais de 5000 caracteres");
  const QString fisco = QStringLiteral("infAdFisco com mais de 2000 caracteres");
  const std::vector<Caso> casos = {
      {"50 invoices", varias(50), {}, 50, 1, 0, 0},
      {"51 invoices", varias(51), notas},
      {"990 items", nfeCom(1, 990), {}, 1, 990, 0, 0},
      {"991 items", nfeCom(1, 991), itens},
      {"991 items in the second invoice", nfeCom(1, 1) + nfeCom(2, 991), itens},
      {"infCpl of 5000", nfeCom(1, 1, {}, a.repeated(5000)), {}, 1, 1, 0, 5000},
      {"infCpl of 5001", nfeCom(1, 1, {}, a.repeated(5001)), cpl},
      {"infAdFisco of 2000", nfeCom(1, 1, a.repeated(2000)), {}, 1, 1, 2000, 0},
      {"infAdFisco of 2001", nfeCom(1, 1, a.repeated(2001)), fisco},
      {"infCpl of 5000 references, 30000 long", nfeCom(1, 1, {}, referencia.repeated(5000)), {}, 1, 1, 0, 5000},
      {"infCpl of 5001 references", nfeCom(1, 1, {}, referencia.repeated(5001)), cpl},
      {"infCpl of 5000 characters outside the 16-bit range", nfeCom(1, 1, {}, foraDoPlano.repeated(5000)), {}, 1,
       1, 0, 10000},
      {"infCpl of 5001 characters outside the 16-bit range", nfeCom(1, 1, {}, foraDoPlano.repeated(5001)), cpl},
      {"infCpl of 5000 characters with blanks around", nfeCom(1, 1, {}, u' ' + a.repeated(5000) + u' '), {}, 1, 1,
       0, 5000},
      {"infAdFisco of 2001 in a CDATA section",
       nfeCom(1, 1, QStringLiteral("&lt;![CDATA[") + a.repeated(2001) + QStringLiteral("]]&gt;")), fisco},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromString(nfe(QStringLiteral("99"))));
    if (!caso.erro.isEmpty()) {
      EXPECT_EQ(MessageOf([&] { Lista().LoadFromString(caso.texto); }), caso.erro);
      ASSERT_EQ(Lista().Count(), 1);
      EXPECT_EQ(Lista().Items(0)->NFe().Ide.nNF, 99);
      continue;
    }
    ASSERT_TRUE(Lista().LoadFromString(caso.texto));
    ASSERT_EQ(Lista().Count(), 1 + caso.notas);
    const TNFe& ultima = Lista().Items(caso.notas)->NFe();
    EXPECT_EQ(ultima.Ide.nNF, caso.notas);
    EXPECT_EQ(ultima.Det.Count(), caso.itens);
    EXPECT_EQ(ultima.InfAdic.infAdFisco.size(), caso.infAdFisco);
    EXPECT_EQ(ultima.InfAdic.infCpl.size(), caso.infCpl);
  }
}

// The error of a refused text is the reader's kind of error, so that it
// fails the request's attempt as any other reader error does.
TEST_F(NotasFiscaisTest, ARefusedTextRaisesTheLimitError) {
  EXPECT_THROW(Lista().LoadFromString(varias(51)), ELimiteNFe);
  EXPECT_EQ(Lista().Count(), 0);
}

// What a text's reading builds is charged, as it is read, to the account of
// the request being served, and given back when the list lets its notes go:
// the forms the load makes of the text too, which at their peak hold five
// times its bytes. Under the program's bound (16 times the bytes brought,
// plus 16 MiB) and budget a published invoice and the most items one
// invoice may hold load; invoices of empty items, each of which the model
// and the receipts take kilobytes for, pass the bound, and one invoice of
// 12 MB of text (no authorised invoice is a tenth of that) passes an
// account's share: both are refused whole with the download's refusal, the
// notes loaded before staying.
TEST_F(NotasFiscaisTest, WhatTheReadingBuildsIsChargedToTheRequest) {
  const QString itemVazio = QStringLiteral("<det nItem=\"1\"></det>");
  QByteArray itensVazios;
  for (int n = 1; n <= TNotasFiscais::MaximoNotas; ++n)
    itensVazios += nfeCom(n, 0).replace(QStringLiteral("<total>"), itemVazio.repeated(TNFeR::MaximoItens) +
                                                                       QStringLiteral("<total>")).toUtf8();
  const struct Caso {
    const char* nome;
    QByteArray texto;
    bool carrega;
  } casos[] = {
      {"published invoice", bytesDe(QStringLiteral("nfce/nfce111.xml")), true},
      {"990 named items", nfeCom(1, TNFeR::MaximoItens).toUtf8(), true},
      {"50 invoices of 990 empty items", itensVazios, false},
      {"one invoice of 12 MB of text",
       nfeCom(1, 1).replace(QStringLiteral("<total>"),
                            QStringLiteral("<obsCont>%1</obsCont><total>")
                                .arg(QString(12 * 1000 * 1000, u'x')))
           .toUtf8(),
       false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TVelMemoryBudget orcamento;
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromString(nfe(QStringLiteral("99"))));
    {
      const TVelMemoryScope escopo(orcamento, QByteArrayLiteral("cliente"), caso.texto.size());
      if (caso.carrega) {
        ASSERT_TRUE(Lista().LoadFromStream(caso.texto));
        EXPECT_GT(orcamento.Held(), 2 * caso.texto.size());
        EXPECT_GE(escopo.Taken(), 5 * caso.texto.size());
      } else {
        const QString erro = MessageOf([&] { Lista().LoadFromStream(caso.texto); });
        EXPECT_TRUE(erro.startsWith(QStringLiteral("Download recusado: "))) << erro.toStdString();
        EXPECT_EQ(Lista().Count(), 1);
        EXPECT_EQ(orcamento.Held(), 0);
      }
      EXPECT_LE(escopo.Taken(), escopo.Ceiling());
    }
    Lista().Clear();
    EXPECT_EQ(orcamento.Held(), 0);
  }
}

// Each form a load makes of a text is charged for as long as it lives, so
// that a request's bound below what the load holds at its peak refuses it:
// the text decoded from the body (two bytes a character) until it is cut,
// the Windows-1252 bytes it is cut as (a byte a character) until its last
// invoice is cut from them, and the XML each invoice keeps (two bytes a
// character) for as long as the invoice lives. A small invoice followed by
// a megabyte of blanks holds its decoded text and its bytes at once, three
// bytes a byte of the body, and keeps next to nothing; one invoice of a
// megabyte holds, while it is read, its piece (four bytes a byte), its XML
// and its reader's text, about eight, and keeps the last two, four. Each
// refusing bound sits below the peak with its charge and above the peak
// without it.
TEST_F(NotasFiscaisTest, EachFormOfTheTextIsChargedWhileItLives) {
  constexpr int Mega = 1000 * 1000;
  const QByteArray notaEBrancos = nfe(QStringLiteral("01")).toUtf8() + QByteArray(Mega, ' ');
  const QByteArray notaGrande =
      nfeCom(1, 1)
          .replace(QStringLiteral("<total>"),
                   QStringLiteral("<obsCont>%1</obsCont><total>").arg(QString(Mega, u'x')))
          .toUtf8();
  // Bounds and charges in bytes a byte of the text.
  const struct Caso {
    const char* nome;
    QByteArray texto;
    double limite;  // the request's bound
    double mantido;  // what the loaded list keeps charged; < 0: refused
  } casos[] = {
      {"the decoded text", notaEBrancos, 1.5, -1},
      {"the Windows-1252 bytes beside the decoded text", notaEBrancos, 2.5, -1},
      {"a body of blanks under a bound over its peak", notaEBrancos, 3.2, 0},
      {"the XML an invoice keeps", notaGrande, 7, -1},
      {"one large invoice under a bound over its peak", notaGrande, 8.2, 4},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto porByte = [&](qint64 Bytes) { return double(Bytes) / caso.texto.size(); };
    TVelMemoryBudget orcamento;
    Lista().Clear();
    {
      const TVelRequestBound limite{0, static_cast<qint64>(caso.limite * caso.texto.size())};
      const TVelMemoryScope escopo(orcamento, QByteArrayLiteral("cliente"), caso.texto.size(), limite);
      const QString erro = MessageOf([&] { Lista().LoadFromStream(caso.texto); });
      if (caso.mantido >= 0) {
        EXPECT_EQ(erro, QStringLiteral("<no exception>"));
        EXPECT_EQ(Lista().Count(), 1);
        EXPECT_NEAR(porByte(orcamento.Held()), caso.mantido, 0.1);
      } else {
        EXPECT_TRUE(erro.startsWith(QStringLiteral("Download recusado: memória do pedido")))
            << erro.toStdString() << ", peak " << porByte(escopo.Taken()) << " bytes a byte";
        EXPECT_EQ(Lista().Count(), 0);
      }
      EXPECT_LE(escopo.Taken(), escopo.Ceiling());
    }
    Lista().Clear();
    EXPECT_EQ(orcamento.Held(), 0);
  }
}

// ---- Declarations and code pages ----

TEST_F(NotasFiscaisTest, ReadsUtf8WithOrWithoutDeclarationAndWindows1252) {
  struct Caso {
    const char* arquivo;
    bool pelaStream;
  };
  const std::vector<Caso> casos = {
      {"utf8-declarado.xml", true},       {"utf8-declarado.xml", false},
      {"utf8-sem-declaracao.xml", true},  {"utf8-sem-declaracao.xml", false},
      {"windows1252.xml", true},          {"windows1252.xml", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.arquivo) + (caso.pelaStream ? " stream" : " text"));
    const QByteArray bytes = bytesDe(QStringLiteral("lista/") + QLatin1String(caso.arquivo));
    Lista().Clear();
    ASSERT_TRUE(caso.pelaStream ? Lista().LoadFromStream(bytes) : Lista().LoadFromString(comoBytes(bytes)));
    ASSERT_EQ(Lista().Count(), 1);
    const NotaFiscal& nota = *Lista().Items(0);
    EXPECT_EQ(nota.NFe().Emit.xNome, QStringLiteral("Padaria São João & Filhos"));
    EXPECT_EQ(nota.NFe().Emit.EnderEmit.xMun, QStringLiteral("Ribeirão Preto"));
    // Á and Í are C3 81 and C3 8D in UTF-8: bytes Windows-1252 leaves undefined.
    ASSERT_EQ(nota.NFe().Det.Count(), 1);
    EXPECT_EQ(nota.NFe().Det.Items(0)->Prod.xProd, QStringLiteral("ÁGUA DE CÔCO ÍNDIO"));
    // Whatever came in, the note keeps UTF-8 bytes behind one declaration.
    EXPECT_TRUE(nota.XMLOriginal().startsWith(kDeclaracao));
    EXPECT_EQ(nota.XMLOriginal().count(QLatin1String("<?xml")), 1);
    EXPECT_TRUE(Utf8BytesToString(TextToCodePage(nota.XMLOriginal(), CP_ACP))
                    .contains(QStringLiteral("<xProd>ÁGUA DE CÔCO ÍNDIO</xProd>")));
  }
}

TEST_F(NotasFiscaisTest, WhichTextsAreReadAsUtf8) {
  struct Caso {
    const char* nome;
    QString texto;
    QString emitente;
    QString inicioDoXml;  // what the stored XML holds after its declaration
  };
  const QString emUtf8 = comoBytes(QStringLiteral("Café Ñandú").toUtf8());  // "CafÃ© Ã‘andÃº"
  const QString outraDeclaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
  const QString nfe = QStringLiteral("<NFe");
  const std::vector<Caso> casos = {
      {"decoded text with a UTF-8 declaration stays as it is",
       kDeclaracao + ::nfe(QStringLiteral("11"), QStringLiteral("Café Ñandú")), QStringLiteral("Café Ñandú"), nfe},
      {"UTF-8 bytes with a lower-case declaration",
       QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + ::nfe(QStringLiteral("11"), emUtf8),
       QStringLiteral("Café Ñandú"), nfe},
      {"UTF-8 bytes after a byte-order mark",
       comoBytes("\xEF\xBB\xBF") + kDeclaracao + ::nfe(QStringLiteral("11"), emUtf8), QStringLiteral("Café Ñandú"),
       nfe},
      {"UTF-8 bytes with another encoding declared stay Windows-1252",
       outraDeclaracao + ::nfe(QStringLiteral("11"), emUtf8), emUtf8, outraDeclaracao + nfe},
      {"bytes that are not valid UTF-8 are Windows-1252",
       ::nfe(QStringLiteral("11"), emUtf8 + QStringLiteral(" ç")), emUtf8 + QStringLiteral(" ç"), nfe},
      {"characters Windows-1252 lacks become their base letter or ?",
       ::nfe(QStringLiteral("11"), QStringLiteral("Łódź Ős 中")), QStringLiteral("?ódz Os ?"), nfe},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromString(caso.texto));
    EXPECT_EQ(Lista().Items(0)->NFe().Emit.xNome, caso.emitente);
    EXPECT_EQ(Lista().Items(0)->XMLOriginal().mid(kDeclaracao.size(), caso.inicioDoXml.size()),
              caso.inicioDoXml);

    // A body of bytes loads as the text of those bytes, one character each.
    const QByteArray bytes = TextToCodePage(caso.texto, CP_ACP);
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromString(CodePageToText(bytes, CP_ACP)));
    const QString emitente = Lista().Items(0)->NFe().Emit.xNome;
    const QString xml = Lista().Items(0)->XMLOriginal();
    Lista().Clear();
    ASSERT_TRUE(Lista().LoadFromStream(bytes));
    EXPECT_EQ(Lista().Items(0)->NFe().Emit.xNome, emitente);
    EXPECT_EQ(Lista().Items(0)->XMLOriginal(), xml);
  }
}

TEST_F(NotasFiscaisTest, LerXMLOfOneNote) {
  NotaFiscal& nota = *Lista().Add();
  // UTF-8 bytes with their declaration are stored as they stand.
  const QString emBytes = comoBytes((kDeclaracao + nfe(QStringLiteral("11"), QStringLiteral("Pão"))).toUtf8());
  EXPECT_TRUE(nota.LerXML(emBytes));
  EXPECT_EQ(nota.NFe().Emit.xNome, QStringLiteral("Pão"));
  EXPECT_EQ(nota.XMLOriginal(), emBytes);
  EXPECT_EQ(nota.XML(), emBytes);

  // Decoded text gains the declaration and is stored as UTF-8 bytes.
  nota.SetXML(nfe(QStringLiteral("12"), QStringLiteral("Açaí")) + QStringLiteral("<Signature/>"));
  EXPECT_EQ(nota.NFe().Ide.nNF, 12);
  EXPECT_EQ(nota.NFe().Emit.xNome, QStringLiteral("Açaí"));
  EXPECT_EQ(nota.XMLOriginal(),
            kDeclaracao + comoBytes((nfe(QStringLiteral("12"), QStringLiteral("Açaí")) +
                                     QStringLiteral("<Signature/>")).toUtf8()));
  EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());
}

// ---- Presets ----

TEST_F(NotasFiscaisTest, NewNotesArePresetFromTheConfiguration) {
  struct Caso {
    const char* nome;
    TfisModeloDF modelo;
    TfisVersaoDF versao;
    TfisTipoAmbiente ambiente;
    TfisTipoEmissao emissao;
    bool comImpressora;
    int modeloEsperado;
    double versaoEsperada;
    TfisTipoImpressao tpImp;
  };
  const std::vector<Caso> casos = {
      {"the design's settings", moNFCe, ve400, taHomologacao, teNormal, false, 65, 4.0, tiSemGeracao},
      {"NF-e 3.10 in production, contingency, printer linked", moNFe, ve310, taProducao, teContingencia, true,
       55, 3.1, tiRetrato},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TVelNFe componente;
    TConfiguracoesNFe& configuracoes = *componente.Configuracoes();
    configuracoes.Geral().SetModeloDF(caso.modelo);
    configuracoes.Geral().SetVersaoDF(caso.versao);
    configuracoes.Geral().SetFormaEmissao(caso.emissao);
    configuracoes.WebServices().SetAmbiente(caso.ambiente);
    ImpressoraFalsa impressora;
    impressora.Tipo = tiRetrato;
    if (caso.comImpressora)
      componente.SetDANFE(&impressora);

    const TNFe& nfe = componente.NotasFiscais()->Add()->NFe();
    EXPECT_EQ(nfe.Ide.modelo, caso.modeloEsperado);
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), caso.versaoEsperada);
    EXPECT_EQ(nfe.Ide.tpNF, tnSaida);
    EXPECT_EQ(nfe.Ide.indPag, ipVista);
    EXPECT_EQ(nfe.Ide.verProc, QStringLiteral("VelNFe"));
    EXPECT_EQ(nfe.Ide.tpAmb, caso.ambiente);
    EXPECT_EQ(nfe.Ide.tpEmis, caso.emissao);
    EXPECT_EQ(nfe.Ide.tpImp, caso.tpImp);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.nro, QStringLiteral("SEM NUMERO"));
    EXPECT_EQ(nfe.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
    componente.SetDANFE(nullptr);
  }
}

TEST_F(NotasFiscaisTest, TheReaderOverwritesThePresetsTheXmlCarries) {
  FVelNFe.Configuracoes()->Geral().SetModeloDF(moNFe);
  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("nfce/NFCeProd2.xml"))));
  const TNFe& nfe = Lista().Items(0)->NFe();
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 3.1);
  EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
  EXPECT_EQ(nfe.Ide.verProc, QStringLiteral("SicOk ERP v1.0.0"));
}

// ---- List operations ----

TEST_F(NotasFiscaisTest, ListItemsAndCopies) {
  EXPECT_EQ(MessageOf([] { TNotasFiscais semDono(nullptr); }), QStringLiteral("AOwner deve ser do tipo TVelNFe"));
  EXPECT_EQ(&Lista().VelNFe(), &FVelNFe);
  EXPECT_EQ(&Lista().Configuracoes(), FVelNFe.Configuracoes());

  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("nfce/nfce111.xml"))));
  NotaFiscal* inserida = Lista().Insert(0);
  EXPECT_EQ(Lista().GetItem(0), inserida);
  EXPECT_EQ(Lista()[1]->NFe().Ide.nNF, 1305);
  EXPECT_EQ(MessageOf([&] { Lista().Insert(3); }), QStringLiteral("List index out of bounds (3)"));
  EXPECT_EQ(MessageOf([&] { Lista().Items(2); }), QStringLiteral("List index out of bounds (2)"));

  // A copy owns its own items.
  Lista().SetItem(0, *Lista().Items(1));
  const NotaFiscal& copia = *Lista().Items(0);
  const NotaFiscal& fonte = *Lista().Items(1);
  EXPECT_EQ(copia.NFe().infNFe.ID, fonte.NFe().infNFe.ID);
  EXPECT_EQ(copia.XMLOriginal(), fonte.XMLOriginal());
  ASSERT_EQ(copia.NFe().Det.Count(), 4);
  EXPECT_NE(copia.NFe().Det.Items(0), fonte.NFe().Det.Items(0));
  EXPECT_EQ(copia.NFe().Det.Items(1)->Prod.xProd, QStringLiteral("Gelato Grande"));
}

TEST_F(NotasFiscaisTest, LoadFromFileNamesTheNotesItAdds) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  const QString arquivo = pasta.filePath(QStringLiteral("duas.xml"));
  WriteFileBytes(arquivo, (nfe(QStringLiteral("11")) + nfe(QStringLiteral("12"))).toUtf8());
  Lista().Add();
  ASSERT_TRUE(Lista().LoadFromFile(arquivo));
  ASSERT_EQ(Lista().Count(), 3);
  EXPECT_TRUE(Lista().Items(0)->NomeArq().isEmpty());
  EXPECT_EQ(Lista().Items(1)->NomeArq(), arquivo);
  EXPECT_EQ(Lista().Items(2)->NomeArq(), arquivo);

  const QString falta = pasta.filePath(QStringLiteral("falta.xml"));
  EXPECT_TRUE(MessageOf([&] { Lista().LoadFromFile(falta); })
                  .startsWith(QStringLiteral("Cannot open file \"") + falta + u'"'));
}

// ---- Printing ----

TEST_F(NotasFiscaisTest, PrintingWithoutAReceiptPrinterRaises) {
  ASSERT_TRUE(Lista().LoadFromString(nfe(QStringLiteral("11"))));
  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  const std::vector<std::function<void()>> daLista = {
      [&] { Lista().Imprimir(); },          [&] { Lista().ImprimirCancelado(); },
      [&] { Lista().ImprimirResumido(); },  [&] { Lista().ImprimirPDF(); },
      [&] { Lista().ImprimirPDF(stream); }, [&] { Lista().ImprimirResumidoPDF(); },
      [&] { Lista().ImprimirResumidoPDF(stream); },
  };
  for (size_t i = 0; i < daLista.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MessageOf(daLista[i]), QStringLiteral("Componente DANFE não associado."));
  }
  NotaFiscal& nota = *Lista().Items(0);
  const std::vector<std::function<void()>> daNota = {
      [&] { nota.Imprimir(); }, [&] { nota.ImprimirPDF(); }, [&] { nota.ImprimirPDF(stream); }};
  for (size_t i = 0; i < daNota.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MessageOf(daNota[i]), QStringLiteral("Componente DANFCe não associado."));
    FVelNFe.Configuracoes()->Geral().SetModeloDF(moNFe);
    EXPECT_EQ(MessageOf(daNota[i]), QStringLiteral("Componente DANFe não associado."));
    FVelNFe.Configuracoes()->Geral().SetModeloDF(moNFCe);
  }
  EXPECT_THROW(Lista().Imprimir(), EVelNFeException);
  EXPECT_THROW(nota.Imprimir(), EVelNFeException);
}

TEST_F(NotasFiscaisTest, PrintingReachesTheReceiptPrinter) {
  ImpressoraFalsa impressora;
  FVelNFe.SetDANFE(&impressora);
  ASSERT_TRUE(Lista().LoadFromString(nfe(QStringLiteral("11"))));
  NotaFiscal& nota = *Lista().Items(0);
  const TNFe* modelo = &nota.NFe();
  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  struct Caso {
    const char* nome;
    std::function<void()> imprimir;
    const char* operacao;
    const TNFe* nfe;
    bool comStream;
  };
  const std::vector<Caso> casos = {
      {"Imprimir", [&] { Lista().Imprimir(); }, "ImprimirDANFE", nullptr, false},
      {"ImprimirCancelado", [&] { Lista().ImprimirCancelado(); }, "ImprimirDANFECancelado", nullptr, false},
      {"ImprimirResumido", [&] { Lista().ImprimirResumido(); }, "ImprimirDANFEResumido", nullptr, false},
      {"ImprimirPDF", [&] { Lista().ImprimirPDF(); }, "ImprimirDANFEPDF", nullptr, false},
      {"ImprimirPDF(stream)", [&] { Lista().ImprimirPDF(stream); }, "ImprimirDANFEPDF", nullptr, true},
      {"ImprimirResumidoPDF", [&] { Lista().ImprimirResumidoPDF(); }, "ImprimirDANFEResumidoPDF", nullptr, false},
      {"ImprimirResumidoPDF(stream)", [&] { Lista().ImprimirResumidoPDF(stream); }, "ImprimirDANFEResumidoPDF",
       nullptr, true},
      {"note Imprimir", [&] { nota.Imprimir(); }, "ImprimirDANFE", modelo, false},
      {"note ImprimirPDF", [&] { nota.ImprimirPDF(); }, "ImprimirDANFEPDF", modelo, false},
      {"note ImprimirPDF(stream)", [&] { EXPECT_TRUE(nota.ImprimirPDF(stream)); }, "ImprimirDANFEPDF", modelo,
       true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    impressora.Chamadas.clear();
    caso.imprimir();
    ASSERT_EQ(impressora.Chamadas.size(), 1u);
    const ImpressoraFalsa::Chamada& chamada = impressora.Chamadas[0];
    EXPECT_EQ(chamada.Operacao, QLatin1String(caso.operacao));
    EXPECT_EQ(chamada.NFe, caso.nfe);
    EXPECT_EQ(chamada.ComStream, caso.comStream);
  }
  // The note empties the stream before the printer writes into it; the
  // list hands it over as it is.
  stream.buffer() = "anterior";
  impressora.Chamadas.clear();
  nota.ImprimirPDF(stream);
  Lista().ImprimirPDF(stream);
  ASSERT_EQ(impressora.Chamadas.size(), 2u);
  EXPECT_EQ(impressora.Chamadas[0].TamanhoDoStream, 0);
  EXPECT_EQ(impressora.Chamadas[1].TamanhoDoStream, 4);
  FVelNFe.SetDANFE(nullptr);
}

// ---- Checks, writing and the services this system lacks ----

TEST_F(NotasFiscaisTest, BusinessRulesCheckTheAccessKey) {
  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("nfce/NFCeProd2.xml"))));
  QString erros;
  EXPECT_TRUE(Lista().ValidarRegrasdeNegocios(erros));
  EXPECT_TRUE(erros.isEmpty());

  // nfce111: the key says normal emission, the document offline contingency.
  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("nfce/nfce111.xml"))));
  NotaFiscal& nota = *Lista().Items(1);
  EXPECT_FALSE(Lista().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(nota.ErroRegrasdeNegocios(),
            QStringLiteral("Erro(s) nas Regras de negócios da nota: 1305\r\n"
                           "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação "
                           "dos campos correspondentes\r\n"));
  EXPECT_EQ(erros, nota.ErroRegrasdeNegocios() + QStringLiteral("\r\n"));

  // The key of the document's own data passes; with a wrong check digit
  // only that rule is broken.
  nota.NFe().infNFe.ID = QStringLiteral("NFe41200323285089000185650010000013059817822491");
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios()) << nota.ErroRegrasdeNegocios().toStdString();
  nota.NFe().infNFe.ID = QStringLiteral("NFe41200323285089000185650010000013059817822497");
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(),
            QStringLiteral("Erro(s) nas Regras de negócios da nota: 1305\r\n"
                           "253-Rejeição: Digito Verificador da chave de acesso composta inválida\r\n"));
}

TEST_F(NotasFiscaisTest, SavesTheXmlItLoaded) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  const QByteArray bytes = bytesDe(QStringLiteral("lista/utf8-declarado.xml"));
  ASSERT_TRUE(Lista().LoadFromStream(bytes));
  NotaFiscal& nota = *Lista().Items(0);
  const QByteArray esperado = bytes;  // the declaration kept, the bytes unchanged

  ASSERT_TRUE(nota.GravarXML(QString(), pasta.path()));
  const QString arquivo = pasta.filePath(QStringLiteral("35240612345678000195650010000007891123456785-nfe.xml"));
  EXPECT_EQ(nota.NomeArq(), arquivo);
  EXPECT_EQ(ReadFileBytes(arquivo), esperado.left(esperado.size() - 1));

  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  stream.write("lixo anterior que a nota apaga");
  EXPECT_TRUE(nota.GravarStream(stream));
  EXPECT_EQ(stream.data(), ReadFileBytes(arquivo));

  const QString outro = pasta.filePath(QStringLiteral("outro.xml"));
  ASSERT_TRUE(Lista().GravarXML(outro));
  EXPECT_EQ(nota.NomeArq(), outro);
  EXPECT_EQ(ReadFileBytes(outro), ReadFileBytes(arquivo));

  NotaFiscal& vazia = *Lista().Add();
  EXPECT_EQ(MessageOf([&] { vazia.CalcularNomeArquivoCompleto(); }),
            QStringLiteral("ID Inválido. Impossível Salvar XML"));
  EXPECT_EQ(vazia.CalcularNomeArquivoCompleto(QStringLiteral("a.xml"), QStringLiteral("/tmp/x")),
            QStringLiteral("/tmp/x/a.xml"));
  EXPECT_EQ(vazia.CalcularNomeArquivoCompleto(QStringLiteral("/outra/a.xml"), QStringLiteral("/tmp/x")),
            QStringLiteral("/outra/a.xml"));
}

TEST_F(NotasFiscaisTest, ValidationAndSignatureChecks) {
  QString erros;
  EXPECT_FALSE(Lista().VerificarAssinatura(erros));
  EXPECT_EQ(erros, QStringLiteral("Nenhuma NFCe carregada"));

  // A note without XML: nothing to check.
  NotaFiscal& vazia = *Lista().Add();
  EXPECT_EQ(MessageOf([&] { Lista().Validar(); }),
            QStringLiteral("Falha na validação dos dados da nota: 0\r\n\r\nNFe não encontrada no XML"));
  EXPECT_EQ(vazia.ErroValidacao(), QStringLiteral("Falha na validação dos dados da nota: 0\r\n"));
  FVelNFe.Configuracoes()->Geral().SetExibirErroSchema(false);
  EXPECT_EQ(MessageOf([&] { vazia.Validar(); }), QStringLiteral("Falha na validação dos dados da nota: 0\r\n"));
  EXPECT_FALSE(Lista().VerificarAssinatura(erros));
  EXPECT_EQ(erros, QStringLiteral("Falha na validação da assinatura da nota: 0\r\nNFe não encontrada no XML\r\n"));

  // A loaded note reaches the signing service, which this system lacks.
  Lista().Clear();
  ASSERT_TRUE(Lista().LoadFromStream(bytesDe(QStringLiteral("nfce/NFCeProd2.xml"))));
  EXPECT_EQ(MessageOf([&] { Lista().VerificarAssinatura(erros); }),
            QStringLiteral("Verificação de assinatura digital não suportada neste sistema"));
  QTemporaryDir schemas;
  ASSERT_TRUE(schemas.isValid());
  WriteFileBytes(schemas.filePath(QStringLiteral("nfe_v3.10.xsd")), "<xs:schema/>");
  FVelNFe.Configuracoes()->Arquivos().SetPathSchemas(schemas.path());
  EXPECT_EQ(MessageOf([&] { Lista().Validar(); }),
            QStringLiteral("Validação de XML por schema não suportada neste sistema"));
}

TEST_F(NotasFiscaisTest, OperationsThisSystemDoesNotSupport) {
  struct Caso {
    const char* nome;
    std::function<void()> operacao;
    const char* mensagem;
  };
  const std::vector<Caso> casos = {
      {"GerarXML", [&] { Lista().Add()->GerarXML(); }, "Geração do XML da NF-e não suportada neste sistema"},
      {"GerarTXT", [&] { Lista().Add()->GerarTXT(); }, "Geração do TXT da NF-e não suportada neste sistema"},
      {"LoadFromIni", [&] { Lista().LoadFromIni(QStringLiteral("[ide]")); },
       "Leitura de INI da NF-e não suportada neste sistema"},
      {"GerarIni", [&] { Lista().GerarIni(); }, "Geração de INI da NF-e não suportada neste sistema"},
      {"LoadFromString regenerating", [&] { Lista().LoadFromString(nfe(QStringLiteral("11")), true); },
       "Geração do XML da NF-e não suportada neste sistema"},
      {"Assinar", [&] { Lista().Assinar(); }, "Geração do XML da NF-e não suportada neste sistema"},
      {"EnviarEmail", [&] { Lista().Add()->EnviarEmail(QStringLiteral("a@b"), QStringLiteral("NFC-e"), {}); },
       "Componente VelMail não associado"},
  };
  EXPECT_EQ(Lista().GerarIni(), QString());
  QString erros;
  EXPECT_TRUE(Lista().ValidarRegrasdeNegocios(erros));
  EXPECT_FALSE(Lista().GravarTXT());
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(MessageOf(caso.operacao), QString::fromUtf8(caso.mensagem));
  }
}

}  // namespace
