// Base of the label printer-language writers: the settings every writer
// shares, the label size and colour objects, the enumerations of the label
// component and its writers, and the conversion of positions and sizes
// between units.
//
// A writer turns one generic label operation into the command text of one
// printer language. It keeps no list of commands and sends nothing itself:
// the label printer component collects the results and sends the job. The
// base answers every command with an empty text and refuses every element
// operation, so that each language replaces only what it supports.
//
// Commands are byte strings (QByteArray). An element text reaches
// ComandoImprimirTexto as bytes, already in the printer's code page: the
// component converts it (TVelETQ::ConverterTextoImpressora), and writers put
// those bytes in the command as they are. Barcode and QR data, font, barcode
// type and image names are text (QString), which writers turn into
// Windows-1252 bytes (AnsiBytes).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;
class TVelETQ;

// ---- Enumerations (ordinal values from 0, in declaration order) ----

enum class TVelETQUnidade : quint8 { etqMilimetros, etqPolegadas, etqDots, etqDecimoDeMilimetros };

enum class TVelETQDPI : quint8 { dpi203, dpi300, dpi600 };

enum class TVelETQOrientacao : quint8 { orNormal, or270, or180, or90 };

// The printer's default, show the human-readable text, hide it.
enum class TVelETQBarraExibeCodigo : quint8 { becPadrao, becSIM, becNAO };

enum class TVelETQBackFeed : quint8 { bfNone, bfOn, bfOff };

enum class TVelETQOrigem : quint8 { ogNone, ogTop, ogBottom };

enum class TVelETQPaginaCodigo : quint8 { pceNone, pce437, pce850, pce852, pce860, pce1250, pce1252 };

enum class TVelETQDeteccaoEtiqueta : quint8 { mdeNone, mdeGap, mdeBlackMark };

// Barcode kinds of the label writers (ordinals 0 to 10).
enum class TVelTipoCodBarra : quint8 {
  barEAN13,
  barEAN8,
  barSTANDARD,
  barINTERLEAVED,
  barCODE128,
  barCODE39,
  barCODE93,
  barUPCA,
  barCODABAR,
  barMSI,
  barCODE11
};

// The declared name of a value ("orNormal", "becNAO", "barCODE128"), as the
// component's log lines and messages show it.
QString enumName(TVelETQOrientacao Value);
QString enumName(TVelETQBarraExibeCodigo Value);
QString enumName(TVelTipoCodBarra Value);

// ---- Unit conversion ----

// Converts Value from the unit Origem into the unit Destino for a printer of
// the given resolution (203, 300 or 600 dots per inch; 203 dots per inch is
// taken as 203 / 25.4 dots per millimetre). No rounding. Into tenths of a
// millimetre: millimetres x 10, inches x 254, dots / dots per millimetre x 10.
double ConverterUnidade(TVelETQUnidade Origem, TVelETQUnidade Destino, TVelETQDPI DPI, double Value);

// ---- Label size ----

// The label's size in the component's unit; -1 means "not set". Only the ESC
// label writer turns these into commands, and only values above 0.
class TVelETQDimensoes {
public:
  TVelETQDimensoes() { Clear(); }

  // Sets all four values to -1.
  void Clear();

  int Largura() const { return fLargura; }
  void SetLargura(int Value) { fLargura = Value; }
  int Altura() const { return fAltura; }
  void SetAltura(int Value) { fAltura = Value; }
  int EspacoEntreEtiquetas() const { return fEspacoEntreEtiquetas; }
  void SetEspacoEntreEtiquetas(int Value) { fEspacoEntreEtiquetas = Value; }
  int EspacoEsquerda() const { return fEspacoEsquerda; }
  void SetEspacoEsquerda(int Value) { fEspacoEsquerda = Value; }

private:
  int fLargura = -1;
  int fAltura = -1;
  int fEspacoEntreEtiquetas = -1;
  int fEspacoEsquerda = -1;
};

// ---- Colour ----

// A colour with opacity. Color is 0xBBGGRR (red in the low byte); writing R,
// G or B recomputes Color from the three components (its top byte becomes
// 0), writing Color recomputes R, G and B from its low three bytes (the top
// byte is kept in Color but ignored).
class TVelETQCor {
public:
  TVelETQCor() { Clear(); }

  // Color := 0 (so R, G, B := 0) and Opacidade := 0.
  void Clear();

