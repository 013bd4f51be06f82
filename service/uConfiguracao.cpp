/*
 * Reads and writes the agent's settings file. CarregaDados reads the bytes of a regular file,
 * decodes them, takes each setting out by its tag and, when something changed, passes the values
 * to Alterar. Alterar stores them under the lock and rewrites the whole file through
 * TextoConfiguracao and GravarArquivoConfiguracao. Configuracao returns a copy taken under the
 * same lock, so a reader on another thread never sees values half assigned.
 */
#include "uConfiguracao.h"

#include "VelBase.h"
#include "VelIniFile.h"
#include "VelUtilFilesIO.h"
#include "VelUtilCompatibilidade.h"
#include "uInterfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString margem(const QString& Valor) {
  // Only an empty margin becomes "2"; any other text, blanks included, passes as it stands.
  return Valor.isEmpty() ? QStringLiteral("2") : Valor;
}

QString linhaTag(const QString& Tag, const QString& Valor) {
  return QStringLiteral("  <%1>%2</%1>\r\n").arg(Tag, Valor);
}

// The bytes of the file Arquivo. Only a regular file is read: a pipe, a
// socket or a device of that name raises instead of making the start wait
// (the file is opened without blocking and checked before the read).
QByteArray bytesDoArquivo(const QString& Arquivo) {
  // Every error of the read names the file, through FileOpenError.
  const auto erro = [&Arquivo](const QString& Motivo) { return FileOpenError(Arquivo, Motivo); };
  // O_NONBLOCK keeps open from waiting on a pipe with no writer; O_CLOEXEC keeps the descriptor
  // from passing to a child process.
  const int descritor =
      ::open(QFile::encodeName(Arquivo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descritor < 0)
    throw erro(qt_error_string(errno));
  QFile arquivo;
  // From here QFile owns the descriptor (AutoCloseHandle) and closes it on every later raise;
  // before this, it must be closed by hand.
  if (!arquivo.open(descritor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descritor);
    throw erro(arquivo.errorString());
  }
  struct stat estado {};
  // fstat checks the descriptor already open, so the type tested is that of the very file that
  // will be read.
  if (::fstat(descritor, &estado) != 0)
    throw erro(qt_error_string(errno));
  if (!S_ISREG(estado.st_mode))
    throw erro(QStringLiteral("Not a regular file"));
  const QByteArray bytes = arquivo.readAll();
  if (arquivo.error() != QFileDevice::NoError)
    throw erro(arquivo.errorString());
  return bytes;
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
  // Both searches start at 0: for "<A></A>" and Tag "A", inicio is 0, conteudo 3 and fim 3, giving
  // an empty string.
  const qsizetype fim = Texto.indexOf(QStringLiteral("</") + Tag + u'>');
  if (inicio < 0 || fim < 0)
    return {};
  const qsizetype conteudo = inicio + abertura.size();
  // For "</A><A>", fim is 0 and conteudo 3, so the closing tag comes first and the result is
  // empty.
  if (fim < conteudo)
    return {};
  return Texto.mid(conteudo, fim - conteudo);
}

QString TextoArquivoConfiguracao(const QByteArray& Bytes) {
  if (Bytes.isValidUtf8())
    return QString::fromUtf8(Bytes);
  return TMemIniFile::TextOfBytes(Bytes);
}

QByteArray TextoConfiguracao(const QString& RootTag, const TConfiguracao& Config) {
  const QString texto = u'<' + RootTag + QStringLiteral(">\r\n") +
                        linhaTag(QStringLiteral("MargemEsquerda"), margem(Config.MargemEsquerda)) +
                        linhaTag(QStringLiteral("MargemDireita"), margem(Config.MargemDireita)) +
                        linhaTag(QStringLiteral("ImpressoraPadrao"), Config.ImpressoraPadrao) +
                        linhaTag(QStringLiteral("CaminhoLPT"), Config.CaminhoLPT) +
                        linhaTag(QStringLiteral("CaminhoLogotipo"), Config.CaminhoLogotipo) +
                        QStringLiteral("</") + RootTag + QStringLiteral(">\r\n");
  const QByteArray ansi = TextToCodePage(texto, CP_ACP);
  // A round trip that gives back the same text proves every character has its byte in CP_ACP;
  // otherwise UTF-8 behind a byte-order mark is written.
  if (CodePageToText(ansi, CP_ACP) == texto)
    return ansi;
  return QByteArrayLiteral("\xEF\xBB\xBF") + texto.toUtf8();
}

void GravarArquivoConfiguracao(const QString& Arquivo, const QByteArray& Bytes) {
  const QString pasta = QFileInfo(Arquivo).absolutePath();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(pasta))
    throw EConfiguracaoNaoGravada(QStringLiteral("Não foi possível criar a pasta %1").arg(pasta));
  try {
    ReplaceFileWhole(Arquivo, Bytes);
  } catch (const EFileWriteError& erro) {
    throw EConfiguracaoNaoGravada(
        QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(Arquivo, erro.Reason()));
  }
}

TVelConfiguracaoArquivo::TVelConfiguracaoArquivo()
    : Caminho(PastaConfiguracao()), NomeArquivo(QString::fromLatin1(NomeArquivoConfiguracao)) {}

TConfiguracao TVelConfiguracaoArquivo::Configuracao() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FValores;
}

void TVelConfiguracaoArquivo::CarregaDados() {
  const QString arquivo = Caminho + NomeArquivo;
  const QFileInfo info(arquivo);
  // Without a file the values in force stay and nothing is written.
  if (!info.exists() || info.isDir())
    return;
  const QString texto = TextoArquivoConfiguracao(bytesDoArquivo(arquivo));
  const QString esquerda = ConteudoTag(texto, QStringLiteral("MargemEsquerda"));
  const QString direita = ConteudoTag(texto, QStringLiteral("MargemDireita"));
  TConfiguracao lidos;
  lidos.MargemEsquerda = margem(esquerda);
  lidos.MargemDireita = margem(direita);
  lidos.ImpressoraPadrao = ConteudoTag(texto, QStringLiteral("ImpressoraPadrao"));
  lidos.CaminhoLogotipo = ConteudoTag(texto, QStringLiteral("CaminhoLogotipo"));
  lidos.CaminhoLPT = ConteudoTag(texto, QStringLiteral("CaminhoLPT"));
  // An empty margin is a change of its own (to empty, then to "2"); any
  // other value rewrites the file only when it differs from the one in
  // force, so that a file already in force keeps its bytes (and encoding).
  if (lidos == Configuracao() && !esquerda.isEmpty() && !direita.isEmpty())
    return;
  Alterar(lidos);
}

void TVelConfiguracaoArquivo::GravaDados() const {
  GravarArquivoConfiguracao(Caminho + NomeArquivo, TextoConfiguracao(NomeArquivo, Configuracao()));
}

void TVelConfiguracaoArquivo::Alterar(const TConfiguracao& Valores) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    // The lock is released before GravaDados, which takes it again through Configuracao();
    // std::mutex is not recursive.
    FValores = Valores;
  }
  // A raise here leaves Valores in force, since they were stored first.
  GravaDados();
}
