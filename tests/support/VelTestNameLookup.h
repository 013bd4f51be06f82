// The name lookups of a test program: names under ".test" are answered
// here, so that a test can make a lookup slow or give a name two addresses
// without touching the machine's resolver; every other name goes to the
// system's. "lento-N.test" is 127.0.0.1 after N milliseconds; "dois.test"
// is 127.0.0.3, then 127.0.0.1.
//
// It defines the program's getaddrinfo, which the download library calls
// in place of the system's: include it in one source of a test program
// only.
#pragma once

#include <QByteArray>

#include <chrono>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

extern "C" int getaddrinfo(const char* Nome, const char* Servico, const addrinfo* Dicas,
                           addrinfo** Resultado) {
  using TGetaddrinfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto sistema = reinterpret_cast<TGetaddrinfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  const QByteArray nome(Nome ? Nome : "");
  if (!nome.endsWith(".test"))
    return sistema(Nome, Servico, Dicas, Resultado);
  if (nome.startsWith("lento-")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(nome.mid(6).chopped(5).toInt()));
    return sistema("127.0.0.1", Servico, Dicas, Resultado);
  }
  if (nome != "dois.test")
    return EAI_NONAME;
  addrinfo* primeiro = nullptr;
  addrinfo* segundo = nullptr;
  if (const int erro = sistema("127.0.0.3", Servico, Dicas, &primeiro); erro != 0)
    return erro;
  if (const int erro = sistema("127.0.0.1", Servico, Dicas, &segundo); erro != 0) {
    freeaddrinfo(primeiro);
    return erro;
  }
  addrinfo* ultimo = primeiro;
  while (ultimo->ai_next)
    ultimo = ultimo->ai_next;
  ultimo->ai_next = segundo;
  *Resultado = primeiro;
  return 0;
}
