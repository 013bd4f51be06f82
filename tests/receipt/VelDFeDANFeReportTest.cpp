/*
 * Tests the base DANFE report component on its own and through a small subclass. They check that
 * every print and export entry point of the base class raises a "not implemented" error, and that
 * the cancelled print raises the Cancelada flag only for the duration of ImprimirDANFE. They check
 * the two-way link with a TVelNFe and the PDF folder it derives from the first invoice's file
 * settings. They also pin the text helpers that turn item and invoice fields into printed strings,
 * and the cent rounding of FormatarValorMonetario.
 */
#include "VelDFeDANFeReport.h"

#include "VelDFeException.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelNFeNotasFiscais.h"
#include "fisNFe.h"
#include "support/VelTestSupport.h"

#include <QBuffer>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

// ---- Print entry points ----

TEST(VelDFeDANFeReport, EveryEntryPointOfTheBaseRaisesNotImplemented) {
  TVelDFeDANFeReport danfe;
  QBuffer stream;
  // Each pair is the method name the error message must carry and a call to it. The cancelled
  // print is listed under "ImprimirDANFE" because it runs through ImprimirDANFE, so that method's
  // error is the one it raises.
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"ImprimirDANFE", [&] { danfe.ImprimirDANFE(); }},
      {"ImprimirDANFE", [&] { danfe.ImprimirDANFECancelado(); }},
      {"ImprimirDANFEResumido", [&] { danfe.ImprimirDANFEResumido(); }},
      {"ImprimirDANFEPDF", [&] { danfe.ImprimirDANFEPDF(); }},
      {"ImprimirDANFEPDF", [&] { danfe.ImprimirDANFEPDF(stream); }},
      {"ImprimirDANFEResumidoPDF", [&] { danfe.ImprimirDANFEResumidoPDF(); }},
      {"ImprimirDANFEResumidoPDF", [&] { danfe.ImprimirDANFEResumidoPDF(stream); }},
      {"ImprimirEVENTO", [&] { danfe.ImprimirEVENTO(); }},
      {"ImprimirEVENTOPDF", [&] { danfe.ImprimirEVENTOPDF(); }},
      {"ImprimirEVENTOPDF", [&] { danfe.ImprimirEVENTOPDF(stream); }},
      {"ImprimirINUTILIZACAO", [&] { danfe.ImprimirINUTILIZACAO(); }},
      {"ImprimirINUTILIZACAOPDF", [&] { danfe.ImprimirINUTILIZACAOPDF(); }},
      {"ImprimirINUTILIZACAOPDF", [&] { danfe.ImprimirINUTILIZACAOPDF(stream); }},
  };
  for (const auto& [name, call] : entries) {
    try {
      call();
      // Reached only if the call returned, which this base class must never do.
      ADD_FAILURE() << name << " raised nothing";
    } catch (const EVelNFeException& e) {
      EXPECT_EQ(e.Message(), QLatin1String(name) + QStringLiteral(" não implementado em: TVelDFeDANFeReport"));
    }
  }
  // The cancelled entry threw midway, yet the flag must be down again afterwards.
  EXPECT_FALSE(danfe.Cancelada);
}

// A printer whose ImprimirDANFE notes the cancelled flag it sees.
class ImpressoraQueAnota : public TVelDFeDANFeReport {
public:
  // Records the flag and the invoice as seen inside the print, then optionally throws, so the
  // caller's restore of Cancelada can be checked on both the normal and the exceptional path.
  void ImprimirDANFE(const TNFe* ANFe) override {
    vista = Cancelada;
    nota = ANFe;
    if (falhar)
      throw Exception(QStringLiteral("sem papel"));
  }
  // True only if Cancelada was set at the moment ImprimirDANFE ran.
  bool vista = false;
  bool falhar = false;
  const TNFe* nota = nullptr;
};

