/*
 * Builds and prints an A4 page layout of the NFC-e consumer receipt on the band report engine,
 * filled from one invoice. The form TfrmVelDANFCeRptFrA4 creates its bands in the constructor: the
 * stub, the issuer, the items, the totals, the payments and the tax block, with the items, the
 * payments and the tax block each in a sub-report. Each band handler reads the owner's current
 * invoice through nfe() and fills its controls just before that band prints. The component
 * TVelNFeDANFCeRptA4 first fixes that invoice with DefinirNFe. ImprimirRelatorio then builds a
 * form for that one print, scales it, applies the process-wide engine printer, and previews,
 * prints or writes PDF before the form is freed. Escalar must run before printing, because the
 * handlers multiply their design offsets by FEscala and restore font sizes from the list of
 * shrinkable texts.
 */
#include "VelDANFCeRptFrA4.h"

#include "VelDFeReportRpt.h"
#include "VelDFeUtil.h"
#include "VelNFe.h"
#include "VelDANFCeRptFr.h"
#include "VelNFeNotasFiscais.h"
#include "VelPdfWriter.h"
#include "VelQRCodeEncoder.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"
#include "VelValidador.h"
#include "fisNFe.h"

#include <QFileInfo>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Widths of the page's bands and columns, in pixels at 96 per inch.
constexpr double kLarguraBanda = 718;
// The smallest font, in points, that a one-line text in a box of fixed
// width shrinks to.
constexpr int kFonteMinima = 5;

// The design's fonts. The report and the item band give character heights
// in pixels; the captions give desktop point sizes.
TVelReportFont fontePixels(int APixels, bool ANegrito = false) {
  TVelReportFont font;
  font.Name = QStringLiteral("Arial");
  // Size holds a pixel height here, so fontePontos converts its points first and both helpers end
  // in the same unit.
  font.Size = APixels;
  font.Bold = ANegrito;
  return font;
}

TVelReportFont fontePontos(int APontos, bool ANegrito = false, bool AItalico = false) {
  // The points are turned into pixels before the font is built, so a caption given in points
  // scales in escalarRelatorio exactly like one given in pixels.
  TVelReportFont font = fontePixels(VelPointsToPixels(APontos), ANegrito);
  font.Italic = AItalico;
  return font;
}

// The totals rows use kMascaraTotais, whose second section after ";" is the mask for negative
// amounts. The item and payment cells use kMascaraMoeda or a mask without the currency prefix.
const QString kMascaraMoeda = QStringLiteral("R$ ,0.00");
const QString kMascaraTotais = QStringLiteral("R$ ,0.00;R$ -,0.00");

QString moeda(Currency AValor, const QString& AMascara = kMascaraMoeda) {
  return FormatarValorMonetario(AValor, AMascara);
}

// A whole number with a mask in the system's separators (",0", "000").
QString numero(qint64 AValor, const QString& AMascara) {
  return FormatFloatMask(AMascara, static_cast<long double>(AValor), FormatSettings());
}

// The system's short date and long time; the time is left out at exactly
// midnight.
QString textoDataHora(TDateTime AValor) {
  // The settings are read once and used both to build the mask and to format, so the date and time
  // parts agree with the same separators.
  const TFormatSettings settings = FormatSettings();
  QString mascara = settings.ShortDateFormat;
  // TimeOf is 0 only at exactly midnight. Such a value prints as a date alone, while any other
  // time appends the long time after a space.
  if (TimeOf(AValor) != 0)
    mascara += u' ' + settings.LongTimeFormat;
  return FormatDateTime(mascara, AValor, settings);
}

// Every ";" of a text as a carriage return (a new line on the page).
QString quebrarEmPontoEVirgula(const QString& AText) {
  // AText is const and QString::replace works in place, so the copy is changed and returned. For
  // example, "A;B" comes back as "A\rB".
  QString text = AText;
  return text.replace(u';', u'\r');
}

// Places the visible components one below the other from ATop, each text as
// high as the lines its width shows; returns the bottom of the last one.
double empilhar(std::initializer_list<TVelReportComponent*> AComponentes, double ATop) {
  // Hidden components are skipped and keep their old Top, so they take no space. A picture or line
  // keeps its own height. Example: ATop 2 and three visible texts of line height 15 wrapping into
  // 1, 2 and 1 lines give tops 2, 17 and 47, and the result is 62.
  double y = ATop;
  for (TVelReportComponent* component : AComponentes) {
    if (!component->Visible)
      continue;
    component->Top = y;
    if (auto* text = dynamic_cast<TVelReportText*>(component)) {
      const QFont font = VelReportQFont(text->Font);
      const auto linhas = VelWrapText(font, text->DisplayText(), text->Width, text->WordWrap, text->CharWrap);
      // The max keeps an empty text one line high, so an emptied caption still reserves its row
      // instead of collapsing to zero.
      component->Height = VelLineHeight(font) * static_cast<double>(std::max<qsizetype>(1, linhas.size()));
    }
    y += component->Height;
  }
  return y;
}

template <typename T>
T* adicionarTexto(TVelReportBand* ABand, double ALeft, double ATop, double AWidth, double AHeight,
                  const TVelReportFont& AFont, TVelTextAlign AAlign) {
  // The coordinates are band-relative design pixels, and escalarRelatorio multiplies them later if
  // the form is scaled.
  T* text = ABand->Add<T>(ALeft, ATop, AWidth, AHeight);
  text->Font = AFont;
  text->Alignment = AAlign;
  return text;
}

TVelReportLabel* rotulo(TVelReportBand* ABand, double ALeft, double ATop, double AWidth, double AHeight,
                        const TVelReportFont& AFont, TVelTextAlign AAlign = TVelTextAlign::Left,
                        const QString& ACaption = QString()) {
  TVelReportLabel* label = adicionarTexto<TVelReportLabel>(ABand, ALeft, ATop, AWidth, AHeight, AFont, AAlign);
  label->Caption = ACaption;
  return label;
}

// A word-wrapped text that grows downwards.
TVelReportMemo* memo(TVelReportBand* ABand, double ALeft, double ATop, double AWidth, double AHeight,
                     const TVelReportFont& AFont, TVelTextAlign AAlign = TVelTextAlign::Left) {
  TVelReportMemo* text = adicionarTexto<TVelReportMemo>(ABand, ALeft, ATop, AWidth, AHeight, AFont, AAlign);
  // Both wrap flags are passed on by empilhar to VelWrapText when it measures the text. Stretch
  // lets the memo's box grow past the height given here.
  text->CharWrap = true;
  text->Stretch = true;
  return text;
}

TVelReportLine* linha(TVelReportBand* ABand, double ALeft, double ATop, double AWidth, double AHeight,
                      TVelReportLine::TPosition APosition) {
  // A 1-pixel-high box with Position Top draws a horizontal rule, and a 1-pixel-wide box with
  // Position Left draws a vertical one. The stub and cut bands use both forms.
  TVelReportLine* line = ABand->Add<TVelReportLine>(ALeft, ATop, AWidth, AHeight);
  line->Position = APosition;
  return line;
}

// A title right-justified in its column ending at x 556 and its value in
// the column at x 560: the rows of the totals. The title's column reaches
// further left than the design's 134 pixels, so that a long title such as
// "Quantidade Total de Itens:" shows whole, still ending at its place.
struct TLinhaTotal {
  TVelReportLabel* Titulo;
  TVelReportLabel* Valor;
};

TLinhaTotal linhaTotal(TVelReportBand* ABand, double ATop, const QString& ATitulo, bool ANegrito) {
  // The title box spans x 222 to 556 (222 + 334), and the value box spans x 560 to 714 (560 +
  // 154). Both are right-aligned, so every totals row ends at the same two edges.
  const TVelReportFont font = fontePixels(13, ANegrito);
  return {rotulo(ABand, 222, ATop, 334, 16, font, TVelTextAlign::Right, ATitulo),
          rotulo(ABand, 560, ATop, 154, 16, font, TVelTextAlign::Right)};
}

