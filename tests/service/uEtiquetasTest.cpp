// The label print requests: the exact jobs of each layout on a file port,
// failing jobs that give their port back, two jobs on one port that never
// interleave, and the routines that download a layout's data.
#include "VelDevice.h"
#include "VelMemoryBudget.h"
#include "VelUtilCompatibilidade.h"
#include "uEtiquetas.h"
#include "support/VelLabelFrames.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The program sets the download library up in main(); the tests do it here.
const CURLcode bibliotecaPronta = curl_global_init(CURL_GLOBAL_DEFAULT);

QString fixture(const char* Nome) {
  const QString pasta = QFileInfo(QStringLiteral(__FILE__)).absolutePath();
  return QString::fromUtf8(
      ReadFileBytes(pasta + QStringLiteral("/fixtures/etiquetas/") + QLatin1String(Nome)));
}

using TLayout = void (*)(const QString&, const QString&, const TEsperasEtiqueta&);

// The tests of what a job sends do not wait between rows or attempts.
constexpr TEsperasEtiqueta SemEsperas{0, 0, 0};

// Runs Trabalho on a thread of its own; false when it has not ended within
// the deadline (the thread is then left behind, blocked).
bool terminaLogo(const std::function<void()>& Trabalho) {
  struct TEstado {
    std::mutex Mutex;
    std::condition_variable Fim;
    bool Terminou = false;
  };
  auto estado = std::make_shared<TEstado>();
  std::thread linha([estado, Trabalho] {
    Trabalho();
    const std::lock_guard<std::mutex> guard(estado->Mutex);
    estado->Terminou = true;
    estado->Fim.notify_all();
  });
  std::unique_lock<std::mutex> lock(estado->Mutex);
  const bool terminou =
      estado->Fim.wait_for(lock, std::chrono::seconds(5), [&] { return estado->Terminou; });
  lock.unlock();
  if (terminou)
    linha.join();
  else
    linha.detach();
  return terminou;
}

// Whether another device can take the port now, that is, no job holds it.
bool portaLivre(const QString& Porta) {
  return terminaLogo([Porta] {
    TVelDevice device;
    device.SetPorta(Porta);
    device.Ativar();
    device.Desativar();
  });
}

class uEtiquetasTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Plain names reach the print server's queue list: keep the machine's
    // own print server out of the tests.
    qputenv("CUPS_SERVER", "/nonexistent/velorim-cups.sock");
  }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetFormatSettings(TFormatSettings{});
  }

  QString saida() const { return dir.filePath(QStringLiteral("out.prn")); }
  QString porta() const { return QStringLiteral("FILE:") + saida(); }

  FormatSettingsGuard guard;
  QTemporaryDir dir;
};

TEST_F(uEtiquetasTest, EachLayoutPrintsExactlyItsJob) {
  struct TCaso {
    const char* Nome;
    TLayout Layout;
    const char* Fixture;
    QByteArray Esperado;
  };
  const std::vector<TCaso> casos = {
      {"one EAN-13 product", EtiquetaArgoxEan13, "ean13-um.json",
       JobEan13Um},
      {"four EAN-13 products: a full row and one label", EtiquetaArgoxEan13, "ean13-quatro.json",
       InicioPpla + "121100001700055LOJA\r"
                    "1F22060008000457891234567895\r"
                    "111100000600055Um\r"
                    "111100000450055REF R1\r"
                    "111100000450210TAM P\r"
                    "121100000150055" "1,00\r"
                    "121100001700405LOJA\r"
                    "1F2206000800395\r"
                    "111100000600405Dois\r"
                    "111100000450405REF R2\r"
                    "111100000450560TAM M\r"
                    "121100000150405" "2,00\r"
                    "121100001700745LOJA\r"
                    "1F22060008007357891234567895\r"
                    "111100000600745Tres\r"
                    "111100000450745REF R3\r"
                    "111100000450900TAM G\r"
                    "121100000150745" "3,00\r" +
           FimPpla + InicioPpla +
           "121100001700055LOJA\r"
           "1F22060008000457891234567895\r"
           "111100000600055Quatro\r"
           "111100000450055REF R4\r"
           "111100000450210TAM GG\r"
           "121100000150055" "4,00\r" +
           FimPpla},
      {"second model, columns at 55, 405 and 750", EtiquetaArgoxEan13_Modelo2, "modelo2.json",
       InicioPpla + "141100001650055CAFE OTIMO\r"
                    "121100001000055Calca\r"
                    "121100000450055REF A1\r"
                    "141100001650405CAFE OTIMO\r"
                    "121100001000405Saia\r"
                    "121100000450405REF A2\r"
                    "141100001650750CAFE OTIMO\r"
                    "121100001000750Blusa\r"
                    "121100000450750REF A3\r" +
           FimPpla},
      {"PPLB without barcode, an amount and an amount of 0", EtiquetaElginL42DTSemCodigoBarras,
       "elgin-sem-codigo.json",
       InicioPplb + "A304,1,0,2,1,2,N,\"Mercado Bom Preco\"\n"
                    "A304,48,0,2,1,1,N,\"Arroz Tipo 1\"\n"
                    "A304,72,0,2,1,1,N,\"Pacote 5 kg\"\n"
                    "A304,104,0,2,1,1,N,\"REF.: ARZ5\"\n"
                    "A304,132,0,2,1,1,N,\"ID: 1001\"\n"
                    "A304,160,0,2,1,3,N,\" R$ 1.234,50\"\n" +
           FimPplb + InicioPplb +
           "A304,1,0,2,1,2,N,\"Mercado Bom Preco\"\n"
           "A304,48,0,2,1,1,N,\"Brinde\"\n"
           "A304,72,0,2,1,1,N,\"\"\n"
           "A304,104,0,2,1,1,N,\"REF.: BR\"\n"
           "A304,132,0,2,1,1,N,\"ID: 1002\"\n"
           "A304,160,0,2,1,3,N,\"\"\n" +
           FimPplb},
      {"PPLB with QR code", EtiquetaElginL42DTComQRCodeLVT, "elgin-qrcode.json",
       InicioPplb + "A304,1,0,2,1,2,N,\"Loja Virtual\"\n"
                    "A304,48,0,2,1,1,N,\"ID: 77\"\n"
                    "b352,72,Q,m2,s5,eL,iA,\"https://velorim.test/p?id=77\"\n" +
           FimPplb},
      {"service order from column 3, four labels", OSEtiquetaArgox, "os.json",
       InicioPpla + "121100001700745ASSISTENCIA TECNICA\r"
                    "111100001500745OS Interna\r"
                    "1311000010007851520\r"
                    "121100000550745Maria Aparecida do\r"
                    "121100000150745(11) 99999-0000\r" +
           FimPpla + InicioPpla +
           "121100001700045ASSISTENCIA TECNICA\r"
           "111100001500045OS Interna\r"
           "1311000010000851520\r"
           "121100000550045Maria Aparecida do\r"
           "121100000150045(11) 99999-0000\r"
           "121100001700405ASSISTENCIA TECNICA\r"
           "111100001500405OS Interna\r"
           "1311000010004451520\r"
           "121100000550405Maria Aparecida do\r"
           "121100000150405(11) 99999-0000\r"
           "121100001700745ASSISTENCIA TECNICA\r"
           "111100001500745OS Interna\r"
           "1311000010007851520\r"
           "121100000550745Maria Aparecida do\r"
           "121100000150745(11) 99999-0000\r" +
           FimPpla},
      // A new label starts where an element's number falls below the count;
      // the third label opens a new row of two. Orientation and bar type
      // that name nothing keep the previous element's; barcodes print
      // normal; unknown element kinds place nothing.
      {"element-described", EtiquetaDinamica, "dinamica.json",
       InicioPpla + "432100001000020R$ 9,90 un\r"
                    "1E1106000300020ABC123\r"
                    "401100001000420Segunda\r" +
           FimPpla + InicioPpla + "1W1D44000005000202,LA,https://velorim.test/p?id=1\r" + FimPpla},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    WriteFileBytes(saida(), "antigo");
    EXPECT_EQ(MessageOf([&] { caso.Layout(fixture(caso.Fixture), porta(), SemEsperas); }),
              "<no exception>");
    EXPECT_EQ(ReadFileBytes(saida()), caso.Esperado);
    EXPECT_TRUE(portaLivre(porta()));
  }
}

