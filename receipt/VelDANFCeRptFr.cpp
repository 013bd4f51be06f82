/*
 * Lays out two receipts in code, a sale receipt and a cancellation receipt for a consumer
 * electronic invoice, and fills them from the invoice while they print. TLayout, owned by the
 * form, builds every band and component once in its constructor. It records width setters in
 * Larguras and hooks OnStartReport and BeforePrint handlers that read the invoice through Owner
 * and place components with empilhar. The component's print methods pick the invoice with
 * DefinirNFe; ImprimirRelatorio then makes a new form for each print and sets paper, margins and
 * printer from the component's settings and the shared engine printer. It previews or prints, or
 * prepares the pages and writes a PDF to a stream or a file. The form's fResumido, fNumItem and
 * fNumPagto are written here and read by the handlers.
 */
#include "VelDANFCeRptFr.h"

#include "VelDFeReportRpt.h"
#include "VelDFeUtil.h"
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"
#include "VelPdfWriter.h"
#include "VelQRCodeEncoder.h"
#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"
#include "VelValidador.h"
#include "fisNFe.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QScreen>

#include <cmath>
#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// The line break placed between the lines of a multi-line memo text.
const QString kQuebra = QStringLiteral("\r\n");
// Roll width in pixels at 96 per inch to millimetres.
constexpr double kPixelsPorMM = 3.7795275590551181;
// The design's paper height when the roll is not endless.
constexpr double kAlturaPapelMM = 400;
// The background of the contingency band.
const QColor kPrata(192, 192, 192);
// The smallest font, in points, that a one-line text shrinks to so as to
// show whole in its width.
constexpr int kFonteMinima = 5;

// ---- Texts of the model ----

// The short date, then the long time unless it is exactly midnight.
QString dataHora(TDateTime AValor) {
  // A value with a time of day of exactly 0 is taken as date-only, so it prints without the
  // "00:00:00" part.
  const TFormatSettings settings = FormatSettings();
  QString mascara = settings.ShortDateFormat;
  if (TimeOf(AValor) != 0)
    mascara += QLatin1Char(' ') + settings.LongTimeFormat;
  return FormatDateTime(mascara, AValor, settings);
}

QString semPontoEVirgula(const QString& ATexto) {
  // A copy is changed, so the caller's text keeps its semicolons.
  QString texto = ATexto;
  return texto.replace(QLatin1Char(';'), QLatin1Char('\r'));
}

// The issuer's address as one text.
QString enderecoEmitente(const TEmit& AEmit) {
  const TenderEmit& e = AEmit.EnderEmit;
  QString texto = e.xLgr;
  // An empty part is left out together with its separator: no number and no complement gives
  // "Street Bairro - City" with no stray ", ".
  const auto anexar = [&texto](const QString& ASeparador, const QString& AParte) {
    if (!AParte.isEmpty())
      texto += ASeparador + AParte;
  };
  anexar(QStringLiteral(", "), e.nro);
  anexar(QStringLiteral(" "), e.xCpl);
  anexar(QStringLiteral(" "), e.xBairro);
  anexar(QStringLiteral(" - "), e.xMun);
  anexar(QStringLiteral(" - "), e.UF);
  // A CEP of zero or below counts as absent and is left out.
  if (e.CEP > 0)
    texto += QLatin1Char(' ') + MascararCEPNumero(e.CEP);
  anexar(QStringLiteral(" Fone: "), e.fone.isEmpty() ? QString() : MascararFone(e.fone));
  // The masks run only on non-empty values, so an absent phone or IE adds nothing.
  anexar(QStringLiteral(" I.E.: "), AEmit.IE.isEmpty() ? QString() : MascararIE(AEmit.IE, e.UF));
  return texto;
}

// The recipient's address parts joined by single blanks.
QString enderecoConsumidor(const TDest& ADest) {
  const TenderDest& e = ADest.EnderDest;
  // Empty parts still add their blank, so an address with no parts at all is four blanks; callers
  // trim the result before testing it for emptiness.
  return QStringList{TrimDFe(e.xLgr), TrimDFe(e.nro), TrimDFe(e.xCpl), TrimDFe(e.xBairro), TrimDFe(e.xMun)}
      .join(QLatin1Char(' '));
}

// The recipient's masked document: "CPF: ..." below 12 characters, else
// "CNPJ: ...".
QString documentoConsumidor(const QString& ACNPJCPF) {
  const QString documento = TrimDFe(ACNPJCPF);
  // The length is counted after trimming: an 11-digit CPF goes to MascararCPF, a 14-digit CNPJ to
  // MascararCNPJ.
  return documento.size() < 12 ? QStringLiteral("CPF: ") + MascararCPF(documento)
                               : QStringLiteral("CNPJ: ") + MascararCNPJ(documento);
}

// ---- Layout helpers ----

double alturaDoTexto(TVelFontMeasures& AMedidas, const TVelReportText& ATexto) {
  const TVelFontMeasure& medida = AMedidas.Of(ATexto.Font);
  const QStringList linhas = medida.Wrap(ATexto.DisplayText(), ATexto.Width, ATexto.WordWrap, ATexto.CharWrap);
  // The lines wrapped to the text's width, times the font's line height: 3 lines of 14 px give 42
  // px.
  return medida.LineHeight() * static_cast<double>(linhas.size());
}

// Places the visible components one below the other from ATopo: a
// self-sizing text takes the height of its lines, a separator line a strip
// four pen widths high with its line in the middle, anything else its own
// height. Returns the bottom. Texts are measured through AMedidas.
double empilhar(TVelFontMeasures& AMedidas, const std::vector<TVelReportComponent*>& AComponentes,
                double ATopo = 0) {
  double y = ATopo;
  for (TVelReportComponent* componente : AComponentes) {
    // Hidden components take no room, so the ones below them move up.
    if (!componente->Visible)
      continue;
    if (auto* linha = dynamic_cast<TVelReportLine*>(componente)) {
      // With PenWidth 2 the strip is 8 px high, from y to y+8, and the line runs from y+3 to y+5,
      // centred on y+4.
      linha->Top = y + 2 * linha->PenWidth - linha->PenWidth / 2;
      linha->Height = linha->PenWidth;
      y += 4 * linha->PenWidth;
      continue;
    }
    componente->Top = y;
    // Texts without AutoSize, and pictures, keep the height they were given.
    if (const auto* texto = dynamic_cast<const TVelReportText*>(componente); texto != nullptr && texto->AutoSize)
      componente->Height = alturaDoTexto(AMedidas, *texto);
    y += componente->Height;
  }
  return y;
}

// A value right-justified in a column AColuna pixels wide at the right of
// a band AWidth wide; the column widens to the left for a value that does
// not fit, so that no digit is lost.
void colunaDireita(TVelReportLabel& AValor, double AColuna, double ALargura) {
  // The text's measured width is rounded up, plus 1 px, and the larger of that and the column
  // wins: a column of 44 and a text 50.3 wide give 52, with Left = ALargura - 52.
  const double largura =
      std::max(AColuna, std::ceil(VelTextWidth(VelReportQFont(AValor.Font), AValor.Caption)) + 1);
  AValor.Width = largura;
  AValor.Left = ALargura - largura;
}

TVelReportFont fonteBase(int ATamanho, bool ANegrito, bool AItalico) {
  TVelReportFont f;
  f.Size = ATamanho;
  f.Bold = ANegrito;
  f.Italic = AItalico;
  return f;
}

} // namespace

int LarguraPapelMM(int ALarguraBobina) {
  // The roll width in pixels rounded to whole millimetres: 302 gives 80.
  return static_cast<int>(std::nearbyint(ALarguraBobina / kPixelsPorMM));
}

TVelPrintSettings& VelReceiptEnginePrinter() {
  // A single settings object for the whole process; each print copies it into its report and
  // writes the printer and copies chosen back into it.
  static TVelPrintSettings impressora;
  return impressora;
}

double VelReceiptLayoutScale(const TVelDFeReport& AConfig) {
  if (!AConfig.AlterarEscalaPadrao || AConfig.NovaEscala <= 0)
    return 1;
  const QScreen* tela = QGuiApplication::primaryScreen();
  // No primary screen, or one reporting 0 ppi, counts as 96.
  const double ppi = tela != nullptr && tela->logicalDotsPerInch() > 0 ? tela->logicalDotsPerInch() : 96;
  // NovaEscala 120 on a 96-ppi screen gives 1.25; without AlterarEscalaPadrao, or with NovaEscala
  // of 0 or below, the scale stays 1.
  return AConfig.NovaEscala / ppi;
}

// ---- The layout form ----

