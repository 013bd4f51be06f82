/*
 * Turns generic label calls into printer commands through a per-model writer and sends them as one
 * job. The writer (fsETQ) is picked from kModelos by the model's ordinal and rebuilt by SetModelo,
 * which carries a few settings across. Each element call asks the writer for one command, adds
 * MargemEsquerda to its horizontal position and appends it to fsListaCmd. IniciarEtiqueta and
 * FinalizarEtiqueta only place start commands and record copies and advance; FecharTrabalho emits
 * the last end commands, joins the list with CRLF, lets the writer post-process it and clears all
 * label state, and EnviarTrabalho writes the bytes through TVelDevice. Image load and delete skip
 * the list and go to the device at once.
 */
#include "VelETQ.h"

#include "VelDevice.h"
#include "VelDeviceSerial.h"
#include "VelETQEpl2.h"
#include "VelETQEscLabel.h"
#include "VelETQPpla.h"
#include "VelETQZplII.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"
#include "VelWinUSBDevice.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

using enum TVelETQModelo;

// Makes the writer of class T with the component as its owner; kModelos keeps one instantiation
// per model.
template <class T>
std::unique_ptr<TVelETQClass> criar(TVelETQ* AOwner) {
  return std::make_unique<T>(AOwner);
}

// The writer of each model, in the order of TVelETQModelo.
struct LinhaModelo {
  TVelETQModelo modelo;
  const char* nome;
  std::unique_ptr<TVelETQClass> (*criar)(TVelETQ*);
};

// Indexed by the model's ordinal in enumName and SetModelo, so the rows must stay in enum order: a
// row out of place gives a model another model's name and writer. etqPplb deliberately shares the
// EPL2 writer.
const LinhaModelo kModelos[] = {
    {etqNenhum, "etqNenhum", criar<TVelETQClass>},
    {etqPpla, "etqPpla", criar<TVelETQPpla>},
    {etqPplb, "etqPplb", criar<TVelETQEpl2>},
    {etqZPLII, "etqZPLII", criar<TVelETQZplII>},
    {etqEpl2, "etqEpl2", criar<TVelETQEpl2>},
    {etqEscLabel, "etqEscLabel", criar<TVelETQEscLabel>},
};

// The Windows code page of each printer code page, in the order of
// TVelETQPaginaCodigo; 0 folds the text to plain ASCII.
const int kCodigoDaPagina[] = {
    0,    // pceNone
    437,  // pce437
    850,  // pce850
    852,  // pce852
    860,  // pce860
    1250, // pce1250
    1252, // pce1252
};

// Log helpers: n formats any integer width (quint8 colours included) as decimal bytes.
QByteArray n(qint64 Value) { return QByteArray::number(Value); }
QByteArray booleano(bool Value) { return Value ? "True" : "False"; }

// "0".."9" for 0 to 9, the character of code Value + 55 from 10 on (its
// low 16 bits: the sum is taken without sign, so that no font number
// overflows it).
QString textoDaFonte(int Fonte) {
  // Worked: Fonte 12 gives 12 + 55 = 67, "C". A negative font is <= 9 and so goes through
  // QString::number, e.g. -1 gives "-1".
  return Fonte <= 9 ? QString::number(Fonte)
                    : QString(QChar(static_cast<char16_t>(static_cast<quint32>(Fonte) + 55u)));
}

// A barcode width text: its value when it is all digits, else the code of its
// upper-cased first character minus 55 (the empty text counts as "A").
int larguraDoTexto(const QString& Texto) {
  // Worked: "3" gives 3; "b2" is not all digits, upper-cases to "B2", and 'B' (66) - 55 gives 11.
  if (IsDigitText(Texto))
    return Texto.toInt();
  const QString maiusculas = UpperCaseSameLength(Texto.isEmpty() ? QStringLiteral("A") : Texto);
  return maiusculas.at(0).unicode() - 55;
}

// Six upper-case hex digits, zero-padded on the left: 0xFF gives "FF", then "0000FF".
QByteArray corHex(quint32 Cor) { return QByteArray::number(Cor, 16).toUpper().rightJustified(6, '0'); }

} // namespace