// One-line texts in boxes of fixed width whose text comes from the invoice
// (a name, a quantity, an amount): each time one is filled, it takes back
// its layout's font size and shrinks, down to kFonteMinima points, until its
// whole text shows, instead of being cut at the box's edge.
class TTextosAjustaveis {
public:
  // The size noted here is the unscaled layout size until NotarTamanhos replaces it.
  void Adicionar(TVelReportText* ATexto) { FTextos.push_back({ATexto, ATexto->Font.Size}); }
  // Notes the sizes as they stand: after the layout was scaled.
  void NotarTamanhos() {
    // Escalar calls this after escalarRelatorio. Without it, Ajustar would restore the unscaled
    // sizes, and a scaled form would print these texts at design size.
    for (auto& [texto, tamanho] : FTextos)
      tamanho = texto->Font.Size;
  }
  // Call after the text's caption is set.
  void Ajustar(TVelReportText& ATexto) const {
    // The noted size is restored first, so a text shrunk for one record (a long item total) grows
    // back for the next, shorter one. A text that was never added keeps its current size and can
    // only shrink further.
    for (const auto& [texto, tamanho] : FTextos)
      if (texto == &ATexto)
        ATexto.Font.Size = tamanho;
    TDFeReportRpt::DiminuirFonteSeNecessario(ATexto, kFonteMinima);
  }

private:
  std::vector<std::pair<TVelReportText*, int>> FTextos;
};

void escalarRelatorio(TVelReport& AReport, double AFator) {
  // Font sizes are rounded to whole units and kept at least 1. For example, 13 at factor 1.25
  // gives 16.25 and becomes 16, while 1 at factor 0.3 gives 0 and is raised to 1. Positions and
  // sizes keep their fractions.
  AReport.Font.Size = std::max(1, static_cast<int>(std::lround(AReport.Font.Size * AFator)));
  for (const auto& band : AReport.Bands()) {
    band->Height *= AFator;
    for (const auto& component : band->Components()) {
      component->Left *= AFator;
      component->Top *= AFator;
      component->Width *= AFator;
      component->Height *= AFator;
      if (auto* text = dynamic_cast<TVelReportText*>(component.get()))
        text->Font.Size = std::max(1, static_cast<int>(std::lround(text->Font.Size * AFator)));
      // A sub-report's bands were added to its own report, so they are reached only through this
      // recursion. The item, payment and tax bands scale with the page this way.
      if (auto* sub = dynamic_cast<TVelReportSubReport*>(component.get()))
        escalarRelatorio(sub->Report(), AFator);
    }
  }
}

}  // namespace

// ---- The layout form ----

// The controls the band handlers fill.
struct TfrmVelDANFCeRptFrA4::TControles {
  // Stub and cut line.
  TVelReportBand* bandaCanhoto = nullptr;
  // The cut band's handler reads bandaCanhoto->Visible, so both bands are kept here.
  TVelReportBand* bandaCorte = nullptr;
  TVelReportLabel* lblRecebemos = nullptr;
  TVelReportLabel* lblEmissao = nullptr;
  TVelReportLabel* lblNumeroCanhoto = nullptr;
  TVelReportLabel* lblSerieCanhoto = nullptr;
  // Issuer.
  TVelReportBand* bandaEmitente = nullptr;
  TVelReportPicture* imgLogo = nullptr;
  TVelReportMemo* lblNomeFantasia = nullptr;
  TVelReportMemo* lblRazaoSocial = nullptr;
  TVelReportLabel* lblCNPJ = nullptr;
  TVelReportLabel* lblIM = nullptr;
  TVelReportLabel* lblIE = nullptr;
  TVelReportMemo* lblEndereco = nullptr;
  // Items.
  TVelReportLabel* lblTituloDesconto = nullptr;
  TVelReportLabel* lblTituloAcrescimo = nullptr;
  TVelReportSubReport* subItens = nullptr;
  // The item sub-report walks these records; iniciarRelatorio sizes them to the invoice's item
  // count before any band prints.
  TVelReportRecords itens;
  TVelReportMemo* lblCodigo = nullptr;
  TVelReportMemo* lblDescricao = nullptr;
  TVelReportLabel* lblQuantidade = nullptr;
  TVelReportLabel* lblValorUnitario = nullptr;
  TVelReportLabel* lblDescontoItem = nullptr;
  TVelReportLabel* lblAcrescimoItem = nullptr;
  TVelReportLabel* lblTotalItem = nullptr;
  // Payments.
  TVelReportSubReport* subPagamentos = nullptr;
  // Sized by iniciarRelatorio to the invoice's payment count; one payment row prints per record.
  TVelReportRecords pagamentos;
  TVelReportLabel* lblFormaPagamento = nullptr;
  TVelReportLabel* lblValorPago = nullptr;
  TVelReportLabel* lblTituloTroco = nullptr;
  TVelReportLabel* lblTroco = nullptr;
  // Tax block.
  TVelReportLabel* lblTributosTitulo = nullptr;
  TVelReportLabel* lblTributosFederais = nullptr;
  TVelReportLabel* lblTributosEstaduais = nullptr;
  TVelReportLabel* lblTributosMunicipais = nullptr;
  TVelReportLabel* lblTituloLiquido = nullptr;
  TVelReportLabel* lblLiquido = nullptr;
  TVelReportMemo* lblFonteTributos = nullptr;
  TVelReportLabel* lblTituloContribuinte = nullptr;
  TVelReportMemo* lblContribuinte = nullptr;
  TVelReportLabel* lblTituloFiscal = nullptr;
  TVelReportLabel* lblNumero = nullptr;
  TVelReportMemo* lblConsulta = nullptr;
  TVelReportLabel* lblTituloChave = nullptr;
  TVelReportLabel* lblChave = nullptr;
  TVelReportLabel* lblCancelada = nullptr;
  TVelReportMemo* lblMensagemFiscal = nullptr;
  TVelReportLabel* lblTituloConsumidor = nullptr;
  TVelReportMemo* lblConsumidor = nullptr;
  TVelReportMemo* lblEnderecoConsumidor = nullptr;
  TVelReportLabel* lblTituloQRCode = nullptr;
  TVelReportPicture* imgQRCode = nullptr;
  TVelReportLabel* lblProtocolo = nullptr;
  TVelReportLabel* lblSistema = nullptr;
  // Holds the one-line texts that shrink to fit, with the font size each returns to before it is
  // refilled.
  TTextosAjustaveis ajustaveis;
};

TfrmVelDANFCeRptFrA4::TfrmVelDANFCeRptFrA4(TVelNFeDANFCeRptA4& AOwner)
    : FOwner(AOwner), FControles(std::make_unique<TControles>()) {
  // The page is A4 (210 by 297 mm), and all coordinates below are in pixels.
  FReport.PaperWidthMM = 210;
  FReport.PaperHeightMM = 297;
  FReport.Units = TVelReportUnits::Pixels;
  FReport.Font = fontePixels(13);
  // The records counts and the logo are set at the start of every report run, before the first
  // band handler reads them.
  FReport.OnStartReport = [this](TVelReport&) { iniciarRelatorio(); };

  criarCanhoto();
  criarEmitente();
  criarItens();
  criarTotais();
  criarPagamentos();
  criarTributos();

  // The margin is adjusted only after every band exists, so it applies to the finished layout.
  TDFeReportRpt::AjustarMargem(FReport, FOwner);
  // The stub caption still holds "%s" at this point. The stub handler overwrites the caption on
  // each fill, so it works from this saved copy to keep the placeholder.
  FTemplateCanhoto = FControles->lblRecebemos->Caption;
}

