// Label requests through the whole agent: the label data served by a local
// HTTP server, the label path taken from the settings file, and the bytes
// that reach a file port or a TCP printer.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelProcessFigures.h"
#include "support/VelRawHttp.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char* Nome) {
  QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
             QStringLiteral("/../service/fixtures/etiquetas/") + QLatin1String(Nome));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The label data server: answers each path with its list of answers in
// order, the last one repeating, and keeps every request it saw.
class DataServer {
public:
  struct TResposta {
    int Status;
    QByteArray Body;
  };

  void Serve(const QByteArray& Path, std::deque<TResposta> Respostas) {
    const std::lock_guard<std::mutex> guard(FMutex);
    FRespostas[Path] = std::move(Respostas);
  }

  QByteArrayList Targets() const {
    QByteArrayList targets;
    for (const QByteArray& pedido : FServidor.Pedidos())
      targets << alvo(pedido);
    return targets;
  }

  QByteArray Url(const QByteArray& PathAndQuery) const {
    return "http://127.0.0.1:" + QByteArray::number(FServidor.Porta()) + PathAndQuery;
  }

private:
  QByteArray answer(const QByteArray& Pedido) {
    TResposta resposta{404, {}};
    {
      const std::lock_guard<std::mutex> guard(FMutex);
      auto respostas = FRespostas.find(alvo(Pedido).split('?').value(0));
      if (respostas != FRespostas.end() && !respostas->second.empty()) {
        resposta = respostas->second.front();
        if (respostas->second.size() > 1)
          respostas->second.pop_front();
      }
    }
    const QByteArray status =
        QByteArray::number(resposta.Status) + (resposta.Status == 200 ? " OK" : " Not Found");
    return ::resposta(status, resposta.Body, "Content-Type: application/json; charset=utf-8\r\n");
  }

  mutable std::mutex FMutex;
  std::map<QByteArray, std::deque<TResposta>> FRespostas;
  TServidorTeste FServidor{[this](const QByteArray& Pedido) { return answer(Pedido); }};
};

// The agent runs with its real pauses between rows of labels and between
// download attempts.
class LabelsTest : public ::testing::Test {
protected:
  // The settings file with the label path Caminho, in its normal form.
  void labelPath(const QString& Caminho) {
    QFile file(agent.Config.path() + "/cfg.dat");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<cfg.dat>\r\n"
               "  <MargemEsquerda>2</MargemEsquerda>\r\n"
               "  <MargemDireita>2</MargemDireita>\r\n"
               "  <ImpressoraPadrao></ImpressoraPadrao>\r\n"
               "  <CaminhoLPT>" + Caminho.toLatin1() + "</CaminhoLPT>\r\n"
               "  <CaminhoLogotipo></CaminhoLogotipo>\r\n"
               "</cfg.dat>\r\n");
  }

  // Posts a form with the fields, percent-encoded; the answer comes once
  // the labels are printed.
  long post(const std::vector<std::pair<QByteArray, QByteArray>>& Fields) {
    QByteArray body;
    for (const auto& [name, value] : Fields)
      body += (body.isEmpty() ? "" : "&") + name + "=" +
              QUrl::toPercentEncoding(QString::fromUtf8(value));
    return send(agent.Port, "", &body, "application/x-www-form-urlencoded", 20000).Status;
  }

  QString output() const { return labels.filePath("out.prn"); }

  Agent agent;
  QTemporaryDir labels;
  DataServer data;
};