TEST_F(uEtiquetasTest, TheFirstElementDescribedLabelNeedsTwoElementsBeforeANewOneIsSeen) {
  const QString elemento = QStringLiteral(
      R"({"Modelo": "PPLA", "QtdColunas": "1", "Linha": "1", "Tipo": "Texto", "Orientacao": "",
          "Fonte": "2", "MultiplicadorH": "", "MultiplicadorV": "", "Vertical": "10",
          "Horizontal": "%1", "ConteudoAntes": "", "Conteudo": "%2", "ConteudoDepois": "",
          "TipoBarras": "", "LarguraBarraLarga": "", "LarguraBarraFina": "",
          "AlturaCodigoBarras": "", "TamanhoQRCode": ""})");
  const QString json = u'[' + elemento.arg(QStringLiteral("1"), QStringLiteral("A")) + u',' +
                       elemento.arg(QStringLiteral("2"), QStringLiteral("B")) + u',' +
                       elemento.arg(QStringLiteral("3"), QStringLiteral("C")) + u']';
  EtiquetaDinamica(json, porta(), SemEsperas);
  EXPECT_EQ(ReadFileBytes(saida()), InicioPpla + "121100000100001A\r121100000100002B\r" + FimPpla +
                                        InicioPpla + "121100000100003C\r" + FimPpla);
}

TEST_F(uEtiquetasTest, TheElementDescribedModelNamesTheWriterExactly) {
  struct TCaso {
    const char* Modelo;
    QByteArray InicioEsperado;
  };
  const std::vector<TCaso> casos = {
      {"PPLA", InicioPpla}, {"PPLB", InicioPplb}, {"EPL2", InicioPplb}, {"ZPLII", "~JSA\r\n^XA\r\n"}};
  const QString json = QStringLiteral(
      R"([{"Modelo": "%1", "QtdColunas": "1", "Linha": "1", "Tipo": "Texto", "Orientacao": "NORMAL",
           "Fonte": "2", "MultiplicadorH": "1", "MultiplicadorV": "1", "Vertical": "10",
           "Horizontal": "10", "ConteudoAntes": "", "Conteudo": "x", "ConteudoDepois": "",
           "TipoBarras": "", "LarguraBarraLarga": "", "LarguraBarraFina": "",
           "AlturaCodigoBarras": "", "TamanhoQRCode": ""}])");
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Modelo);
    EtiquetaDinamica(json.arg(QLatin1String(caso.Modelo)), porta(), SemEsperas);
    EXPECT_TRUE(ReadFileBytes(saida()).startsWith(caso.InicioEsperado));
  }
  // Any other spelling leaves a component without a writer: its first
  // element fails and nothing is sent.
  EXPECT_TRUE(
      MessageOf([&] { EtiquetaDinamica(json.arg(QStringLiteral("ppla")), porta(), SemEsperas); })
          .contains(QStringLiteral("ComandoImprimirTexto")));
  EXPECT_EQ(ReadFileBytes(saida()), "");
  EXPECT_TRUE(portaLivre(porta()));
}