// Relies on kModelos following the enum order; no range check is made here.
QString enumName(TVelETQModelo Value) { return QString::fromLatin1(kModelos[static_cast<int>(Value)].nome); }

// ---- TVelETQCmdList ----

int TVelETQCmdList::Add(const QByteArray& S) {
  // Keeps blank lines out of the job: FecharTrabalho ends every item with CRLF, so an empty item
  // would add an empty line.
  if (S.isEmpty())
    return -1;
  append(S);
  return static_cast<int>(size()) - 1;
}

// Used by IniciarEtiqueta with Index 0 to put start commands before elements added while no label
// was open.
void TVelETQCmdList::Insert(int Index, const QByteArray& S) {
  if (!S.isEmpty())
    insert(Index, S);
}

// ---- TVelETQ ----

TVelETQ::TVelETQ(QObject* AOwner) : TVelComponent(AOwner), fsETQ(std::make_unique<TVelETQClass>(this)) {
  // The device is parented to the component and also deleted explicitly in the destructor.
  fsDevice = new TVelDevice(this);
  fsDevice->setObjectName(QStringLiteral("VelDevice"));
  fsDevice->SetPorta(QStringLiteral("LPT1"));
  // Serial setting applied at construction, before any port is opened.
  fsDevice->Serial()->SetDeadlockTimeout(1000);
  // USB discovery keeps only label printers among the generic USB devices.
  fsDevice->WinUSB()->SetHardwareType(TVelUSBHardwareType::htLabelPrinter);
}

// Desativar runs first, while the device still exists, since it closes the device's port.
TVelETQ::~TVelETQ() {
  try {
    Desativar();
  } catch (...) {
    // A destructor cannot raise; the device's own destruction gives its port
    // back.
  }
  // The writer goes before the device; the device is the last member freed here.
  fsETQ.reset();
  fsListaCmd.clear();
  delete fsDevice;
}

QString TVelETQ::Porta() const { return fsDevice->Porta(); }

void TVelETQ::SetPorta(const QString& Value) { fsDevice->SetPorta(Value); }

// Both branches do nothing when the state already matches.
void TVelETQ::SetAtivo(bool Value) {
  if (Value)
    Ativar();
  else
    Desativar();
}

// The log line comes before the equality test, so an unchanged model is still logged.
void TVelETQ::SetModelo(TVelETQModelo Value) {
  GravarLog("- SetModelo. " + AnsiBytes(enumName(Value)));
  if (Value == fsModelo)
    return;
  // The kept settings are read from the old writer before it is destroyed; everything else on it
  // (colours, dimensions, code page) is lost with it.
  const int temperatura = fsETQ->Temperatura();
  const bool limparMemoria = fsETQ->LimparMemoria();
  const int avanco = fsETQ->Avanco();
  const TVelETQUnidade unidade = fsETQ->Unidade();
  const TVelETQDPI dpi = fsETQ->DPI();
  const int velocidade = fsETQ->Velocidade();
  if (fsAtivo)
    throw Exception(QStringLiteral("Não é possível mudar o Modelo com VelETQ Ativo"));

  // The old writer is destroyed before the new one is made.
  fsETQ.reset();
  fsETQ = kModelos[static_cast<int>(Value)].criar(this);
  fsETQ->SetTemperatura(temperatura);
  fsETQ->SetLimparMemoria(limparMemoria);
  fsETQ->SetAvanco(avanco);
  fsETQ->SetUnidade(unidade);
  fsETQ->SetDPI(dpi);
  fsETQ->SetVelocidade(velocidade);
  fsModelo = Value;
}