TEST_F(LabelsTest, EachLabelRequestPrintsItsLayoutOnTheConfiguredPort) {
  struct TCaso {
    const char* TipoImpressao;
    // The data the request's link serves, or the request's own
    // DadosPrincipais for the service-order labels.
    QByteArray Dados;
    QByteArray Esperado;
  };
  const std::vector<TCaso> casos = {
      {"EtiquetaArgoxEan13", fixture("ean13-um.json"),
       JobEan13Um},
      {"EtiquetaArgoxEan13_Modelo2",
       R"([{"EmpresaNome": "Bazar", "ProdutoDescricao": "Meia", "ProdutoCodigoReferencia": "M1"}])",
       InicioPpla + "141100001650055BAZAR\r121100001000055Meia\r121100000450055REF M1\r" + FimPpla},
      {"EtiquetaElginL42DTSemCodigoBarras",
       R"([{"Empresa": "E", "NomeProduto1": "N1", "NomeProduto2": "N2", "Referencia": "R",
            "Codigo": "9", "Valor": "2,5"}])",
       InicioPplb + "A304,1,0,2,1,2,N,\"E\"\nA304,48,0,2,1,1,N,\"N1\"\nA304,72,0,2,1,1,N,\"N2\"\n"
                    "A304,104,0,2,1,1,N,\"REF.: R\"\nA304,132,0,2,1,1,N,\"ID: 9\"\n"
                    "A304,160,0,2,1,3,N,\" R$ 2,50\"\n" +
           FimPplb},
      {"EtiquetaElginL42DTComQRCodeLVT", fixture("elgin-qrcode.json"),
       InicioPplb + "A304,1,0,2,1,2,N,\"Loja Virtual\"\nA304,48,0,2,1,1,N,\"ID: 77\"\n"
                    "b352,72,Q,m2,s5,eL,iA,\"https://velorim.test/p?id=77\"\n" +
           FimPplb},
      {"EtiquetaDinamica", fixture("dinamica.json"),
       InicioPpla + "432100001000020R$ 9,90 un\r1E1106000300020ABC123\r401100001000420Segunda\r" +
           FimPpla + InicioPpla + "1W1D44000005000202,LA,https://velorim.test/p?id=1\r" + FimPpla},
      {"OSEtiquetaArgox",
       R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "2", "QuantidadeEtiquetas": "1",
            "Id": "7", "Cliente_Nome": "Ana", "Cliente_Telefone": "123"}])",
       InicioPpla + "121100001700405OFICINA\r111100001500405OS Interna\r131100001000445" "7\r"
                    "121100000550405Ana               \r121100000150405" "123\r" +
           FimPpla},
  };
  labelPath("FILE:" + output());
  ASSERT_TRUE(agent.startAndWait());
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.TipoImpressao);
    const QByteArray tipo = caso.TipoImpressao;
    const QByteArray caminho = "/" + tipo;
    data.Serve(caminho, {{200, caso.Dados}});
    std::vector<std::pair<QByteArray, QByteArray>> campos = {{"TipoImpressao", tipo}};
    if (tipo == "OSEtiquetaArgox")
      campos.emplace_back("DadosPrincipais", caso.Dados);
    else
      campos.emplace_back("Link", data.Url(caminho + "?loja=1"));
    campos.emplace_back("pcugenerico", "7");
    EXPECT_EQ(post(campos), 200);
    EXPECT_EQ(ReadFileBytes(output()), caso.Esperado);
  }
  // The element-described label's link carries the request's fields.
  EXPECT_TRUE(data.Targets().contains(
      "/EtiquetaDinamica?loja=1&pcugenerico=7&TipoImpressao=EtiquetaDinamica"));
  EXPECT_TRUE(data.Targets().contains("/EtiquetaArgoxEan13?loja=1"));
  agent.stop();
}

TEST_F(LabelsTest, ALinkThatFailsTwiceIsLoggedTwiceAndPrintsOnce) {
  labelPath("FILE:" + output());
  data.Serve("/produtos", {{404, "nada"}, {404, "nada"}, {200, fixture("ean13-um.json")}});
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(post({{"TipoImpressao", "EtiquetaArgoxEan13"}, {"Link", data.Url("/produtos")}}), 200);

  const QByteArray job = ReadFileBytes(output());
  EXPECT_EQ(job.count(InicioPpla), 1);
  EXPECT_TRUE(job.contains("121100001700055LOJA SAO JOAO\r"));
  EXPECT_EQ(data.Targets().size(), 3);
  const QStringList lines = agent.logLines();
  int erros = 0;
  for (const QString& line : lines)
    erros += line.startsWith("Erro ao consultar: ") ? 1 : 0;
  EXPECT_EQ(erros, 2);
  EXPECT_TRUE(lines.contains("LINK ARGOX 13:" + data.Url("/produtos")));
  EXPECT_EQ(lines.count("Obtendo resposta link: " + data.Url("/produtos")), 3);
  agent.stop();
}