TEST_F(uEtiquetasTest, EmptyDataFailsTheFixedLayoutsButNotTheElementDescribedOne) {
  for (const QString& json : {QString(), QStringLiteral("[]")}) {
    SCOPED_TRACE(json.toStdString());
    for (TLayout layout : {EtiquetaArgoxEan13, EtiquetaArgoxEan13_Modelo2,
                           EtiquetaElginL42DTSemCodigoBarras, EtiquetaElginL42DTComQRCodeLVT,
                           OSEtiquetaArgox})
      EXPECT_EQ(MessageOf([&] { layout(json, porta(), SemEsperas); }),
                "Cannot perform this operation on a closed dataset");
    EXPECT_TRUE(portaLivre(porta()));

    // Nothing to print: the port is not even opened.
    QFile::remove(saida());
    EXPECT_EQ(MessageOf([&] { EtiquetaDinamica(json, porta(), SemEsperas); }), "<no exception>");
    EXPECT_FALSE(QFileInfo::exists(saida()));
  }
}

TEST_F(uEtiquetasTest, ABadValueFailsTheJobAfterTheDeviceIsDeactivated) {
  struct TCaso {
    const char* Nome;
    TLayout Layout;
    QString Json;
    QString Erro;
  };
  const std::vector<TCaso> casos = {
      {"a key missing in the first object", EtiquetaArgoxEan13,
       QStringLiteral(R"([{"EmpresaNome": "L", "ProdutoCodigo": "7891234567895",
                           "ProdutoDescricao": "D", "ProdutoCodigoReferencia": "R",
                           "ProdutoValor": "1"}])"),
       QStringLiteral("Field 'ProdutoTamanho' not found")},
      {"an amount that is not one", EtiquetaElginL42DTSemCodigoBarras,
       QStringLiteral(R"([{"Empresa": "E", "NomeProduto1": "1", "NomeProduto2": "2",
                           "Referencia": "R", "Codigo": "C", "Valor": "abc"}])"),
       QStringLiteral("'abc' is not a valid floating point value")},
      {"a column that is not an integer", OSEtiquetaArgox,
       QStringLiteral(R"([{"Empresa_NomeFantasia": "E", "ColunaNaBobina": "um",
                           "QuantidadeEtiquetas": "1", "Id": "1", "Cliente_Nome": "C",
                           "Cliente_Telefone": "T"}])"),
       QStringLiteral("'um' is not a valid integer value")},
      {"an element kind missing in the first element", EtiquetaDinamica,
       QStringLiteral(R"([{"Modelo": "PPLA", "QtdColunas": "1", "Linha": "1"}])"),
       QStringLiteral("Field 'Orientacao' not found")},
      {"JSON that is not an array", EtiquetaArgoxEan13_Modelo2, QStringLiteral(R"({"a": "b"})"),
       QString()},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    WriteFileBytes(saida(), "antigo");
    const QString erro = MessageOf([&] { caso.Layout(caso.Json, porta(), SemEsperas); });
    if (caso.Erro.isEmpty())
      EXPECT_NE(erro, "<no exception>");
    else
      EXPECT_EQ(erro, caso.Erro);
    // The port was opened (which empties a file) and nothing reached it.
    EXPECT_EQ(ReadFileBytes(saida()), "");
    EXPECT_TRUE(portaLivre(porta()));
  }
}

// The column counter of the service-order labels, for every column the
// request may name: one outside 1..3 leaves its slot empty; past the third
// column the row prints and the next label starts at column 1, also from the
// largest integer, which must not overflow the counter.
TEST_F(uEtiquetasTest, ServiceOrderLabelsFollowTheColumnCounterForAnyColumn) {
  const auto etiqueta = [](const char* X, const char* XId) {
    return QByteArray("121100001700") + X + "OFICINA\r111100001500" + X + "OS Interna\r131100001000" +
           XId + "7\r121100000550" + X + "Ana               \r121100000150" + X + "1\r";
  };
  const QByteArray col1 = etiqueta("045", "085");
  const QByteArray col2 = etiqueta("405", "445");
  const QByteArray col3 = etiqueta("745", "785");
  const QByteArray vazia = InicioPpla + FimPpla;
  struct TCaso {
    const char* Coluna;
    const char* Quantidade;
    QByteArray Esperado;
  };
  const std::vector<TCaso> casos = {
      {"2", "2", InicioPpla + col2 + col3 + FimPpla},
      {"3", "2", InicioPpla + col3 + FimPpla + InicioPpla + col1 + FimPpla},
      {"4", "2", vazia + InicioPpla + col1 + FimPpla},
      {"2147483647", "4", vazia + InicioPpla + col1 + col2 + col3 + FimPpla},
      {"2147483647", "1", vazia},
      {"0", "2", InicioPpla + col1 + FimPpla},
      {"-2147483648", "3", ""},
      {"-1", "5", InicioPpla + col1 + col2 + col3 + FimPpla},
      {"-2147483648", "2147483647", ""},
      {"1", "-2147483648", ""},
      {"2", "0", vazia},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Coluna) + " " + caso.Quantidade);
    const QString json = QStringLiteral(R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "%1",
        "QuantidadeEtiquetas": "%2", "Id": "7", "Cliente_Nome": "Ana", "Cliente_Telefone": "1"}])")
                             .arg(QLatin1String(caso.Coluna), QLatin1String(caso.Quantidade));
    EXPECT_EQ(MessageOf([&] { OSEtiquetaArgox(json, porta(), SemEsperas); }), "<no exception>");
    EXPECT_EQ(ReadFileBytes(saida()), caso.Esperado);
  }
}

