// The settings file "cfg.dat" as the window reads it at start (the loader's
// text, then each setting's tag), and the same bytes through the INI reader
// that loads the replacing tables.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelIniFile.h"
#include "uConfiguracao.h"

#include <QFile>
#include <QString>

#include <unistd.h>

#include <utility>

namespace {

// One file per fuzzing process, rewritten for every input.
const QString& arquivo() {
  static const QString caminho =
      QStringLiteral("/tmp/velorim-fuzz-cfg-%1.dat").arg(static_cast<qint64>(getpid()));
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  {
    QFile saida(arquivo());
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    saida.write(FuzzBytes(Data, Size));
  }
  try {
    const QString texto = TMemIniFile::LoadFileText(arquivo());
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