// Cancelada is raised while ImprimirDANFE runs and lowered after it returns, and also after it
// throws.
TEST(VelDFeDANFeReport, CancelledPrintSetsTheMarkOnlyWhilePrinting) {
  ImpressoraQueAnota danfe;
  TNFe nfe;
  danfe.ImprimirDANFECancelado(&nfe);
  EXPECT_TRUE(danfe.vista);
  // The invoice passed to the cancelled print reaches ImprimirDANFE unchanged.
  EXPECT_EQ(danfe.nota, &nfe);
  EXPECT_FALSE(danfe.Cancelada);
  danfe.falhar = true;
  // The printer's own exception propagates with its message intact.
  EXPECT_EQ(MessageOf([&] { danfe.ImprimirDANFECancelado(); }), QStringLiteral("sem papel"));
  EXPECT_FALSE(danfe.Cancelada);
}

// ---- Link with the invoice component ----

TEST(VelDFeDANFeReport, LinksBothWaysAndRefusesOtherComponents) {
  TVelDFeDANFeReport danfe;
  TVelDFeDANFeReport outra;
  auto nfe = std::make_unique<TVelNFe>();
  // Passed as a plain QObject so SetVelNFe has to check the real type itself; a good component is
  // linked in both directions.
  danfe.SetVelNFe(static_cast<QObject*>(nfe.get()));
  EXPECT_EQ(danfe.VelNFe(), nfe.get());
  EXPECT_EQ(nfe->DANFE(), &danfe);

  QObject qualquer;
  // A QObject that is not a TVelNFe is refused, and the earlier link stays in place.
  EXPECT_EQ(MessageOf([&] { danfe.SetVelNFe(&qualquer); }), QStringLiteral("VelDANFE.NFE deve ser do tipo TVelNFe"));
  EXPECT_EQ(danfe.VelNFe(), nfe.get());

  // A second report taking the component moves the component's DANFE to it and unlinks the first
  // report.
  outra.SetVelNFe(nfe.get());
  EXPECT_EQ(nfe->DANFE(), &outra);
  EXPECT_EQ(danfe.VelNFe(), nullptr);

  // Destroying the component clears the report's pointer, so VelNFe() returns null instead of a
  // dangling pointer.
  nfe.reset();
  EXPECT_EQ(outra.VelNFe(), nullptr);
}

TEST(VelDFeDANFeReport, PdfPathFollowsTheFileSettingsOfTheFirstInvoice) {
  TVelDFeDANFeReport danfe;
  // With no linked component the folder comes back unchanged.
  EXPECT_EQ(danfe.AjustarPathPDF(QStringLiteral("/srv/pdf")), QStringLiteral("/srv/pdf"));
  TVelNFe nfe;
  danfe.SetVelNFe(&nfe);
  // With a component but no invoices it is still unchanged, since the settings need a first
  // invoice.
  EXPECT_EQ(danfe.AjustarPathPDF(QStringLiteral("/srv/pdf")), QStringLiteral("/srv/pdf"));

  TNFe& nota = nfe.NotasFiscais()->Add()->NFe();
  nota.Ide.modelo = 65;
  nota.Ide.dEmi = 46000;  // 2025-12-09
  nota.Emit.CNPJCPF = QStringLiteral("12.345.678/0001-95");
  TArquivosConfNFe& arquivos = nfe.Configuracoes()->Arquivos();
  arquivos.SetAdicionarLiteral(true);
  arquivos.SetEmissaoPathNFe(true);
  arquivos.SetSepararPorCNPJ(true);
  arquivos.SetSepararPorMes(true);
  // The expected folder traces the settings in order: CNPJ digits with punctuation stripped, then
  // issue month as yyyymm, then the "NFCe" literal chosen by model 65.
  EXPECT_EQ(danfe.AjustarPathPDF(QStringLiteral("/srv/pdf")), QStringLiteral("/srv/pdf/12345678000195/202512/NFCe"));
  danfe.UsaSeparadorPathPDF = true;
  danfe.SetPathPDF(QStringLiteral("/srv/pdf"));
  // UsaSeparadorPathPDF makes the stored PathPDF end in a slash.
  EXPECT_EQ(danfe.PathPDF(), QStringLiteral("/srv/pdf/12345678000195/202512/NFCe/"));
}

// ---- Text helpers ----