// Each number of an element-described label, one at a time, at either end of
// the integer range, for every writer and element kind: nothing overflows on
// the way (the sanitizer build checks), and each job prints or fails with one
// of the writers' own range messages.
TEST_F(uEtiquetasTest, ElementNumbersAtTheEndsOfTheRangeOverflowNothing) {
  const QJsonObject normal{
      {"QtdColunas", "1"},         {"Linha", "1"},           {"Orientacao", "NORMAL"},
      {"Fonte", "2"},              {"MultiplicadorH", "1"},  {"MultiplicadorV", "1"},
      {"Vertical", "10"},          {"Horizontal", "10"},     {"ConteudoAntes", ""},
      {"Conteudo", "789123456789"}, {"ConteudoDepois", ""},  {"TipoBarras", "CODE128"},
      {"LarguraBarraLarga", "2"},  {"LarguraBarraFina", "2"}, {"AlturaCodigoBarras", "60"},
      {"TamanhoQRCode", "3"}};
  const char* const numeros[] = {"QtdColunas", "Linha", "Fonte", "MultiplicadorH", "MultiplicadorV",
                                 "Vertical", "Horizontal", "LarguraBarraLarga", "LarguraBarraFina",
                                 "AlturaCodigoBarras", "TamanhoQRCode"};
  QSet<QString> resultados;
  for (const char* modelo : {"PPLA", "PPLB", "ZPLII"})
    for (const char* tipo : {"Texto", "Barras", "QRCode"})
      for (const char* numero : numeros)
        for (const char* extremo : {"2147483647", "-2147483648"}) {
          QJsonObject elemento = normal;
          elemento["Modelo"] = QLatin1String(modelo);
          elemento["Tipo"] = QLatin1String(tipo);
          elemento[QLatin1String(numero)] = QLatin1String(extremo);
          const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{elemento}).toJson());
          resultados << MessageOf([&] { EtiquetaDinamica(json, porta(), SemEsperas); });
        }
  EXPECT_TRUE(portaLivre(porta()));
  QStringList vistos = resultados.values();
  vistos.sort();
  const QStringList esperados = {
      "<no exception>",
      "Altura Barras deve ser de 0 a 999",
      "Barra Fina para o Cod.Barras 1 deve ser de 1 a 10",
      "Barra Larga deve ser de 2 a 30",
      "Fonte deve \"0\" a \"9\" e \"A\" a \"Z\"",
      "Fonte deve ser de \"0\" a \"5\"",
      "Fonte deve ser de 0 a 9",
      "Horizontal deve estar entre 0 e 32000",
      "Horizontal deve ser de 0 a 9999",
      "Informe um valor entre 0 e 24",
      "Multiplicador Horizontal deve estar entre 10 e 32000",
      "Multiplicador Vertical deve estar entre 10 e 32000",
      "Multiplicador deve ser de 1 a 24",
      "Vertical deve estar entre 0 e 32000",
      "Vertical deve ser de 0 a 9999",
  };
  EXPECT_EQ(vistos, esperados) << vistos.join(u'\n').toStdString();
}

TEST_F(uEtiquetasTest, APortThatCannotBeOpenedFailsTheJob) {
  const QString semPasta = QStringLiteral("FILE:") + dir.filePath(QStringLiteral("nao/existe.prn"));
  EXPECT_NE(MessageOf([&] { EtiquetaArgoxEan13(fixture("ean13-um.json"), semPasta); }),
            "<no exception>");
  // No port: the labels have nowhere to go.
  EXPECT_EQ(MessageOf([&] { EtiquetaArgoxEan13(fixture("ean13-um.json"), QString()); }),
            "Porta não definida");
}