void TVelETQ::Ativar() {
  if (fsAtivo)
    return;
  const QByteArray tracos(80, '-');
  GravarLog("\r\n" + tracos + "\r\nATIVAR - " +
            FormatDateTimeText(QStringLiteral("dd/mm/yy hh:nn:ss:zzz"), Now()).toLatin1() +
            " - Modelo: " + AnsiBytes(ModeloStr()) + " - Porta: " + AnsiBytes(Porta()) +
            " - Device: " + AnsiBytes(fsDevice->DeviceToString(false)) + "\r\n" + tracos + "\r\n");

  // With an empty port no device is opened, yet the component still becomes active, so jobs can be
  // assembled and returned by FecharTrabalho without a printer.
  if (!Porta().isEmpty()) {
    TVelUSBHardwareType tipo = TVelUSBHardwareType::htLabelPrinter;
    int protocolo = 0;
    // tipo starts as htLabelPrinter, so a detection that leaves it unchanged passes the check
    // below; protocolo 0 keeps the configured model.
    fsDevice->DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    if (tipo != TVelUSBHardwareType::htUnknown && tipo != TVelUSBHardwareType::htLabelPrinter)
      throw Exception(QStringLiteral("Porta: %1 não está conectada a uma Impressora de Etiquetas").arg(Porta()));
    // Protocols beyond the last model name no model: the configured one stays.
    if (protocolo > 0 && protocolo <= static_cast<int>(etqEscLabel))
      SetModelo(static_cast<TVelETQModelo>(protocolo));
    fsDevice->Ativar();
  }

  fsAtivo = true;
  // Only the label flags are reset; commands added before Ativar stay in the list.
  resetarEtiqueta();
}

void TVelETQ::Desativar() {
  if (!fsAtivo)
    return;
  GravarLog("DESATIVAR");
  if (!Porta().isEmpty())
    fsDevice->Desativar();
  fsAtivo = false;
}

void TVelETQ::resetarEtiqueta() {
  fsEtqInicializada = false;
  fsEtqFinalizada = false;
  fsCopias = 1;
  fsAvancoEtq = 0;
}

void TVelETQ::IniciarEtiqueta() {
  GravarLog("- IniciarEtiqueta");
  // Activation may switch the model from USB detection, so the writer is read only after it.
  if (!fsAtivo)
    Ativar();
  const QByteArray inicio = fsETQ->ComandosIniciarEtiqueta();
  // Worked: FinalizarEtiqueta(2) then IniciarEtiqueta appends the first label's end commands for 2
  // copies, then the new start. With no label open, text added earlier keeps its place after the
  // inserted start.
  if (fsEtqFinalizada) {
    fsListaCmd.Add(fsETQ->ComandosFinalizarEtiqueta(fsCopias, fsAvancoEtq));
    fsListaCmd.Add(inicio);
  } else if (fsEtqInicializada) {
    fsListaCmd.Add(inicio);
  } else {
    fsListaCmd.Insert(0, inicio);
  }
  fsEtqInicializada = true;
  fsEtqFinalizada = false;
  fsCopias = 1;
  fsAvancoEtq = 0;
}

// Only records copies and advance; the end commands are written when the next label opens or by
// FecharTrabalho.
void TVelETQ::FinalizarEtiqueta(int Copias, int AvancoEtq) {
  GravarLog("- FinalizarEtiqueta: Copias:" + n(Copias) + ", AvancoEtq:" + n(AvancoEtq));
  if (!fsEtqInicializada)
    IniciarEtiqueta();
  fsEtqInicializada = false;
  fsEtqFinalizada = true;
  fsCopias = Copias;
  fsAvancoEtq = AvancoEtq;
}

void TVelETQ::Imprimir(int Copias, int AvancoEtq) { EnviarTrabalho(FecharTrabalho(Copias, AvancoEtq)); }

