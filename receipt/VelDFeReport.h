// The settings of any printed fiscal document: printer, copies, preview,
// PDF folder and file name, logo, margins, scale and number formats, and
// the formatting of item quantities and unit values. Prints nothing
// itself; everything runs on the caller's thread.
#pragma once

#include "VelBase.h"
#include "fisConversao.h"

#include <QString>

// The text without its leading and trailing blanks and control characters,
// as the receipts trim model fields.
QString TrimDFe(const QString& AText);

// The decimals of item quantities and unit values: a count of decimals, or
// a mask (Formato).
class TCasasDecimais : public TVelComponent {
  Q_OBJECT
public:
  explicit TCasasDecimais(QObject* AOwner = nullptr);

  TDetFormato Formato = tdetInteger;
  QString MaskqCom = QStringLiteral(",0.00");
  QString MaskvUnCom = QStringLiteral(",0.00");

  int qCom() const { return FqCom; }
  // Clamped to 0 .. 4.
  void SetqCom(int Value);
  int vUnCom() const { return FvUnCom; }
  // Clamped to 0 .. 10.
  void SetvUnCom(int Value);

private:
  int FqCom = 2;
  int FvUnCom = 2;
};

// A logo box for TDFeReportRpt::AjustarLogo (sizes in pixels).
class TExpandeLogoMarcaConfig : public TVelComponent {
  Q_OBJECT
public:
  explicit TExpandeLogoMarcaConfig(QObject* AOwner = nullptr);

  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
  int Largura = 0;
  bool Dimensionar = false;
  bool Esticar = true;
};

class TVelDFeReport : public TVelComponent {
  Q_OBJECT
public:
  explicit TVelDFeReport(QObject* AOwner = nullptr);

  // Printer queue; empty: the user's default destination.
  QString Impressora;
  bool MostraPreview = true;
  bool MostraSetup = false;
  bool MostraStatus = true;
  bool UsaSeparadorPathPDF = false;
  // Logo file name, or the bytes of a bitmap as text.
  QString Logo;
  // Credit line of the receipt footers.
  QString Sistema = QStringLiteral("Projeto Velorim");
  QString Usuario;
  QString Fax;
  QString Site;
  QString Email;
  // Millimetres.
  double MargemInferior = 8;
  double MargemSuperior = 8;
  double MargemEsquerda = 6;
  double MargemDireita = 5.1;
  bool ExpandeLogoMarca = false;
  bool AlterarEscalaPadrao = false;
  // Pixels per inch to scale layouts to when AlterarEscalaPadrao is set.
  int NovaEscala = 96;
  // Print on an endless roll whose page grows with its content.
  bool FormularioContinuo = false;

  TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() const { return *FExpandeLogoMarcaConfig; }
  TCasasDecimais& CasasDecimais() const { return *FCasasDecimais; }

  // Print job title and PDF file name. Setting it (when it differs):
  // trimmed; a folder part becomes the PDF folder (with a trailing "/") and
  // only the file name is kept; a name without extension gets ".pdf"; an
  // empty or blank value leaves the stored name unchanged.
  QString NomeDocumento() const { return FNomeDocumento; }
  void SetNomeDocumento(const QString& Value);

  int NumCopias() const { return FNumCopias; }
  // Values below 0 are ignored.
  void SetNumCopias(int Value);

  // The PDF folder: the stored text trimmed, or the program's folder
  // followed by "pdf/" when empty; with UsaSeparadorPathPDF, passed through
  // AjustarPathPDF and ended with "/".
  QString PathPDF() const;
  // Setting it (when it differs): trimmed; a value with a file extension
  // loses its file name, which then goes to NomeDocumento; a non-empty
  // folder is stored with a trailing "/".
  void SetPathPDF(const QString& Value);

  // Full name of the last PDF written (set by the layouts).
  QString ArquivoPDF() const { return FArquivoPDF; }

  // The folder PathPDF uses with UsaSeparadorPathPDF; unchanged here.
  virtual QString AjustarPathPDF(const QString& APath) const;
  // A quantity: the shortest decimal text of a whole value (3 for 3.0)
  // unless dForcarDecimais; otherwise MaskqCom (tdetMascara) or qCom
  // decimals with thousands grouping, comma decimals ("1.234,50").
  virtual QString FormatarQuantidade(double dValor, bool dForcarDecimais = true) const;
  // A unit value: MaskvUnCom (tdetMascara) or vUnCom decimals, always.
  virtual QString FormatarValorUnitario(double dValor) const;

protected:
  void SetArquivoPDF(const QString& Value) { FArquivoPDF = Value; }

private:
  TExpandeLogoMarcaConfig* FExpandeLogoMarcaConfig;
  TCasasDecimais* FCasasDecimais;
  QString FNomeDocumento;
  int FNumCopias = 1;
  QString FPathPDF;
  QString FArquivoPDF;
};
