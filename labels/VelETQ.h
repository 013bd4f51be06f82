// The label printer component. Its caller describes a label in generic terms
// (texts, barcodes, QR codes, lines, boxes, stored images, RFID writes); the
// component has the writer of its model (PPLA, EPL2 also for PPLB, ZPL II,
// ESC label) turn every call into the printer's commands, collects them in a
// command list and sends the job as one byte string, in one write, through
// its own device (TVelDevice) on the port named in Porta.
//
// Positions and sizes are in Unidade; every element's horizontal position
// gets MargemEsquerda added. Elements may be added before Ativar and before
// IniciarEtiqueta: they follow the label's start commands when the label is
// opened later. One component is made per label job and used from one thread.
#pragma once

#include "VelBase.h"
#include "VelETQClass.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;
class TVelDevice;

// The printer models; a USB printer's protocol number selects the model by
// its ordinal.
enum class TVelETQModelo : quint8 { etqNenhum, etqPpla, etqPplb, etqZPLII, etqEpl2, etqEscLabel };

// The declared name of a model ("etqPpla").
QString enumName(TVelETQModelo Value);

// The commands of the job being assembled. An item may hold several commands
// separated by line breaks; items are never split. Empty commands are never
// stored.
class TVelETQCmdList : public QList<QByteArray> {
public:
  // Appends S and returns its index; -1 and nothing added when S is empty.
  int Add(const QByteArray& S);
  // Inserts S at Index; nothing when S is empty.
  void Insert(int Index, const QByteArray& S);
};

class TVelETQ : public TVelComponent {
  Q_OBJECT
public:
  // Model etqNenhum with the base writer, the device on port "LPT1", an
  // empty command list, inactive.
  explicit TVelETQ(QObject* AOwner = nullptr);
  // Desativar, then frees the writer, the command list and the device.
  ~TVelETQ() override;

  // Opens the device (when Porta is not empty) and resets the label state;
  // nothing when already active. Logs a banner with the model, the port and
  // the device's parameters.
  void Ativar();
  // Closes the device (when Porta is not empty); nothing when not active.
  // The command list is kept.
  void Desativar();

  // Opens a label: its start commands go before the elements already added
  // when no label is open, and after the previous label's end commands when
  // that label was closed.
  void IniciarEtiqueta();
  // Closes the open label (opening one first when none is open) with its
  // copies and advance; its end commands are added by the next label or by
  // Imprimir.
  void FinalizarEtiqueta(int Copias = 1, int AvancoEtq = 0);
  // Closes the label if needed and sends the whole job in one write:
  // EnviarTrabalho(FecharTrabalho(Copias, AvancoEtq)). The command list is
  // emptied and the label state reset also when a step raises: a failed job
  // is lost, not kept for a retry.
  void Imprimir(int Copias = 1, int AvancoEtq = 0);
  // The first step of Imprimir: closes the label if needed (activating the
  // component when it is not active) and returns the job's bytes as
  // Imprimir sends them, logged as Imprimir logs them. The command list is
  // emptied and the label state reset, also when a step raises. Nothing
  // reaches the port: a caller that makes several jobs before sending any
  // sends each with EnviarTrabalho.
  QByteArray FecharTrabalho(int Copias = 1, int AvancoEtq = 0);
  // The second step of Imprimir: sends a job's bytes through the device in
  // one write (the device's errors propagate).
  void EnviarTrabalho(const QByteArray& Trabalho);

  // A text element. The integer font 0 to 9 is its digit, 10 and above the
  // letter of code Fonte + 55 ("A" for 10). The text is converted for the
  // printer (ConverterTextoImpressora).
  void ImprimirTexto(TVelETQOrientacao Orientacao, int Fonte, int MultiplicadorH, int MultiplicadorV,
                     int Vertical, int Horizontal, const QString& Texto, int SubFonte = 0,
                     bool ImprimirReverso = false);
  void ImprimirTexto(TVelETQOrientacao Orientacao, const QString& Fonte, int MultiplicadorH,
                     int MultiplicadorV, int Vertical, int Horizontal, const QString& Texto,
                     int SubFonte = 0, bool ImprimirReverso = false);