TEST(VelDFeDANFeReport, StartsWithTheDeclaredDefaults) {
  TVelDFeDANFeReport danfe;
  EXPECT_EQ(danfe.TipoDANFE(), tiRetrato);
  EXPECT_TRUE(danfe.QuebraLinhaEmDetalhamentos);
  EXPECT_TRUE(danfe.ImprimeTotalLiquido);
  EXPECT_EQ(danfe.ImprimeTributos, trbNormal);
  EXPECT_FALSE(danfe.ExibeICMSDesoneradoComoDesconto);
  EXPECT_FALSE(danfe.ExibeTotalTributosItem);
  EXPECT_EQ(danfe.ExibeInforAdicProduto, infDescricao);
  EXPECT_FALSE(danfe.ImprimeCodigoEan);
  EXPECT_TRUE(danfe.ImprimeInfContr);
  EXPECT_FALSE(danfe.ImprimeNomeFantasia);
  EXPECT_FALSE(danfe.Cancelada);
  danfe.SetTipoDANFE(tiNFCe);
  EXPECT_EQ(danfe.TipoDANFE(), tiNFCe);
}

TEST(VelDFeDANFeReport, ItemTexts) {
  TVelDFeDANFeReport danfe;
  EXPECT_EQ(danfe.SeparadorDetalhamentos(), QStringLiteral("\r\n"));
  // Without ImprimeCodigoEan the product code is used, trimmed.
  EXPECT_EQ(danfe.ManterCodigo(QStringLiteral(" 7891234567895 "), QStringLiteral(" P1 ")), QStringLiteral("P1"));
  danfe.ImprimeCodigoEan = true;
  // With it, the trimmed EAN wins.
  EXPECT_EQ(danfe.ManterCodigo(QStringLiteral(" 7891234567895 "), QStringLiteral("P1")), QStringLiteral("7891234567895"));
  // "SEM GTIN" and an empty EAN both fall back to the product code, which is still trimmed, a tab
  // included.
  EXPECT_EQ(danfe.ManterCodigo(QStringLiteral("SEM GTIN"), QStringLiteral("P1")), QStringLiteral("P1"));
  EXPECT_EQ(danfe.ManterCodigo(QString(), QStringLiteral("\tP1")), QStringLiteral("P1"));

  EXPECT_EQ(danfe.ManterNomeImpresso(QStringLiteral("Razão"), QStringLiteral("Fantasia")), QStringLiteral("Razão"));
  danfe.ImprimeNomeFantasia = true;
  EXPECT_EQ(danfe.ManterNomeImpresso(QStringLiteral("Razão"), QStringLiteral("Fantasia")), QStringLiteral("Fantasia"));
  EXPECT_EQ(danfe.ManterNomeImpresso(QStringLiteral("Razão"), QString()), QStringLiteral("Razão"));

  // The second unit is joined with the "\r\n" separator; a blank one is dropped.
  EXPECT_EQ(danfe.ManterUnidades(QStringLiteral(" UN "), QStringLiteral(" CX ")), QStringLiteral("UN\r\nCX"));
  EXPECT_EQ(danfe.ManterUnidades(QStringLiteral("UN"), QStringLiteral("  ")), QStringLiteral("UN"));
  // Two decimals, comma as decimal mark and dot for thousands; a zero or omitted second value adds
  // nothing.
  EXPECT_EQ(danfe.ManterQuantidades(2, 3.5), QStringLiteral("2,00\r\n3,50"));
  EXPECT_EQ(danfe.ManterQuantidades(2, 0), QStringLiteral("2,00"));
  EXPECT_EQ(danfe.ManterValoresUnitarios(1234.5, 1), QStringLiteral("1.234,50\r\n1,00"));
  EXPECT_EQ(danfe.ManterValoresUnitarios(1234.5), QStringLiteral("1.234,50"));

  // With ImprimeTotalLiquido the discount is subtracted: 10 - 1.5 gives 8,50.
  EXPECT_EQ(danfe.ManterVprod(10, 1.5), QStringLiteral("8,50"));
  danfe.ImprimeTotalLiquido = false;
  EXPECT_EQ(danfe.ManterVprod(10, 1.5), QStringLiteral("10,00"));
  // The item's tax total prints as zero unless ExibeTotalTributosItem is set.
  EXPECT_EQ(danfe.ManterdvTotTrib(3.21), QStringLiteral("0,00"));
  danfe.ExibeTotalTributosItem = true;
  EXPECT_EQ(danfe.ManterdvTotTrib(3.21), QStringLiteral("3,21"));
  // The tax regime picks the code: Simples Nacional prints the CSOSN, regime normal prints the
  // CST.
  EXPECT_EQ(danfe.ManterCst(crtSimplesNacional, csosn102, cst00), QStringLiteral("102"));
  EXPECT_EQ(danfe.ManterCst(crtRegimeNormal, csosn102, cst60), QStringLiteral("60"));

  EXPECT_EQ(danfe.TrataDocumento(QString()), QString());
  // 11 digits are formatted as CPF and 14 as CNPJ, each with a leading space; empty input gives
  // empty output.
  EXPECT_EQ(danfe.TrataDocumento(QStringLiteral("12345678909")), QStringLiteral(" CPF: 123.456.789-09"));
  EXPECT_EQ(danfe.TrataDocumento(QStringLiteral("12345678000195")), QStringLiteral(" CNPJ: 12.345.678/0001-95"));
}