struct TVelNFeDANFCeRptFr::TLayout {
  // The form's fResumido, fNumItem and fNumPagto are read and written through Form; Owner supplies
  // the invoice and every print setting.
  TVelNFeDANFCeRptFr& Form;
  TVelNFeDANFCeRpt& Owner;
  // Both reports are built in the constructor, although a print runs only one of them.
  TVelReport relatorioVenda;
  TVelReport relatorioCancelamento;
  // Record counts that drive the item and payment sub-reports; they are reset when the sale report
  // starts.
  TVelReportRecords Itens;
  TVelReportRecords Pagamentos;
  // Widths that follow the band's width, applied when a report starts.
  std::vector<std::function<void(double)>> Larguras;
  // The measures of the layout's fonts, kept for the whole print.
  TVelFontMeasures Medidas;

  double empilhar(const std::vector<TVelReportComponent*>& AComponentes, double ATopo = 0) {
    return ::empilhar(Medidas, AComponentes, ATopo);
  }

  // Texts of the access key, consumer and fiscal message, filled once.
  QString TextoQRCode;

  // ---- Sale report ----
  TVelReportBand* bandaEmitente = nullptr;
  TVelReportPicture* imgLogo = nullptr;
  TVelReportMemo* lblNomeFantasia = nullptr;
  TVelReportMemo* lblRazaoSocial = nullptr;
  TVelReportMemo* lblEndereco = nullptr;
  TVelReportBand* bandaContingencia = nullptr;
  TVelReportMemo* lblContingencia = nullptr;
  TVelReportBand* bandaLegenda = nullptr;
  TVelReportLabel* lblLegenda = nullptr;
  TVelReportSubReport* subItens = nullptr;
  TVelReportBand* bandaItem = nullptr;
  TVelReportMemo* lblPrimeiraLinhaItem = nullptr;
  TVelReportLabel* lblSegundaLinhaItem = nullptr;
  // One item's extra band: the value on the first row, the net value on the second. Coluna is
  // already scaled.
  struct TExtra {
    TVelReportBand* Banda;
    TVelReportLabel* Titulo;
    TVelReportLabel* Valor;
    TVelReportLabel* TituloLiquido;
    TVelReportLabel* Liquido;
    double Coluna;
  };
  // Zero-initialised so that every pointer is null until extra fills it.
  TExtra descontoItem{}, freteItem{}, acrescimoItem{};
  TVelReportSubReport* subPagamentos = nullptr;
  TVelReportLabel* lblQtdItens = nullptr;
  TVelReportLabel* lblTotal = nullptr;
  TVelReportBand* bandaDescontos = nullptr;
  TVelReportLabel* lblDescontos = nullptr;
  TVelReportBand* bandaFrete = nullptr;
  TVelReportLabel* lblFrete = nullptr;
  TVelReportBand* bandaAcrescimos = nullptr;
  TVelReportLabel* lblAcrescimos = nullptr;
  TVelReportBand* bandaValorAPagar = nullptr;
  TVelReportLabel* lblValorAPagar = nullptr;
  TVelReportLabel* lblFormaPagamento = nullptr;
  TVelReportLabel* lblValorPago = nullptr;
  TVelReportBand* bandaTroco = nullptr;
  TVelReportLabel* lblTroco = nullptr;
  TVelReportBand* bandaChaveDeAcesso = nullptr;
  TVelReportMemo* lblURLConsulta = nullptr;
  TVelReportLabel* lblChaveDeAcesso = nullptr;
  TVelReportBand* bandaConsumidor = nullptr;
  TVelReportBand* bandaMensagemFiscal = nullptr;
  TVelReportLabel* lblCancelada = nullptr;
  TVelReportMemo* lblMensagemFiscal = nullptr;
  TVelReportBand* bandaQRCode = nullptr;
  TVelReportPicture* imgQRCode = nullptr;
  TVelReportBand* bandaQRLateral = nullptr;
  TVelReportPicture* imgQRCodeLateral = nullptr;
  // The consumer and document texts, in the consumer band and beside the
  // lateral QR code.
  struct TBlocoConsumidor {
    TVelReportMemo* Consumidor;
    TVelReportMemo* Nome;
    TVelReportMemo* Endereco;
    TVelReportMemo* Numero;
    TVelReportMemo* Protocolo;
    TVelReportMemo* DataAutorizacao;
    TVelReportMemo* MensagemFiscal;  // lateral only
    TVelReportMemo* Contingencia;
    // The stacking order: MensagemFiscal exists only in the lateral block and goes just before the
    // contingency notice.
    std::vector<TVelReportComponent*> Ordem() const {
      std::vector<TVelReportComponent*> ordem{Consumidor, Nome, Endereco, Numero, Protocolo, DataAutorizacao};
      if (MensagemFiscal != nullptr)
        ordem.push_back(MensagemFiscal);
      ordem.push_back(Contingencia);
      return ordem;
    }
  };
  // Consumidor fills the consumer band and Lateral the texts beside the lateral QR code; which one
  // is filled depends on ImprimeQRCodeLateral.
  TBlocoConsumidor Consumidor{}, Lateral{};
  TVelReportBand* bandaRodape = nullptr;
  TVelReportMemo* lblObservacoes = nullptr;
  TVelReportMemo* lblTributos = nullptr;
  TVelReportLabel* lblSistema = nullptr;
  TVelReportLabel* lblEspacoFinal = nullptr;

  // ---- Cancellation report ----
  TVelReportMemo* cNomeFantasia = nullptr;
  TVelReportMemo* cRazaoSocial = nullptr;
  TVelReportMemo* cDocumento = nullptr;
  TVelReportMemo* cEndereco = nullptr;
  TVelReportBand* bandaFechamentoCabecalho = nullptr;
  TVelReportBand* bandaMensagemContribuinte = nullptr;
  TVelReportMemo* cInfCpl = nullptr;
  TVelReportMemo* cConsumidor = nullptr;
  TVelReportMemo* cEnderecoConsumidor = nullptr;
  TVelReportMemo* cMensagemFiscal = nullptr;
  TVelReportMemo* cNumero = nullptr;
  TVelReportMemo* cEmissao = nullptr;
  TVelReportMemo* cURLConsulta = nullptr;
  TVelReportLabel* cChave = nullptr;
  TVelReportLabel* cCancelada = nullptr;
  TVelReportMemo* cMensagemProtocolo = nullptr;
  TVelReportPicture* cQRCode = nullptr;
  TVelReportMemo* cProtocolo = nullptr;
  TVelReportLabel* cSistema = nullptr;
  TVelReportLabel* cEspacoFinal = nullptr;

  // The form's scale: NovaEscala over the screen's pixels per inch with
  // AlterarEscalaPadrao, else 1. Every size of the design goes through it.
  const double E;
  double px(double AValor) const { return AValor * E; }
  TVelReportFont fonte(int ATamanho, bool ANegrito = false, bool AItalico = false) const {
    // A scaled font size is rounded: size 9 at scale 1.25 gives 11.25, which becomes 11.
    return fonteBase(static_cast<int>(std::lround(ATamanho * E)), ANegrito, AItalico);
  }

  // Every component pointer below is set by criarVenda and criarCancelamento here, before any
  // handler can run.
  TLayout(TVelNFeDANFCeRptFr& AForm, TVelNFeDANFCeRpt& AOwner)
      : Form(AForm), Owner(AOwner), E(VelReceiptLayoutScale(AOwner)) {
    criarVenda();
    criarCancelamento();
  }

  // The invoice chosen by DefinirNFe for the current print.
  const TNFe& nfe() const { return *Owner.NFe(); }

  // ---- Building ----

  void prepararRelatorio(TVelReport& ARelatorio, int ALarguraDesenho) const {
    ARelatorio.Units = TVelReportUnits::Pixels;
    ARelatorio.Font = fonte(9);
    // The design width in millimetres; ImprimirRelatorio replaces it with the roll width before
    // printing.
    ARelatorio.PaperWidthMM = ALarguraDesenho / kPixelsPorMM;
    ARelatorio.PaperHeightMM = kAlturaPapelMM;
  }

  // A component across the whole band.
  template <typename T>
  T* cheio(TVelReportBand* ABanda, double AAltura, TVelTextAlign AAlinhamento = TVelTextAlign::Center) {
    // A width of 100 holds only until the report starts, when the setter recorded below gives the
    // band's printable width.
    T* componente = ABanda->Add<T>(0, 0, 100, px(AAltura));
    // Only texts take an alignment; lines and pictures are added as they are.
    if constexpr (std::is_base_of_v<TVelReportText, T>)
      componente->Alignment = AAlinhamento;
    Larguras.push_back([componente](double W) { componente->Width = W; });
    return componente;
  }

  // A text of the stacked bands: word-wrapped, as high as its lines.
  TVelReportMemo* texto(TVelReportBand* ABanda) { return texto(ABanda, fonte(9)); }
  TVelReportMemo* texto(TVelReportBand* ABanda, TVelReportFont AFonte,
                        TVelTextAlign AAlinhamento = TVelTextAlign::Center) {
    // The base height of 12 is replaced by the measured height when the text is stacked.
    TVelReportMemo* memo = cheio<TVelReportMemo>(ABanda, 12, AAlinhamento);
    memo->Font = AFonte;
    memo->AutoSize = true;
    memo->CharWrap = true;
    return memo;
  }