  // A barcode element of a generic kind. Raises "Código <kind>não suportado
  // por: <ModeloStr>" when the writer has no code for it.
  void ImprimirBarras(TVelETQOrientacao Orientacao, TVelTipoCodBarra TipoBarras, int LarguraBarraLarga,
                      int LarguraBarraFina, int Vertical, int Horizontal, const QString& Texto,
                      int AlturaCodBarras, TVelETQBarraExibeCodigo ExibeCodigo = TVelETQBarraExibeCodigo::becPadrao);
  // A barcode element with the printer's own code and width texts: digits
  // give their value, any other text the code of its upper-cased first
  // character minus 55 ("A" 10, "B" 11; the empty text counts as "A").
  void ImprimirBarras(TVelETQOrientacao Orientacao, const QString& TipoBarras,
                      const QString& LarguraBarraLarga, const QString& LarguraBarraFina, int Vertical,
                      int Horizontal, const QString& Texto, int AlturaCodBarras,
                      TVelETQBarraExibeCodigo ExibeCodigo = TVelETQBarraExibeCodigo::becPadrao);
  // A barcode element with the printer's own code. The data is not converted.
  void ImprimirBarras(TVelETQOrientacao Orientacao, const QString& TipoBarras, int LarguraBarraLarga,
                      int LarguraBarraFina, int Vertical, int Horizontal, const QString& Texto,
                      int AlturaCodBarras, TVelETQBarraExibeCodigo ExibeCodigo = TVelETQBarraExibeCodigo::becPadrao);

  // A QR code element; Tipo is forced into 1..2 and a module width below 1
  // becomes 1. The data is not converted.
  void ImprimirQRCode(int Vertical, int Horizontal, const QString& Texto, int LarguraModulo = 4,
                      int ErrorLevel = 0, int Tipo = 2);
  void ImprimirLinha(int Vertical, int Horizontal, int Largura, int Altura);
  void ImprimirCaixa(int Vertical, int Horizontal, int Largura, int Altura, int EspessuraVertical,
                     int EspessuraHorizontal, int Canto = 0);
  // An element that prints an image stored in the printer.
  void ImprimirImagem(int MultiplicadorImagem, int Vertical, int Horizontal, const QString& NomeImagem);

  // Stores the image of aStream in the printer at once (not through the
  // command list); NomeImagem returns the name the printer will use.
  void CarregarImagem(QIODevice& aStream, QString& NomeImagem, bool Flipped = true,
                      const QString& Tipo = QStringLiteral("BMP"));
  // The same from a file, its extension (with the dot) as the type. Raises
  // "Arquivo <name> não encontrado" when the file does not exist (or is a
  // folder), and "Cannot open file "<name>". <reason>" when it exists but
  // cannot be opened.
  void CarregarImagem(const QString& ArquivoImagem, QString& NomeImagem, bool Flipped = true);
  // Deletes a stored image ("*" for all) at once.
  void ApagarImagem(const QString& NomeImagem = QStringLiteral("*"));

  // The writer's colours (0xBBGGRR); logged, no command.
  void DefinirCor(quint32 FrenteCor, quint8 FrenteOpacidade, quint32 FundoCor, quint8 FundoOpacidade);
  void DefinirCor(quint8 FrenteR, quint8 FrenteG, quint8 FrenteB, quint8 FrenteOpacidade, quint8 FundoR,
                  quint8 FundoG, quint8 FundoB, quint8 FundoOpacidade);
  // Black, opaque, on white, transparent.
  void DefinirCorPadrao();
  // The label's size in the writer; logged, no command.
  void DefinirDimensoes(int Largura, int Altura, int EspacoEntreEtiquetas, int EspacoEsquerda);

  void ComandoGravaRFIDHexaDecimal(const QString& aValue);
  void ComandoGravaRFIDASCII(const QString& aValue);

  // One log line: to OnGravarLog first, which may take it over (Tratado),
  // else "-- dd/mm hh:nn:ss:zzz " + the line in ArqLOG. Control bytes are
  // named when Traduz. Never raises.
  void GravarLog(const QByteArray& aString, bool Traduz = false);

  // The text as the printer's bytes: reduced to Windows-1252, then into the
  // code page of PaginaDeCodigo, or folded to plain ASCII for pceNone. The one
  // place where an element text becomes bytes; the writers take the result.
  QByteArray ConverterTextoImpressora(const QString& Texto) const;