// Amounts round to the cent on their exact fixed-point value, halves away
// from zero, where the nearest binary number would round the other way.
TEST(VelDFeDANFeReport, MoneyRoundsTheExactAmountToTheCent) {
  // The part after ';' is the mask for negative amounts.
  const QString totais = QStringLiteral("R$ ,0.00;R$ -,0.00");
  const struct {
    // Raw Currency value in ten-thousandths, so 10050 is 1.0050.
    qint64 DezMilesimos;
    QString Mascara, Esperado;
  } casos[] = {
      {10050, QStringLiteral(",0.00"), QStringLiteral("1,01")},
      {89950, QStringLiteral(",0.00"), QStringLiteral("9,00")},
      {10049, QStringLiteral(",0.00"), QStringLiteral("1,00")},
      {-10050, totais, QStringLiteral("R$ -1,01")},
      {-49, totais, QStringLiteral("R$ 0,00")},
      {12345678950, QStringLiteral("R$ ,0.00"), QStringLiteral("R$ 1.234.567,90")},
      {std::numeric_limits<qint64>::max(), QStringLiteral(",0.00"), QStringLiteral("922.337.203.685.477,58")},
  };
  // 89950 is 8.995 and rounds to 9,00. 10049 stops just short of the half. -10050 rounds away from
  // zero to -1,01. -49 rounds to zero and is printed with the positive mask. The qint64 maximum is
  // 922337203685477.5807, which rounds up to ...477,58 without overflow.
  for (const auto& caso : casos)
    EXPECT_EQ(FormatarValorMonetario(Currency::FromRaw(caso.DezMilesimos), caso.Mascara), caso.Esperado)
        << caso.DezMilesimos;
  // The double 1.005 still gives 1,01, so rounding is done on the fixed-point value and not on the
  // binary fraction. Omitting the mask gives the ",0.00" form.
  EXPECT_EQ(FormatarValorMonetario(Currency::FromDouble(1.005)), QStringLiteral("1,01"));
}