QByteArray TVelETQ::FecharTrabalho(int Copias, int AvancoEtq) {
  QByteArray job;
  try {
    GravarLog("- Imprimir. Copias:" + n(Copias) + ", AvancoEtq:" + n(AvancoEtq));
    if (!fsAtivo)
      Ativar();
    if (!fsEtqInicializada && !fsEtqFinalizada)
      IniciarEtiqueta();
    // Worked: after FinalizarEtiqueta(3), FecharTrabalho(1) prints 3 copies and FecharTrabalho(5)
    // prints 5; an AvancoEtq of 0 keeps the recorded advance.
    if (!fsEtqFinalizada) {
      FinalizarEtiqueta(Copias, AvancoEtq);
    } else {
      if (Copias > 1)
        fsCopias = Copias;
      if (AvancoEtq > 0)
        fsAvancoEtq = AvancoEtq;
    }
    // The end commands of the last label; any earlier labels had theirs added by IniciarEtiqueta.
    fsListaCmd.Add(fsETQ->ComandosFinalizarEtiqueta(fsCopias, fsAvancoEtq));
    // The clear-memory command follows the last label's end.
    if (LimparMemoria())
      fsListaCmd.Add(fsETQ->ComandoLimparMemoria());

    // Every item, the last included, ends with CRLF.
    for (const QByteArray& item : std::as_const(fsListaCmd))
      job += item + "\r\n";
    // The writer sees the whole joined job once, after all commands are in place.
    job = fsETQ->TratarComandoAntesDeEnviar(job);
    // Logged with control bytes named, since the job carries them.
    GravarLog(job, true);
  } catch (...) {
    fsListaCmd.clear();
    resetarEtiqueta();
    throw;
  }
  fsListaCmd.clear();
  resetarEtiqueta();
  return job;
}

void TVelETQ::EnviarTrabalho(const QByteArray& Trabalho) { fsDevice->EnviaString(Trabalho); }

QByteArray TVelETQ::ConverterTextoImpressora(const QString& Texto) const {
  const QByteArray ansiBytes = AnsiBytes(Texto);
  // kCodigoDaPagina is indexed by the code page's ordinal, so its rows must follow
  // TVelETQPaginaCodigo.
  const int pagina = kCodigoDaPagina[static_cast<int>(PaginaDeCodigo())];
  if (pagina == 0)
    return PlainAsciiBytes(ansiBytes);
  return ConvertCodePage(ansiBytes, pagina, CP_ACP);
}

void TVelETQ::ImprimirTexto(TVelETQOrientacao Orientacao, int Fonte, int MultiplicadorH, int MultiplicadorV,
                            int Vertical, int Horizontal, const QString& Texto, int SubFonte,
                            bool ImprimirReverso) {
  // Worked: font 10 is passed as "A", font 3 as "3".
  ImprimirTexto(Orientacao, textoDaFonte(Fonte), MultiplicadorH, MultiplicadorV, Vertical, Horizontal, Texto,
                SubFonte, ImprimirReverso);
}

void TVelETQ::ImprimirTexto(TVelETQOrientacao Orientacao, const QString& Fonte, int MultiplicadorH,
                            int MultiplicadorV, int Vertical, int Horizontal, const QString& Texto,
                            int SubFonte, bool ImprimirReverso) {
  GravarLog("- ImprimirTexto:  Orientacao:" + AnsiBytes(enumName(Orientacao)) + ", Fonte:" + AnsiBytes(Fonte) +
            ", MultiplicadorH:" + n(MultiplicadorH) + ", MultiplicadorV:" + n(MultiplicadorV) +
            ", Vertical:" + n(Vertical) + ", Horizontal:" + n(Horizontal) + ", Texto:" + AnsiBytes(Texto) +
            ", SubFonte:" + n(SubFonte) + ", ImprimirReverso:" + booleano(ImprimirReverso));
  const QByteArray textoImpressora = ConverterTextoImpressora(Texto);
  // The margin is added when the element is added, so changing MargemEsquerda affects only later
  // elements.
  fsListaCmd.Add(fsETQ->ComandoImprimirTexto(Orientacao, Fonte, MultiplicadorH, MultiplicadorV, Vertical,
                                             Horizontal + fsMargemEsquerda, textoImpressora, SubFonte,
                                             ImprimirReverso));
}

