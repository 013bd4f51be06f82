// The settings file of the agent: five values in a small tag file, written
// in full on every change and read once at start.
#pragma once

#include "uInterfaces.h"

#include <QByteArray>
#include <QString>

#include <mutex>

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


// The settings in force and their file, Caminho + NomeArquivo. The values
// may be read from any thread; they change on the GUI thread only.
class TVelConfiguracaoArquivo : public IVelConfiguracao {
public:
  // The design values, the folder PastaConfiguracao() and the file name
  // "cfg.dat". Nothing is read yet.
  TVelConfiguracaoArquivo();

  // Settings folder (ending in "/") and file name.
  QString Caminho;
  QString NomeArquivo;

  // The five settings in force.
  TConfiguracao Configuracao() const override;

  // Reads the file, when there is one, into the settings in force: each tag
  // as ConteudoTag finds it, an empty margin becoming "2" (a missing tag
  // empties its setting; the label path does not fall back to its design
  // value). A folder of that name is no file. When a value changed, or a
  // margin was empty or missing, the file is written again in its normal
  // form; a file that already holds the values in force keeps its bytes.
  // Raises Exception when the file cannot be read (the settings in force and
  // the file stay as they were) or cannot be written again (the values read
  // are in force all the same).
  void CarregaDados();

  // Writes the file from the settings in force. Raises Exception.
  void GravaDados() const;

  // Puts Valores in force and writes the file. Raises Exception when the
  // file cannot be written; Valores are in force all the same.
  void Alterar(const TConfiguracao& Valores);

private:
  mutable std::mutex FLock;
  TConfiguracao FValores;
};