  quint8 R() const { return fR; }
  void SetR(quint8 Value);
  quint8 G() const { return fG; }
  void SetG(quint8 Value);
  quint8 B() const { return fB; }
  void SetB(quint8 Value);
  quint32 Color() const { return fColor; }
  void SetColor(quint32 Value);
  quint8 Opacidade() const { return fOpacidade; }
  void SetOpacidade(quint8 Value) { fOpacidade = Value; }

private:
  void recomputeColor();

  quint8 fR = 0;
  quint8 fG = 0;
  quint8 fB = 0;
  quint32 fColor = 0;
  quint8 fOpacidade = 0;
};

// ---- The writer base ----

class TVelETQClass {
public:
  // AOwner is the label printer component that keeps this writer. Raises
  // Exception "Essa Classe deve ser instanciada por TVelETQ" when it is null.
  explicit TVelETQClass(TVelETQ* AOwner);
  TVelETQClass(const TVelETQClass&) = delete;
  TVelETQClass& operator=(const TVelETQClass&) = delete;
  virtual ~TVelETQClass();

  // ---- Settings (plain reads and writes) ----

  QString ModeloStr() const { return fpModeloStr; }
  TVelETQPaginaCodigo PaginaDeCodigo() const { return fPaginaDeCodigo; }
  void SetPaginaDeCodigo(TVelETQPaginaCodigo Value) { fPaginaDeCodigo = Value; }
  int Temperatura() const { return fTemperatura; }
  void SetTemperatura(int Value) { fTemperatura = Value; }
  int Velocidade() const { return fVelocidade; }
  void SetVelocidade(int Value) { fVelocidade = Value; }
  TVelETQBackFeed BackFeed() const { return fBackFeed; }
  void SetBackFeed(TVelETQBackFeed Value) { fBackFeed = Value; }
  bool LimparMemoria() const { return fLimparMemoria; }
  void SetLimparMemoria(bool Value) { fLimparMemoria = Value; }
  TVelETQUnidade Unidade() const { return fUnidade; }
  void SetUnidade(TVelETQUnidade Value) { fUnidade = Value; }
  TVelETQOrigem Origem() const { return fOrigem; }
  void SetOrigem(TVelETQOrigem Value) { fOrigem = Value; }
  int Avanco() const { return fAvanco; }
  void SetAvanco(int Value) { fAvanco = Value; }
  bool Guilhotina() const { return fGuilhotina; }
  void SetGuilhotina(bool Value) { fGuilhotina = Value; }
  TVelETQDPI DPI() const { return fDPI; }
  void SetDPI(TVelETQDPI Value) { fDPI = Value; }
  TVelETQDeteccaoEtiqueta DeteccaoEtiqueta() const { return fDeteccaoEtiqueta; }
  void SetDeteccaoEtiqueta(TVelETQDeteccaoEtiqueta Value) { fDeteccaoEtiqueta = Value; }
  TVelETQCor& CorFrente() { return fCorFrente; }
  TVelETQCor& CorFundo() { return fCorFundo; }
  TVelETQDimensoes& Dimensoes() { return fDimensoes; }

  // ---- Operations a language may replace ----

  // AValue converted from Unidade into AUnidade, rounded to the nearest
  // integer with halves to the even neighbour; unchanged when the units are
  // the same. Raises Exception when the result lies outside the integer
  // range.
  virtual int ConverterParaUnidade(TVelETQUnidade AUnidade, int AValue);

  virtual QByteArray ComandoAbertura();
  virtual QByteArray ComandoBackFeed();
  virtual QByteArray ComandoSensorMidia();
  virtual QByteArray ComandoGuilhotina();
  virtual QByteArray ComandoTamanhoEtiqueta();
  virtual QByteArray ComandoSistemaMedida();
  virtual QByteArray ComandoTemperatura();
  virtual QByteArray ComandoPaginaDeCodigo();
  virtual QByteArray ComandoDensidadePontos();
  virtual QByteArray ComandoOrigemCoordenadas();
  virtual QByteArray ComandoVelocidade();

  // The QR error-correction letter: 1 "M", 2 "Q", 3 "H", any other value "L".
  virtual QString LetraCorrecaoQRCode(int ErrorLevel);

  // The whole job with every line break (CR LF, lone CR, LF) made this
  // language's line end (LF in the base); a job of nothing but blanks and
  // control bytes comes back unchanged.
  virtual QByteArray TratarComandoAntesDeEnviar(const QByteArray& aCmd);

  virtual QByteArray ComandoLimparMemoria();
  // Checks the copies limit (ValidarLimiteCopias); the base's text is empty.
  virtual QByteArray ComandoCopias(int NumCopias);
  virtual QByteArray ComandoImprimir();
  virtual QByteArray ComandoAvancarEtiqueta(int aAvancoEtq);

