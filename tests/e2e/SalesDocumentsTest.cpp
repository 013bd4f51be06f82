// The sales and payment documents through the whole agent: each request
// prints one job on the queue that "cfg.dat" names, with the request's data,
// on 96.52 mm paper, with its pictures; documents of every kind posted at
// once from many threads each print once, with their own data and their own
// QR picture, also when they share a picture name; a quote whose rows cost
// more than its host's share to lay out is refused while another host's
// prints.
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// The paper width in PDF points: 96.52 mm / 25.4 = 3.8 in, times 72 = 273.6 pt, which the first
// test compares with each page's width to within 0.5 pt.
constexpr double kPaperWidthPt = 96.52 / 25.4 * 72;
// The only text the suite's picture server encodes, so a quote that downloads its QR picture must
// decode to exactly this string.
const QByteArray kQrText = "https://loja.example/acompanhe/4711";

// Posts the form body from the local address Source (127.0.0.x), so that
// the agent charges it to that host's account; the answer's status.
long postFrom(quint16 Port, const char* Source, const QByteArray& Body) {
  // Only a transfer curl completes fills Status; on a time-out or refused connection the answer
  // keeps whatever TAnswer starts with.
  TAnswer answer;
  CURL* curl = curl_easy_init();
  const QByteArray url = "http://127.0.0.1:" + QByteArray::number(Port) + "/";
  // libcurl reads an interface value prefixed with "host!" as an address to bind, so the
  // connection leaves from Source and the agent sees that peer address rather than 127.0.0.1.
  const QByteArray source = QByteArray("host!") + Source;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_INTERFACE, source.constData());
  // Keeps libcurl from using signals for its time-outs, as it must when several threads run
  // transfers at once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
  // The explicit size below makes curl send exactly Body's bytes instead of measuring the buffer
  // up to a terminator.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Body.constData());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(Body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
  // The header list must outlive curl_easy_perform, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer.Status;
}

// A form body of the pairs, percent-encoded.
QByteArray form(const std::vector<std::pair<const char*, QString>>& Fields) {
  // Pairs keep their given order; only values are encoded, names go as written, e.g. {"a", "x y"}
  // gives "a=x%20y".
  QByteArray body;
  for (const auto& [name, value] : Fields) {
    // The separator goes only between pairs, so one pair gives no '&' and no pairs give an empty
    // body.
    if (!body.isEmpty())
      body += '&';
    body += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

// What one request must print: Texts appear in the PDF's text in this order, Pictures is the count
// of embedded images, and Qr asks that the decoded picture codes be exactly kQrText.
struct TDocument {
  const char* Name;
  QByteArray Form;
  QStringList Texts;  // in print order
  int Pictures;
  bool Qr;
};

// The print server lives for the whole suite while each test starts its own agent, so jobs from
// earlier tests stay on the server and every count below is taken relative to FJobsBefore.
class SalesDocuments : public ::testing::Test {
protected:
  // curl's global setup runs once, before any test starts threads that use it.
  static void SetUpTestSuite() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    FCups = new PrivateCupsServer({{QStringLiteral("vendas"), false, true}});
  }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
    curl_global_cleanup();
  }

  void SetUp() override {
    ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString();
    // The jobs already printed by earlier tests in this suite, which newJobs drops.
    FJobsBefore = FCups->Trabalhos().size();
    // A 200x60 blue PNG in the agent's home serves as the logo whose path cfg.dat carries.
    const QString logo = FAgent.Home.path() + QStringLiteral("/logo.png");
    QImage picture(200, 60, QImage::Format_RGB32);
    picture.fill(qRgb(20, 90, 200));
    ASSERT_TRUE(picture.save(logo, "PNG"));
    // The settings name the queue "vendas", the only queue the server was created with, and the
    // logo path.
    WriteFileBytes(FAgent.Config.path() + QStringLiteral("/cfg.dat"),
                   CfgDatBytes("0", "0", "vendas", "", logo.toUtf8().constData()));
    // The agent starts only after cfg.dat is written, so it reads these settings.
    ASSERT_TRUE(FAgent.startAndWait());
  }
  void TearDown() override { FAgent.stop(); }

  // Base of the folder the suite's server serves; only names under it starting with "qr" and
  // ending in ".png" get the QR picture, any other gets 404.
  QString imageUrl() const { return FServer.Url(QStringLiteral("/img/")); }

  // The ids of the jobs that reached the queue since the test began, once
  // there are ACount of them (or ten seconds passed), in id order.
  std::vector<int> newJobs(int ACount) const {
    std::vector<int> ids;
    // Asks for the earlier jobs plus ACount, so the wait ends once that many new files exist.
    for (const QString& name : FCups->Trabalhos(static_cast<int>(FJobsBefore) + ACount))
      ids.push_back(name.mid(4).chopped(4).toInt());  // job-<id>.prn
    std::sort(ids.begin(), ids.end());
    // After sorting, the lowest FJobsBefore ids are taken as earlier tests' jobs; e.g. 3 earlier
    // and ids {1,2,3,4} leave {4}. min keeps the erase in range when fewer ids came back.
    ids.erase(ids.begin(), ids.begin() + std::min<qsizetype>(FJobsBefore, static_cast<qsizetype>(ids.size())));
    return ids;
  }

  // Posts the forms at once, each from a thread of its own, and expects
  // each answer to be 200.
  void postAtOnce(const std::vector<QByteArray>& Forms) const {
    // Sized before any thread starts, so each thread writes only its own slot and the vector never
    // reallocates under them.
    std::vector<long> statuses(Forms.size());
    std::vector<std::thread> senders;
    for (size_t i = 0; i < Forms.size(); ++i)
      senders.emplace_back([&, i] {
        statuses[i] = send(FAgent.Port, "", &Forms[i], "application/x-www-form-urlencoded", 30000).Status;
      });
    for (std::thread& sender : senders)
      sender.join();
    // Statuses are checked on the test's thread, after all joins.
    for (long status : statuses)
      EXPECT_EQ(status, 200);
  }

  static PrivateCupsServer* FCups;
  qsizetype FJobsBefore = 0;
  // Built once per test from kQrText and returned unchanged for every QR request.
  QByteArray FQr = QrPng(kQrText);
  // Answers any request by its target alone; FQr is declared above, so it is built before this
  // server can use it.
  TServidorTeste FServer{[this](const QByteArray& Request) {
    const QByteArray target = alvo(Request);
    return target.startsWith("/img/qr") && target.endsWith(".png")
               ? resposta("200 OK", FQr, "Content-Type: image/png\r\n")
               : resposta("404 Not Found", {});
  }};
  Agent FAgent;
};