TEST_F(LabelsTest, LabelsReachATcpPrinter) {
  TcpPrinter printer;
  labelPath("TCP:127.0.0.1:" + QString::number(printer.Port()));
  data.Serve("/qr", {{200, fixture("elgin-qrcode.json")}});
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(post({{"TipoImpressao", "EtiquetaElginL42DTComQRCodeLVT"}, {"Link", data.Url("/qr")}}),
            200);
  const QByteArray esperado = InicioPplb +
                              "A304,1,0,2,1,2,N,\"Loja Virtual\"\nA304,48,0,2,1,1,N,\"ID: 77\"\n"
                              "b352,72,Q,m2,s5,eL,iA,\"https://velorim.test/p?id=77\"\n" +
                              FimPplb;
  EXPECT_EQ(printer.Received(esperado.size()), esperado);
  agent.stop();
}

// Seven products, the seventh with a description longer than the printer
// takes: every attempt fails on it before any byte reaches the printer, so
// the fifty-one attempts print nothing, not the first six labels fifty-one
// times.
TEST_F(LabelsTest, ALabelThePrinterRefusesInTheLastRowPrintsNothingOverAllAttempts) {
  TcpPrinter printer;
  labelPath("TCP:127.0.0.1:" + QString::number(printer.Port()));
  QByteArray produtos = "[";
  for (int i = 1; i <= 7; ++i)
    produtos += QByteArray(i > 1 ? "," : "") +
                R"({"EmpresaNome": "Loja", "ProdutoCodigo": "7891234567895", )"
                R"("ProdutoDescricao": ")" +
                (i == 7 ? QByteArray(309, 'D') : "P" + QByteArray::number(i)) +
                R"(", "ProdutoCodigoReferencia": "R", "ProdutoTamanho": "U", )"
                R"("ProdutoValor": "1,00"})";
  produtos += "]";
  data.Serve("/produtos", {{200, produtos}});
  ASSERT_TRUE(agent.startAndWait());
  const QByteArray form = "TipoImpressao=EtiquetaArgoxEan13&Link=" +
                          QUrl::toPercentEncoding(QString::fromLatin1(data.Url("/produtos")));
  // The answer comes once the attempts end, some 26 s of waits between them.
  EXPECT_EQ(send(agent.Port, "", &form, "application/x-www-form-urlencoded", 120000).Status, 200);

  EXPECT_EQ(data.Targets().count("/produtos"), 51);
  EXPECT_EQ(agent.logLines().count(
                "Erro ao consultar: Tamanho máximo para o texto 255 caracteres"),
            51);
  const QByteArray printed = printer.Received(1);
  EXPECT_TRUE(printed.isEmpty()) << printed.left(200).toStdString();
  agent.stop();
}