// Two jobs on one port, each sending three rows with pauses between them:
// the port takes one whole job, then the other.
TEST_F(uEtiquetasTest, TwoJobsOnOnePortNeverInterleave) {
  constexpr TEsperasEtiqueta pausasCurtas{30, 30, 0};
  const QString fifo = dir.filePath(QStringLiteral("impressora.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Held open for reading and writing: the jobs' opens never wait for a
  // reader and the reader never sees the end.
  const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(leitor, 0);

  const auto dados = [](const char* Empresa) {
    QString json = QStringLiteral("[");
    for (int i = 1; i <= 7; ++i)
      json += QStringLiteral(R"(%1{"EmpresaNome": "%2", "ProdutoCodigo": "7891234567895",
          "ProdutoDescricao": "P%3", "ProdutoCodigoReferencia": "R", "ProdutoTamanho": "U",
          "ProdutoValor": "1"})")
                  .arg(i > 1 ? QStringLiteral(",") : QString(), QLatin1String(Empresa))
                  .arg(i);
    return json + u']';
  };
  // Each job alone, on a file of its own.
  QByteArray sozinho[2];
  const char* empresas[2] = {"PRIMEIRA", "SEGUNDA"};
  for (int i = 0; i < 2; ++i) {
    EtiquetaArgoxEan13(dados(empresas[i]), porta(), SemEsperas);
    sozinho[i] = ReadFileBytes(saida());
    EXPECT_EQ(sozinho[i].count(InicioPpla), 3);
  }

  const QString portaFifo = QStringLiteral("FILE:") + fifo;
  QString erros[2];
  std::thread trabalhos[2];
  for (int i = 0; i < 2; ++i)
    trabalhos[i] = std::thread([&, i] {
      erros[i] = MessageOf(
          [&] { EtiquetaArgoxEan13(dados(empresas[i]), portaFifo, pausasCurtas); });
    });

  QByteArray recebido;
  const qsizetype total = sozinho[0].size() + sozinho[1].size();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (recebido.size() < total && std::chrono::steady_clock::now() < limite) {
    pollfd espera{leitor, POLLIN, 0};
    if (::poll(&espera, 1, 100) <= 0)
      continue;
    char bloco[4096];
    const ssize_t lidos = ::read(leitor, bloco, sizeof bloco);
    if (lidos > 0)
      recebido.append(bloco, lidos);
  }
  for (std::thread& trabalho : trabalhos)
    trabalho.join();
  ::close(leitor);

  EXPECT_EQ(erros[0], "<no exception>");
  EXPECT_EQ(erros[1], "<no exception>");
  EXPECT_TRUE(recebido == sozinho[0] + sozinho[1] || recebido == sozinho[1] + sozinho[0])
      << recebido.toStdString();
}

// Label data of the shape that no real job holds: the first object with the
// layout's keys and more up to a hundred, then Vazios objects Vazio (empty
// unless said), each a label to lay out.
QString cemChavesEVazios(const QJsonObject& Chaves, int Vazios,
                         const QString& Vazio = QStringLiteral("{}")) {
  QJsonObject primeiro = Chaves;
  for (int i = 0; primeiro.size() < 100; ++i)
    primeiro.insert(QStringLiteral("Campo%1").arg(i), QString::number(i));
  QString json = u'[' + QString::fromUtf8(QJsonDocument(primeiro).toJson(QJsonDocument::Compact));
  for (int i = 0; i < Vazios; ++i)
    json += u',' + Vazio;
  return json + u']';
}

const QJsonObject ChavesArgox{{"EmpresaNome", "L"},     {"ProdutoCodigo", "7891234567895"},
                              {"ProdutoDescricao", "D"}, {"ProdutoCodigoReferencia", "R"},
                              {"ProdutoTamanho", "M"},   {"ProdutoValor", "1"}};
const QJsonObject ChavesModelo2{
    {"EmpresaNome", "L"}, {"ProdutoDescricao", "D"}, {"ProdutoCodigoReferencia", "R"}};
const QJsonObject ChavesElgin{{"Empresa", "E"},    {"NomeProduto1", "N"}, {"NomeProduto2", "N"},
                              {"Referencia", "R"}, {"Codigo", "1"},       {"Valor", "1"},
                              {"Link", "L"}};

// A job inside the scope of a request that brought the job's data, with the
// program's bound, over a budget of its own: the job's message, the bytes
// it left on the port, and what the request took on.
struct TJobNoPedido {
  QString Erro;
  QByteArray Porta;
  qint64 Tomado = 0;
  qint64 Retido = 0;
};

TJobNoPedido noPedido(TLayout Layout, const QString& Json, const QString& Porta,
                      const QString& Saida, TVelRequestBound Limite = {},
                      const TEsperasEtiqueta& Esperas = SemEsperas) {
  TVelMemoryBudget orcamento;
  TJobNoPedido job;
  {
    const TVelMemoryScope escopo(orcamento, "192.0.2.1", Json.toUtf8().size(), Limite);
    job.Erro = MessageOf([&] { Layout(Json, Porta, Esperas); });
    job.Tomado = escopo.Taken();
  }
  job.Porta = ReadFileBytes(Saida);
  job.Retido = orcamento.Held();
  return job;
}

// Data whose job would hold more than its request may, all of it bytes to
// send: a hundred thousand or more objects that bring a few bytes each and
// make a label each, a service-order label count in the billions, and the
// longest service-order text on a hundred thousand labels (it is placed on
// every one). Each is refused before anything is sent: at once where even
// its rows with every value empty cannot fit, else once the rows made pass
// the request's bound, in a time that the bound sets whatever the count
// (the program's pauses between rows come only while rows are sent); and
// it gives back all it took.
TEST_F(uEtiquetasTest, LabelCountsNoRealJobHoldsAreRefusedBeforeAnythingIsSent) {
  struct TCaso {
    const char* Nome;
    TLayout Layout;
    QString Json;
  };
  const std::vector<TCaso> casos = {
      {"EAN-13", EtiquetaArgoxEan13, cemChavesEVazios(ChavesArgox, 100000)},
      {"second model", EtiquetaArgoxEan13_Modelo2, cemChavesEVazios(ChavesModelo2, 300000)},
      {"PPLB", EtiquetaElginL42DTSemCodigoBarras,
       cemChavesEVazios(ChavesElgin, 200000, QStringLiteral(R"({"Valor":"0"})"))},
      {"PPLB QR code", EtiquetaElginL42DTComQRCodeLVT, cemChavesEVazios(ChavesElgin, 100000)},
      {"service order", OSEtiquetaArgox,
       QStringLiteral(R"([{"Empresa_NomeFantasia": "E", "ColunaNaBobina": "1",
                           "QuantidadeEtiquetas": "2000000000", "Id": "1", "Cliente_Nome": "C",
                           "Cliente_Telefone": "T"}])")},
      {"service-order text on every label", OSEtiquetaArgox,
       QStringLiteral(R"([{"Empresa_NomeFantasia": "%1", "ColunaNaBobina": "1",
                           "QuantidadeEtiquetas": "100000", "Id": "1", "Cliente_Nome": "C",
                           "Cliente_Telefone": "T"}])")
           .arg(QString(250, u'E'))},
  };
  // The program's own pauses.
  const TEsperasEtiqueta esperas;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    WriteFileBytes(saida(), "antigo");
    const auto inicio = std::chrono::steady_clock::now();
    const TJobNoPedido job = noPedido(caso.Layout, caso.Json, porta(), saida(), {}, esperas);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_TRUE(job.Erro.startsWith(QStringLiteral("Pedido recusado: memória ")))
        << job.Erro.toStdString();
    // The port was opened (which empties a file) and nothing reached it.
    EXPECT_TRUE(job.Porta.isEmpty()) << job.Porta.left(100).toStdString();
    EXPECT_EQ(job.Retido, 0);
    EXPECT_TRUE(portaLivre(porta()));
    // Refused at once where even rows of empty values cannot fit, else
    // once the rows made fill the bound, a second or two (a loaded
    // sanitizer build several times as long), with no pause: the rows
    // would be sent after them.
    EXPECT_LT(duracao, 60s);
    std::cout << caso.Nome << ": refused after "
              << std::chrono::duration<double>(duracao).count() << " s, having held at most "
              << job.Tomado << " bytes\n";
  }
}