  TVelReportLine* separador(TVelReportBand* ABanda) {
    TVelReportLine* linha = cheio<TVelReportLine>(ABanda, 2);
    // The pen width also sets the strip height in empilhar: 2 scaled pixels give an 8-pixel strip.
    linha->PenWidth = px(2);
    return linha;
  }

  // A band of title on the left and value right-justified in a column.
  std::pair<TVelReportLabel*, TVelReportLabel*> duasColunas(TVelReportBand* ABanda, double ATopo,
                                                            const QString& ATitulo, double AColuna,
                                                            TVelReportFont AFonteTitulo,
                                                            TVelReportFont AFonteValor) {
    auto* titulo = ABanda->Add<TVelReportLabel>(0, px(ATopo), 100, px(12));
    titulo->Caption = ATitulo;
    titulo->Font = AFonteTitulo;
    // The column is scaled once here and captured by the setter, so the start-of-report width
    // keeps the same column.
    const double coluna = px(AColuna);
    auto* valor = ABanda->Add<TVelReportLabel>(0, px(ATopo), coluna, px(12));
    valor->Font = AFonteValor;
    valor->Alignment = TVelTextAlign::Right;
    // The title keeps the rest of the width; the value column may widen
    // for a long value when the band prints.
    Larguras.push_back([titulo, valor, coluna](double W) {
      titulo->Width = W - coluna;
      valor->Width = coluna;
      valor->Left = W - coluna;
    });
    return {titulo, valor};
  }

  // Every text of the block has the same size; the consumer line, the fiscal message and the
  // contingency notice are bold.
  TBlocoConsumidor blocoConsumidor(TVelReportBand* ABanda, int ATamanho, bool AMensagem) {
    TBlocoConsumidor b{};
    b.Consumidor = texto(ABanda, fonte(ATamanho, true));
    b.Nome = texto(ABanda, fonte(ATamanho));
    b.Endereco = texto(ABanda, fonte(ATamanho));
    b.Numero = texto(ABanda, fonte(ATamanho));
    b.Protocolo = texto(ABanda, fonte(ATamanho));
    b.DataAutorizacao = texto(ABanda, fonte(ATamanho));
    b.MensagemFiscal = AMensagem ? texto(ABanda, fonte(ATamanho, true)) : nullptr;
    b.Contingencia = texto(ABanda, fonte(ATamanho, true));
    return b;
  }

  void criarVenda() {
    TVelReport& r = relatorioVenda;
    prepararRelatorio(r, 302);
    // Runs when the sale report starts: it applies the widths and fills everything that does not
    // change from record to record.
    r.OnStartReport = [this](TVelReport&) { iniciarVenda(); };

    // Issuer block, title, contingency notice and item legend.
    bandaEmitente = r.AddBand(TVelBandKind::Detail, px(40));
    // The band's height follows its stacked content, so long issuer texts lengthen the band.
    bandaEmitente->HeightFollowsContent = true;
    imgLogo = bandaEmitente->Add<TVelReportPicture>(0, 0, px(77), px(50));
    imgLogo->Center = true;
    imgLogo->Proportional = true;
    lblNomeFantasia = bandaEmitente->Add<TVelReportMemo>(0, 0, 100, px(16));
    lblNomeFantasia->Font = fonte(12, true);
    lblRazaoSocial = bandaEmitente->Add<TVelReportMemo>(0, 0, 100, px(12));
    lblEndereco = bandaEmitente->Add<TVelReportMemo>(0, 0, 100, px(12));
    // Long names and addresses break into more lines; the band grows.
    for (TVelReportMemo* m : {lblNomeFantasia, lblRazaoSocial, lblEndereco}) {
      m->CharWrap = true;
      m->AutoSize = true;
    }
    // The logo's size is known only after iniciarVenda loads it, so the header is placed when the
    // band prints.
    bandaEmitente->BeforePrint = [this](TVelReportBand&) { imprimirCabecalho(); };

    TVelReportBand* bandaTitulo = r.AddBand(TVelBandKind::Detail, px(12));
    bandaTitulo->HeightFollowsContent = true;
    texto(bandaTitulo, fonte(7, true))->Lines =
        QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA");
    bandaTitulo->BeforePrint = [this](TVelReportBand& ABanda) {
      std::vector<TVelReportComponent*> ordem;
      // The title band's components are stacked in the order they were added.
      for (const auto& c : ABanda.Components())
        ordem.push_back(c.get());
      empilhar(ordem);
    };

    bandaContingencia = r.AddBand(TVelBandKind::Detail, px(24));
    bandaContingencia->HeightFollowsContent = true;
    bandaContingencia->BackColor = kPrata;
    lblContingencia = texto(bandaContingencia, fonte(9, true));
    bandaContingencia->BeforePrint = [this](TVelReportBand&) { imprimirContingencia(); };

    bandaLegenda = r.AddBand(TVelBandKind::Detail, px(14));
    lblLegenda = cheio<TVelReportLabel>(bandaLegenda, 14, TVelTextAlign::Right);
    lblLegenda->Font = fonte(9, true);
    bandaLegenda->BeforePrint = [this](TVelReportBand& ABanda) {
      // In the summary mode the legend band is hidden along with the items.
      ABanda.Visible = !Form.fResumido;
      // The column titles are spread over the label's width less 10 scaled pixels, measured in the
      // label's font.
      lblLegenda->Caption = TDFeReportRpt::EspacejarTextoGrafico(
          QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total"), static_cast<int>(lblLegenda->Width - px(10)),
          lblLegenda->Font);
    };

    // Items and payments run right below a band of their own.
    TVelReportBand* corpo = r.AddBand(TVelBandKind::Detail, px(0));
    // Height 0: the sub-reports print their own bands, the items first and the payments below
    // them.
    subItens = corpo->Add<TVelReportSubReport>(0, 0, 100, 0);
    subPagamentos = corpo->Add<TVelReportSubReport>(0, 0, 100, 0);
    criarItens(subItens->Report());
    criarPagamentos(subPagamentos->Report());

    criarRodapeVenda(r);
  }

  void criarItens(TVelReport& r) {
    r.Pipeline = &Itens;
    bandaItem = r.AddBand(TVelBandKind::Detail, px(24));
    bandaItem->HeightFollowsContent = true;
    lblPrimeiraLinhaItem = cheio<TVelReportMemo>(bandaItem, 12, TVelTextAlign::Left);
    lblPrimeiraLinhaItem->AutoSize = true;
    lblPrimeiraLinhaItem->CharWrap = true;
    lblSegundaLinhaItem = cheio<TVelReportLabel>(bandaItem, 12, TVelTextAlign::Right);
    bandaItem->BeforePrint = [this](TVelReportBand&) { imprimirItem(); };

    // Each extra band prints only when the item has that amount; the column widths differ per
    // band.
    descontoItem = extra(r, QStringLiteral("Desconto"), 54);
    freteItem = extra(r, QStringLiteral("Frete"), 64);
    acrescimoItem = extra(r, QStringLiteral("Acréscimo"), 64);
    // Only the discount band has a handler: it is the first of the three to print for each item
    // and sets all three, their visibility included.
    descontoItem.Banda->BeforePrint = [this](TVelReportBand&) { imprimirExtrasItem(); };

    // A 2-pixel gap below the last item.
    r.AddBand(TVelBandKind::Summary, px(2));
  }

  TExtra extra(TVelReport& r, const QString& ATitulo, double AColuna) {
    TExtra e{};
    e.Banda = r.AddBand(TVelBandKind::Detail, px(24));
    e.Coluna = px(AColuna);
    std::tie(e.Titulo, e.Valor) = duasColunas(e.Banda, 0, ATitulo, AColuna, fonte(9), fonte(9));
    std::tie(e.TituloLiquido, e.Liquido) =
        duasColunas(e.Banda, 12, QStringLiteral("Valor Líquido"), AColuna, fonte(9), fonte(9));
    return e;
  }