// A label printer behind a pipe that nobody reads yet: the job fails within
// the port's time-out (3 seconds) instead of waiting for good, gives the port
// back, and the next job to it prints once a reader is there.
TEST_F(LabelsTest, AJobToAPipeWithNoReaderFailsAndTheNextPrintsOnceAReaderIsThere) {
  const QString fifo = labels.filePath("printer.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  labelPath("FILE:" + fifo);
  ASSERT_TRUE(agent.startAndWait());
  const QByteArray dados =
      R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "2", "QuantidadeEtiquetas": "1",
           "Id": "7", "Cliente_Nome": "Ana", "Cliente_Telefone": "123"}])";
  const std::vector<std::pair<QByteArray, QByteArray>> campos = {{"TipoImpressao", "OSEtiquetaArgox"},
                                                                {"DadosPrincipais", dados}};
  // The answer comes once the job has ended; post gives up after 20 seconds.
  EXPECT_EQ(post(campos), 200);
  EXPECT_TRUE(agent.waitForLog("EInOutError: Erro de E/S 6 (No such device or address) em " + fifo));

  // Held for reading and writing: the reader never sees the end of the data
  // between the job's openings of the port.
  // The reader reads while the job is sent: the job ends once it has taken
  // every byte.
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const QByteArray esperado = InicioPpla +
                              "121100001700405OFICINA\r111100001500405OS Interna\r131100001000445" "7\r"
                              "121100000550405Ana               \r121100000150405" "123\r" +
                              FimPpla;
  QByteArray received;
  {
    const std::jthread reading([&] {
      received = readUntil(
          reader, [&](const QByteArray& Bytes) { return Bytes.size() >= esperado.size(); }, 20000);
    });
    EXPECT_EQ(post(campos), 200);
  }
  ::close(reader);
  EXPECT_EQ(received, esperado);
  EXPECT_EQ(agent.logLines().filter("Erro gravando em").size(), 0) << agent.logLines().join('\n').toStdString();
  agent.stop();
}

} // namespace

// While a long job holds the label port, label requests wait for it with
// their data: each download and its text stay on the requesting host's
// account until their attempt ends. Two requests of 12 MiB from one host
// do not fit in its share of 64 MiB together: one attempt is refused and
// tried again, while the same request from another host is taken at once.
// Once the port is free, every job prints once.
TEST_F(LabelsTest, LabelDownloadsWaitingForABusyPortStayOnTheirHostsShare) {
  TcpPrinter printer;
  labelPath("TCP:127.0.0.1:" + QString::number(printer.Port()));
  // Fifteen rows of three labels, half a second before each: the holder
  // keeps the port for seven and a half seconds.
  QByteArray holder = "[";
  for (int i = 0; i < 45; ++i)
    holder += QByteArray(i ? "," : "") +
              R"({"EmpresaNome": "Segura", "ProdutoCodigo": "7891234567895", "ProdutoDescricao": "P",
                 "ProdutoCodigoReferencia": "R", "ProdutoTamanho": "U", "ProdutoValor": "1"})";
  holder += "]";
  const QByteArray large = fixture("ean13-um.json") + QByteArray(12 * 1024 * 1024, ' ');
  data.Serve("/segura", {{200, holder}});
  for (const QByteArray path : {"/g1", "/g2", "/l"})
    data.Serve(path, {{200, large}});
  ASSERT_TRUE(agent.startAndWait());

  const auto request = [&](const char* From, const QByteArray& Path) {
    const QByteArray form = "TipoImpressao=EtiquetaArgoxEan13&Link=" +
                            QUrl::toPercentEncoding(QString::fromLatin1(data.Url(Path)));
    return postAnnounced(connectFrom(agent.Port, From), form, "application/x-www-form-urlencoded");
  };
  std::map<QByteArray, QByteArray> answers;
  std::mutex answersLock;
  std::vector<std::thread> clients;
  const auto post = [&](const char* From, const QByteArray& Path) {
    clients.emplace_back([&, From, Path] {
      const QByteArray answer = request(From, Path);
      const std::lock_guard<std::mutex> guard(answersLock);
      answers[Path] = answer;
    });
  };
  post("127.0.0.3", "/segura");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!data.Targets().contains("/segura") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  post("127.0.0.2", "/g1");
  post("127.0.0.2", "/g2");
  post("127.0.0.1", "/l");
  const QString refused = QStringLiteral("Erro ao consultar: Download recusado: memória de pedidos "
                                         "e downloads acima do limite de 67108864 bytes por endereço");
  const bool wasRefused = agent.waitForLog(refused);
  for (std::thread& client : clients)
    client.join();
  ASSERT_TRUE(wasRefused) << agent.logLines().join('\n').toStdString();

  for (const QByteArray path : {"/segura", "/g1", "/g2", "/l"}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(answers[path].startsWith("HTTP/1.1 200 OK")) << answers[path].left(200).toStdString();
  }
  // The other host's request was taken the first time.
  EXPECT_EQ(data.Targets().count("/l"), 1);
  EXPECT_EQ(data.Targets().count("/g1") + data.Targets().count("/g2"),
            2 + agent.logLines().count(refused));
  const QByteArray printed = printer.Received(1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QByteArray all = printed;
  while (all.count(JobEan13Um) < 3 && std::chrono::steady_clock::now() < end)
    all = printer.Received(all.size() + 1);
  EXPECT_EQ(all.count(JobEan13Um), 3);
  EXPECT_EQ(all.count("SEGURA"), 45);
  agent.stop();
}

