// What the print routines need from the request service besides their
// request's fields: the settings of "cfg.dat", the daily log (and how it
// takes long texts) and the operator. The service owns one object of each
// (uServico.h) and hands them to the routines, so that no routine reaches
// the window or the service.
#pragma once

#include <QString>
#include <QStringList>

// The five settings of the agent, with their starting values.
struct TConfiguracao {
  QString MargemEsquerda = QStringLiteral("2");
  QString MargemDireita = QStringLiteral("2");
  QString ImpressoraPadrao;
  QString CaminhoLPT = QStringLiteral("\\\\localhost\\l42");
  QString CaminhoLogotipo;

  bool operator==(const TConfiguracao&) const = default;
};

// The settings of "cfg.dat" in force now, as the print routines read them.
// May be called from any thread.
class IVelConfiguracao {
public:
  virtual ~IVelConfiguracao() = default;
  // A copy of the five settings as they stand at the moment of the call.
  virtual TConfiguracao Configuracao() const = 0;
};

// The most a sender's text (a request field, a link, a downloaded text, an
// error that may quote them) writes in one message of the daily log, in
// characters (64 Ki; a surrogate pair counts its two units and is never
// split). A multi-line text is one message, however many lines it makes.
inline constexpr qsizetype MaxTextoLog = 64 * 1024;

// The part of a request's share of the daily log (TVelMemoryScope::LogLeft)
// that a sender's text never takes: it is kept for the program's own lines
// of that request still to come (a few for each download attempt).
inline constexpr qint64 ReservaLinhasDoPrograma = 64 * 1024;

// Of Inicio, the beginning of a text of Total characters (the whole text,
// or a beginning longer than a limit), what a log message takes within
// LimiteCaracteres characters and LimiteBytes bytes of the file: the whole
// text when it fits; otherwise as much of its beginning as fits, never half
// a character, followed by " [cortado: N caracteres no total]" (N = Total).
// Bytes are counted as the log file writes them: one a character
// (Windows-1252; a surrogate pair writes one), and for each run of line
// breaks the line end and the stamp blanks of the line it starts
// (LogLineBreakBytes) with a byte for each break of the run past the first.
QString CortarTextoLog(const QString& Inicio, qsizetype Total, qint64 LimiteBytes,
                       qsizetype LimiteCaracteres = MaxTextoLog);

// A sender's text as the daily log takes it: CortarTextoLog within
// MaxTextoLog characters and, on a thread that serves a request, within what
// is left of the request's share of the log (stamps counted) less
// ReservaLinhasDoPrograma. The program's own words around it are never cut.
QString TextoParaLog(const QString& Inicio, qsizetype Total);

// Texto as the daily log takes it (TextoParaLog above).
inline QString TextoParaLog(const QString& Texto) { return TextoParaLog(Texto, Texto.size()); }

// The daily log. May be called from any thread.
class IVelLogDiario {
public:
  virtual ~IVelLogDiario() = default;
  // Writes Msg to the day's log file. Raises Exception when the file cannot
  // be written: a caller writes this way only where the error has somewhere
  // to go (a request's first line, whose sender is then told).
  virtual void GravarLog(const QString& Msg) = 0;
  // GravarLog, and Msg in the window's log pane while the pane is shown;
  // never raises.
  virtual void msglog(const QString& Msg) noexcept = 0;
  // GravarLog for every other line: one the file cannot take (a full or
  // failing disk) is dropped and the work it tells of goes on, so that no
  // print is lost to the log. Nothing is held back: the next line is written
  // as soon as the file has room again.
  void GravarLogSemFalha(const QString& Msg) noexcept {
    try {
      GravarLog(Msg);
    } catch (...) {
      // The line's other reader, if any (an error box), still has it.
    }
  }
};

// The operator at the screen. May be called from any thread: the dialogs run
// on the GUI thread and the caller waits for the operator's answer.
class IVelOperador {
public:
  virtual ~IVelOperador() = default;
  // The choice dialog with Titulo and Opcoes, Escolha preselected; true and
  // Escolha set to the chosen option's index when the operator confirms.
  virtual bool Escolher(const QString& Titulo, const QStringList& Opcoes, int& Escolha) = 0;
  // An information box with Msg; returns when the operator closes it.
  virtual void Informar(const QString& Msg) = 0;
  // An error box with Msg; returns when the operator closes it.
  virtual void MostrarErro(const QString& Msg) = 0;
};