  void criarPagamentos(TVelReport& r) {
    r.Pipeline = &Pagamentos;
    // A header band of the payment sub-report, holding the item count and the total above the
    // payment rows.
    TVelReportBand* totais = r.AddBand(TVelBandKind::Header, px(24));
    lblQtdItens =
        duasColunas(totais, 0, QStringLiteral("QTD. TOTAL DE ITENS"), 44, fonte(9, true), fonte(9, true)).second;
    lblTotal = duasColunas(totais, 12, QStringLiteral("VALOR TOTAL R$"), 44, fonte(9, true), fonte(9, true)).second;
    totais->BeforePrint = [this](TVelReportBand&) { imprimirTotais(); };

    const auto banda = [&](const QString& ATitulo, TVelReportBand*& ABanda, TVelReportLabel*& AValor,
                           bool ANegrito) {
      ABanda = r.AddBand(TVelBandKind::Header, px(12));
      AValor = duasColunas(ABanda, 0, ATitulo, 44, fonte(9, ANegrito), fonte(9, true)).second;
    };
    banda(QStringLiteral("Descontos R$"), bandaDescontos, lblDescontos, false);
    banda(QStringLiteral("Frete R$"), bandaFrete, lblFrete, false);
    banda(QStringLiteral("Acréscimos R$"), bandaAcrescimos, lblAcrescimos, false);
    banda(QStringLiteral("VALOR A PAGAR R$"), bandaValorAPagar, lblValorAPagar, true);

    TVelReportBand* titulo = r.AddBand(TVelBandKind::Header, px(12));
    TVelReportLabel* valorPago = duasColunas(titulo, 0, QStringLiteral("FORMA DE PAGAMENTO"), 44, fonte(9), fonte(9)).second;
    valorPago->Caption = QStringLiteral("Valor Pago");
    titulo->BeforePrint = [this, valorPago](TVelReportBand&) {
      // The "Valor Pago" header is right-justified in the same 44-pixel column as the values below
      // it.
      colunaDireita(*valorPago, px(44), relatorioVenda.PrintableWidthPx());
    };

    TVelReportBand* pagamento = r.AddBand(TVelBandKind::Detail, px(12));
    std::tie(lblFormaPagamento, lblValorPago) = duasColunas(pagamento, 0, QString(), 44, fonte(9), fonte(9));
    pagamento->BeforePrint = [this](TVelReportBand&) { imprimirPagamento(); };

    // The change prints below the payment rows and only when there is change to give.
    bandaTroco = r.AddBand(TVelBandKind::Footer, px(12));
    lblTroco = duasColunas(bandaTroco, 0, QStringLiteral("Troco R$"), 44, fonte(9), fonte(9, true)).second;
    bandaTroco->BeforePrint = [this](TVelReportBand&) { imprimirTroco(); };
  }

  void criarRodapeVenda(TVelReport& r) {
    // The access-key, consumer and fiscal-message bands share imprimirChaveConsumidor, which fills
    // all three each time and stacks the band that prints.
    bandaChaveDeAcesso = r.AddBand(TVelBandKind::Summary, px(40));
    bandaChaveDeAcesso->HeightFollowsContent = true;
    texto(bandaChaveDeAcesso, fonte(9, true))->Lines = QStringLiteral("Consulte pela Chave de Acesso em");
    lblURLConsulta = texto(bandaChaveDeAcesso, fonte(13));
    lblChaveDeAcesso = cheio<TVelReportLabel>(bandaChaveDeAcesso, 12);
    bandaChaveDeAcesso->BeforePrint = [this](TVelReportBand& ABanda) { imprimirChaveConsumidor(ABanda); };

    bandaConsumidor = r.AddBand(TVelBandKind::Summary, px(40));
    bandaConsumidor->HeightFollowsContent = true;
    Consumidor = blocoConsumidor(bandaConsumidor, 9, false);
    bandaConsumidor->BeforePrint = [this](TVelReportBand& ABanda) { imprimirChaveConsumidor(ABanda); };

    bandaMensagemFiscal = r.AddBand(TVelBandKind::Summary, px(24));
    bandaMensagemFiscal->HeightFollowsContent = true;
    lblCancelada = cheio<TVelReportLabel>(bandaMensagemFiscal, 12);
    lblCancelada->Font = fonte(9, true);
    lblCancelada->Caption = QStringLiteral("NFC-e CANCELADA");
    lblMensagemFiscal = texto(bandaMensagemFiscal, fonte(9, true));
    bandaMensagemFiscal->BeforePrint = [this](TVelReportBand& ABanda) { imprimirChaveConsumidor(ABanda); };

    // The QR band holds a centred picture 137 scaled pixels high and prints only when the QR code
    // is not lateral.
    bandaQRCode = r.AddBand(TVelBandKind::Summary, px(137));
    imgQRCode = cheio<TVelReportPicture>(bandaQRCode, 137);
    imgQRCode->Proportional = true;
    imgQRCode->Center = true;

    bandaQRLateral = r.AddBand(TVelBandKind::Summary, px(120));
    bandaQRLateral->HeightFollowsContent = true;
    imgQRCodeLateral = bandaQRLateral->Add<TVelReportPicture>(0, 0, px(144), px(120));
    imgQRCodeLateral->Proportional = true;
    imgQRCodeLateral->Center = true;
    Lateral = blocoConsumidor(bandaQRLateral, 8, true);
    for (TVelReportComponent* c : Lateral.Ordem()) {
      auto* memo = static_cast<TVelReportMemo*>(c);
      memo->Alignment = TVelTextAlign::Left;
      // The lateral texts start 144 scaled pixels from the left, to the right of the QR picture,
      // and take the rest of the width.
      Larguras.push_back([memo, esquerda = px(144)](double W) {
        memo->Left = esquerda;
        memo->Width = W - esquerda;
      });
    }
    bandaQRLateral->BeforePrint = [this](TVelReportBand&) { imprimirQRLateral(); };

    bandaRodape = r.AddBand(TVelBandKind::Summary, px(40));
    bandaRodape->HeightFollowsContent = true;
    lblObservacoes = texto(bandaRodape, fonte(9), TVelTextAlign::Left);
    lblTributos = texto(bandaRodape, fonte(9), TVelTextAlign::Left);
    lblSistema = cheio<TVelReportLabel>(bandaRodape, 12, TVelTextAlign::Right);
    lblSistema->Font = fonte(8, true, true);
    lblSistema->Caption = QStringLiteral("Projeto Velorim  ");
    // A blank label whose height comes from EspacoFinal at each start, leaving empty paper at the
    // end of the receipt.
    lblEspacoFinal = cheio<TVelReportLabel>(bandaRodape, 38);
    bandaRodape->BeforePrint = [this](TVelReportBand&) { imprimirRodape(); };
  }

  void criarCancelamento() {
    TVelReport& r = relatorioCancelamento;
    // The cancellation receipt is designed 280 px wide, against 302 px for the sale receipt.
    prepararRelatorio(r, 280);
    r.OnStartReport = [this](TVelReport&) { iniciarCancelamento(); };
    // Every band here is stacked when it prints: the filler runs first, since it may hide the band
    // or change its texts, and a hidden band is not stacked.
    const auto bandaEmpilhada = [this, &r](const std::function<void()>& APreencher) {
      TVelReportBand* banda = r.AddBand(TVelBandKind::Detail, px(12));
      banda->HeightFollowsContent = true;
      banda->BeforePrint = [this, APreencher](TVelReportBand& ABanda) {
        if (APreencher)
          APreencher();
        if (!ABanda.Visible)
          return;
        std::vector<TVelReportComponent*> ordem;
        for (const auto& c : ABanda.Components())
          ordem.push_back(c.get());
        empilhar(ordem);
      };
      return banda;
    };

    // Bands with no filler print the texts set at start or at design.
    TVelReportBand* emitente = bandaEmpilhada(nullptr);
    cNomeFantasia = texto(emitente, fonte(15, true));
    cRazaoSocial = texto(emitente);
    cDocumento = texto(emitente);
    cEndereco = texto(emitente);
    separador(emitente);

    TVelReportBand* titulo = bandaEmpilhada(nullptr);
    texto(titulo)->Lines = QStringLiteral("DANFE NFC-e - Documento Auxiliar");
    texto(titulo)->Lines = QStringLiteral("da Nota Fiscal Eletrônica para Consumidor Final");
    texto(titulo, fonte(11, true))->Lines = QStringLiteral("DOCUMENTO CANCELADO");

    // In the summary mode this band and its separator line are left out.
    bandaFechamentoCabecalho = bandaEmpilhada([this] { bandaFechamentoCabecalho->Visible = !Form.fResumido; });
    separador(bandaFechamentoCabecalho);

    bandaMensagemContribuinte = bandaEmpilhada([this] {
      // Shown only when the invoice has complementary information; its semicolons become line
      // breaks.
      bandaMensagemContribuinte->Visible = !nfe().InfAdic.infCpl.isEmpty();
      cInfCpl->Lines = semPontoEVirgula(nfe().InfAdic.infCpl);
    });
    separador(bandaMensagemContribuinte);
    texto(bandaMensagemContribuinte, fonte(8, true))->Lines =
        QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE");
    cInfCpl = texto(bandaMensagemContribuinte);

    // The consumer texts are filled when the band prints.
    TVelReportBand* consumidor = bandaEmpilhada([this] { preencherConsumidorCancelamento(); });
    separador(consumidor);
    texto(consumidor, fonte(9, true))->Lines = QStringLiteral("CONSUMIDOR");
    cConsumidor = texto(consumidor);
    cEnderecoConsumidor = texto(consumidor);

    TVelReportBand* fiscal = bandaEmpilhada([this] { preencherFiscalCancelamento(); });
    separador(fiscal);
    cMensagemFiscal = texto(fiscal, fonte(8, true));
    cNumero = texto(fiscal);
    cEmissao = texto(fiscal);
    separador(fiscal);
    cURLConsulta = texto(fiscal);
    texto(fiscal)->Lines = QStringLiteral("CHAVE DE ACESSO");
    cChave = cheio<TVelReportLabel>(fiscal, 12);
    cCancelada = cheio<TVelReportLabel>(fiscal, 12);
    cMensagemProtocolo = texto(fiscal);

    TVelReportBand* rodape = bandaEmpilhada(nullptr);
    separador(rodape);
    texto(rodape)->Lines = QStringLiteral("Consulta via leitor de QR Code");
    // A centred picture 137 scaled pixels high, painted at start from textoQRCode.
    cQRCode = cheio<TVelReportPicture>(rodape, 137);
    cQRCode->Proportional = true;
    cQRCode->Center = true;
    cProtocolo = texto(rodape, fonte(8, true));
    cSistema = cheio<TVelReportLabel>(rodape, 12, TVelTextAlign::Right);
    cSistema->Font = fonte(8, true, true);
    cSistema->Caption = QStringLiteral("Projeto Velorim");
    cEspacoFinal = cheio<TVelReportLabel>(rodape, 38);
  }

