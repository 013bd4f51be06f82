// The settings file of the agent: five values in a small tag file, written
// in full on every change and read once at start.
#pragma once

#include "VelBase.h"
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

// The text of the file's bytes: UTF-8 when they are valid UTF-8, with its
// byte-order mark or without one, as a Linux text editor saves the file;
// else as TMemIniFile::TextOfBytes reads them: UTF-16 behind its mark, and
// Windows-1252 without one, as the file has always been written. A
// Windows-1252 text that holds an accent is almost never valid UTF-8, and
// plain ASCII reads the same either way.
QString TextoArquivoConfiguracao(const QByteArray& Bytes);

// The file's bytes: the root tag RootTag, one line per setting, the closing
// root tag; every line ended by CR LF, values unchanged (no escaping)
// except that an empty margin is written as "2". Windows-1252 when every
// character has its byte there, as the file has always been written; else
// UTF-8 behind its byte-order mark, which the reader takes
// (TMemIniFile::TextOfBytes), so that no character turns into another
// ("Łódź" never becomes "?ódz").
QByteArray TextoConfiguracao(const QString& RootTag, const TConfiguracao& Config);

// The settings file could not be written (its folder not made, a full
// disk, a file-size limit): the file keeps its bytes, and the values the
// writer was given are in force all the same.
class EConfiguracaoNaoGravada : public Exception {
public:
  using Exception::Exception;
};

// Replaces the file with Bytes whole or leaves it as it was
// (ReplaceFileWhole): a reader never finds it half written, and a disk that
// cannot take the bytes never leaves it empty; creates its folder with the
// missing parents. Raises EConfiguracaoNaoGravada when either cannot be
// written: "Não foi possível criar a pasta <folder>", or "Não foi possível
// gravar o arquivo <file>: " + the system's reason ("No space left on
// device").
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

  // Reads the file, when there is one, into the settings in force: its text
  // as TextoArquivoConfiguracao reads it, each tag as ConteudoTag finds it,
  // an empty margin becoming "2" (a missing tag empties its setting; the
  // label path does not fall back to its design value). A folder of that
  // name is no file. When a value changed, or a margin was empty or
  // missing, the file is written again in its normal form; a file that
  // already holds the values in force keeps its bytes.
  // Raises Exception when the file cannot be read (the settings in force and
  // the file stay as they were), and EConfiguracaoNaoGravada when it cannot
  // be written again (the values read are in force all the same, and the
  // file keeps its bytes).
  void CarregaDados();

  // Writes the file from the settings in force. Raises
  // EConfiguracaoNaoGravada.
  void GravaDados() const;

  // Puts Valores in force and writes the file. Raises
  // EConfiguracaoNaoGravada when the file cannot be written; Valores are in
  // force all the same.
  void Alterar(const TConfiguracao& Valores);

private:
  mutable std::mutex FLock;
  TConfiguracao FValores;
};