// Set in SetUpTestSuite and cleared in TearDownTestSuite.
PrivateCupsServer* SalesDocuments::FCups = nullptr;

TEST_F(SalesDocuments, EachRequestPrintsItsDocumentOnTheQueueOfTheSettings) {
  const QString sales = DadosVenda(imageUrl());
  const TDocument documents[] = {
      {"VendaOrcamento",
       form({{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", sales}, {"DadosProdutos", ProdutosVenda},
             {"DadosNegociacao", NegociacaoVenda}}),
       {"ORÇAMENTO DE", "VENDA", "4711", "05/12/2026", "MARIA", "JOAO DA SILVA", "NEGOCIAÇÃO", "Dinheiro",
        "Cartao 2x", "Parafuso sextavado", "P-001", "Martelo de unha", "Total de Itens 3",
        "Data de Vencimento 20/12/2026", "NÃO É VALIDO COMO RECIBO"},
       2,
       true},
      {"VendaCarnePagamento",
       form({{"TipoImpressao", "VendaCarnePagamento"}, {"DadosRecebidos", sales}, {"DadosProdutos", ProdutosVenda},
             {"DadosReceber", ReceberCarne}}),
       {"CARNÊ DE PAGAMENTOS", "4711", "JOAO DA SILVA", "Parafuso sextavado", "ID:", "P-001", "PARCELAMENTOS",
        "901", "1/2", "Boleto", "05/01/2027", "__________", "902", "2/2"},
       1,
       false},
      {"EspelhoFaturamento",
       form({{"TipoImpressao", "EspelhoFaturamento"}, {"DadosRecebidos", sales}, {"DadosProdutos", ProdutosVenda}}),
       {"Casa do Parafuso", "PEDIDO", "Nº", "8802", "JOAO DA SILVA", "Parafuso sextavado", "Entregar pela manha",
        "Assinatura"},
       1,
       false},
      {"Condicional",
       form({{"TipoImpressao", "Condicional"}, {"DadosRecebidos", sales}, {"DadosProdutos", ProdutosVenda}}),
       {"Casa do Parafuso", "CONDICIONAL", "8802", "JOAO DA SILVA", "Parafuso sextavado", "Entregar pela manha",
        "Declaro para os devidos fins", "título extrajudicial.", "Assinatura"},
       1,
       false},
      {"Recibo40",
       form({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", DadosRecibo()}}),
       {"Casa do Parafuso", "RECIBO", "##150,00#", "Recebi de", "JOAO DA SILVA", "cento e cinquenta reais",
        "Obrigado e volte sempre!"},
       0,
       false},
  };
  // The count of this test's jobs so far; each pass waits for one more.
  int printed = 0;
  for (const TDocument& document : documents) {
    SCOPED_TRACE(document.Name);
    const TAnswer answer = send(FAgent.Port, "", &document.Form, "application/x-www-form-urlencoded", 20000);
    EXPECT_EQ(answer.Status, 200);
    // Ids are sorted, so back() is the newest job, the one this request printed.
    const std::vector<int> jobs = newJobs(++printed);
    ASSERT_EQ(jobs.size(), static_cast<size_t>(printed)) << FAgent.logLines().join('\n').toStdString();
    const PdfFile pdf(FCups->BytesDoTrabalho(jobs.back()));
    EXPECT_NEAR(pdf.PageSize().width(), kPaperWidthPt, 0.5);
    const QString text = pdf.Text();
    // An empty result means every expected text was found, in order.
    EXPECT_EQ(ForaDeOrdem(text, document.Texts), QString()) << text.toStdString();
    EXPECT_EQ(pdf.Images().size(), document.Pictures);
    if (document.Qr) {
      EXPECT_EQ(CodigosDasImagens(pdf), QStringList{QString::fromUtf8(kQrText)});
    }
  }
  // A pause, then the count again: an extra or repeated job printed late would show as more jobs
  // than requests.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(newJobs(0).size(), static_cast<size_t>(printed));
}

TEST_F(SalesDocuments, TenDocumentsPostedAtOnceEachPrintOnceWithTheirOwnData) {
  // Document i carries the mark "DOC-i" in its customer name; documents that
  // download a picture name one of their own.
  std::vector<QByteArray> forms;
  for (int i = 0; i < 10; ++i) {
    const QString cliente = QStringLiteral("CLIENTE DOC-%1").arg(i);
    const QString picture = QStringLiteral("qr%1.png").arg(i);
    const QVariantMap serviceOrder{{"Cliente_Nome", cliente}, {"NomeImagemQrCode", picture}};
    // Ten documents over seven kinds: kinds 0 to 2 get two each (i = 0 and 7, 1 and 8, 2 and 9),
    // kinds 3 to 6 one each.
    switch (i % 7) {
    case 0:
      forms.push_back(form({{"TipoImpressao", "VendaOrcamento"},
                            {"DadosRecebidos", DadosVenda(imageUrl(), {{"Cliente_Nome", cliente}, {"NomeImagemQrCode", picture}})},
                            {"DadosProdutos", ProdutosVenda},
                            {"DadosNegociacao", NegociacaoVenda}}));
      break;
    case 1:
      forms.push_back(form({{"TipoImpressao", "VendaCarnePagamento"},
                            {"DadosRecebidos", DadosVenda(imageUrl(), {{"Cliente_Nome", cliente}})},
                            {"DadosProdutos", ProdutosVenda},
                            {"DadosReceber", ReceberCarne}}));
      break;
    case 2:
      forms.push_back(form({{"TipoImpressao", "EspelhoFaturamento"},
                            {"DadosRecebidos", DadosVenda(imageUrl(), {{"Cliente_Nome", cliente}})},
                            {"DadosProdutos", ProdutosVenda}}));
      break;
    case 3:
      forms.push_back(form({{"TipoImpressao", "Condicional"},
                            {"DadosRecebidos", DadosVenda(imageUrl(), {{"Cliente_Nome", cliente}})},
                            {"DadosProdutos", ProdutosVenda}}));
      break;
    case 4:
      forms.push_back(form({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", DadosRecibo({{"Cliente_Nome", cliente}})}}));
      break;
    case 5:
      forms.push_back(form({{"TipoImpressao", "OSComprovante"},
                            {"DadosPrincipais", JsonUmObjeto(DadosComprovanteOS(imageUrl(), serviceOrder))},
                            {"DadosAcessorios", QStringLiteral(R"([{"Quantidade":"1","Acessorio_Nome":"Carregador"}])")}}));
      break;
    default:
      forms.push_back(form({{"TipoImpressao", "OSTermoGarantia"},
                            {"DadosPrincipais", JsonUmObjeto(DadosTermoGarantiaOS(imageUrl(), serviceOrder))},
                            {"DadosServicos", JsonLinhas(QStringLiteral("Servico_Descricao"), {"Bateria"})}}));
      break;
    }
  }
  postAtOnce(forms);

  // The first call waits for ten jobs; after the pause the second catches any job printed beyond
  // them.
  std::vector<int> jobs = newJobs(10);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  jobs = newJobs(10);
  ASSERT_EQ(jobs.size(), 10u) << FAgent.logLines().join('\n').toStdString();
  std::vector<int> seen(10, 0);
  for (int job : jobs) {
    const QString text = PdfFile(FCups->BytesDoTrabalho(job)).Text();
    int marks = 0;
    // Marks are DOC-0 to DOC-9, single digits, so no mark is part of another.
    for (int i = 0; i < 10; ++i)
      if (text.contains(QStringLiteral("DOC-%1").arg(i))) {
        ++seen[i];
        ++marks;
      }
    // Exactly one mark per job: no document printed another's data or two documents' data.
    EXPECT_EQ(marks, 1) << text.toStdString();
  }
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(seen[i], 1) << "DOC-" << i;
}

TEST_F(SalesDocuments, TenDocumentsSharingTwoPictureNamesEachShowTheirOwnPicture) {
  // Document i carries "DOC-i" in its customer name and names the picture
  // qrA.png (i even) or qrB.png in a web folder of its own, which serves a
  // QR code of its own text. The answers are held a moment, so that the
  // downloads of one name overlap.
  const auto qrText = [](int I) { return QStringLiteral("https://loja.example/acompanhe/DOC-%1").arg(I); };
  // Even documents share qrA.png and odd ones qrB.png, so five downloads race for each name.
  const auto pictureName = [](int I) { return I % 2 == 0 ? QStringLiteral("qrA.png") : QStringLiteral("qrB.png"); };
  TServidorTeste pictures(
      [&](const QByteArray& Request) {
        // "/doc<i>/qrA.png"
        const QList<QByteArray> parts = alvo(Request).split('/');
        bool ok = false;
        // A target "/doc3/qrB.png" splits into "", "doc3", "qrB.png"; mid(3) of "doc3" gives 3.
        const int i = parts.value(1).mid(3).toInt(&ok);
        // Holding each answer lets downloads of the same name overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A folder answers only the name its parity gives, so a document fetched from the wrong
        // folder or name gets 404.
        return ok && parts.value(2) == pictureName(i).toUtf8()
                   ? resposta("200 OK", QrPng(qrText(i).toUtf8()), "Content-Type: image/png\r\n")
                   : resposta("404 Not Found", {});
      },
      true);
  std::vector<QByteArray> forms;
  for (int i = 0; i < 10; ++i) {
    const QString folder = pictures.Url(QStringLiteral("/doc%1/").arg(i));
    const QVariantMap own{{"Cliente_Nome", QStringLiteral("CLIENTE DOC-%1").arg(i)},
                          {"NomeImagemQrCode", pictureName(i)}};
    // Three kinds that download a picture, spread over the ten documents.
    switch (i % 3) {
    case 0:
      forms.push_back(form({{"TipoImpressao", "VendaOrcamento"},
                            {"DadosRecebidos", DadosVenda(folder, own)},
                            {"DadosProdutos", ProdutosVenda},
                            {"DadosNegociacao", NegociacaoVenda}}));
      break;
    case 1:
      forms.push_back(form({{"TipoImpressao", "OSComprovante"},
                            {"DadosPrincipais", JsonUmObjeto(DadosComprovanteOS(folder, own))},
                            {"DadosAcessorios", QStringLiteral("[]")}}));
      break;
    default:
      forms.push_back(form({{"TipoImpressao", "OSTermoGarantia"},
                            {"DadosPrincipais", JsonUmObjeto(DadosTermoGarantiaOS(folder, own))},
                            {"DadosServicos", JsonLinhas(QStringLiteral("Servico_Descricao"), {"Bateria"})}}));
      break;
    }
  }
  postAtOnce(forms);

  const std::vector<int> jobs = newJobs(10);
  ASSERT_EQ(jobs.size(), 10u) << FAgent.logLines().join('\n').toStdString();
  std::vector<int> seen(10, 0);
  for (int job : jobs) {
    const PdfFile pdf(FCups->BytesDoTrabalho(job));
    const QString text = pdf.Text();
    std::vector<int> marks;
    for (int i = 0; i < 10; ++i)
      if (text.contains(QStringLiteral("DOC-%1").arg(i)))
        marks.push_back(i);
    ASSERT_EQ(marks.size(), 1u) << text.toStdString();
    ++seen[marks.front()];
    // The picture decodes to this document's own text, not that of another document sharing its
    // picture name.
    EXPECT_EQ(CodigosDasImagens(pdf), QStringList{qrText(marks.front())}) << "DOC-" << marks.front();
  }
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(seen[i], 1) << "DOC-" << i;

  // The folder holds the two pictures whole, each one a document of its name
  // brought, and nothing else.
  const QString images = FAgent.Home.path() + QStringLiteral("/Imagens/");
  // Hidden files are listed too, so a leftover partial download would make this fail.
  EXPECT_EQ(QDir(images).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({QStringLiteral("qrA.png"), QStringLiteral("qrB.png")}));
  for (int first : {0, 1}) {
    // Each saved file decodes to the text of some document that used its name, e.g. qrA.png to one
    // of DOC-0, 2, 4, 6 or 8.
    const QString saved = LerCodigos(images + pictureName(first));
    QStringList texts;
    for (int i = first; i < 10; i += 2)
      texts << qrText(i);
    EXPECT_TRUE(texts.contains(saved)) << saved.toStdString();
  }
}

// Half a megabyte of items: one object of a hundred keys, then empty
// objects. Each is a band to lay out and print, which no host's share
// holds: the quote is refused with one line in the log and prints nothing,
// while a real quote another host posts at the same time prints.
TEST_F(SalesDocuments, AQuoteOfEmptyItemsIsRefusedWhileAnotherHostsQuotePrints) {
  QString items = QStringLiteral("[{");
  // The first object's keys run "Chave0":"0" to "Chave99":"99", with a comma before all but the
  // first.
  for (int k = 0; k < 100; ++k)
    items += QStringLiteral("%1\"Chave%2\":\"%2\"").arg(k ? "," : "").arg(k);
  items += u'}';
  // Appending ",{}" three characters at a time until the text reaches 524288 characters adds
  // roughly 174 thousand empty objects.
  while (items.size() < 512 * 1024)
    items += QStringLiteral(",{}");
  items += u']';
  const QByteArray refused = form({{"TipoImpressao", "VendaOrcamento"},
                                   {"DadosRecebidos", DadosVenda(imageUrl(), {{"Cliente_Nome", "CLIENTE RECUSADO"}})},
                                   {"DadosProdutos", items},
                                   {"DadosNegociacao", NegociacaoVenda}});
  const QByteArray printed = form({{"TipoImpressao", "VendaOrcamento"},
                                   {"DadosRecebidos", DadosVenda(imageUrl(), {{"Cliente_Nome", "CLIENTE ACEITO"}})},
                                   {"DadosProdutos", ProdutosVenda},
                                   {"DadosNegociacao", NegociacaoVenda}});
  long statuses[2] = {};
  std::thread first([&] { statuses[0] = postFrom(FAgent.Port, "127.0.0.1", refused); });
  std::thread second([&] { statuses[1] = postFrom(FAgent.Port, "127.0.0.2", printed); });
  first.join();
  second.join();
  // Both requests get 200; the refusal shows only in the log and in the missing job.
  EXPECT_EQ(statuses[0], 200);
  EXPECT_EQ(statuses[1], 200);

  ASSERT_TRUE(FAgent.waitForLogStartingWith(QStringLiteral("Documento recusado: ")))
      << FAgent.logLines().join('\n').toStdString();
  // One job only, and it must be the accepted quote.
  const std::vector<int> jobs = newJobs(1);
  ASSERT_EQ(jobs.size(), 1u) << FAgent.logLines().join('\n').toStdString();
  const QString text = PdfFile(FCups->BytesDoTrabalho(jobs.front())).Text();
  EXPECT_TRUE(text.contains("CLIENTE ACEITO")) << text.toStdString();
  EXPECT_EQ(ForaDeOrdem(text, {"Parafuso sextavado", "Martelo de unha"}), QString());
  // After a pause no further job has appeared, so the refused quote printed nothing later.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(newJobs(0).size(), 1u);
  const QStringList lines = FAgent.logLines();
  // The refusal is logged exactly once.
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Documento recusado: "))).size(), 1)
      << lines.join('\n').toStdString();
}

} // namespace
