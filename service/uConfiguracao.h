// The settings file of the window: five values in a small tag file, written
// in full on every change and read once at start.
#pragma once

#include <QByteArray>
#include <QString>

// The five settings as the window's edits hold them, with the window's
// starting values.
struct TConfiguracao {
  QString MargemEsquerda = QStringLiteral("2");
  QString MargemDireita = QStringLiteral("2");
  QString ImpressoraPadrao;
  QString CaminhoLPT = QStringLiteral("\\\\localhost\\l42");
  QString CaminhoLogotipo;

  bool operator==(const TConfiguracao&) const = default;
};

// The settings file's name, also the root tag of its text.
inline constexpr char NomeArquivoConfiguracao[] = "cfg.dat";

// The settings folder, ending in "/": $VELORIM_PRINTER_CONFIG when set, else
// ~/.config/Velorim/Printer/. Not created here.
QString PastaConfiguracao();

// The text between the first "<" + Tag + ">" and the first "</" + Tag + ">",
// both searched from the start (case-sensitive), not trimmed; empty when
// either is missing or the closing tag starts before the opening one ends.
QString ConteudoTag(const QString& Texto, const QString& Tag);

// The file's bytes: the root tag RootTag, one line per setting, the closing
// root tag; Windows-1252, every line ended by CR LF, values unchanged (no
// escaping) except that an empty margin is written as "2".
QByteArray TextoConfiguracao(const QString& RootTag, const TConfiguracao& Config);

// Replaces the file with Bytes in one step (a temporary file renamed over
// it), so that a reader never finds it half written; creates its folder with
// the missing parents. Raises Exception when either cannot be written.
void GravarArquivoConfiguracao(const QString& Arquivo, const QByteArray& Bytes);