  // ---- Properties ----

  TVelETQModelo Modelo() const { return fsModelo; }
  // Replaces the writer (logged also when the model does not change), keeping
  // Temperatura, LimparMemoria, Avanco, Unidade, DPI and Velocidade; every
  // other writer setting takes the new writer's initial value. Raises "Não é
  // possível mudar o Modelo com VelETQ Ativo" while active.
  void SetModelo(TVelETQModelo Value);
  QString ModeloStr() const { return fsETQ->ModeloStr(); }

  // The writer's settings.
  TVelETQPaginaCodigo PaginaDeCodigo() const { return fsETQ->PaginaDeCodigo(); }
  void SetPaginaDeCodigo(TVelETQPaginaCodigo Value) { fsETQ->SetPaginaDeCodigo(Value); }
  TVelETQUnidade Unidade() const { return fsETQ->Unidade(); }
  void SetUnidade(TVelETQUnidade Value) { fsETQ->SetUnidade(Value); }
  TVelETQBackFeed BackFeed() const { return fsETQ->BackFeed(); }
  void SetBackFeed(TVelETQBackFeed Value) { fsETQ->SetBackFeed(Value); }
  bool LimparMemoria() const { return fsETQ->LimparMemoria(); }
  void SetLimparMemoria(bool Value) { fsETQ->SetLimparMemoria(Value); }
  int Temperatura() const { return fsETQ->Temperatura(); }
  void SetTemperatura(int Value) { fsETQ->SetTemperatura(Value); }
  int Velocidade() const { return fsETQ->Velocidade(); }
  void SetVelocidade(int Value) { fsETQ->SetVelocidade(Value); }
  TVelETQOrigem Origem() const { return fsETQ->Origem(); }
  void SetOrigem(TVelETQOrigem Value) { fsETQ->SetOrigem(Value); }
  TVelETQDPI DPI() const { return fsETQ->DPI(); }
  void SetDPI(TVelETQDPI Value) { fsETQ->SetDPI(Value); }
  int Avanco() const { return fsETQ->Avanco(); }
  void SetAvanco(int Value) { fsETQ->SetAvanco(Value); }
  bool Guilhotina() const { return fsETQ->Guilhotina(); }
  void SetGuilhotina(bool Value) { fsETQ->SetGuilhotina(Value); }
  TVelETQDeteccaoEtiqueta DeteccaoEtiqueta() const { return fsETQ->DeteccaoEtiqueta(); }
  void SetDeteccaoEtiqueta(TVelETQDeteccaoEtiqueta Value) { fsETQ->SetDeteccaoEtiqueta(Value); }

  int MargemEsquerda() const { return fsMargemEsquerda; }
  void SetMargemEsquerda(int Value) { fsMargemEsquerda = Value; }

  const TVelGravarLog& OnGravarLog() const { return fsOnGravarLog; }
  void SetOnGravarLog(TVelGravarLog Value) { fsOnGravarLog = std::move(Value); }
  const QString& ArqLOG() const { return fsArqLOG; }
  void SetArqLOG(const QString& Value) { fsArqLOG = Value; }

  // The device's port; a change while the device is open raises.
  QString Porta() const;
  void SetPorta(const QString& Value);

  bool Ativo() const { return fsAtivo; }
  void SetAtivo(bool Value);

  TVelDevice* Device() const { return fsDevice; }
  TVelETQClass* ETQ() const { return fsETQ.get(); }
  const TVelETQCmdList& ListaCmd() const { return fsListaCmd; }
  bool EtqInicializada() const { return fsEtqInicializada; }
  bool EtqFinalizada() const { return fsEtqFinalizada; }

private:
  void resetarEtiqueta();

  TVelETQModelo fsModelo = TVelETQModelo::etqNenhum;
  std::unique_ptr<TVelETQClass> fsETQ;
  TVelETQCmdList fsListaCmd;
  // A child of the component: a sub-component named "VelDevice".
  TVelDevice* fsDevice = nullptr;
  bool fsAtivo = false;
  bool fsEtqInicializada = false;
  bool fsEtqFinalizada = false;
  int fsCopias = 1;
  int fsAvancoEtq = 0;
  int fsMargemEsquerda = 0;
  QString fsArqLOG;
  TVelGravarLog fsOnGravarLog;
};