void TVelETQ::ImprimirBarras(TVelETQOrientacao Orientacao, TVelTipoCodBarra TipoBarras, int LarguraBarraLarga,
                             int LarguraBarraFina, int Vertical, int Horizontal, const QString& Texto,
                             int AlturaCodBarras, TVelETQBarraExibeCodigo ExibeCodigo) {
  // An empty code from the writer means the kind is unsupported; the element is then not added.
  const QString codigo = fsETQ->ConverterTipoBarras(TipoBarras);
  if (codigo.isEmpty())
    throw Exception(QStringLiteral("Código %1não suportado por: %2").arg(enumName(TipoBarras), ModeloStr()));
  ImprimirBarras(Orientacao, codigo, LarguraBarraLarga, LarguraBarraFina, Vertical, Horizontal, Texto,
                 AlturaCodBarras, ExibeCodigo);
}

void TVelETQ::ImprimirBarras(TVelETQOrientacao Orientacao, const QString& TipoBarras,
                             const QString& LarguraBarraLarga, const QString& LarguraBarraFina, int Vertical,
                             int Horizontal, const QString& Texto, int AlturaCodBarras,
                             TVelETQBarraExibeCodigo ExibeCodigo) {
  // Worked: widths "3" and "b" become 3 and 11.
  ImprimirBarras(Orientacao, TipoBarras, larguraDoTexto(LarguraBarraLarga), larguraDoTexto(LarguraBarraFina),
                 Vertical, Horizontal, Texto, AlturaCodBarras, ExibeCodigo);
}

void TVelETQ::ImprimirBarras(TVelETQOrientacao Orientacao, const QString& TipoBarras, int LarguraBarraLarga,
                             int LarguraBarraFina, int Vertical, int Horizontal, const QString& Texto,
                             int AlturaCodBarras, TVelETQBarraExibeCodigo ExibeCodigo) {
  GravarLog("- ImprimirBarras:  Orientacao:" + AnsiBytes(enumName(Orientacao)) + ", TipoBarras:" + AnsiBytes(TipoBarras) +
            ", LarguraBarraLarga:" + n(LarguraBarraLarga) + ", LarguraBarraFina:" + n(LarguraBarraFina) +
            ", Vertical:" + n(Vertical) + ", Horizontal:" + n(Horizontal) + ", Texto:" + AnsiBytes(Texto) +
            ", AlturaCodBarras:" + n(AlturaCodBarras) + ", ExibeCodigo:" + AnsiBytes(enumName(ExibeCodigo)));
  // Unlike ImprimirTexto, the barcode data reaches the writer as text, without
  // ConverterTextoImpressora.
  fsListaCmd.Add(fsETQ->ComandoImprimirBarras(Orientacao, TipoBarras, LarguraBarraLarga, LarguraBarraFina,
                                              Vertical, Horizontal + fsMargemEsquerda, Texto, AlturaCodBarras,
                                              ExibeCodigo));
}

void TVelETQ::ImprimirQRCode(int Vertical, int Horizontal, const QString& Texto, int LarguraModulo,
                             int ErrorLevel, int Tipo) {
  // Worked: Tipo 0 or 1 gives 1, Tipo 5 gives 2; LarguraModulo 0 gives 1. The adjusted values are
  // the ones logged and sent.
  const int tipo = Tipo < 2 ? 1 : 2;
  const int largura = std::max(LarguraModulo, 1);
  GravarLog("- ImprimirQRCode:  Vertical:" + n(Vertical) + ", Horizontal:" + n(Horizontal) +
            ", Texto:" + AnsiBytes(Texto) + ", LarguraModulo:" + n(largura) + ", ErrorLevel:" + n(ErrorLevel) +
            ", Tipo:" + n(tipo));
  fsListaCmd.Add(
      fsETQ->ComandoImprimirQRCode(Vertical, Horizontal + fsMargemEsquerda, Texto, largura, ErrorLevel, tipo));
}

void TVelETQ::ImprimirLinha(int Vertical, int Horizontal, int Largura, int Altura) {
  GravarLog("- ImprimirLinha:  Vertical:" + n(Vertical) + ", Horizontal:" + n(Horizontal) +
            ", Largura:" + n(Largura) + ", Altura:" + n(Altura));
  fsListaCmd.Add(fsETQ->ComandoImprimirLinha(Vertical, Horizontal + fsMargemEsquerda, Largura, Altura));
}