// Real label data prints byte for byte as outside a request, and ten
// thousand real labels, more than a shop prints at once, and a service-order
// label of nine thousand copies fit in the program's bound, although each
// job is made whole before it is sent: the charges refuse what real data
// never holds, not real data.
TEST_F(uEtiquetasTest, RealLabelsPrintTheSameJobInsideARequestAndTenThousandFitItsBound) {
  struct TCaso {
    const char* Nome;
    TLayout Layout;
    const char* Fixture;
  };
  const std::vector<TCaso> casos = {
      {"EAN-13", EtiquetaArgoxEan13, "ean13-quatro.json"},
      {"second model", EtiquetaArgoxEan13_Modelo2, "modelo2.json"},
      {"PPLB", EtiquetaElginL42DTSemCodigoBarras, "elgin-sem-codigo.json"},
      {"PPLB QR code", EtiquetaElginL42DTComQRCodeLVT, "elgin-qrcode.json"},
      {"element-described", EtiquetaDinamica, "dinamica.json"},
      {"service order", OSEtiquetaArgox, "os.json"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const QString json = fixture(caso.Fixture);
    caso.Layout(json, porta(), SemEsperas);
    const QByteArray fora = ReadFileBytes(saida());
    QFile::remove(saida());
    const TJobNoPedido job = noPedido(caso.Layout, json, porta(), saida());
    EXPECT_EQ(job.Erro, "<no exception>");
    EXPECT_EQ(job.Porta, fora);
    EXPECT_GT(job.Tomado, 0);
    EXPECT_EQ(job.Retido, 0);
  }

  // Ten thousand labels (or elements), each object repeated with its texts
  // numbered.
  const QSet<QString> textos = {"EmpresaNome", "ProdutoDescricao", "ProdutoCodigoReferencia",
                                "ProdutoTamanho", "Empresa", "NomeProduto1", "NomeProduto2",
                                "Referencia", "Codigo", "Link", "Conteudo"};
  const auto dezMil = [&](const char* Fixture) {
    const QJsonArray objetos = QJsonDocument::fromJson(fixture(Fixture).toUtf8()).array();
    QJsonArray linhas;
    for (int i = 0; i < 10000; ++i) {
      QJsonObject objeto = objetos.at(i % objetos.size()).toObject();
      for (auto valor = objeto.begin(); valor != objeto.end(); ++valor)
        if (textos.contains(valor.key()))
          *valor = valor->toString() + QString::number(i);
      linhas.append(objeto);
    }
    return QString::fromUtf8(QJsonDocument(linhas).toJson(QJsonDocument::Compact));
  };
  // And a service-order label of nine thousand copies.
  const QString noveMil =
      fixture("os.json").replace(QStringLiteral(R"("QuantidadeEtiquetas": "4")"),
                                 QStringLiteral(R"("QuantidadeEtiquetas": "9000")"));
  ASSERT_NE(noveMil, fixture("os.json"));
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const bool os = caso.Layout == OSEtiquetaArgox;
    const QString json = os ? noveMil : dezMil(caso.Fixture);
    caso.Layout(json, porta(), SemEsperas);
    const QByteArray fora = ReadFileBytes(saida());
    ASSERT_GT(fora.size(), 10000);
    if (os) {
      EXPECT_EQ(fora.count("OS Interna"), 9000);
    }
    const auto inicio = std::chrono::steady_clock::now();
    const TJobNoPedido job = noPedido(caso.Layout, json, porta(), saida());
    const std::chrono::duration<double> duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(job.Erro, "<no exception>");
    EXPECT_TRUE(job.Porta == fora);
    EXPECT_EQ(job.Retido, 0);
    std::cout << caso.Nome << (os ? ", 9,000 labels: " : ", 10,000 labels: ") << duracao.count()
              << " s, request brought " << json.toUtf8().size() << " bytes, held at most "
              << job.Tomado << " bytes, printed " << fora.size() << " bytes\n";
  }
}

// The settings and the daily log as the service hands them to the routines.
class TConfiguracaoTeste : public IVelConfiguracao {
public:
  TConfiguracao Configuracao() const override {
    const std::lock_guard<std::mutex> guard(Lock);
    return Valores;
  }
  void SetCaminhoLPT(const QString& Caminho) {
    const std::lock_guard<std::mutex> guard(Lock);
    Valores.CaminhoLPT = Caminho;
  }

private:
  mutable std::mutex Lock;
  TConfiguracao Valores;
};

// The lines written; a log that Recusa every line raises as a full disk does.
class TLogTeste : public IVelLogDiario {
public:
  void GravarLog(const QString& Msg) override {
    if (Recusa)
      throw Exception(QStringLiteral("Erro ao gravar o arquivo: log.txt (disco cheio)"));
    Linhas << Msg;
  }
  void msglog(const QString& Msg) noexcept override { Linhas << QStringLiteral("pane: ") + Msg; }
  QStringList Linhas;
  bool Recusa = false;
};

using TRotinaBaixada = void (*)(const QString&, const IVelConfiguracao&, IVelLogDiario&,
                                const TEsperasEtiqueta&);