  // ---- Shared fills ----

  void aplicarLarguras(const TVelReport& ARelatorio) {
    // The width of the report that is starting, sale or cancellation, goes to every recorded
    // setter, including those of the other report.
    const double W = ARelatorio.PrintableWidthPx();
    for (const auto& ajustar : Larguras)
      ajustar(W);
  }

  // The stored QR text when not blank, else the one the invoice component
  // builds from the invoice's key data.
  QString textoQRCode() const {
    const TNFe& n = nfe();
    // A stored QR text made only of blanks counts as absent.
    if (!TrimDFe(n.infNFeSupl.qrCode).isEmpty())
      return n.infNFeSupl.qrCode;
    const QString destinatario =
        !n.Dest.idEstrangeiro.isEmpty() ? n.Dest.idEstrangeiro : KeepDigits(n.Dest.CNPJCPF);
    return componenteNFe().GetURLQRCode(n.Ide.cUF, n.Ide.tpAmb, KeepDigits(n.infNFe.ID), destinatario,
                                        n.Ide.dEmi, n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS,
                                        n.signature.DigestValue, n.infNFe.Versao());
  }

  QString urlConsulta() const {
    const TNFe& n = nfe();
    if (!n.infNFeSupl.urlChave.isEmpty())
      return n.infNFeSupl.urlChave;
    return componenteNFe().GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao());
  }

  // The invoice component that builds the texts an invoice does not carry.
  TVelNFe& componenteNFe() const {
    // Throws when the owner has no invoice component to build the texts from.
    if (Owner.VelNFe() == nullptr)
      throw Exception(QStringLiteral("Componente VelNFe não atribuído"));
    return *Owner.VelNFe();
  }

  static QImage pintarQRCode(const QString& ATexto) {
    QImage imagem;
    // The QR code of ATexto, encoded as UTF-8 without a byte-order mark.
    PaintQRCode(ATexto, imagem, qrUTF8NoBOM);
    return imagem;
  }

  // The footer's system name: Sistema and eight blanks; without Sistema
  // the label keeps its design caption.
  void escreverSistema(TVelReportLabel& ARotulo) const {
    if (!Owner.Sistema.isEmpty())
      ARotulo.Caption = Owner.Sistema + QString(8, u' ');
  }

  // ---- Sale report handlers ----

  void iniciarVenda() {
    const TNFe& n = nfe();
    // The item and payment counters start again for each print.
    Form.fNumItem = 0;
    Form.fNumPagto = 0;
    aplicarLarguras(relatorioVenda);
    lblEspacoFinal->Height = px(Owner.EspacoFinal);
    // In the summary mode the item pipeline has no records, so no item band prints.
    Itens = TVelReportRecords(Form.fResumido ? 0 : n.Det.Count());
    Pagamentos = TVelReportRecords(n.pag.Count());
    subItens->Visible = !Form.fResumido;

    // Item fonts and lines.
    for (TVelReportText* t : std::initializer_list<TVelReportText*>{
             lblPrimeiraLinhaItem, lblSegundaLinhaItem, descontoItem.Titulo, descontoItem.Valor,
             descontoItem.TituloLiquido, descontoItem.Liquido, acrescimoItem.Titulo, acrescimoItem.Valor,
             acrescimoItem.TituloLiquido, acrescimoItem.Liquido}) {
      t->Font = Owner.FonteLinhaItem;
      // The item font's size comes from the owner and is scaled like every other size: 7 at scale
      // 1.25 gives 9.
      t->Font.Size = static_cast<int>(std::lround(t->Font.Size * E));
    }
    // A one-line item has no second line, and its first line is centred.
    lblSegundaLinhaItem->Visible = !Owner.ImprimeEmUmaLinha();
    lblPrimeiraLinhaItem->Alignment = Owner.ImprimeEmUmaLinha() ? TVelTextAlign::Center : TVelTextAlign::Left;

    // Issuer texts and logo.
    lblNomeFantasia->Lines = n.Emit.xFant;
    lblNomeFantasia->Visible = Owner.ImprimeNomeFantasia;
    lblRazaoSocial->Lines = QStringLiteral("CNPJ: ") + MascararCNPJ(n.Emit.CNPJCPF) + QLatin1Char(' ') + n.Emit.xNome;
    lblEndereco->Lines = enderecoEmitente(n.Emit);
    // The logo shows only when it loads.
    imgLogo->Visible = TDFeReportRpt::CarregarLogo(*imgLogo, Owner.Logo);
    // With ExpandeLogoMarca the picture takes its own size, which imprimirCabecalho then uses as a
    // minimum.
    imgLogo->AutoSize = Owner.ExpandeLogoMarca;

    // QR code and the consumer texts, beside it or in their own band.
    TextoQRCode = textoQRCode();
    const bool lateral = Owner.ImprimeQRCodeLateral;
    bandaConsumidor->Visible = !lateral;
    bandaQRCode->Visible = !lateral;
    bandaQRLateral->Visible = lateral;
    (lateral ? imgQRCodeLateral : imgQRCode)->Picture = pintarQRCode(TextoQRCode);
    // Only the block that prints is filled; the other keeps what an earlier print left in it.
    preencherConsumidor(lateral ? Lateral : Consumidor, lateral);
  }

  void imprimirCabecalho() {
    const double W = relatorioVenda.PrintableWidthPx();
    const std::vector<TVelReportComponent*> textos{lblNomeFantasia, lblRazaoSocial, lblEndereco};
    double topoTextos = 0;
    double esquerda = 0;
    // Beside the logo's place the texts are left-aligned, also when no logo
    // loaded and they take the whole width.
    const TVelTextAlign alinhamento = Owner.ImprimeLogoLateral ? TVelTextAlign::Left : TVelTextAlign::Center;
    if (imgLogo->Visible) {
      const QSize tamanho = imgLogo->Picture.size();
      if (Owner.ImprimeLogoLateral) {
        imgLogo->Left = 0;
        // With ExpandeLogoMarca the logo is at least as wide as its picture, else exactly the
        // configured width.
        imgLogo->Width = Owner.ExpandeLogoMarca ? std::max<double>(px(Owner.TamanhoLogoWidth), tamanho.width())
                                                : px(Owner.TamanhoLogoWidth);
        esquerda = imgLogo->Width;
      } else {
        imgLogo->Left = 0;
        imgLogo->Width = W;
      }
      imgLogo->Top = 0;
      imgLogo->Height = Owner.ExpandeLogoMarca ? std::max<double>(px(Owner.TamanhoLogoHeight), tamanho.height())
                                               : px(Owner.TamanhoLogoHeight);
      // A centred logo sits above the texts; a lateral one sits beside them, so the texts start at
      // the top.
      if (!Owner.ImprimeLogoLateral)
        topoTextos = imgLogo->Height;
    }
    for (TVelReportComponent* c : textos) {
      c->Left = esquerda;
      c->Width = W - esquerda;
      static_cast<TVelReportText*>(c)->Alignment = alinhamento;
    }
    empilhar(textos, topoTextos);
  }

  void imprimirContingencia() {
    const TNFe& n = nfe();
    const bool homologacao = n.Ide.tpAmb == taHomologacao;
    const bool contingencia = n.Ide.tpEmis != teNormal;
    // The band shows for a test environment or a contingency emission, even when the notice below
    // ends up empty.
    bandaContingencia->Visible = contingencia || homologacao;
    QStringList linhas;
    if (homologacao)
      linhas << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO") << QStringLiteral("SEM VALOR FISCAL");
    // A contingency note that already has a protocol number is authorised, so it shows no pending
    // notice.
    if (contingencia && TrimDFe(n.procNFe.nProt).isEmpty())
      linhas << QStringLiteral("EMITIDA EM CONTINGÊNCIA") << QStringLiteral("Pendente de Autorização");
    lblContingencia->Lines = linhas.join(kQuebra);
    lblContingencia->Visible = !linhas.isEmpty();
    // Stacking sets the memo's height from its lines, and the band follows it.
    empilhar({lblContingencia});
  }

  // The description placeholder of a one- or two-line item replaced by the
  // description cut or padded to the fewest characters (from 10) at which
  // the line fills the item line less 40 pixels.
  QString ajustarDescricao(const QString& ALinha, const QString& ADescricao) const {
    // The first line's font and width are measured, with a 40-pixel margin kept free.
    const QFont fonteItem = VelReportQFont(lblPrimeiraLinhaItem->Font);
    const double alvo = lblPrimeiraLinhaItem->Width - px(40);
    const QString descricao = TrimDFe(ADescricao);
    const auto montar = [&](int n) {
      QString linha = ALinha;
      return linha.replace(QLatin1String("[DesProd]"), FillRight(descricao, n));
    };
    // Each character more (of the description, then blanks) widens the
    // line, so the first n that reaches the target is found by halving; the
    // bound guards against a font without width.
    const int limite = std::max(static_cast<int>(alvo) + static_cast<int>(descricao.size()) + 10, 10);
    int baixo = 10;
    int alto = limite;
    while (baixo < alto) {
      const int meio = baixo + (alto - baixo) / 2;
      // The smallest n whose line reaches the target is kept; if even 10 is too wide the result is
      // 10, and if no n up to the bound reaches it, the result is the bound.
      if (VelTextWidth(fonteItem, montar(meio)) < alvo)
        baixo = meio + 1;
      else
        alto = meio;
    }
    return montar(baixo);
  }

  void imprimirItem() {
    // The sub-report's record number picks the item; it is stored for the owner's item methods.
    Form.fNumItem = subItens->Report().RecordNo();
    const TDetCollectionItem& item = *nfe().Det.Items(Form.fNumItem);
    const TProd& p = item.Prod;
    // Item number 7 prints as "007".
    const QString N = ZeroFillInt(p.nItem, 3);
    const QString C = Owner.ManterCodigo(p.cEAN, p.cProd);
    const QString Q = Owner.FormatarQuantidade(p.qCom.ToDouble(), false);
    const QString U = TrimDFe(p.uCom);
    const QString V = Owner.FormatarValorUnitario(p.vUnCom);
    const QString T = FormatarValorMonetario(p.vProd);
    // The bars mark the points where EspacejarTextoGrafico spreads the second line across its
    // width.
    const QString segunda = QStringLiteral("|%1|%2 X %3|%4").arg(Q, U, V, T);
    if (Owner.ImprimeEmUmaLinha()) {
      lblPrimeiraLinhaItem->Lines = ajustarDescricao(
          N + u' ' + C + u' ' + QStringLiteral("[DesProd] ") + Q + u' ' + U + QStringLiteral(" X ") + V + u' ' + T,
          p.xProd);
    } else if (Owner.ImprimeEmDuasLinhas()) {
      lblPrimeiraLinhaItem->Lines = ajustarDescricao(N + u' ' + C + u' ' + QStringLiteral("[DesProd]"), p.xProd);
    } else {
      // The third mode prints the whole description with the item's additional information after
      // it, wrapped over as many lines as needed.
      QString linha = N + u' ' + C + u' ' + TrimDFe(p.xProd);
      const QString adicional = Owner.ManterinfAdProd(nfe(), Form.fNumItem);
      if (!TrimDFe(adicional).isEmpty())
        linha += adicional;
      lblPrimeiraLinhaItem->Lines = linha;
    }
    if (lblSegundaLinhaItem->Visible)
      lblSegundaLinhaItem->Caption = TDFeReportRpt::EspacejarTextoGrafico(
          segunda, static_cast<int>(lblSegundaLinhaItem->Width - px(10)), Medidas.Of(lblSegundaLinhaItem->Font));
    // Stacking sets the item band's height from the first line's wrapped lines plus the second
    // line.
    empilhar({lblPrimeiraLinhaItem, lblSegundaLinhaItem});
  }

  // Sets one item extra band: its value, and the net value on a second row
  // when AComLiquido (24 pixels high, else 12).
  void extraItem(TExtra& AExtra, bool AImprime, const QString& AValor, bool AComLiquido, Currency ALiquido) {
    AExtra.Banda->Visible = AImprime;
    // A hidden band keeps its old texts and height.
    if (!AImprime)
      return;
    const double W = relatorioVenda.PrintableWidthPx();
    AExtra.Valor->Caption = AValor;
    // A long value widens its column to the left rather than losing digits.
    colunaDireita(*AExtra.Valor, AExtra.Coluna, W);
    AExtra.TituloLiquido->Visible = AComLiquido;
    AExtra.Liquido->Visible = AComLiquido;
    AExtra.Liquido->Caption = FormatarValorMonetario(ALiquido);
    colunaDireita(*AExtra.Liquido, AExtra.Coluna, W);
    // One row for the value alone, two when the net value follows.
    AExtra.Banda->Height = px(AComLiquido ? 24 : 12);
  }

  void imprimirExtrasItem() {
    const TProd& p = nfe().Det.Items(subItens->Report().RecordNo())->Prod;
    const bool extras = !Form.fResumido && Owner.ImprimeDescAcrescItem;
    const Currency zero;
    const Currency acrescimos = p.vSeg + p.vOutro;
    // The net value shows only on the last extra band that prints: with vProd 100, vDesc 10 and
    // vFrete 5, the discount shows "-10.00" alone and the freight shows "+5.00" with a net value
    // of 95.00.
    extraItem(descontoItem, extras && p.vDesc > zero, FormatarValorMonetario(p.vDesc, QStringLiteral("-,0.00")),
              p.vFrete + acrescimos <= zero, p.vProd - p.vDesc);
    extraItem(freteItem, extras && p.vFrete > zero, FormatarValorMonetario(p.vFrete, QStringLiteral("+,0.00")),
              acrescimos <= zero, p.vProd + p.vFrete - p.vDesc);
    extraItem(acrescimoItem, extras && acrescimos > zero,
              FormatarValorMonetario(acrescimos, QStringLiteral("+,0.00")), true,
              p.vProd + p.vFrete + acrescimos - p.vDesc);
  }

  void imprimirTotais() {
    const TNFe& n = nfe();
    const TICMSTot& t = n.Total.ICMSTot;
    const double W = relatorioVenda.PrintableWidthPx();
    const Currency zero;
    // Insurance and other charges are shown together as additions.
    const Currency acrescimos = t.vSeg + t.vOutro;
    const auto preencher = [this, W](TVelReportLabel* AValor, const QString& ATexto) {
      AValor->Caption = ATexto;
      colunaDireita(*AValor, px(44), W);
    };
    preencher(lblQtdItens, ZeroFillInt(n.Det.Count(), 3));
    // The total of products plus ISSQN services, before discounts and charges.
    preencher(lblTotal, FormatarValorMonetario(t.vProd + n.Total.ISSQNtot.vServ));
    bandaDescontos->Visible = t.vDesc > zero;
    preencher(lblDescontos, QLatin1Char('-') + FormatarValorMonetario(t.vDesc));
    bandaFrete->Visible = t.vFrete > zero;
    preencher(lblFrete, QLatin1Char('+') + FormatarValorMonetario(t.vFrete));
    bandaAcrescimos->Visible = acrescimos > zero;
    preencher(lblAcrescimos, QLatin1Char('+') + FormatarValorMonetario(acrescimos));
    // The amount to pay appears only when a discount, freight or addition has changed the total.
    bandaValorAPagar->Visible = t.vFrete + acrescimos > zero || t.vDesc > zero;
    preencher(lblValorAPagar, FormatarValorMonetario(t.vNF));
  }

  void imprimirPagamento() {
    // The record number picks the payment and is stored for the owner.
    Form.fNumPagto = subPagamentos->Report().RecordNo();
    const TpagCollectionItem& pagamento = *nfe().pag.Items(Form.fNumPagto);
    lblValorPago->Caption = FormatarValorMonetario(pagamento.vPag);
    colunaDireita(*lblValorPago, px(44), relatorioVenda.PrintableWidthPx());
    // The description (the sender's own text for "other" may be long) takes
    // what the value leaves and shrinks until it shows whole.
    lblFormaPagamento->Caption = Owner.ManterDescricaoPagamentos(pagamento);
    // The description ends where the value's column starts, after it may have widened.
    lblFormaPagamento->Width = lblValorPago->Left;
    // The font is reset for each payment, so a shrink made for a long description does not carry
    // over to the next one.
    lblFormaPagamento->Font = fonte(9);
    TDFeReportRpt::DiminuirFonteSeNecessario(*lblFormaPagamento, kFonteMinima);
  }

  void imprimirTroco() {
    const Currency trocoNota = nfe().pag.vTroco;
    // The invoice's change when it is not zero, else the change set on the component.
    const Currency troco = trocoNota != Currency() ? trocoNota : Owner.vTroco;
    bandaTroco->Visible = troco > Currency();
    lblTroco->Caption = FormatarValorMonetario(troco);
    colunaDireita(*lblTroco, px(44), relatorioVenda.PrintableWidthPx());
  }

  // Fills the consumer and document texts of ABloco.
  void preencherConsumidor(TBlocoConsumidor& ABloco, bool ALateral) {
    const TNFe& n = nfe();
    const bool semProtocolo = TrimDFe(n.procNFe.nProt).isEmpty();
    const bool homologacao = n.Ide.tpAmb == taHomologacao;

    // Only a consumer with a document gets the name line; an unidentified one shows the notice
    // alone.
    bool identificado = true;
    if (!n.Dest.idEstrangeiro.isEmpty())
      ABloco.Consumidor->Lines = QStringLiteral("CONSUMIDOR Id. Estrangeiro: ") + n.Dest.idEstrangeiro;
    else if (!n.Dest.CNPJCPF.isEmpty())
      ABloco.Consumidor->Lines = QStringLiteral("CONSUMIDOR ") + documentoConsumidor(n.Dest.CNPJCPF);
    else {
      ABloco.Consumidor->Lines = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
      identificado = false;
    }
    ABloco.Nome->Lines = n.Dest.xNome;
    ABloco.Nome->Visible = identificado && !TrimDFe(n.Dest.xNome).isEmpty();
    ABloco.Endereco->Lines = enderecoConsumidor(n.Dest);
    // An address of blanks only stays hidden.
    ABloco.Endereco->Visible = !ABloco.Endereco->Lines.trimmed().isEmpty();

    // Without a protocol number the copy is named: " Via Consumidor" or " Via Empresa".
    const QString via = semProtocolo ? QStringLiteral(" Via ") + (Owner.ViaConsumidor ? QStringLiteral("Consumidor")
                                                                                       : QStringLiteral("Empresa"))
                                     : QString();
    // Beside the QR code each part takes its own line; in the band they share one: "NFC-e nº
    // 000000123 Série 001 <date> Via Consumidor".
    const QString separador = ALateral ? kQuebra : QStringLiteral(" ");
    ABloco.Numero->Lines = QStringLiteral("NFC-e nº ") + ZeroFillInt(n.Ide.nNF, 9) + separador +
                           QStringLiteral("Série ") + ZeroFillInt(n.Ide.serie, 3) + separador +
                           dataHora(n.Ide.dEmi) + (ALateral && !via.isEmpty() ? kQuebra : QString()) + via;

    ABloco.Protocolo->Visible = !semProtocolo;
    ABloco.Protocolo->Lines = semProtocolo ? QString() : QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt;
    // The authorisation date shows only with a protocol number and a non-zero receipt time.
    ABloco.DataAutorizacao->Visible = !semProtocolo && n.procNFe.dhRecbto != 0;
    ABloco.DataAutorizacao->Lines = ABloco.DataAutorizacao->Visible
                                        ? QStringLiteral("Data de Autorização ") + dataHora(n.procNFe.dhRecbto)
                                        : QString();

    QStringList fiscal;
    if (homologacao)
      fiscal << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO") << QStringLiteral("SEM VALOR FISCAL");
    // The protocol's message is always a line of its own, blank or not.
    fiscal << n.procNFe.xMsg;
    // The lateral block has its own fiscal message, and the band's message is hidden so it does
    // not print twice.
    TVelReportMemo* mensagem = ALateral ? ABloco.MensagemFiscal : lblMensagemFiscal;
    mensagem->Lines = fiscal.join(kQuebra);
    // A message of blanks only stays hidden.
    mensagem->Visible = !TrimDFe(mensagem->Lines).isEmpty();
    if (ALateral)
      lblMensagemFiscal->Visible = false;

    ABloco.Contingencia->Lines = n.Ide.tpEmis != teNormal && semProtocolo
                                     ? QStringLiteral("EMITIDA EM CONTINGÊNCIA") + kQuebra +
                                           QStringLiteral("Pendente de Autorização")
                                     : QString();
    ABloco.Contingencia->Visible = !ABloco.Contingencia->Lines.isEmpty();
  }

  // One handler for the access key, consumer and fiscal message bands: it
  // fills all three and places the components of the band that prints.
  void imprimirChaveConsumidor(TVelReportBand& ABanda) {
    const TNFe& n = nfe();
    lblURLConsulta->Lines = urlConsulta();
    lblURLConsulta->Font = fonte(13);
    // The URL starts at 13 points, scaled, and shrinks down to kFonteMinima until it fits.
    TDFeReportRpt::DiminuirFonteSeNecessario(*lblURLConsulta, kFonteMinima);
    // A normal emission with status 0 has not been sent, so the key line shows the notice in red.
    const bool naoEnviada = n.Ide.tpEmis == teNormal && n.procNFe.cStat == 0;
    lblChaveDeAcesso->Caption = naoEnviada ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ")
                                         : ChaveAcessoEmBlocos(KeepDigits(n.infNFe.ID));
    lblChaveDeAcesso->Font.Color = naoEnviada ? QColor(Qt::red) : QColor(Qt::black);
    lblCancelada->Visible = Owner.Cancelada;

    std::vector<TVelReportComponent*> ordem;
    // The consumer band stacks in the block's order, which puts the optional fiscal message before
    // the contingency notice.
    if (&ABanda == bandaConsumidor)
      ordem = Consumidor.Ordem();
    else
      for (const auto& c : ABanda.Components())
        ordem.push_back(c.get());
    empilhar(ordem);
  }

  void imprimirQRLateral() {
    const double altura = empilhar(Lateral.Ordem());
    // The band is at least as high as the QR picture, 120 scaled pixels, and grows with longer
    // texts.
    bandaQRLateral->Height = std::max(px(120), altura);
  }

  void imprimirRodape() {
    const TNFe& n = nfe();
    QStringList observacoes;
    // The contributor's fields print only with ImprimeInfContr, one line each as "field: text".
    if (Owner.ImprimeInfContr)
      for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i) {
        const TobsContCollectionItem& obs = *n.InfAdic.obsCont.Items(i);
        observacoes << semPontoEVirgula(obs.xCampo + QStringLiteral(": ") + obs.xTexto);
      }
    if (!n.InfAdic.infCpl.isEmpty())
      observacoes << semPontoEVirgula(n.InfAdic.infCpl);
    lblObservacoes->Lines = observacoes.join(kQuebra);
    lblObservacoes->Visible = !observacoes.isEmpty();

    const Currency federal = Owner.vTribFed;
    const Currency estadual = Owner.vTribEst;
    const Currency municipal = Owner.vTribMun;
    const Currency soma = federal + estadual + municipal;
    QString tributos;
    // Separate federal, state and municipal amounts print only when they add up to more than zero;
    // otherwise the invoice's total tax prints, unless taxes are turned off.
    if (Owner.ImprimeTributos == trbSeparadamente && soma > Currency())
      tributos = QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %1 Federal R$ %2 "
                                "Estadual R$ %3 Municipal R$ %4")
                     .arg(FormatarValorMonetario(soma), FormatarValorMonetario(federal),
                          FormatarValorMonetario(estadual), FormatarValorMonetario(municipal));
    else if (Owner.ImprimeTributos != trbNenhum && n.Total.ICMSTot.vTotTrib > Currency())
      tributos = QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ %1")
                     .arg(FormatarValorMonetario(n.Total.ICMSTot.vTotTrib));
    lblTributos->Lines = tributos;
    lblTributos->Visible = !tributos.isEmpty();

    escreverSistema(*lblSistema);
    // The observations, taxes, system name and final space are stacked in that order.
    empilhar({lblObservacoes, lblTributos, lblSistema, lblEspacoFinal});
  }

  // ---- Cancellation report handlers ----

  void iniciarCancelamento() {
    const TNFe& n = nfe();
    aplicarLarguras(relatorioCancelamento);
    // Every print sets the final blank space again from the owner's setting.
    cEspacoFinal->Height = px(Owner.EspacoFinal);
    cNomeFantasia->Lines = n.Emit.xFant;
    cRazaoSocial->Lines = n.Emit.xNome;
    // The issuer's document is printed unmasked, with IE and IM only when present.
    QString documento = QStringLiteral("CNPJ:") + n.Emit.CNPJCPF;
    if (!n.Emit.IE.isEmpty())
      documento += QStringLiteral(" IE:") + n.Emit.IE;
    if (!n.Emit.IM.isEmpty())
      documento += QStringLiteral(" IM:") + n.Emit.IM;
    cDocumento->Lines = documento;
    cEndereco->Lines = enderecoEmitente(n.Emit);
    // The cancellation QR is painted at start, since it does not depend on the record.
    cQRCode->Picture = pintarQRCode(textoQRCode());
    QString protocolo = QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt + u' ';
    if (n.procNFe.dhRecbto != 0)
      protocolo += dataHora(n.procNFe.dhRecbto);
    cProtocolo->Lines = protocolo;
    escreverSistema(*cSistema);
  }

  void preencherConsumidorCancelamento() {
    const TDest& d = nfe().Dest;
    if (!d.idEstrangeiro.isEmpty())
      cConsumidor->Lines = QStringLiteral("CONSUMIDOR ID Estrangeiro: ") + d.idEstrangeiro + u' ' + d.xNome;
    else if (d.CNPJCPF.isEmpty())
      cConsumidor->Lines = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    else
      cConsumidor->Lines = QStringLiteral("CONSUMIDOR ") + documentoConsumidor(d.CNPJCPF) + u' ' + d.xNome;
    cEnderecoConsumidor->Lines = enderecoConsumidor(d);
  }

  void preencherFiscalCancelamento() {
    const TNFe& n = nfe();
    // The test environment takes precedence: a contingency note in the test environment shows only
    // the test notice.
    cMensagemFiscal->Lines = n.Ide.tpAmb == taHomologacao
                                 ? QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")
                             : n.Ide.tpEmis != teNormal ? QStringLiteral("EMITIDA EM CONTINGÊNCIA")
                                                        : QString();
    cMensagemFiscal->Visible = !cMensagemFiscal->Lines.isEmpty();
    cNumero->Lines = QStringLiteral("Número ") + ZeroFillInt(n.Ide.nNF, 9) + QStringLiteral(" - ") +
                     QStringLiteral("Série ") + ZeroFillInt(n.Ide.serie, 3);
    cEmissao->Lines = QStringLiteral("Emissão ") + dataHora(n.Ide.dEmi) + QStringLiteral(" - ") +
                      QStringLiteral("Via ") +
                      (Owner.ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Estabelecimento"));
    cURLConsulta->Lines = QStringLiteral("Consulte pela Chave de Acesso em ") + urlConsulta();
    cURLConsulta->Font = fonte(9);
    // The URL starts at 9 points, scaled, and shrinks down to kFonteMinima until it fits.
    TDFeReportRpt::DiminuirFonteSeNecessario(*cURLConsulta, kFonteMinima);
    // Here any status of 0 counts as not sent, whatever the emission type.
    const bool naoEnviada = n.procNFe.cStat == 0;
    cChave->Caption = naoEnviada ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ")
                                 : ChaveAcessoEmBlocos(KeepDigits(n.infNFe.ID));
    cChave->Font.Color = naoEnviada ? QColor(Qt::red) : QColor(Qt::black);
    // Without Cancelada the label is empty but still takes its row.
    cCancelada->Caption = Owner.Cancelada ? QStringLiteral("NFC-e CANCELADA") : QString();
    cMensagemProtocolo->Lines = n.procNFe.xMsg;
  }
};