TEST(VelDFeDANFeReport, AdditionalTextsOfItemsAndInvoice) {
  TVelDFeDANFeReport danfe;
  TNFe nfe;
  TDetCollectionItem* item = nfe.Det.New();
  item->Prod.xProd = QStringLiteral("Arroz");
  item->infAdProd = QStringLiteral(" lote 1;validade 2027 ");
  // infAdProd is split at ';', each piece trimmed and preceded by the detail separator.
  EXPECT_EQ(danfe.ManterinfAdProd(nfe, 0), QStringLiteral("\r\nlote 1\r\nvalidade 2027"));
  EXPECT_EQ(danfe.ManterXProd(nfe, 0), QStringLiteral("Arroz\r\nlote 1\r\nvalidade 2027"));
  // Indexes outside the item list, 1 and -1 here, give empty text and do not fail.
  EXPECT_EQ(danfe.ManterXProd(nfe, 1), QString());
  EXPECT_EQ(danfe.ManterinfAdProd(nfe, -1), QString());
  danfe.QuebraLinhaEmDetalhamentos = false;
  // Without line breaks the pieces are joined with " - ".
  EXPECT_EQ(danfe.ManterinfAdProd(nfe, 0), QStringLiteral(" - lote 1 - validade 2027"));
  danfe.ExibeInforAdicProduto = infSeparadamente;
  // With infSeparadamente the extra text is left out of both helpers.
  EXPECT_EQ(danfe.ManterinfAdProd(nfe, 0), QString());
  EXPECT_EQ(danfe.ManterXProd(nfe, 0), QStringLiteral("Arroz"));

  nfe.InfAdic.infAdFisco = QStringLiteral("Fisco");
  // The fiscal text stands alone while there is no complementary text.
  EXPECT_EQ(danfe.ManterInfAdFisco(nfe), QStringLiteral("Fisco"));
  nfe.InfAdic.infCpl = QStringLiteral("Obrigado");
  // Once infCpl is present, "; " is appended to separate the two.
  EXPECT_EQ(danfe.ManterInfAdFisco(nfe), QStringLiteral("Fisco; "));
  nfe.InfAdic.infAdFisco = QStringLiteral("Fisco;");
  // No second separator is added when the fiscal text already ends in ';'.
  EXPECT_EQ(danfe.ManterInfAdFisco(nfe), QStringLiteral("Fisco;"));
  EXPECT_EQ(danfe.ManterInfCompl(nfe), QStringLiteral("Obrigado"));

  // With no taxpayer observations the text is empty.
  EXPECT_EQ(danfe.ManterInfContr(nfe), QString());
  for (const auto& [campo, texto] : {std::pair{"Vendedor", "Ana"}, std::pair{"Pedido", "42"}}) {
    TobsContCollectionItem* obs = nfe.InfAdic.obsCont.New();
    obs->xCampo = QLatin1String(campo);
    obs->xTexto = QLatin1String(texto);
  }
  // Each observation becomes "campo: texto", joined by ';', and the whole ends with "; ".
  EXPECT_EQ(danfe.ManterInfContr(nfe), QStringLiteral("Vendedor: Ana;Pedido: 42; "));
  danfe.ImprimeInfContr = false;
  // ImprimeInfContr off hides the observations even though they exist.
  EXPECT_EQ(danfe.ManterInfContr(nfe), QString());

  EXPECT_EQ(danfe.ManterObsFisco(nfe), QString());
  TobsFiscoCollectionItem* fisco = nfe.InfAdic.obsFisco.New();
  fisco->xCampo = QStringLiteral("Regime");
  fisco->xTexto = QStringLiteral("Especial");
  // Fiscal observations use the same "campo: texto; " layout.
  EXPECT_EQ(danfe.ManterObsFisco(nfe), QStringLiteral("Regime: Especial; "));

  EXPECT_EQ(danfe.ManterProcreferenciado(nfe), QString());
  for (const auto& [numero, origem] : {std::pair{"111", ipSEFAZ}, std::pair{"222", ipJusticaFederal}}) {
    TprocRefCollectionItem* proc = nfe.InfAdic.procRef.New();
    proc->nProc = QLatin1String(numero);
    proc->indProc = origem;
  }
  // Each referenced process names its number and origin description, joined by ';' and ending in
  // "; ".
  EXPECT_EQ(danfe.ManterProcreferenciado(nfe),
            QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: 111 - ORIGEM: ") + DescricaoIndicadorProcesso(ipSEFAZ) +
                QStringLiteral(";PROCESSO OU ATO CONCESSÓRIO Nº: 222 - ORIGEM: ") +
                DescricaoIndicadorProcesso(ipJusticaFederal) + QStringLiteral("; "));
  // Guards the expectation above from passing on empty descriptions.
  EXPECT_FALSE(DescricaoIndicadorProcesso(ipSEFAZ).isEmpty());
}

} // namespace