// A label link whose data is a megabyte of one object of a hundred keys and
// then empty objects, each a label to lay out and print: every attempt is
// refused once the labels it makes pass the request's bound, before
// anything is sent, and tried again (fifty-one attempts, half a second
// apart), while a real label request from another host prints meanwhile.
TEST_F(LabelsTest, ALabelLinkOfAMegabyteOfEmptyObjectsIsRefusedWhileAnotherHostPrints) {
  TcpPrinter printer;
  labelPath("TCP:127.0.0.1:" + QString::number(printer.Port()));
  QByteArray vazios =
      R"([{"EmpresaNome": "L", "ProdutoCodigo": "7891234567895", "ProdutoDescricao": "D",
           "ProdutoCodigoReferencia": "R", "ProdutoTamanho": "M", "ProdutoValor": "1")";
  for (int i = 0; i < 94; ++i)
    vazios += ", \"Campo" + QByteArray::number(i) + "\": \"" + QByteArray::number(i) + "\"";
  vazios += "}";
  while (vazios.size() < 1024 * 1024)
    vazios += ",{}";
  vazios += "]";
  data.Serve("/vazios", {{200, vazios}});
  data.Serve("/real", {{200, fixture("ean13-um.json")}});
  ASSERT_TRUE(agent.startAndWait());

  const auto form = [&](const QByteArray& Path) {
    return "TipoImpressao=EtiquetaArgoxEan13&Link=" +
           QUrl::toPercentEncoding(QString::fromLatin1(data.Url(Path)));
  };
  // The refused link answers once its attempts end: some 26 s of waits
  // between them, and the reading of its data and the making of its labels
  // up to the bound in each (under two seconds an attempt here), several
  // times as long in a sanitizer build on a busy machine (the test's own
  // time-out is 540 s there).
  long refusedStatus = 0;
  std::thread refusedClient([&, corpo = form("/vazios")] {
    refusedStatus = send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", 500000).Status;
  });
  const QString refused = QStringLiteral("Erro ao consultar: Download recusado: memória ");
  const bool wasRefused = agent.waitForLogStartingWith(refused);
  // The other host prints while the refused link is tried again.
  const QByteArray realAnswer = postAnnounced(connectFrom(agent.Port, "127.0.0.2"), form("/real"),
                                              "application/x-www-form-urlencoded");
  refusedClient.join();
  ASSERT_TRUE(wasRefused) << agent.logLines().join('\n').toStdString();

  EXPECT_TRUE(realAnswer.startsWith("HTTP/1.1 200 OK")) << realAnswer.left(200).toStdString();
  EXPECT_EQ(refusedStatus, 200);
  // The real label, and nothing of the refused link's attempts, whose
  // answer came after the last of them had closed the port.
  EXPECT_EQ(printer.Received(JobEan13Um.size()), JobEan13Um);
  EXPECT_EQ(data.Targets().count("/vazios"), 51);
  EXPECT_EQ(data.Targets().count("/real"), 1);
  const QStringList lines = agent.logLines();
  int refusals = 0;
  for (const QString& line : lines)
    refusals += line.startsWith(refused) ? 1 : 0;
  EXPECT_EQ(refusals, 51);
  agent.stop();
}