void TVelETQ::ImprimirCaixa(int Vertical, int Horizontal, int Largura, int Altura, int EspessuraVertical,
                            int EspessuraHorizontal, int Canto) {
  GravarLog("- ImprimirCaixa:  Vertical:" + n(Vertical) + ", Horizontal:" + n(Horizontal) +
            ", Largura:" + n(Largura) + ", Altura:" + n(Altura) + ", EspessuraVertical:" + n(EspessuraVertical) +
            ", EspessuraHorizontal:" + n(EspessuraHorizontal) + ", Canto:" + n(Canto));
  fsListaCmd.Add(fsETQ->ComandoImprimirCaixa(Vertical, Horizontal + fsMargemEsquerda, Largura, Altura,
                                             EspessuraVertical, EspessuraHorizontal, Canto));
}

void TVelETQ::ImprimirImagem(int MultiplicadorImagem, int Vertical, int Horizontal, const QString& NomeImagem) {
  GravarLog("- ImprimirImagem:  MultiplicadorImagem:" + n(MultiplicadorImagem) + ", Vertical:" + n(Vertical) +
            ", Horizontal:" + n(Horizontal) + ", NomeImagem:" + AnsiBytes(NomeImagem));
  fsListaCmd.Add(
      fsETQ->ComandoImprimirImagem(MultiplicadorImagem, Vertical, Horizontal + fsMargemEsquerda, NomeImagem));
}

// Sent directly to the device, so the image reaches the printer before any job still being
// assembled; NomeImagem is passed on to the writer by reference.
void TVelETQ::CarregarImagem(QIODevice& aStream, QString& NomeImagem, bool Flipped, const QString& Tipo) {
  GravarLog("- CarregarImagem:  AStream.Size: " + n(aStream.size()) + ", NomeImagem: " + AnsiBytes(NomeImagem) +
            ", Flipped: " + booleano(Flipped) + ", Tipo: " + AnsiBytes(Tipo));
  if (!fsAtivo)
    Ativar();
  const QByteArray comando = fsETQ->ComandoCarregarImagem(aStream, NomeImagem, Flipped, Tipo);
  GravarLog(comando, true);
  fsDevice->EnviaString(comando);
}

void TVelETQ::CarregarImagem(const QString& ArquivoImagem, QString& NomeImagem, bool Flipped) {
  // A folder is not a file: it is not found either.
  const QFileInfo info(ArquivoImagem);
  // Tested before opening so a missing path or a folder gets its own message.
  if (!info.exists() || info.isDir())
    throw Exception(QStringLiteral("Arquivo %1 não encontrado").arg(ArquivoImagem));
  QFile arquivo(ArquivoImagem);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw FileOpenError(ArquivoImagem, arquivo.errorString());
  // The whole file is read into memory and handed on as a read-only buffer.
  QByteArray bytes = arquivo.readAll();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const QString sufixo = info.suffix();
  // Worked: "logo.bmp" gives the type ".bmp"; a file with no extension passes an empty type, not
  // the "BMP" default.
  CarregarImagem(buffer, NomeImagem, Flipped, sufixo.isEmpty() ? QString() : u'.' + sufixo);
}

void TVelETQ::ApagarImagem(const QString& NomeImagem) {
  GravarLog("- ApagarImagem:" + AnsiBytes(NomeImagem));
  if (!fsAtivo)
    Ativar();
  // The writer's command is text; it is turned into bytes here before logging and sending.
  const QByteArray comando = AnsiBytes(fsETQ->ComandoApagarImagem(NomeImagem));
  GravarLog(comando, true);
  fsDevice->EnviaString(comando);
}

void TVelETQ::DefinirCor(quint32 FrenteCor, quint8 FrenteOpacidade, quint32 FundoCor, quint8 FundoOpacidade) {
  GravarLog("- DefinirCor:  Frente:" + corHex(FrenteCor) + ", FrenteOpacidade:" + n(FrenteOpacidade) +
            "  Fundo:" + corHex(FundoCor) + ", FundoOpacidade:" + n(FundoOpacidade));
  // The colours are stored in the writer only; no command is added to the list.
  fsETQ->CorFrente().SetColor(FrenteCor);
  fsETQ->CorFrente().SetOpacidade(FrenteOpacidade);
  fsETQ->CorFundo().SetColor(FundoCor);
  fsETQ->CorFundo().SetOpacidade(FundoOpacidade);
}

