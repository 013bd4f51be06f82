#include "uConfiguracao.h"

#include "VelBase.h"
#include "VelIniFile.h"
#include "VelUtilCompatibilidade.h"
#include "uInterfaces.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString margem(const QString& Valor) {
  return Valor.isEmpty() ? QStringLiteral("2") : Valor;
}

QString linhaTag(const QString& Tag, const QString& Valor) {
  return QStringLiteral("  <%1>%2</%1>\r\n").arg(Tag, Valor);
}

} // namespace

QString PastaConfiguracao() {
  const QString pasta = qEnvironmentVariable("VELORIM_PRINTER_CONFIG");
  if (!pasta.isEmpty())
    return pasta.endsWith(u'/') ? pasta : pasta + u'/';
  return QDir::homePath() + QStringLiteral("/.config/Velorim/Printer/");
}

QString ConteudoTag(const QString& Texto, const QString& Tag) {
  const QString abertura = u'<' + Tag + u'>';
  const qsizetype inicio = Texto.indexOf(abertura);
  const qsizetype fim = Texto.indexOf(QStringLiteral("</") + Tag + u'>');
  if (inicio < 0 || fim < 0)
    return {};
  const qsizetype conteudo = inicio + abertura.size();
  if (fim < conteudo)
    return {};
  return Texto.mid(conteudo, fim - conteudo);
}

QByteArray TextoConfiguracao(const QString& RootTag, const TConfiguracao& Config) {
  const QString texto = u'<' + RootTag + QStringLiteral(">\r\n") +
                        linhaTag(QStringLiteral("MargemEsquerda"), margem(Config.MargemEsquerda)) +
                        linhaTag(QStringLiteral("MargemDireita"), margem(Config.MargemDireita)) +
                        linhaTag(QStringLiteral("ImpressoraPadrao"), Config.ImpressoraPadrao) +
                        linhaTag(QStringLiteral("CaminhoLPT"), Config.CaminhoLPT) +
                        linhaTag(QStringLiteral("CaminhoLogotipo"), Config.CaminhoLogotipo) +
                        QStringLiteral("</") + RootTag + QStringLiteral(">\r\n");
  return TextToCodePage(texto, CP_ACP);
}

void GravarArquivoConfiguracao(const QString& Arquivo, const QByteArray& Bytes) {
  const QString pasta = QFileInfo(Arquivo).absolutePath();
  if (!QDir().mkpath(pasta))
    throw Exception(QStringLiteral("Não foi possível criar a pasta %1").arg(pasta));
  QSaveFile arquivo(Arquivo);
  if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(Bytes) != Bytes.size() ||
      !arquivo.commit())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(Arquivo, arquivo.errorString()));
}

TVelConfiguracaoArquivo::TVelConfiguracaoArquivo()
    : Caminho(PastaConfiguracao()), NomeArquivo(QString::fromLatin1(NomeArquivoConfiguracao)) {}

TConfiguracao TVelConfiguracaoArquivo::Configuracao() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FValores;
}

void TVelConfiguracaoArquivo::CarregaDados(IVelOperador& Operador) {
  const QString arquivo = Caminho + NomeArquivo;
  if (!QFileInfo::exists(arquivo))
    return;
  const QString texto = TMemIniFile::LoadFileText(arquivo);
  TConfiguracao lidos;
  lidos.MargemEsquerda = margem(ConteudoTag(texto, QStringLiteral("MargemEsquerda")));
  lidos.MargemDireita = margem(ConteudoTag(texto, QStringLiteral("MargemDireita")));
  lidos.ImpressoraPadrao = ConteudoTag(texto, QStringLiteral("ImpressoraPadrao"));
  lidos.CaminhoLogotipo = ConteudoTag(texto, QStringLiteral("CaminhoLogotipo"));
  lidos.CaminhoLPT = ConteudoTag(texto, QStringLiteral("CaminhoLPT"));
  // The file is written again only when a value changed, so that a file
  // already in force keeps its bytes (and its encoding).
  if (lidos == Configuracao())
    return;
  try {
    Alterar(lidos);
  } catch (const Exception& error) {
    Operador.MostrarErro(error.Message());
  }
}

void TVelConfiguracaoArquivo::GravaDados() const {
  GravarArquivoConfiguracao(Caminho + NomeArquivo, TextoConfiguracao(NomeArquivo, Configuracao()));
}

void TVelConfiguracaoArquivo::Alterar(const TConfiguracao& Valores) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FValores = Valores;
  }
  GravaDados();
}