TfrmVelDANFCeRptFrA4::~TfrmVelDANFCeRptFrA4() = default;

// Every handler reads the invoice through here. DefinirNFe must have set FpNFe before the report
// runs, or this dereferences null.
const TNFe& TfrmVelDANFCeRptFrA4::nfe() const { return *FOwner.FpNFe; }

// FEscala accumulates across calls: scaling by 1.25 and then by 0.8 leaves it at 1. The handlers
// multiply their fixed offsets (2, 3 and 78 pixels) by it to stay in the scaled coordinates.
void TfrmVelDANFCeRptFrA4::Escalar(double AFator) {
  escalarRelatorio(FReport, AFator);
  FControles->ajustaveis.NotarTamanhos();
  FEscala *= AFator;
}

void TfrmVelDANFCeRptFrA4::criarCanhoto() {
  TControles& c = *FControles;
  c.bandaCanhoto = FReport.AddBand(TVelBandKind::PageHeader, 58);
  c.bandaCanhoto->BorderTop = true;
  c.bandaCanhoto->BorderBottom = true;
  TVelReportBand* band = c.bandaCanhoto;
  // The "%s" placeholder is replaced by the issuer's name when the stub prints.
  c.lblRecebemos = rotulo(band, 3, 3, 596, 12, fontePontos(7), TVelTextAlign::Left,
                          QStringLiteral("RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL "
                                         "INDICADO AO LADO"));
  c.lblEmissao = rotulo(band, 3, 16, 596, 14, fontePontos(8), TVelTextAlign::Center);
  c.ajustaveis.Adicionar(c.lblRecebemos);
  c.ajustaveis.Adicionar(c.lblEmissao);
  // The rule at y 31 splits the upper texts from the date and signature boxes below. The vertical
  // rule at x 602 separates the stub from the number block, which spans x 604 to 718.
  linha(band, 0, 31, 602, 1, TVelReportLine::TPosition::Top);
  // The date field is 102 pixels wide: its caption takes a pixel less than
  // the stub's other captions to fit there whole.
  rotulo(band, 2, 33, 99, 12, fontePixels(VelPointsToPixels(7) - 1), TVelTextAlign::Left,
         QStringLiteral("DATA DE RECEBIMENTO"));
  linha(band, 102, 31, 1, 27, TVelReportLine::TPosition::Left);
  rotulo(band, 106, 33, 493, 12, fontePontos(7), TVelTextAlign::Left,
         QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"));
  linha(band, 602, 0, 1, 58, TVelReportLine::TPosition::Left);
  rotulo(band, 604, 2, 114, 22, fontePontos(15), TVelTextAlign::Center, QStringLiteral("NFC-e"));
  c.lblNumeroCanhoto = rotulo(band, 604, 25, 114, 16, fontePixels(13, true), TVelTextAlign::Center);
  c.lblSerieCanhoto = rotulo(band, 604, 40, 114, 16, fontePixels(13), TVelTextAlign::Center);
  band->BeforePrint = [this](TVelReportBand& ABand) {
    TControles& k = *FControles;
    const TNFe& n = nfe();
    // The stub prints only on the first page and only when the recipient has a non-blank name.
    // When hidden, its captions are left as they were.
    ABand.Visible = ABand.Report().PageNo() == 1 && !TrimDFe(n.Dest.xNome).isEmpty();
    if (!ABand.Visible)
      return;
    k.lblRecebemos->Caption = QString(FTemplateCanhoto).replace(QStringLiteral("%s"), n.Emit.xNome);
    // The issue date, the recipient's name and the invoice total are joined into one line. Ajustar
    // then shrinks the line's font until it fits the 596-pixel box.
    k.lblEmissao->Caption = QStringLiteral("EMISSÃO: ") + FormatDateText(QString(), n.Ide.dEmi) +
                            QStringLiteral("  -  ") + QStringLiteral("DEST. / REM.: ") + n.Dest.xNome +
                            QStringLiteral("  -  ") + QStringLiteral("VALOR TOTAL: R$ ") +
                            moeda(n.Total.ICMSTot.vNF, QStringLiteral(",0.00"));
    k.ajustaveis.Ajustar(*k.lblRecebemos);
    k.ajustaveis.Ajustar(*k.lblEmissao);
    k.lblNumeroCanhoto->Caption = QStringLiteral("Nº ") + numero(n.Ide.nNF, QStringLiteral(",0"));
    // The number gets thousands separators from ",0", and the series is padded by the "000" mask.
    k.lblSerieCanhoto->Caption = QStringLiteral(" Série ") + numero(n.Ide.serie, QStringLiteral("000"));
  };

  c.bandaCorte = FReport.AddBand(TVelBandKind::PageHeader, 14);
  linha(c.bandaCorte, 0, 7, kLarguraBanda, 1, TVelReportLine::TPosition::Top);
  // The cut band follows the Visible value that the stub handler last set, so the dashed cut
  // appears only under a printed stub.
  c.bandaCorte->BeforePrint = [this](TVelReportBand& ABand) {
    ABand.Visible = FControles->bandaCanhoto->Visible;
  };
}

void TfrmVelDANFCeRptFrA4::criarEmitente() {
  TControles& c = *FControles;
  c.bandaEmitente = FReport.AddBand(TVelBandKind::Title, 78);
  c.bandaEmitente->BorderTop = true;
  c.bandaEmitente->BorderBottom = true;
  TVelReportBand* band = c.bandaEmitente;
  // The logo keeps its proportions centred in a 75 by 70 box. The issuer's texts start to its
  // right at x 80.
  c.imgLogo = band->Add<TVelReportPicture>(2, 4, 75, 70);
  c.imgLogo->Proportional = true;
  c.imgLogo->Center = true;
  // The names break into more lines when long; the band grows with them.
  c.lblNomeFantasia = memo(band, 80, 0, 636, 22, fontePontos(15, true), TVelTextAlign::Center);
  c.lblRazaoSocial = memo(band, 80, 0, 636, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblCNPJ = rotulo(band, 80, 0, 636, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblIM = rotulo(band, 80, 0, 636, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblIE = rotulo(band, 80, 0, 636, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblEndereco = memo(band, 80, 0, 636, 16, fontePixels(13), TVelTextAlign::Center);
  band->BeforePrint = [this](TVelReportBand& ABand) {
    TControles& k = *FControles;
    const TEmit& emitente = nfe().Emit;
    const TenderEmit& ender = emitente.EnderEmit;
    k.lblNomeFantasia->Lines = emitente.xFant;
    // With ImprimeNomeFantasia off, the trade name is hidden. empilhar then skips it, and the
    // legal name moves to the top.
    k.lblNomeFantasia->Visible = FOwner.ImprimeNomeFantasia;
    k.lblRazaoSocial->Lines = emitente.xNome;
    k.lblCNPJ->Caption = QStringLiteral("CNPJ: ") + MascararCNPJ(emitente.CNPJCPF);
    k.lblIM->Caption = QStringLiteral("Inscrição Municipal: ") + emitente.IM;
    k.lblIM->Visible = !TrimDFe(emitente.IM).isEmpty();
    k.lblIE->Caption = QStringLiteral("Inscrição Estadual: ") + emitente.IE;
    k.lblIE->Visible = !TrimDFe(emitente.IE).isEmpty();

    // Each non-empty part adds its separator, and empty parts are dropped together with their
    // separator. For example, "Rua A", "10", "", "Centro", "Cidade" and "SP" give "Rua A, 10 -
    // Centro - Cidade - SP".
    QString endereco = ender.xLgr;
    const auto juntar = [&endereco](const QString& ASeparador, const QString& AParte) {
      if (!AParte.isEmpty())
        endereco += ASeparador + AParte;
    };
    juntar(QStringLiteral(", "), ender.nro);
    juntar(QStringLiteral(" - "), ender.xCpl);
    juntar(QStringLiteral(" - "), ender.xBairro);
    juntar(QStringLiteral(" - "), ender.xMun);
    juntar(QStringLiteral(" - "), ender.UF);
    // A CEP of 0 is left out. Otherwise the zero-filled text is split after its fifth character,
    // so "01310100" prints as "01310-100".
    if (ender.CEP != 0) {
      const QString cep = ZeroFillInt(ender.CEP, 8);
      endereco += QStringLiteral(" - ") + cep.left(5) + u'-' + cep.mid(5);
    }
    const QString fone = MascararFone(ender.fone);
    // The phone is appended only when MascararFone returns a non-empty text.
    if (!fone.isEmpty())
      endereco += QStringLiteral(" - TEL: ") + fone;
    k.lblEndereco->Lines = endereco;

    // The texts stack from 2 scaled pixels. The band is at least its design height of 78, or 3
    // pixels below the last text. At scale 1, a bottom of 95 gives a height of 98, and a bottom of
    // 60 keeps 78.
    const double fundo = empilhar({k.lblNomeFantasia, k.lblRazaoSocial, k.lblCNPJ, k.lblIM, k.lblIE,
                                   k.lblEndereco},
                                  2 * FEscala);
    ABand.Height = std::max(78 * FEscala, fundo + 3 * FEscala);
  };

  // This fixed two-line title prints once, under the issuer band.
  TVelReportBand* titulo = FReport.AddBand(TVelBandKind::Title, 36);
  titulo->BorderBottom = true;
  rotulo(titulo, 0, 2, kLarguraBanda, 16, fontePixels(13), TVelTextAlign::Center,
         QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"));
  rotulo(titulo, 0, 18, kLarguraBanda, 16, fontePixels(13, true), TVelTextAlign::Center,
         QStringLiteral("Não permite aproveitamento de crédito de ICMS"));
}

void TfrmVelDANFCeRptFrA4::criarItens() {
  TControles& c = *FControles;
  TVelReportBand* titulos = FReport.AddBand(TVelBandKind::ColumnHeader, 18);
  titulos->BorderBottom = true;
  const TVelReportFont fonteTitulo = fontePixels(11, true);
  rotulo(titulos, 0, 2, 106, 14, fonteTitulo, TVelTextAlign::Left, QStringLiteral("Produto"));
  rotulo(titulos, 112, 2, 202, 14, fonteTitulo, TVelTextAlign::Left, QStringLiteral("Descrição do Produto"));
  rotulo(titulos, 320, 2, 91, 14, fonteTitulo, TVelTextAlign::Right, QStringLiteral("Quantidade"));
  rotulo(titulos, 417, 2, 72, 14, fonteTitulo, TVelTextAlign::Right, QStringLiteral("Vlr.Unitário"));
  c.lblTituloDesconto = rotulo(titulos, 497, 2, 63, 14, fonteTitulo, TVelTextAlign::Right, QStringLiteral("Desconto"));
  c.lblTituloAcrescimo =
      rotulo(titulos, 569, 2, 70, 14, fonteTitulo, TVelTextAlign::Right, QStringLiteral("Acrésc/Frete"));
  rotulo(titulos, 648, 2, 70, 14, fonteTitulo, TVelTextAlign::Right, QStringLiteral("Valor Total"));
  // The Desconto and Acrésc/Frete column titles follow ImprimeDescAcrescItem, the same flag as the
  // item cells under them, so the titles and the cells hide together.
  titulos->BeforePrint = [this](TVelReportBand&) {
    FControles->lblTituloDesconto->Visible = FOwner.ImprimeDescAcrescItem;
    FControles->lblTituloAcrescimo->Visible = FOwner.ImprimeDescAcrescItem;
  };

  // The items run in a sub-report of their own, one record per item.
  TVelReportBand* hospedeiro = FReport.AddBand(TVelBandKind::Detail, 0);
  c.subItens = hospedeiro->Add<TVelReportSubReport>(0, 0, kLarguraBanda, 0);
  TVelReport& itens = c.subItens->Report();
  itens.Pipeline = &c.itens;
  itens.Font = fontePixels(11);
  // The index is reset at each run of the sub-report, so a second preparation (preview, then
  // print) starts again from the first item.
  itens.OnStartReport = [this](TVelReport&) { FNumItem = 0; };
  TVelReportBand* item = itens.AddBand(TVelBandKind::Detail, 16);
  // A long code breaks into more lines, as the description does; the
  // quantity and the amounts shrink to fit their columns.
  c.lblCodigo = memo(item, 0, 1, 106, 14, itens.Font);
  c.lblDescricao = memo(item, 112, 1, 202, 14, itens.Font);
  c.lblQuantidade = rotulo(item, 320, 1, 91, 14, itens.Font, TVelTextAlign::Right);
  c.lblValorUnitario = rotulo(item, 417, 1, 72, 14, itens.Font, TVelTextAlign::Right);
  c.lblDescontoItem = rotulo(item, 497, 1, 63, 14, itens.Font, TVelTextAlign::Right);
  c.lblAcrescimoItem = rotulo(item, 569, 1, 70, 14, itens.Font, TVelTextAlign::Right);
  c.lblTotalItem = rotulo(item, 648, 1, 70, 14, itens.Font, TVelTextAlign::Right);
  // Only the quantity and amount cells shrink to fit. The code and description memos wrap onto
  // more lines instead.
  for (TVelReportText* valor :
       {c.lblQuantidade, c.lblValorUnitario, c.lblDescontoItem, c.lblAcrescimoItem, c.lblTotalItem})
    c.ajustaveis.Adicionar(valor);
  item->BeforePrint = [this](TVelReportBand& ABand) {
    TControles& k = *FControles;
    // The record number is used directly as the index into Det. The records and items line up one
    // to one because iniciarRelatorio sized the records to Det.Count().
    FNumItem = ABand.Report().RecordNo();
    const TDetCollectionItem& det = *nfe().Det.Items(FNumItem);
    const TProd& prod = det.Prod;
    k.lblCodigo->Lines = prod.cProd;
    // Extra product text follows " - " with each ";" as a line break. For example, xProd "CAFE"
    // with infAdProd "LOTE 1;VAL 12" prints "CAFE - LOTE 1" with "VAL 12" on the next line.
    QString descricao = prod.xProd;
    if (!det.infAdProd.isEmpty())
      descricao += QStringLiteral(" - ") + quebrarEmPontoEVirgula(det.infAdProd);
    k.lblDescricao->Lines = descricao;
    k.lblQuantidade->Caption = FOwner.FormatarQuantidade(prod.qCom.ToDouble(), true) + u' ' + prod.uCom;
    k.lblValorUnitario->Caption = QStringLiteral("R$ ") + FOwner.FormatarValorUnitario(prod.vUnCom);
    k.lblDescontoItem->Caption = moeda(prod.vDesc, QStringLiteral(",0.00"));
    // The item's surcharge cell sums freight, insurance and other charges. For example, 2 + 0 + 1
    // shows 3.00 in the system's separators.
    k.lblAcrescimoItem->Caption = moeda(prod.vFrete + prod.vSeg + prod.vOutro, QStringLiteral(",0.00"));
    k.lblDescontoItem->Visible = FOwner.ImprimeDescAcrescItem;
    k.lblAcrescimoItem->Visible = FOwner.ImprimeDescAcrescItem;
    k.lblTotalItem->Caption = moeda(prod.vProd);
    // Ajustar runs only after every caption of the record is set, because it measures the text now
    // in the box.
    for (TVelReportText* valor :
         {k.lblQuantidade, k.lblValorUnitario, k.lblDescontoItem, k.lblAcrescimoItem, k.lblTotalItem})
      k.ajustaveis.Ajustar(*valor);
  };
}

void TfrmVelDANFCeRptFrA4::criarTotais() {
  TVelReportBand* subtotal = FReport.AddBand(TVelBandKind::Summary, 34);
  const TLinhaTotal quantidade = linhaTotal(subtotal, 2, QStringLiteral("Quantidade Total de Itens:"), false);
  const TLinhaTotal valorSubtotal = linhaTotal(subtotal, 18, QStringLiteral("Subtotal :"), true);
  subtotal->BeforePrint = [this, quantidade, valorSubtotal](TVelReportBand&) {
    // This is the number of item entries in the invoice, not the sum of their quantities.
    quantidade.Valor->Caption = numero(nfe().Det.Count(), QStringLiteral(",0"));
    valorSubtotal.Valor->Caption = moeda(nfe().Total.ICMSTot.vProd, kMascaraTotais);
  };

  TVelReportBand* desconto = FReport.AddBand(TVelBandKind::Summary, 16);
  const TLinhaTotal valorDesconto = linhaTotal(desconto, 0, QStringLiteral("Valor Desconto :"), false);
  desconto->BeforePrint = [this, valorDesconto](TVelReportBand& ABand) {
    const TICMSTot& tot = nfe().Total.ICMSTot;
    // The discount row prints only for a positive vDesc. Its caption is still set when the row is
    // hidden.
    ABand.Visible = tot.vDesc > Currency();
    valorDesconto.Valor->Caption = moeda(tot.vDesc, kMascaraTotais);
  };

  // Opened by freight as well, though it shows insurance and other charges
  // only; freight has its own row below.
  TVelReportBand* acrescimo = FReport.AddBand(TVelBandKind::Summary, 16);
  const TLinhaTotal valorAcrescimo = linhaTotal(acrescimo, 0, QStringLiteral("Valor Acréscimo :"), false);
  acrescimo->BeforePrint = [this, valorAcrescimo](TVelReportBand& ABand) {
    const TICMSTot& tot = nfe().Total.ICMSTot;
    ABand.Visible = tot.vFrete + tot.vSeg + tot.vOutro > Currency();
    valorAcrescimo.Valor->Caption = moeda(tot.vSeg + tot.vOutro, kMascaraTotais);
  };

  TVelReportBand* frete = FReport.AddBand(TVelBandKind::Summary, 16);
  const TLinhaTotal valorFrete = linhaTotal(frete, 0, QStringLiteral("Valor Frete :"), false);
  frete->BeforePrint = [this, valorFrete](TVelReportBand& ABand) {
    const TICMSTot& tot = nfe().Total.ICMSTot;
    // The freight row shows only when vFrete is positive.
    ABand.Visible = tot.vFrete > Currency();
    valorFrete.Valor->Caption = moeda(tot.vFrete, kMascaraTotais);
  };

  TVelReportBand* total = FReport.AddBand(TVelBandKind::Summary, 18);
  const TLinhaTotal valorTotal = linhaTotal(total, 1, QStringLiteral("VALOR TOTAL :"), true);
  // The grand total row has no visibility test and always prints.
  total->BeforePrint = [this, valorTotal](TVelReportBand&) {
    valorTotal.Valor->Caption = moeda(nfe().Total.ICMSTot.vNF, kMascaraTotais);
  };
}

void TfrmVelDANFCeRptFrA4::criarPagamentos() {
  TControles& c = *FControles;
  TVelReportBand* hospedeiro = FReport.AddBand(TVelBandKind::Summary, 0);
  c.subPagamentos = hospedeiro->Add<TVelReportSubReport>(0, 0, kLarguraBanda, 0);
  TVelReport& pagamentos = c.subPagamentos->Report();
  pagamentos.Pipeline = &c.pagamentos;
  pagamentos.Font = fontePixels(13);
  // The payment index is reset at the start of each run, as the item index is.
  pagamentos.OnStartReport = [this](TVelReport&) { FNumPagto = 0; };

  TVelReportBand* titulo = pagamentos.AddBand(TVelBandKind::Title, 18);
  TVelReportFont sublinhado = fontePixels(13);
  sublinhado.Underline = true;
  // The column titles end at x 555 and x 714, the same edges as the totals rows above.
  rotulo(titulo, 418, 1, 137, 16, sublinhado, TVelTextAlign::Right, QStringLiteral("Forma de Pagamento"));
  rotulo(titulo, 559, 1, 155, 16, sublinhado, TVelTextAlign::Right, QStringLiteral("Valor Pago"));

  TVelReportBand* pagamento = pagamentos.AddBand(TVelBandKind::Detail, 16);
  // The description ends at x 555 as the column title does; its box reaches
  // to the band's left edge, so that a long one (the sender's own text for
  // "other") shows whole.
  c.lblFormaPagamento = rotulo(pagamento, 0, 0, 555, 16, fontePixels(13), TVelTextAlign::Right);
  c.ajustaveis.Adicionar(c.lblFormaPagamento);
  c.lblValorPago = rotulo(pagamento, 559, 0, 155, 16, fontePixels(13), TVelTextAlign::Right);
  pagamento->BeforePrint = [this](TVelReportBand& ABand) {
    // The record number indexes pag directly. iniciarRelatorio sized these records to pag.Count().
    FNumPagto = ABand.Report().RecordNo();
    const TpagCollectionItem& pag = *nfe().pag.Items(FNumPagto);
    FControles->lblFormaPagamento->Caption = DescricaoFormaPagamento(pag.tPag, pag.xPag);
    FControles->ajustaveis.Ajustar(*FControles->lblFormaPagamento);
    FControles->lblValorPago->Caption = moeda(pag.vPag);
  };

  TVelReportBand* troco = pagamentos.AddBand(TVelBandKind::Summary, 16);
  troco->BorderBottom = true;
  // The change band prints after the last payment and takes the height of what it contains.
  troco->HeightFollowsContent = true;
  c.lblTituloTroco = rotulo(troco, 418, 0, 137, 16, fontePixels(13, true), TVelTextAlign::Right,
                            QStringLiteral("Troco :"));
  c.lblTroco = rotulo(troco, 559, 0, 155, 16, fontePixels(13), TVelTextAlign::Right);
  troco->BeforePrint = [this](TVelReportBand&) {
    const Currency trocoNota = nfe().pag.vTroco;
    // A non-zero change on the invoice takes precedence. Only when it is zero does the component's
    // vTroco show. If both are zero, the title and amount hide, and the band's bottom border still
    // closes the payments.
    const Currency valor = trocoNota != Currency() ? trocoNota : FOwner.vTroco;
    FControles->lblTroco->Caption = moeda(valor);
    FControles->lblTituloTroco->Visible = valor > Currency();
    FControles->lblTroco->Visible = valor > Currency();
  };
}

void TfrmVelDANFCeRptFrA4::criarTributos() {
  TControles& c = *FControles;
  TVelReportBand* hospedeiro = FReport.AddBand(TVelBandKind::Summary, 0);
  TVelReportSubReport* sub = hospedeiro->Add<TVelReportSubReport>(0, 0, kLarguraBanda, 0);
  TVelReport& tributos = sub->Report();
  tributos.Font = fontePixels(13);

  // 13a: the tax heading.
  TVelReportBand* titulo = tributos.AddBand(TVelBandKind::Detail, 18);
  titulo->BorderBottom = true;
  c.lblTributosTitulo = rotulo(titulo, 0, 1, 716, 16, fontePixels(13), TVelTextAlign::Right);
  titulo->BeforePrint = [this](TVelReportBand& ABand) {
    // The heading hides only with trbNenhum. In trbNormal, when all three amounts are zero, the
    // band still prints with an empty caption.
    ABand.Visible = FOwner.ImprimeTributos != trbNenhum;
    QString texto;
    // In trbSeparadamente the heading is only the lead-in; band 13b lists the three amounts under
    // it.
    if (FOwner.ImprimeTributos == trbSeparadamente) {
      texto = QStringLiteral("Você pagou aproximadamente : ");
    } else if (FOwner.ImprimeTributos == trbNormal) {
      const Currency zero;
      const Currency federal = FOwner.vTribFed;
      const Currency estadual = FOwner.vTribEst;
      const Currency municipal = FOwner.vTribMun;
      if (federal + estadual + municipal > zero) {
        // With a state and a municipal amount, federal ends in ", " and state in " e ". Otherwise
        // federal ends in " e ". For example, federal 1 and state 2 give "... 1.00 Federal e  2.00
        // Estadual".
        const bool tres = estadual > zero && municipal > zero;
        texto = QStringLiteral("Tributos aproxidamente R$:");
        if (federal > zero)
          texto += u' ' + moeda(federal, QStringLiteral(",0.00")) +
                   (tres ? QStringLiteral(" Federal, ") : QStringLiteral(" Federal e "));
        if (estadual > zero)
          texto += u' ' + moeda(estadual, QStringLiteral(",0.00")) +
                   (tres ? QStringLiteral(" Estadual e ") : QStringLiteral(" Estadual"));
        if (municipal > zero)
          texto += u' ' + moeda(municipal, QStringLiteral(",0.00")) + QStringLiteral(" municipal");
      }
    }
    FControles->lblTributosTitulo->Caption = texto;
  };

  // 13b: the tax detail.
  TVelReportBand* detalhe = tributos.AddBand(TVelBandKind::Detail, 66);
  detalhe->BorderBottom = true;
  c.lblTributosFederais = linhaTotal(detalhe, 1, QStringLiteral("Tributos Federais :"), false).Valor;
  c.lblTributosEstaduais = linhaTotal(detalhe, 17, QStringLiteral("Tributos Estaduais :"), false).Valor;
  c.lblTributosMunicipais = linhaTotal(detalhe, 33, QStringLiteral("Tributos Municipais :"), false).Valor;
  const TLinhaTotal liquido = linhaTotal(detalhe, 49, QString(), false);
  c.lblTituloLiquido = liquido.Titulo;
  c.lblLiquido = liquido.Valor;
  detalhe->BeforePrint = [this](TVelReportBand& ABand) {
    // This detail band prints only for trbSeparadamente, as the counterpart to the heading's
    // lead-in.
    ABand.Visible = FOwner.ImprimeTributos == trbSeparadamente;
    if (!ABand.Visible)
      return;
    TControles& k = *FControles;
    const Currency zero;
    const Currency federal = FOwner.vTribFed;
    const Currency estadual = FOwner.vTribEst;
    const Currency municipal = FOwner.vTribMun;
    k.lblTributosFederais->Caption = moeda(federal);
    k.lblTributosEstaduais->Caption = moeda(estadual);
    k.lblTributosMunicipais->Caption = moeda(municipal);
    const TICMSTot& tot = nfe().Total.ICMSTot;
    // The net value is the product value less the discount, plus other charges and freight, minus
    // the three tax amounts. For example, vProd 100, vDesc 10, vOutro 0 and vFrete 5 give 95, and
    // taxes of 20 leave 75.
    const Currency produtos = tot.vProd - tot.vDesc + tot.vOutro + tot.vFrete;
    k.lblLiquido->Caption = moeda(produtos - (federal + estadual + municipal));
    // Federal plus municipal without state is taken as services, and federal plus state without
    // municipal as products. Every other combination gets the combined title.
    if (federal > zero && municipal > zero && estadual <= zero)
      k.lblTituloLiquido->Caption = QStringLiteral("pelos serviços :");
    else if (federal > zero && estadual > zero && municipal <= zero)
      k.lblTituloLiquido->Caption = QStringLiteral("pelos produtos :");
    else
      k.lblTituloLiquido->Caption = QStringLiteral("pelos produtos/serviços :");
  };

  // 13c: the total-tax and source text.
  TVelReportBand* fonte = tributos.AddBand(TVelBandKind::Detail, 18);
  fonte->BorderBottom = true;
  c.lblFonteTributos = memo(fonte, 0, 1, 716, 16, fontePixels(13), TVelTextAlign::Right);
  // The total-tax sentence appears only for a positive vTotTrib, and the source only when
  // FonteTributos is not blank. With neither, the memo prints empty.
  fonte->BeforePrint = [this](TVelReportBand&) {
    QString texto;
    const Currency vTotTrib = nfe().Total.ICMSTot.vTotTrib;
    if (vTotTrib > Currency())
      texto = QStringLiteral("Informação dos Tributos Totais (Lei Federal 12.741/2012 ) ") + moeda(vTotTrib);
    if (!TrimDFe(FOwner.FonteTributos).isEmpty())
      texto += QStringLiteral("Fonte : ") + FOwner.FonteTributos + QStringLiteral("  ") + FOwner.ChaveTributos +
               u' ';
    FControles->lblFonteTributos->Lines = texto;
  };

  // 13d: the taxpayer area.
  TVelReportBand* contribuinte = tributos.AddBand(TVelBandKind::Detail, 34);
  contribuinte->BorderBottom = true;
  contribuinte->HeightFollowsContent = true;
  c.lblTituloContribuinte = rotulo(contribuinte, 0, 0, 716, 16, fontePontos(9, true), TVelTextAlign::Center,
                                   QStringLiteral("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"));
  c.lblContribuinte = memo(contribuinte, 1, 0, 714, 16, fontePixels(13));
  contribuinte->BeforePrint = [this](TVelReportBand& ABand) {
    const TNFe& n = nfe();
    // The band prints only when infCpl is not blank. obsCont entries therefore show only alongside
    // it, and only when ImprimeInfContr is set.
    ABand.Visible = !TrimDFe(n.InfAdic.infCpl).isEmpty();
    if (!ABand.Visible)
      return;
    QString texto;
    if (FOwner.ImprimeInfContr)
      for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i) {
        const TobsContCollectionItem& obs = *n.InfAdic.obsCont.Items(i);
        // Each observation becomes "field: text" on its own line, with its ";" turned into line
        // breaks as in infCpl.
        texto += obs.xCampo + QStringLiteral(": ") + quebrarEmPontoEVirgula(obs.xTexto) + u'\r';
      }
    texto += quebrarEmPontoEVirgula(n.InfAdic.infCpl) + u'\r';
    TControles& k = *FControles;
    k.lblContribuinte->Lines = texto;
    // The stacked bottom is not needed here, because HeightFollowsContent sizes the band from what
    // it holds.
    empilhar({k.lblTituloContribuinte, k.lblContribuinte}, 2 * FEscala);
  };

  // 13e: the fiscal area.
  TVelReportBand* fiscal = tributos.AddBand(TVelBandKind::Detail, 100);
  fiscal->BorderBottom = true;
  fiscal->HeightFollowsContent = true;
  c.lblTituloFiscal = rotulo(fiscal, 0, 0, 716, 16, fontePontos(9, true), TVelTextAlign::Center);
  c.lblNumero = rotulo(fiscal, 0, 0, 716, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblConsulta = memo(fiscal, 0, 0, 716, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblTituloChave = rotulo(fiscal, 0, 0, 716, 16, fontePontos(9, true), TVelTextAlign::Center,
                            QStringLiteral("CHAVE DE ACESSO"));
  c.lblChave = rotulo(fiscal, 0, 0, 716, 16, fontePixels(13), TVelTextAlign::Center);
  TVelReportFont vermelha = fontePixels(13, true);
  vermelha.Color = Qt::red;
  c.lblCancelada = rotulo(fiscal, 0, 0, 716, 16, vermelha, TVelTextAlign::Center, QStringLiteral("NF-e CANCELADA"));
  c.lblMensagemFiscal = memo(fiscal, 0, 0, 716, 16, fontePixels(13), TVelTextAlign::Center);
  fiscal->BeforePrint = [this](TVelReportBand&) {
    TControles& k = *FControles;
    const TNFe& n = nfe();
    const bool homologacao = n.Ide.tpAmb == taHomologacao;
    // Any emission type other than teNormal counts as contingency, so the title can combine
    // contingency with homologation.
    const bool contingencia = n.Ide.tpEmis != teNormal;
    if (homologacao && contingencia)
      k.lblTituloFiscal->Caption =
          QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO -  SEM VALOR FISCAL");
    else if (homologacao)
      k.lblTituloFiscal->Caption = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    else if (contingencia)
      k.lblTituloFiscal->Caption = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
    else
      k.lblTituloFiscal->Caption = QStringLiteral("ÁREA DE MENSAGEM FISCAL");

    // This line uses a fixed day/month/year pattern, unlike textoDataHora, which follows the
    // system's formats.
    k.lblNumero->Caption = QStringLiteral("Número ") + numero(n.Ide.nNF, QStringLiteral(",0")) +
                           QStringLiteral(" Série ") + numero(n.Ide.serie, QStringLiteral("000")) +
                           QStringLiteral(" Emissão ") +
                           FormatDateTime(QStringLiteral("dd/MM/yyyy hh:mm:ss"), n.Ide.dEmi, FormatSettings());
    k.lblConsulta->Lines = QStringLiteral("Consulte pela Chave de Acesso em ") + FOwner.URLConsulta();

    // A normal emission with no status code (cStat 0) gets a red warning instead of the key. A
    // contingency emission shows its key even without a status. The colour is set on both
    // branches, so a red left from an earlier fill never carries over.
    if (!contingencia && n.procNFe.cStat == 0) {
      k.lblChave->Caption = QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ");
      k.lblChave->Font.Color = Qt::red;
    } else {
      // The key's digits are taken from the ID and printed in blocks.
      k.lblChave->Caption = ChaveAcessoEmBlocos(KeepDigits(n.infNFe.ID));
      k.lblChave->Font.Color = Qt::black;
    }
    // The cancelled mark follows the owner's Cancelada as the caller set it, and empilhar skips it
    // when hidden.
    k.lblCancelada->Visible = FOwner.Cancelada;
    k.lblMensagemFiscal->Lines = n.procNFe.xMsg;
    // An empty xMsg hides the message, so empilhar leaves no gap below the key.
    k.lblMensagemFiscal->Visible = !n.procNFe.xMsg.isEmpty();
    empilhar({k.lblTituloFiscal, k.lblNumero, k.lblConsulta, k.lblTituloChave, k.lblChave, k.lblCancelada,
              k.lblMensagemFiscal},
             2 * FEscala);
  };

  // 13f: the consumer.
  TVelReportBand* consumidor = tributos.AddBand(TVelBandKind::Detail, 50);
  consumidor->BorderBottom = true;
  consumidor->HeightFollowsContent = true;
  c.lblTituloConsumidor = rotulo(consumidor, 0, 0, 716, 16, fontePontos(9, true), TVelTextAlign::Center,
                                 QStringLiteral("CONSUMIDOR"));
  c.lblConsumidor = memo(consumidor, 0, 0, 716, 16, fontePixels(13), TVelTextAlign::Center);
  c.lblEnderecoConsumidor = memo(consumidor, 0, 0, 716, 16, fontePixels(13), TVelTextAlign::Center);
  consumidor->BeforePrint = [this](TVelReportBand&) {
    TControles& k = *FControles;
    const TDest& dest = nfe().Dest;
    // A foreign id takes precedence over the document. An 11-character document gets the CPF mask
    // and a 14-character one the CNPJ mask; the test is size < 12.
    const QString documento = TrimDFe(dest.CNPJCPF);
    if (dest.idEstrangeiro.isEmpty() && documento.isEmpty())
      k.lblConsumidor->Lines = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    else if (!dest.idEstrangeiro.isEmpty())
      k.lblConsumidor->Lines =
          QStringLiteral("CNPJ/CPF/ID Estrangeiro -") + dest.idEstrangeiro + u' ' + dest.xNome;
    else
      k.lblConsumidor->Lines = QStringLiteral("CNPJ/CPF/ID Estrangeiro -") +
                               (documento.size() < 12 ? MascararCPF(documento) : MascararCNPJ(documento)) +
                               u' ' + dest.xNome;
    const TenderDest& ender = dest.EnderDest;
    // All five address parts are trimmed and joined by single spaces, empty ones included.
    k.lblEnderecoConsumidor->Lines = QStringList{TrimDFe(ender.xLgr), TrimDFe(ender.nro), TrimDFe(ender.xCpl),
                                                 TrimDFe(ender.xBairro), TrimDFe(ender.xMun)}
                                         .join(u' ');
    empilhar({k.lblTituloConsumidor, k.lblConsumidor, k.lblEnderecoConsumidor}, 2 * FEscala);
  };

  // 13g: the footer with the QR code.
  TVelReportBand* rodape = tributos.AddBand(TVelBandKind::Summary, 190);
  rodape->BorderBottom = true;
  c.lblTituloQRCode = rotulo(rodape, 0, 2, 716, 14, fontePontos(9), TVelTextAlign::Center,
                             QStringLiteral("Consulta via leitor de QR Code"));
  c.imgQRCode = rodape->Add<TVelReportPicture>(1, 18, 716, 133);
  c.imgQRCode->Proportional = true;
  c.imgQRCode->Center = true;
  c.lblProtocolo = rotulo(rodape, 0, 154, 716, 14, fontePontos(8, true), TVelTextAlign::Center);
  c.lblSistema = rotulo(rodape, 0, 170, 716, 14, fontePontos(8, true, true), TVelTextAlign::Right,
                        QStringLiteral("Projeto Velorim"));
  rodape->BeforePrint = [this](TVelReportBand&) {
    TControles& k = *FControles;
    const TNFe& n = nfe();
    // The picture is redrawn from TextoQRCode on each fill. That call raises when the invoice has
    // no QR text and no VelNFe component is linked.
    PaintQRCode(FOwner.TextoQRCode(), k.imgQRCode->Picture, qrUTF8NoBOM);
    QString protocolo = QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt;
    // A receipt time of 0 leaves only the protocol number.
    if (n.procNFe.dhRecbto != 0)
      protocolo += u' ' + textoDataHora(n.procNFe.dhRecbto);
    k.lblProtocolo->Caption = protocolo;
    // A blank Sistema keeps the layout's default caption.
    if (!TrimDFe(FOwner.Sistema).isEmpty())
      k.lblSistema->Caption = FOwner.Sistema;
  };
}

// Before anything prints: the counts of the records and the logo.
void TfrmVelDANFCeRptFrA4::iniciarRelatorio() {
  TControles& c = *FControles;
  FNumItem = 0;
  FNumPagto = 0;
  // Both counts are refreshed on every run, so a second preparation for the same form still
  // matches the invoice.
  c.itens = TVelReportRecords(nfe().Det.Count());
  c.pagamentos = TVelReportRecords(nfe().pag.Count());

  // A logo text that is neither a picture file nor the bytes of a bitmap
  // stops the print before anything is printed or written.
  if (!TDFeReportRpt::CarregarLogo(*c.imgLogo, FOwner.Logo) && !TrimDFe(FOwner.Logo).isEmpty())
    throw Exception(QStringLiteral("Bitmap image is not valid"));
}

// ---- The component ----

TVelNFeDANFCeRptA4::TVelNFeDANFCeRptA4(QObject* AOwner) : TVelNFeDANFCEClass(AOwner) {}

void TVelNFeDANFCeRptA4::DefinirNFe(const TNFe* ANFe) {
  // A given invoice wins even when a component is linked. With neither, the call raises even if an
  // earlier print had set FpNFe.
  if (ANFe != nullptr)
    FpNFe = ANFe;
  else if (VelNFe() != nullptr)
    FpNFe = &VelNFe()->NotasFiscais()->Items(0)->NFe();
  else
    throw Exception(QStringLiteral("Componente VelNFe não atribuí\u00ADdo"));
}

QString TVelNFeDANFCeRptA4::TituloDoTrabalho() const {
  // A non-empty NomeDocumento is used as it stands. Otherwise the title is the key's digits, then
  // "-cancelado" when Cancelada, then "-nfe.xml". The PDF name later drops the last suffix, so key
  // K gives "K-nfe.pdf" or "K-cancelado-nfe.pdf".
  if (!NomeDocumento().isEmpty() || FpNFe == nullptr)
    return NomeDocumento();
  return KeepDigits(FpNFe->infNFe.ID) + (Cancelada ? QStringLiteral("-cancelado") : QString()) +
         QStringLiteral("-nfe.xml");
}

QString TVelNFeDANFCeRptA4::TextoQRCode() const {
  if (FpNFe == nullptr)
    return QString();
  const TNFe& n = *FpNFe;
  // The invoice's own QR text is used when not blank. Only otherwise is the URL built by the
  // linked component from the invoice's data.
  if (!TrimDFe(n.infNFeSupl.qrCode).isEmpty())
    return n.infNFeSupl.qrCode;
  if (VelNFe() == nullptr)
    throw Exception(QStringLiteral("Componente VelNFe não atribuí\u00ADdo"));
  // A foreign id is used when present; otherwise the recipient's document reduced to its digits.
  const QString destinatario =
      !n.Dest.idEstrangeiro.isEmpty() ? n.Dest.idEstrangeiro : KeepDigits(n.Dest.CNPJCPF);
  return VelNFe()->GetURLQRCode(n.Ide.cUF, n.Ide.tpAmb, KeepDigits(n.infNFe.ID), destinatario, n.Ide.dEmi,
                                n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS, n.signature.DigestValue,
                                n.infNFe.Versao());
}

QString TVelNFeDANFCeRptA4::URLConsulta() const {
  if (FpNFe == nullptr)
    return QString();
  const TNFe& n = *FpNFe;
  // The invoice's own lookup URL is used when present; otherwise the linked component builds it
  // from state, environment and version.
  if (!n.infNFeSupl.urlChave.isEmpty())
    return n.infNFeSupl.urlChave;
  if (VelNFe() == nullptr)
    throw Exception(QStringLiteral("Componente VelNFe não atribuí\u00ADdo"));
  return VelNFe()->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao());
}

void TVelNFeDANFCeRptA4::ImprimirDANFE(const TNFe* ANFe) {
  // Each print entry point fixes the invoice first, because the form's handlers dereference it
  // through nfe().
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, TVelNFeDANFCeRptA4Filtro::fiNenhum, nullptr);
}

void TVelNFeDANFCeRptA4::ImprimirDANFEResumido(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  // The summary variants differ from the full ones only by passing true as AResumido, which is
  // stored on the form.
  ImprimirRelatorio(true, TVelNFeDANFCeRptA4Filtro::fiNenhum, nullptr);
}

void TVelNFeDANFCeRptA4::ImprimirDANFEPDF(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, TVelNFeDANFCeRptA4Filtro::fiPDF, nullptr);
}

void TVelNFeDANFCeRptA4::ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(false, TVelNFeDANFCeRptA4Filtro::fiPDF, &AStream);
}

void TVelNFeDANFCeRptA4::ImprimirDANFEResumidoPDF(const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(true, TVelNFeDANFCeRptA4Filtro::fiPDF, nullptr);
}

void TVelNFeDANFCeRptA4::ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe) {
  DefinirNFe(ANFe);
  ImprimirRelatorio(true, TVelNFeDANFCeRptA4Filtro::fiPDF, &AStream);
}

void TVelNFeDANFCeRptA4::ImprimirRelatorio(bool AResumido, TVelNFeDANFCeRptA4Filtro AFiltro,
                                           QIODevice* AStream) {
  // 1. The form, for this print only.
  const auto form = std::make_unique<TfrmVelDANFCeRptFrA4>(*this);
  // The scale from VelReceiptLayoutScale is applied only when it differs from 1. For example,
  // NovaEscala 120 on a 96-per-inch screen gives 1.25.
  if (const double escala = VelReceiptLayoutScale(*this); escala != 1)
    form->Escalar(escala);
  form->FResumido = AResumido;
  form->FFiltro = AFiltro;
  TVelReport& report = form->reportA4();

  // 2. Copies and printer of the engine, which later prints keep.
  TVelPrintSettings& impressora = VelReceiptEnginePrinter();
  // Copies change only for a positive NumCopias that differs from the engine's count. Otherwise
  // the engine keeps the count from the previous print.
  if (NumCopias() > 0 && NumCopias() != impressora.Copies)
    impressora.Copies = NumCopias();
  // An empty Impressora leaves the engine on the queue the previous print used.
  if (!Impressora.isEmpty())
    impressora.PrinterName = Impressora;

  // 3. The print dialog goes with the preview.
  report.ShowPrintDialog = MostraPreview;
  report.Title = TituloDoTrabalho();
  report.PrinterSetup = impressora;
  // The job title comes from TituloDoTrabalho, so the print queue shows the same name that a PDF
  // file would take.
  report.PrinterSetup.JobTitle = report.Title;

  // 4. Preview or print; the operator's choice in the print dialog stays.
  if (AFiltro == TVelNFeDANFCeRptA4Filtro::fiNenhum) {
    if (MostraPreview)
      report.Preview();
    else
      report.Print();
    // The printer and copies, as the print dialog may have changed them, are written back, so the
    // next print starts from the operator's choice.
    impressora.PrinterName = report.PrinterSetup.PrinterName;
    impressora.Copies = report.PrinterSetup.Copies;
    return;
  }

  // 5. PDF, made whole in memory first, so that a failure never leaves part
  // of it in the stream or the file.
  const TVelPreparedReport pages = report.Prepare();
  const QByteArray pdf = VelReportToPdfBytes(pages);
  if (AStream != nullptr) {
    // A short write raises with the device's own error text. The PDF was built whole beforehand,
    // so nothing is written when preparation or conversion throws.
    if (AStream->write(pdf) != pdf.size())
      throw Exception(QStringLiteral("Erro ao gerar PDF. ") + AStream->errorString());
    return;
  }
  QString pasta = PathPDF();
  // The folder gets a trailing slash when missing, so "/tmp/x" becomes "/tmp/x/" before the file
  // name is appended.
  if (!pasta.endsWith(u'/'))
    pasta += u'/';
  TVelReportPdfFilter filtro;
  TDFeReportRpt::AjustarFiltroPDF(filtro, *this,
                                  pasta + QFileInfo(report.Title).completeBaseName() + QStringLiteral(".pdf"));
  try {
    // Only a write error is turned into the message with the file and reason; any other exception
    // passes through unchanged.
    ReplaceFileWhole(filtro.FileName, pdf);
  } catch (const EFileWriteError& erro) {
    throw Exception(
        QStringLiteral("Erro ao gerar PDF. Arquivo: %1 (%2)").arg(filtro.FileName, erro.Reason()));
  }
  // ArquivoPDF is updated only after the file was written whole. A stream print returns earlier
  // and leaves it unchanged.
  SetArquivoPDF(filtro.FileName);
}