namespace {

// Element-described label data (PPLA) of about 0.9 MiB: a first object
// whose keys the layout reads come after Fillers keys of no use (or, with
// none, after one key whose value takes their bytes), then 15,000 elements
// that bring only their column count, their number and a type that places
// nothing: one label with nothing on it, whose cost is the reading of its
// fields, fifteen by name for each element.
QByteArray labelOfManyKeys(int Fillers) {
  constexpr int Elements = 15000;
  constexpr qsizetype FillerBytes = 20000 * 19;
  QByteArray data = "[{";
  if (Fillers > 0) {
    for (int i = 0; i < Fillers; ++i)
      data += "\"Sem uso " + QByteArray::number(i).rightJustified(5, '0') + "\":\"\",";
  } else {
    data += "\"Sem uso\":\"" + QByteArray(FillerBytes - 13, 'x') + "\",";
  }
  data += R"("Modelo":"PPLA","QtdColunas":"1","Linha":"1","Tipo":"-","Orientacao":"","Fonte":"",)"
          R"("MultiplicadorH":"","MultiplicadorV":"","Vertical":"","Horizontal":"",)"
          R"("LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"",)"
          R"("TamanhoQRCode":"","TipoBarras":"","Conteudo":""})";
  for (int i = 0; i < Elements; ++i)
    data += R"(,{"QtdColunas":"1","Linha":")" + QByteArray::number(i + 2) + R"(","Tipo":"-"})";
  return data + "]";
}

} // namespace

// Element-described label data of a first object of 20,000 keys, then
// 15,000 elements, each reading fifteen fields by name: the agent reads it
// in about the CPU time it takes for the same elements after a first
// object of a few keys (a field is found by its name whatever the count of
// fields), and prints its label, while a label request from another host is
// served.
TEST_F(LabelsTest, ALabelOfTwentyThousandKeysTakesTheCpuOfItsBytes) {
  // A label's bytes go once every element has been read, which takes
  // longer than the printer's usual patience in a sanitizer build.
  TcpPrinter printer(60000);
  labelPath("TCP:127.0.0.1:" + QString::number(printer.Port()));
  const QByteArray many = labelOfManyKeys(20000);
  const QByteArray few = labelOfManyKeys(0);
  ASSERT_LT(std::abs(many.size() - few.size()), 1024);
  data.Serve("/poucas", {{200, few}});
  data.Serve("/muitas", {{200, many}});
  data.Serve("/real", {{200, fixture("ean13-um.json")}});
  ASSERT_TRUE(agent.startAndWait());
  const qint64 pid = agent.Main.processId();
  // The element-described label's link takes the request's fields after
  // its own query.
  const auto form = [&](const char* Type, const QByteArray& Path) {
    return "TipoImpressao=" + QByteArray(Type) + "&Link=" +
           QUrl::toPercentEncoding(QString::fromLatin1(data.Url(Path + "?loja=1")));
  };
  const QByteArray emptyLabel = InicioPpla + FimPpla;

  const double beforeFew = VelProcessCpuSeconds(pid);
  EXPECT_TRUE(postAnnounced(connectFrom(agent.Port), form("EtiquetaDinamica", "/poucas"),
                            "application/x-www-form-urlencoded")
                  .startsWith("HTTP/1.1 200 OK"));
  const double fewSeconds = VelProcessCpuSeconds(pid) - beforeFew;
  ASSERT_EQ(printer.Received(emptyLabel.size()), emptyLabel) << agent.logLines().join('\n').toStdString();

  const double beforeMany = VelProcessCpuSeconds(pid);
  QByteArray manyAnswer;
  std::thread manyClient([&, body = form("EtiquetaDinamica", "/muitas")] {
    manyAnswer = postAnnounced(connectFrom(agent.Port), body, "application/x-www-form-urlencoded");
  });
  const bool fetched = agent.waitForLogStartingWith("Obtendo resposta link: " + data.Url("/muitas"));
  const QByteArray realAnswer = postAnnounced(connectFrom(agent.Port, "127.0.0.2"),
                                              form("EtiquetaArgoxEan13", "/real"),
                                              "application/x-www-form-urlencoded");
  manyClient.join();
  const double manySeconds = VelProcessCpuSeconds(pid) - beforeMany;
  EXPECT_TRUE(fetched) << agent.logLines().join('\n').toStdString();

  EXPECT_TRUE(manyAnswer.startsWith("HTTP/1.1 200 OK")) << manyAnswer.left(200).toStdString();
  EXPECT_TRUE(realAnswer.startsWith("HTTP/1.1 200 OK")) << realAnswer.left(200).toStdString();
  const QByteArray printed = printer.Received(2 * emptyLabel.size() + JobEan13Um.size());
  EXPECT_EQ(printed.count(emptyLabel), 2);
  EXPECT_EQ(printed.count(JobEan13Um), 1);
  const QByteArrayList targets = data.Targets();
  EXPECT_EQ(std::count_if(targets.begin(), targets.end(),
                          [](const QByteArray& Target) { return Target.startsWith("/muitas?"); }),
            1);
  // A search through the field names for each read took some 27 s of CPU
  // for this data against 0.3 s for the few keys' data; found by name, it
  // costs about what the few keys' data costs, beside 20,000 fields to
  // index and the other host's label: at most three times as much and a
  // second.
  std::cout << "CPU of the agent: few keys " << fewSeconds << " s, many keys " << manySeconds << " s\n";
  ASSERT_GE(fewSeconds, 0);
  EXPECT_LT(manySeconds, 3 * fewSeconds + 1.0);
  agent.stop();
}