TEST_F(uEtiquetasTest, ADownloadedLayoutPrintsOnTheLabelPathOfEachAttempt) {
  TConfiguracaoTeste configuracao;
  TLogTeste log;
  const QString primeira = dir.filePath(QStringLiteral("primeira.prn"));
  configuracao.SetCaminhoLPT(QStringLiteral("FILE:") + primeira);
  // The first attempt's job fails on a bad body; the label path changes
  // before the second attempt, which prints there.
  std::atomic<int> pedidos{0};
  TServidorTeste servidor([&](const QByteArray&) {
    if (++pedidos == 1)
      return resposta("200 OK", "[{\"Outra\":\"1\"}]");
    configuracao.SetCaminhoLPT(porta());
    return resposta("200 OK", ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                            QStringLiteral("/fixtures/etiquetas/ean13-um.json")));
  });
  ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/dados")), configuracao, log,
                             SemEsperas);

  EXPECT_EQ(pedidos, 2);
  EXPECT_EQ(ReadFileBytes(saida()), JobEan13Um);
  EXPECT_EQ(log.Linhas.filter(QStringLiteral("Erro ao consultar: ")).size(), 1);
  EXPECT_EQ(log.Linhas.filter(QStringLiteral("Obtendo resposta link: ")).size(), 2);
  EXPECT_TRUE(log.Linhas.filter(QStringLiteral("pane: ")).isEmpty());
}

TEST_F(uEtiquetasTest, TheDownloadingRoutinesLogTheirFailedAttemptsAndLetNoErrorOut) {
  TConfiguracaoTeste configuracao;
  configuracao.SetCaminhoLPT(porta());
  for (const TRotinaBaixada rotina :
       {ImprimirEtiquetaArgoxEan13, ImprimirEtiquetaArgoxEan13_Modelo2,
        ImprimirEtiquetaElginL42DTSemCodigoBarras, ImprimirEtiquetaElginL42DTComQRCodeLVT,
        ImprimirEtiquetaDinamica}) {
    TLogTeste log;
    EXPECT_EQ(MessageOf([&] {
                rotina(QStringLiteral("ftp://127.0.0.1/dados"), configuracao, log, SemEsperas);
              }),
              "<no exception>");
    EXPECT_EQ(log.Linhas.filter(QStringLiteral("Erro ao consultar: ")).size(), 51);
  }
  EXPECT_FALSE(QFileInfo::exists(saida()));
}

// A log that takes no line (a full disk) costs a label request nothing:
// each routine downloads its data once and prints the job it prints with a
// working log.
TEST_F(uEtiquetasTest, ALogThatTakesNoLineCostsTheDownloadingRoutinesNothing) {
  struct TCaso {
    TRotinaBaixada Rotina;
    const char* Dados;
  };
  const TCaso casos[] = {
      {ImprimirEtiquetaArgoxEan13, "ean13-um.json"},
      {ImprimirEtiquetaArgoxEan13_Modelo2, "modelo2.json"},
      {ImprimirEtiquetaElginL42DTSemCodigoBarras, "elgin-sem-codigo.json"},
      {ImprimirEtiquetaElginL42DTComQRCodeLVT, "elgin-qrcode.json"},
      {ImprimirEtiquetaDinamica, "dinamica.json"},
  };
  TConfiguracaoTeste configuracao;
  configuracao.SetCaminhoLPT(porta());
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Dados);
    std::atomic<int> pedidos{0};
    const QByteArray dados = fixture(caso.Dados).toUtf8();
    TServidorTeste servidor([&](const QByteArray&) {
      ++pedidos;
      return resposta("200 OK", dados);
    });
    QByteArray esperado;
    for (const bool recusa : {false, true}) {
      TLogTeste log;
      log.Recusa = recusa;
      QFile::remove(saida());
      pedidos = 0;
      EXPECT_EQ(MessageOf([&] {
                  caso.Rotina(servidor.Url(QStringLiteral("/dados")), configuracao, log,
                              SemEsperas);
                }),
                "<no exception>");
      EXPECT_EQ(pedidos, 1);
      if (!recusa)
        esperado = ReadFileBytes(saida());
    }
    EXPECT_FALSE(esperado.isEmpty());
    EXPECT_EQ(ReadFileBytes(saida()), esperado);
  }
}

// Element-described data of three elements: two on the first label and one
// that opens the second, with its field Campo set to Valor and its other
// fields as the first's.
QByteArray tresElementos(const char* Modelo, const char* Campo, const char* Valor) {
  QJsonArray elementos;
  for (const char* linha : {"1", "2", "1"}) {
    QJsonObject elemento{
        {"Modelo", Modelo},        {"QtdColunas", "1"},         {"Linha", linha},
        {"Tipo", "Texto"},         {"Orientacao", "NORMAL"},    {"Fonte", "2"},
        {"MultiplicadorH", "1"},   {"MultiplicadorV", "1"},     {"Vertical", "10"},
        {"Horizontal", "10"},      {"ConteudoAntes", ""},       {"Conteudo", "x"},
        {"ConteudoDepois", ""},    {"TipoBarras", ""},          {"LarguraBarraLarga", ""},
        {"LarguraBarraFina", ""},  {"AlturaCodigoBarras", ""},  {"TamanhoQRCode", ""}};
    if (elementos.size() == 2)
      elemento[QLatin1String(Campo)] = QLatin1String(Valor);
    elementos.append(elemento);
  }
  return QJsonDocument(elementos).toJson(QJsonDocument::Compact);
}

// Seven EAN-13 products, the seventh with a description of Tamanho
// characters.
QByteArray seteProdutos(int Tamanho) {
  QJsonArray produtos;
  for (int i = 1; i <= 7; ++i)
    produtos.append(QJsonObject{
        {"EmpresaNome", "Loja"},
        {"ProdutoCodigo", "7891234567895"},
        {"ProdutoDescricao", i == 7 ? QString(Tamanho, u'D') : QStringLiteral("P%1").arg(i)},
        {"ProdutoCodigoReferencia", "R"},
        {"ProdutoTamanho", "U"},
        {"ProdutoValor", "1,00"}});
  return QJsonDocument(produtos).toJson(QJsonDocument::Compact);
}