void TVelETQ::DefinirCor(quint8 FrenteR, quint8 FrenteG, quint8 FrenteB, quint8 FrenteOpacidade, quint8 FundoR,
                         quint8 FundoG, quint8 FundoB, quint8 FundoOpacidade) {
  GravarLog("- DefinirCor:  FrenteR:" + n(FrenteR) + ", FrenteG:" + n(FrenteG) + ", FrenteB:" + n(FrenteB) +
            ", FrenteOpacidade:" + n(FrenteOpacidade) + ", FundoR:" + n(FundoR) + ", FundoG:" + n(FundoG) +
            ", FundoB:" + n(FundoB) + ", FundoOpacidade:" + n(FundoOpacidade));
  TVelETQCor& frente = fsETQ->CorFrente();
  frente.SetR(FrenteR);
  frente.SetG(FrenteG);
  frente.SetB(FrenteB);
  frente.SetOpacidade(FrenteOpacidade);
  TVelETQCor& fundo = fsETQ->CorFundo();
  fundo.SetR(FundoR);
  fundo.SetG(FundoG);
  fundo.SetB(FundoB);
  fundo.SetOpacidade(FundoOpacidade);
}

void TVelETQ::DefinirCorPadrao() { DefinirCor(0x000000u, 255, 0xFFFFFFu, 0); }

void TVelETQ::DefinirDimensoes(int Largura, int Altura, int EspacoEntreEtiquetas, int EspacoEsquerda) {
  GravarLog("- DefinirDimensoes:  Largura:" + n(Largura) + ", Altura:" + n(Altura) +
            ", EspacoEntreEtiquetas:" + n(EspacoEntreEtiquetas) + ", EspacoEsquerda:" + n(EspacoEsquerda));
  // Stored in the writer only; no command is added.
  TVelETQDimensoes& dimensoes = fsETQ->Dimensoes();
  dimensoes.SetLargura(Largura);
  dimensoes.SetAltura(Altura);
  dimensoes.SetEspacoEntreEtiquetas(EspacoEntreEtiquetas);
  dimensoes.SetEspacoEsquerda(EspacoEsquerda);
}

void TVelETQ::ComandoGravaRFIDHexaDecimal(const QString& aValue) {
  GravarLog("- GravarRFIDHEXADecimal : " + AnsiBytes(aValue));
  // The RFID value goes to the writer unconverted.
  fsListaCmd.Add(fsETQ->ComandoGravaRFIDHexaDecimal(aValue));
}

void TVelETQ::ComandoGravaRFIDASCII(const QString& aValue) {
  GravarLog("- GravarRFIDASCII : " + AnsiBytes(aValue));
  fsListaCmd.Add(fsETQ->ComandoGravaRFIDASCII(aValue));
}

void TVelETQ::GravarLog(const QByteArray& aString, bool Traduz) {
  // A line no one takes is not made: the job's line names every byte of the
  // job and takes several times its size.
  if (!fsOnGravarLog && fsArqLOG.isEmpty())
    return;
  // Traduz names the control bytes, as used for whole jobs and image commands.
  const QString linha = Traduz ? TranslateControlChars(aString) : AnsiBytesToString(aString, false);
  if (fsOnGravarLog) {
    bool tratado = false;
    // The handler sees the line first and sets tratado to stop it reaching ArqLOG.
    fsOnGravarLog(linha, tratado);
    if (tratado)
      return;
  }
  // The file line carries its own timestamp prefix in front of the text.
  WriteLogLine(fsArqLOG,
               "-- " + FormatDateTimeText(QStringLiteral("dd/mm hh:nn:ss:zzz"), Now()).toLatin1() + ' ' +
                   AnsiBytes(linha),
               false);
}