TVelNFeDANFCeRptFr::TVelNFeDANFCeRptFr(TVelNFeDANFCeRpt& AOwner)
    : F(std::make_unique<TLayout>(*this, AOwner)) {}

TVelNFeDANFCeRptFr::~TVelNFeDANFCeRptFr() = default;

TVelReport& TVelNFeDANFCeRptFr::relatorioVenda() { return F->relatorioVenda; }
TVelReport& TVelNFeDANFCeRptFr::relatorioCancelamento() { return F->relatorioCancelamento; }

// ---- The component ----

TVelNFeDANFCeRpt::TVelNFeDANFCeRpt(QObject* AOwner) : TVelNFeDANFCEClass(AOwner) {
  FonteLinhaItem.Name = QStringLiteral("Lucida Console");
  // The item font's size is held in pixels, converted from 7 points.
  FonteLinhaItem.Size = VelPointsToPixels(7);
}

TVelNFeDANFCeRpt::~TVelNFeDANFCeRpt() = default;

void TVelNFeDANFCeRpt::DefinirNFe(const TNFe* ANFe) {
  // Without an invoice the first one of the component's list is printed.
  if (ANFe != nullptr)
    FpNFe = ANFe;
  else if (VelNFe() != nullptr)
    FpNFe = &VelNFe()->NotasFiscais()->Items(0)->NFe();
  else
    throw Exception(QStringLiteral("Componente VelNFe não atribuído"));
}