// A value that the writer or the layout refuses in a later row of labels,
// or a charge refused there, fails the download attempt before any byte
// reaches the printer: the rows made before it are never sent, so the
// fifty-one attempts, each taking the port, print nothing instead of the
// first rows fifty-one times.
TEST_F(uEtiquetasTest, ARowRefusedFailsEveryAttemptWithNothingSent) {
  struct TCaso {
    const char* Nome;
    TRotinaBaixada Rotina;
    QByteArray Dados;
    const char* Erro;
    TVelRequestBound Limite = {};
  };
  // Rows of empty labels that the bound lets make for a while, not whole.
  QByteArray vazios =
      R"([{"EmpresaNome": "L", "ProdutoDescricao": "D", "ProdutoCodigoReferencia": "R"})";
  for (int i = 0; i < 5000; ++i)
    vazios += ",{}";
  vazios += ']';
  const std::vector<TCaso> casos = {
      {"a text too long for the writer on the seventh label", ImprimirEtiquetaArgoxEan13,
       seteProdutos(309), "Tamanho máximo para o texto 255 caracteres"},
      {"a coordinate out of range on the second label", ImprimirEtiquetaDinamica,
       tresElementos("ZPLII", "Horizontal", "99999"), "Horizontal deve estar entre 0 e 32000"},
      {"a font out of range on the second label", ImprimirEtiquetaDinamica,
       tresElementos("PPLB", "Fonte", "9"), "Fonte deve ser de \"0\" a \"5\""},
      {"an amount that is not one on the second label", ImprimirEtiquetaElginL42DTSemCodigoBarras,
       R"([{"Empresa": "E", "NomeProduto1": "1", "NomeProduto2": "2", "Referencia": "R",
            "Codigo": "1", "Valor": "2,50"},
           {"Empresa": "E", "NomeProduto1": "1", "NomeProduto2": "2", "Referencia": "R",
            "Codigo": "2", "Valor": "abc"}])",
       "'abc' is not a valid floating point value"},
      {"a charge refused after hundreds of rows", ImprimirEtiquetaArgoxEan13_Modelo2, vazios,
       "Download recusado: memória do pedido acima de 16 vezes", TVelRequestBound{16, 16 * 1024}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TServidorTeste servidor([&](const QByteArray&) { return resposta("200 OK", caso.Dados); });
    TcpPrinter impressora;
    TConfiguracaoTeste configuracao;
    configuracao.SetCaminhoLPT(impressora.PortText());
    TLogTeste log;
    TVelMemoryBudget orcamento;
    {
      const TVelMemoryScope escopo(orcamento, "192.0.2.1", 0, caso.Limite);
      caso.Rotina(servidor.Url(QStringLiteral("/dados")), configuracao, log, {1, 1, 1});
    }
    const auto [conexoes, bytes] = impressora.ReceivedOver(TentativasDownload);
    EXPECT_EQ(servidor.Pedidos().size(), size_t{TentativasDownload});
    EXPECT_EQ(conexoes, TentativasDownload);
    EXPECT_TRUE(bytes.isEmpty()) << bytes.left(200).toStdString();
    const QStringList erros = log.Linhas.filter(QStringLiteral("Erro ao consultar: "));
    EXPECT_EQ(erros.size(), TentativasDownload);
    EXPECT_EQ(erros.filter(QString::fromUtf8(caso.Erro)).size(), TentativasDownload)
        << erros.value(0).toStdString();
    EXPECT_EQ(orcamento.Held(), 0);
  }
}

// The waits the program uses, measured from below only: a loaded machine
// may take longer, never shorter.
TEST_F(uEtiquetasTest, TheProgramsWaitsLastAtLeastTheirRealTimes) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  std::atomic<int> pedidos{0};
  const QByteArray quatro = fixture("ean13-quatro.json").toUtf8();
  TServidorTeste servidor([&](const QByteArray&) {
    return ++pedidos == 1 ? resposta("404 Not Found", "") : resposta("200 OK", quatro);
  });
  TConfiguracaoTeste configuracao;
  configuracao.SetCaminhoLPT(porta());
  TLogTeste log;
  using TRelogio = std::chrono::steady_clock;

  TRelogio::time_point inicio = TRelogio::now();
  ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/dados")), configuracao, log);
  // One failed attempt and its wait (500 ms), then two rows of three-across
  // labels, each after its pause (500 ms).
  EXPECT_GE(TRelogio::now() - inicio, 1500ms);
  EXPECT_EQ(pedidos, 2);
  EXPECT_EQ(ReadFileBytes(saida()).count(InicioPpla), 2);

  inicio = TRelogio::now();
  EtiquetaElginL42DTSemCodigoBarras(fixture("elgin-sem-codigo.json"), porta());
  // Two rows of one label, each after its pause (100 ms).
  EXPECT_GE(TRelogio::now() - inicio, 200ms);
  EXPECT_EQ(ReadFileBytes(saida()).count(InicioPplb), 2);

  inicio = TRelogio::now();
  EtiquetaDinamica(fixture("dinamica.json"), porta());
  // Three element-described labels in rows of two: 100 ms before each new
  // label, added up into the pause before the row that follows, and 100 ms
  // before the last row.
  EXPECT_GE(TRelogio::now() - inicio, 300ms);
  EXPECT_EQ(ReadFileBytes(saida()).count(InicioPpla), 2);
}

} // namespace
