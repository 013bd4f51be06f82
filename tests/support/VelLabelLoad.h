// Many label requests at once against the running agent, for the
// whole-program tests and the benchmark of the agent under load: product
// label data of a given size, the requests posted all at once each from a
// local address of its own, and whether a host that never spoke before is
// served.
// Every wait has a deadline; all traffic stays on 127.0.0.0/8.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

// EAN-13 product label data (what the EtiquetaArgoxEan13 layout reads) of
// at most Bytes bytes: as many products as fit, each with its own
// description and reference, with a price (every label prints, three to a
// row, half a second before each row) or without one (every attempt fails
// on the first label, once the data is read).
inline QByteArray ProductLabelData(qint64 Bytes, bool WithPrice) {
  QByteArray data = "[";
  for (int n = 0;; ++n) {
    const QByteArray number = QByteArray::number(n);
    const QByteArray product =
        QByteArray(n > 0 ? "," : "") +
        R"({"EmpresaNome": "Loja Sao Joao", "ProdutoCodigo": "7891234567895", )"
        R"("ProdutoDescricao": "Camiseta Basica )" +
        number + R"(", "ProdutoCodigoReferencia": "CM-)" + number + R"(", "ProdutoTamanho": "M")" +
        (WithPrice ? R"(, "ProdutoValor": "R$ 49,90"})" : "}");
    if (data.size() + product.size() + 1 > Bytes)
      break;
    data += product;
  }
  return data + "]";
}

// The form of an EAN-13 product label request whose data is at Link.
inline QByteArray ProductLabelForm(const QString& Link) {
  return "TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(Link);
}

// The local address of host Index (0 on) of a load: 127.0.0.10 on.
inline QByteArray LoadHost(int Index) { return "127.0.0." + QByteArray::number(10 + Index); }

// One request of a load: the local address it comes from and its form.
struct TLoadRequest {
  QByteArray From;
  QByteArray Form;
};

// Count requests of Form, Count / Hosts from each of Hosts hosts
// (LoadHost(0) on), host after host.
inline std::vector<TLoadRequest> LoadRequests(const QByteArray& Form, int Count, int Hosts) {
  std::vector<TLoadRequest> requests;
  for (int i = 0; i < Count; ++i)
    requests.push_back({LoadHost(i * Hosts / Count), Form});
  return requests;
}

// How a request of a load ended: its answer's status, or, with status 0,
// libcurl's word for why none came (the connection refused or closed
// without an answer, or the deadline passed).
struct TLoadAnswer {
  long Status = 0;
  CURLcode Result = CURLE_OK;
};

// What the answers of a load were, as counts.
struct TLoadOutcome {
  std::vector<TLoadAnswer> Answers;

  int count(long Status) const {
    return static_cast<int>(
        std::count_if(Answers.begin(), Answers.end(),
                      [Status](const TLoadAnswer& Answer) { return Answer.Status == Status; }));
  }
  // Those still waiting when the wait was given up.
  int unanswered() const {
    return static_cast<int>(
        std::count_if(Answers.begin(), Answers.end(), [](const TLoadAnswer& Answer) {
          return Answer.Status == 0 && Answer.Result == CURLE_OPERATION_TIMEDOUT;
        }));
  }
  // "128 posted: answered 200 x 120, 503 x 3; without an answer:
  // Couldn't connect to server x 5; still waiting when given up: 0".
  QString summary() const {
    std::map<long, int> statuses;
    std::map<CURLcode, int> failures;
    for (const TLoadAnswer& answer : Answers)
      if (answer.Status != 0)
        ++statuses[answer.Status];
      else if (answer.Result != CURLE_OPERATION_TIMEDOUT)
        ++failures[answer.Result];
    QStringList answered;
    for (const auto& [status, times] : statuses)
      answered << QStringLiteral("%1 x %2").arg(status).arg(times);
    QStringList failed;
    for (const auto& [result, times] : failures)
      failed << QStringLiteral("%1 x %2")
                    .arg(QString::fromUtf8(curl_easy_strerror(result)))
                    .arg(times);
    return QStringLiteral(
               "%1 posted: answered %2; without an answer: %3; still waiting when given up: %4")
        .arg(Answers.size())
        .arg(answered.isEmpty() ? QStringLiteral("none") : answered.join(QStringLiteral(", ")))
        .arg(failed.isEmpty() ? QStringLiteral("none") : failed.join(QStringLiteral(", ")))
        .arg(unanswered());
  }
};

inline size_t discardAnswer(char*, size_t Size, size_t Count, void*) { return Size * Count; }

// An easy handle that posts Form to the agent at Port from the local
// address From (or GETs / when Form is null), giving up after TimeoutMs.
inline CURL* loadHandle(quint16 Port, const QByteArray& From, const QByteArray* Form,
                        long TimeoutMs) {
  CURL* curl = curl_easy_init();
  const QByteArray url = "http://127.0.0.1:" + QByteArray::number(Port) + "/";
  const QByteArray interface = "host!" + From;
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_INTERFACE, interface.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(TimeoutMs, 1L));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardAnswer);
  if (Form) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(Form->size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, Form->constData());
  }
  return curl;
}

// Posts every request at once, each on a connection of its own from its
// address (form-encoded), from this one thread, and waits until each has
// its answer or has failed, Deadline has passed, or KeepWaiting (asked
// about once a second) says no more: the requests still waiting then are
// given up and their connections closed.
inline TLoadOutcome PostAtOnce(quint16 Port, const std::vector<TLoadRequest>& Requests,
                               std::chrono::milliseconds Deadline,
                               const std::function<bool()>& KeepWaiting) {
  TLoadOutcome outcome;
  outcome.Answers.resize(Requests.size());
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  for (const TLoadRequest& request : Requests) {
    handles.push_back(
        loadHandle(Port, request.From, &request.Form, static_cast<long>(Deadline.count())));
    curl_easy_setopt(handles.back(), CURLOPT_PRIVATE,
                     static_cast<void*>(&outcome.Answers[handles.size() - 1]));
    curl_multi_add_handle(multi, handles.back());
  }
  // Each handle's own time-out ends it by the deadline; the loop has a
  // little more, for a handle that is slow to notice.
  const auto end = std::chrono::steady_clock::now() + Deadline + std::chrono::seconds(5);
  int running = static_cast<int>(handles.size());
  while (running > 0 && std::chrono::steady_clock::now() < end && KeepWaiting()) {
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE)
        continue;
      TLoadAnswer* answer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&answer));
      answer->Result = message->data.result;
      if (message->data.result == CURLE_OK)
        curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &answer->Status);
    }
    if (running > 0)
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    if (outcome.Answers[i].Status == 0 && outcome.Answers[i].Result == CURLE_OK)
      outcome.Answers[i].Result = CURLE_OPERATION_TIMEDOUT;
    curl_multi_remove_handle(multi, handles[i]);
    curl_easy_cleanup(handles[i]);
  }
  curl_multi_cleanup(multi);
  return outcome;
}

// Whether the agent at Port answers a GET from From, a host it has not
// heard from, within Deadline: one try after another, each with what is
// left of the deadline (20 s at most), a second apart, while Alive says the
// agent runs.
inline bool ServedWithin(quint16 Port, const QByteArray& From, std::chrono::seconds Deadline,
                         const std::function<bool()>& Alive) {
  const auto end = std::chrono::steady_clock::now() + Deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Alive())
      return false;
    CURL* curl =
        loadHandle(Port, From, nullptr, static_cast<long>(std::min<qint64>(left.count(), 20000)));
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (status == 200)
      return true;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}