// A label link of 32,768 short lines (a 128 KiB request) whose attempts all
// fail: each of the fifty-one attempts logs the link, and every line of it
// would take a line of the log with its stamp, yet the request grows the
// daily log by at most 16 times its bytes plus 1 MiB, while another host's
// label prints.
TEST_F(LabelsTest, ALabelLinkOfManyShortLinesGrowsTheLogInProportionToItsBytes) {
  TcpPrinter printer;
  labelPath("TCP:127.0.0.1:" + QString::number(printer.Port()));
  data.Serve("/real", {{200, fixture("ean13-um.json")}});
  ASSERT_TRUE(agent.startAndWait());
  const auto logBytes = [&] {
    qint64 bytes = 0;
    QDirIterator it(agent.Home.path() + "/Log", {"Log*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      bytes += QFileInfo(it.next()).size();
    return bytes;
  };
  const auto form = [](const QByteArray& Link) {
    return "TipoImpressao=EtiquetaArgoxEan13&Link=" +
           QUrl::toPercentEncoding(QString::fromLatin1(Link));
  };
  const QByteArray linhas = form(data.Url("/linhas?x=") + QByteArray("a\n").repeated(32768));
  ASSERT_GT(linhas.size(), 128 * 1024);

  const qint64 before = logBytes();
  long status = 0;
  std::thread client([&] {
    status = send(agent.Port, "", &linhas, "application/x-www-form-urlencoded", 400000).Status;
  });
  const bool tried = agent.waitForLogStartingWith("Obtendo resposta link: " + data.Url("/linhas"));
  const QByteArray realAnswer = postAnnounced(connectFrom(agent.Port, "127.0.0.2"),
                                              form(data.Url("/real")),
                                              "application/x-www-form-urlencoded");
  client.join();
  ASSERT_TRUE(tried);
  const qint64 growth = logBytes() - before;

  EXPECT_EQ(status, 200);
  EXPECT_TRUE(realAnswer.startsWith("HTTP/1.1 200 OK")) << realAnswer.left(200).toStdString();
  EXPECT_EQ(printer.Received(JobEan13Um.size()), JobEan13Um);
  const QStringList lines = agent.logLines();
  int attempts = 0;
  int errors = 0;
  for (const QString& line : lines) {
    // Once the request's share is spent, the link is left out.
    attempts += line.startsWith("Obtendo resposta link: ") && !line.contains("/real") ? 1 : 0;
    errors += line.startsWith("Erro ao consultar: ") ? 1 : 0;
  }
  EXPECT_EQ(attempts, 51);
  EXPECT_EQ(errors, 51);
  EXPECT_LE(growth, 16 * linhas.size() + 1024 * 1024);
  RecordProperty("LogGrowthBytes", QByteArray::number(growth).toStdString());
  agent.stop();
}
