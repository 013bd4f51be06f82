// The settings file "cfg.dat" as the window reads it at start (its text,
// TextoArquivoConfiguracao, then each setting's tag), and the same bytes
// through the INI reader that loads the replacing tables.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelIniFile.h"
#include "uConfiguracao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

// One file per fuzzing process, made anew for every input: in memory where
// the system offers it, and never truncated in place (a disk file system
// would write a truncated file out on every close).
const QString& arquivo() {
  static const QString caminho =
      QStringLiteral("%1/velorim-fuzz-cfg-%2.dat")
          .arg(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                  : QDir::tempPath())
          .arg(static_cast<qint64>(getpid()));
  return caminho;
}

// Each setting's tag in the file and its place in the settings.
const std::pair<const char*, QString TConfiguracao::*> Ajustes[] = {
    {"MargemEsquerda", &TConfiguracao::MargemEsquerda},
    {"MargemDireita", &TConfiguracao::MargemDireita},
    {"ImpressoraPadrao", &TConfiguracao::ImpressoraPadrao},
    {"CaminhoLPT", &TConfiguracao::CaminhoLPT},
    {"CaminhoLogotipo", &TConfiguracao::CaminhoLogotipo},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit([] { QFile::remove(arquivo()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray bytes = FuzzBytes(Data, Size);
  {
    QFile::remove(arquivo());
    QFile saida(arquivo());
    if (!saida.open(QIODevice::WriteOnly))
      return 0;
    saida.write(bytes);
  }
  try {
    const QString texto = TextoArquivoConfiguracao(bytes);
    TConfiguracao lida;
    for (const auto& [tag, valor] : Ajustes)
      lida.*valor = ConteudoTag(texto, QString::fromLatin1(tag));
    // What the window writes back on its next change.
    (void)TextoConfiguracao(QString::fromLatin1(NomeArquivoConfiguracao), lida);

    TMemIniFile tabela(arquivo());
    for (const QString& secao : tabela.ReadSections())
      for (const QString& nome : tabela.ReadSection(secao)) {
        (void)tabela.ReadString(secao, nome, QString());
        (void)tabela.ReadInteger(secao, nome, 0);
        (void)tabela.ReadFloat(secao, nome, 0);
      }
  } catch (const Exception&) {
  }
  return 0;
}