  // The label's start block: back-feed, opening, media sensor, cutter, label
  // size, unit, memory clearing (only with LimparMemoria), temperature,
  // resolution, origin, speed and code page (only when not pceNone), empty
  // commands skipped, CR LF between commands and none at the end.
  virtual QByteArray ComandosIniciarEtiqueta();

  // The label's end block: copies, print, advance, joined by CR LF. An
  // advance of 0 or less becomes Avanco, copies of 0 or less become 1.
  virtual QByteArray ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq);

  // Element operations: the base refuses them all (ErroNaoImplementado).
  // Positions and sizes arrive in Unidade, the left margin already added.
  virtual QByteArray ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                          int aMultHorizontal, int aMultVertical, int aVertical,
                                          int aHorizontal, const QByteArray& aTexto, int aSubFonte,
                                          bool aImprimirReverso);

  // The printer's code of a barcode kind; an empty result means the language
  // lacks it. The base gives the ordinal as decimal text ("0" to "10").
  virtual QString ConverterTipoBarras(TVelTipoCodBarra TipoBarras);

  virtual QByteArray ComandoImprimirBarras(TVelETQOrientacao aOrientacao, const QString& aTipoBarras,
                                           int aBarraLarga, int aBarraFina, int aVertical,
                                           int aHorizontal, const QString& aTexto, int aAlturaBarras,
                                           TVelETQBarraExibeCodigo aExibeCodigo);
  virtual QByteArray ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                           int aLarguraModulo, int aErrorLevel, int aTipo);
  virtual QByteArray ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura);
  virtual QByteArray ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                          int aEspVertical, int aEspHorizontal, int aCanto);
  virtual QByteArray ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                           const QString& aNomeImagem);

  // The command that stores the image held in aStream in the printer. The
  // writer may rename the image: aNomeImagem returns the name the printer
  // will use. aTipo is the image's type, as a file extension gives it.
  virtual QByteArray ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool aFlipped,
                                           const QString& aTipo);

  // The command that deletes a stored image ("*" for all of them); text that
  // the component converts to bytes.
  virtual QString ComandoApagarImagem(const QString& NomeImagem);

  virtual QByteArray ComandoGravaRFIDHexaDecimal(const QString& aValue);
  virtual QByteArray ComandoGravaRFIDASCII(const QString& aValue);

protected:
  // Appends aComando to aTexto, with CR LF in between when aTexto is not
  // empty; an empty command is ignored.
  static void AdicionarComando(const QByteArray& aComando, QByteArray& aTexto);

  // Raises Exception "NumCopias deve ser de 1 a " + fpLimiteCopias when the
  // copies are 0 or less or above fpLimiteCopias.
  void ValidarLimiteCopias(int NumCopias) const;

  // Raises Exception "Metodo: " + NomeMetodo + " não implementada em: " +
  // ModeloStr.
  [[noreturn]] void ErroNaoImplementado(const QString& NomeMetodo) const;

  // For the upper-case type "PCX", "PNG" or "BMP", raises Exception unless
  // the stream holds a monochrome image of that kind; any other type passes
  // unchecked. The stream's position is kept.
  static void VerificarImagemMonocromatica(QIODevice& aStream, const QString& aTipo);

  // Element data as the printer's bytes: the text in Windows-1252, with every
  // control byte (below 20 hex, and 7F) made a blank, so that data can never
  // end a command or start another one.
  static QByteArray dadosSemControle(const QString& aTexto);
  // The same for bytes already in the printer's code page.
  static QByteArray dadosSemControle(const QByteArray& aBytes);

  bool fLimparMemoria = true;
  TVelETQOrigem fOrigem = TVelETQOrigem::ogNone;
  TVelETQDeteccaoEtiqueta fDeteccaoEtiqueta = TVelETQDeteccaoEtiqueta::mdeGap;
  TVelETQBackFeed fBackFeed = TVelETQBackFeed::bfNone;
  bool fGuilhotina = false;
  TVelETQPaginaCodigo fPaginaDeCodigo = TVelETQPaginaCodigo::pceNone;
  TVelETQUnidade fUnidade = TVelETQUnidade::etqDecimoDeMilimetros;
  int fTemperatura = 10;
  int fVelocidade = -1;
  TVelETQDPI fDPI = TVelETQDPI::dpi203;
  int fAvanco = 0;
  TVelETQCor fCorFrente;
  TVelETQCor fCorFundo;
  TVelETQDimensoes fDimensoes;
  QString fpModeloStr;
  TVelETQ* fpOwner = nullptr;
  int fpLimiteCopias = 999;
};
