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

// The longest request field, URL or downloaded text written whole to the
// daily log, in characters (64 Ki).
inline constexpr qsizetype MaxTextoLog = 64 * 1024;

// A text of Total characters as the daily log takes it, from Inicio, its
// beginning (all of it up to MaxTextoLog characters, at least that many of
// a longer one): whole up to MaxTextoLog characters; longer, its first
// MaxTextoLog characters (never half a character) followed by
// " [cortado: N caracteres no total]".
inline QString TextoParaLog(const QString& Inicio, qsizetype Total) {
  if (Total <= MaxTextoLog)
    return Inicio;
  qsizetype corte = MaxTextoLog;
  if (Inicio[corte - 1].isHighSurrogate())
    --corte;
  return Inicio.left(corte) + QStringLiteral(" [cortado: %1 caracteres no total]").arg(Total);
}

// Texto as the daily log takes it (TextoParaLog above).
inline QString TextoParaLog(const QString& Texto) { return TextoParaLog(Texto, Texto.size()); }

// The daily log. May be called from any thread.
class IVelLogDiario {
public:
  virtual ~IVelLogDiario() = default;
  // Writes Msg to the day's log file. Raises Exception when the file cannot
  // be written.
  virtual void GravarLog(const QString& Msg) = 0;
  // GravarLog, and Msg in the window's log pane while the pane is shown;
  // never raises.
  virtual void msglog(const QString& Msg) noexcept = 0;
  // GravarLog for a line that shows elsewhere too (an error box) or has
  // nobody to report to: an error writing the file is dropped.
  void GravarLogSemFalha(const QString& Msg) noexcept {
    try {
      GravarLog(Msg);
    } catch (...) {
      // The line's other reader, if any, still has it.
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