void TVelNFeDANFCeRpt::ImprimirDANFE(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  // The arguments are whether the note is cancelled, whether the receipt is in summary mode, and
  // which filter applies.
  ImprimirRelatorio(false, false, fiNenhum);
}

void TVelNFeDANFCeRpt::ImprimirDANFEResumido(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, true, fiNenhum);
}

void TVelNFeDANFCeRpt::ImprimirDANFEPDF(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, false, fiPDF);
}

void TVelNFeDANFCeRpt::ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, false, fiPDF, &AStream);
}

void TVelNFeDANFCeRpt::ImprimirDANFEResumidoPDF(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, true, fiPDF);
}

void TVelNFeDANFCeRpt::ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, true, fiPDF, &AStream);
}

void TVelNFeDANFCeRpt::ImprimirDANFECancelado(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  // The cancellation receipt always prints in the summary mode.
  ImprimirRelatorio(true, true, fiNenhum);
}

void TVelNFeDANFCeRpt::ImprimirEVENTO(const TNFe* ANFe) { ImprimirDANFECancelado(ANFe); }

void TVelNFeDANFCeRpt::ImprimirEVENTOPDF(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(true, true, fiPDF);
}

void TVelNFeDANFCeRpt::ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(true, true, fiPDF, &AStream);
}

void TVelNFeDANFCeRpt::ImprimirRelatorio(bool Cancelado, bool Resumido, TVelNFeDANFCeFiltro Filtro,
                                         QIODevice* AStream) {
  // A new form for each print: the layout, its reports and its fonts live only for this call.
  TVelNFeDANFCeRptFr form(*this);
  form.fFiltro = Filtro;
  TVelReport& relatorio = Cancelado ? form.relatorioCancelamento() : form.relatorioVenda();
  // The items are left out also when the component is set not to print them.
  form.fResumido = Resumido || !ImprimeItens;

  // The engine's printer keeps what each print sets.
  TVelPrintSettings& impressora = VelReceiptEnginePrinter();
  // The copy count and the printer name change the shared settings only when set; otherwise the
  // last print's choices stay.
  if (NumCopias() > 0 && NumCopias() != impressora.Copies)
    impressora.Copies = NumCopias();
  if (!Impressora.isEmpty())
    impressora.PrinterName = Impressora;

  QString titulo = NomeDocumento();
  if (titulo.isEmpty())
    titulo = KeepDigits(FpNFe->infNFe.ID) + (Cancelado ? QStringLiteral("-cancelado") : QString()) +
             QStringLiteral("-nfe.xml");
  relatorio.Title = titulo;

  // The print dialog appears only when there is no preview and no printer name.
  relatorio.ShowPrintDialog = !MostraPreview && Impressora.isEmpty();
  // The roll width replaces the design's paper width.
  relatorio.PaperWidthMM = LarguraPapelMM(LarguraBobina);
  relatorio.MarginLeftMM = MargemEsquerda;
  relatorio.MarginRightMM = MargemDireita;
  relatorio.MarginTopMM = MargemSuperior;
  relatorio.MarginBottomMM = MargemInferior;
  relatorio.Roll = FormularioContinuo;
  relatorio.PaperHeightMM = kAlturaPapelMM;
  relatorio.PrinterSetup = impressora;
  relatorio.PrinterSetup.JobTitle = titulo;

  if (Filtro == fiNenhum) {
    if (MostraPreview)
      relatorio.Preview();
    else
      relatorio.Print();
    // What the dialog chose is kept for later prints.
    impressora.PrinterName = relatorio.PrinterSetup.PrinterName;
    impressora.Copies = relatorio.PrinterSetup.Copies;
    return;
  }

  const TVelPreparedReport paginas = relatorio.Prepare();
  // The pages are prepared for every filter, but only the PDF filter goes on to write them.
  if (Filtro != fiPDF)
    return;
  // The whole document is made in memory first, so that a failure never
  // leaves part of it in the stream or the file.
  const QByteArray pdf = VelReportToPdfBytes(paginas);
  if (AStream != nullptr) {
    // A short write is an error, reported with the device's error text.
    if (AStream->write(pdf) != pdf.size())
      throw Exception(QStringLiteral("Erro ao gerar PDF. ") + AStream->errorString());
    return;
  }
  QString pasta = PathPDF();
  if (!pasta.endsWith(QLatin1Char('/')))
    pasta += QLatin1Char('/');
  // completeBaseName drops only the last suffix: "123-nfe.xml" becomes "123-nfe.pdf" in the PDF
  // folder.
  const QFileInfo info(titulo);
  TVelReportPdfFilter filtro;
  TDFeReportRpt::AjustarFiltroPDF(filtro, *this, pasta + info.completeBaseName() + QStringLiteral(".pdf"));
  try {
    // The file is replaced as a whole with the finished document.
    ReplaceFileWhole(filtro.FileName, pdf);
  } catch (const EFileWriteError& erro) {
    throw Exception(
        QStringLiteral("Erro ao gerar PDF. Arquivo: %1 (%2)").arg(filtro.FileName, erro.Reason()));
  }
  // The path written is kept on the component for its callers.
  SetArquivoPDF(filtro.FileName);
}
