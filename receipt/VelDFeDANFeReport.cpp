/*
 * Implements the receipt printer base: it links and checks the invoice component, builds the PDF
 * folder from that component's file settings for its first invoice, answers each print entry point
 * with a "não implementado" error for subclasses to override, and turns model fields into printed
 * text. The text helpers read the public option fields at each call, so changing an option affects
 * the next text built. ImprimirDANFECancelado is the only entry point with its own behaviour here:
 * it runs the virtual ImprimirDANFE with the cancelled mark set.
 */
#include "VelDFeDANFeReport.h"

#include "VelDFeException.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelNFeNotasFiscais.h"
#include "VelUtilDateTime.h"
#include "VelUtilMath.h"
#include "VelValidador.h"
#include "fisNFe.h"

namespace {

// Joins the two lines of a cell (units, quantities, unit values), and separates details when
// QuebraLinhaEmDetalhamentos is set.
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString FormatarValorMonetario(Currency AValor, const QString& AMascara) {
  // Whole cents first, from the exact value: the nearest binary number to
  // an amount such as 1.005 lies below it, and would round down.
  const qint64 dezMilesimos = AValor.Raw();
  // The variable holds ten-thousandths, so the last two digits are what lies below the cent; C++
  // division truncates toward zero, so the remainder carries the value's sign.
  const qint64 resto = dezMilesimos % 100;
  // Example: 1.005 is 10050, remainder 50, so 100 + 1 = 101 cents; -1.005 is -10050, remainder
  // -50, so -100 - 1 = -101.
  const qint64 centavos = dezMilesimos / 100 + (resto >= 50 ? 1 : resto <= -50 ? -1 : 0);
  return FormatDecimalComma(static_cast<long double>(centavos) / 100.0L, AMascara);
}

TVelDFeDANFeReport::TVelDFeDANFeReport(QObject* AOwner) : TVelDFeReport(AOwner) {}

void TVelDFeDANFeReport::SetVelNFe(QObject* Value) {
  // Relinking the same component returns here and does nothing.
  if (Value == VelNFe())
    return;
  auto* nfe = qobject_cast<TVelNFe*>(Value);
  // The check runs before any change, so a wrong type leaves the current link in place; null
  // passes through and unlinks.
  if (Value != nullptr && nfe == nullptr)
    throw EVelNFeException(QStringLiteral("VelDANFE.NFE deve ser do tipo TVelNFe"));
  IVelDFeDANFeReport::SetVelNFe(nfe);
}

void TVelDFeDANFeReport::SetTipoDANFE(TfisTipoImpressao Value) {
  if (Value != FTipoDANFE)
    FTipoDANFE = Value;
}

QString TVelDFeDANFeReport::AjustarPathPDF(const QString& APath) const {
  TVelNFe* component = VelNFe();
  if (component == nullptr || component->NotasFiscais()->Count() == 0)
    return APath;
  const TNFe& nfe = component->NotasFiscais()->Items(0)->NFe();
  TArquivosConfNFe& arquivos = component->Configuracoes()->Arquivos();
  QString literal;
  // Model 55 gives "NFe" and 65 gives "NFCe"; model 0 takes the component's model name; any other
  // model leaves the literal empty.
  if (arquivos.AdicionarLiteral()) {
    if (nfe.Ide.modelo == 55)
      literal = QStringLiteral("NFe");
    else if (nfe.Ide.modelo == 65)
      literal = QStringLiteral("NFCe");
    else if (nfe.Ide.modelo == 0)
      literal = component->GetNomeModeloDFe();
  }
  // Emission date with EmissaoPathNFe, otherwise the current time, so the folder can differ
  // between runs.
  const TDateTime data = arquivos.EmissaoPathNFe() ? nfe.Ide.dEmi : Now();
  return arquivos.GetPath(APath, literal, nfe.Emit.CNPJCPF, nfe.Emit.IE, data, literal);
}

// ---- Print entry points ----

void TVelDFeDANFeReport::naoImplementado(const char* AOperacao) const {
  // The class name comes from the runtime object, so a subclass that does not override an entry
  // point shows its own name, e.g. "ImprimirEVENTO não implementado em: TVelNFeDANFCeRptA4".
  throw EVelNFeException(QStringLiteral("%1 não implementado em: %2")
                             .arg(QLatin1String(AOperacao), QLatin1String(metaObject()->className())));
}

void TVelDFeDANFeReport::ImprimirDANFE(const TNFe*) { naoImplementado("ImprimirDANFE"); }

void TVelDFeDANFeReport::ImprimirDANFECancelado(const TNFe* ANFe) {
  struct Restaurar {
    bool& cancelada;
    // The destructor also runs when ImprimirDANFE throws, so Cancelada is always false afterwards,
    // whatever it was before the call.
    ~Restaurar() { cancelada = false; }
  } restaurar{Cancelada};
  Cancelada = true;
  ImprimirDANFE(ANFe);
}

void TVelDFeDANFeReport::ImprimirDANFEResumido(const TNFe*) { naoImplementado("ImprimirDANFEResumido"); }
void TVelDFeDANFeReport::ImprimirDANFEPDF(const TNFe*) { naoImplementado("ImprimirDANFEPDF"); }
void TVelDFeDANFeReport::ImprimirDANFEPDF(QIODevice&, const TNFe*) { naoImplementado("ImprimirDANFEPDF"); }
void TVelDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe*) { naoImplementado("ImprimirDANFEResumidoPDF"); }
void TVelDFeDANFeReport::ImprimirDANFEResumidoPDF(QIODevice&, const TNFe*) {
  naoImplementado("ImprimirDANFEResumidoPDF");
}
void TVelDFeDANFeReport::ImprimirEVENTO(const TNFe*) { naoImplementado("ImprimirEVENTO"); }
void TVelDFeDANFeReport::ImprimirEVENTOPDF(const TNFe*) { naoImplementado("ImprimirEVENTOPDF"); }
void TVelDFeDANFeReport::ImprimirEVENTOPDF(QIODevice&, const TNFe*) { naoImplementado("ImprimirEVENTOPDF"); }
void TVelDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe*) { naoImplementado("ImprimirINUTILIZACAO"); }
void TVelDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe*) { naoImplementado("ImprimirINUTILIZACAOPDF"); }
void TVelDFeDANFeReport::ImprimirINUTILIZACAOPDF(QIODevice&, const TNFe*) {
  naoImplementado("ImprimirINUTILIZACAOPDF");
}

// ---- Text helpers ----

QString TVelDFeDANFeReport::SeparadorDetalhamentos() const {
  return QuebraLinhaEmDetalhamentos ? kCrLf : QStringLiteral(" - ");
}

QString TVelDFeDANFeReport::ManterCodigo(const QString& scEAN, const QString& scProd) const {
  const QString ean = TrimDFe(scEAN);
  // Example: a GTIN of " SEM GTIN " trims to "SEM GTIN" and falls back to the product code.
  if (ImprimeCodigoEan && !ean.isEmpty() && ean != QLatin1String("SEM GTIN"))
    return ean;
  return TrimDFe(scProd);
}

QString TVelDFeDANFeReport::ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const {
  return ImprimeNomeFantasia && !sXFant.isEmpty() ? sXFant : sXNome;
}

QString TVelDFeDANFeReport::ManterUnidades(const QString& sUCom, const QString& sUTrib) const {
  QString result = TrimDFe(sUCom);
  const QString trib = TrimDFe(sUTrib);
  // Example: "UN" and "KG" give "UN\r\nKG"; an empty tax unit leaves only the commercial unit.
  if (!trib.isEmpty())
    result += kCrLf + trib;
  return result;
}

QString TVelDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const {
  QString result = FormatarQuantidade(dQCom, true);
  // A tax quantity of zero or below adds no second line; the same holds for unit values below.
  if (dQTrib > 0)
    result += kCrLf + FormatarQuantidade(dQTrib, true);
  return result;
}

QString TVelDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const {
  QString result = FormatarValorUnitario(dVCom);
  if (dVTrib > 0)
    result += kCrLf + FormatarValorUnitario(dVTrib);
  return result;
}

QString TVelDFeDANFeReport::ManterInfAdFisco(const TNFe& ANFe) const {
  QString result = ANFe.InfAdic.infAdFisco;
  // Adds "; " so the fiscal text can be followed by the complementary text; not added when that
  // text is empty or this one already ends in ';'.
  if (!result.isEmpty() && !ANFe.InfAdic.infCpl.isEmpty() && !result.endsWith(QLatin1Char(';')))
    result += QStringLiteral("; ");
  return result;
}

QString TVelDFeDANFeReport::TrataDocumento(const QString& sCNPJCPF) const {
  if (sCNPJCPF.isEmpty())
    return QString();
  // Exactly 14 characters means CNPJ; any other length, 11 or not, is labelled CPF.
  return (sCNPJCPF.size() == 14 ? QStringLiteral(" CNPJ: ") : QStringLiteral(" CPF: ")) +
         MascararCNPJouCPF(sCNPJCPF);
}

QString TVelDFeDANFeReport::ManterinfAdProd(const TNFe& aNFE, int inItem) const {
  if (ExibeInforAdicProduto != infDescricao || inItem < 0 || inItem >= aNFE.Det.Count())
    return QString();
  QString result = TrimDFe(aNFE.Det.Items(inItem)->infAdProd);
  // Example: "Lote 1;Val 2" becomes "\r\nLote 1\r\nVal 2" with line breaks, or " - Lote 1 - Val 2"
  // without.
  result.replace(QLatin1Char(';'), SeparadorDetalhamentos());
  if (!result.isEmpty())
    result = SeparadorDetalhamentos() + result;
  return result;
}

QString TVelDFeDANFeReport::ManterXProd(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count())
    return QString();
  return aNFE.Det.Items(inItem)->Prod.xProd + ManterinfAdProd(aNFE, inItem);
}

QString TVelDFeDANFeReport::ManterInfCompl(const TNFe& ANFe) const { return ANFe.InfAdic.infCpl; }

namespace {

// "campo: texto" entries joined by ";", with "; " at the end; empty for no
// entries.
template <typename TCollection>
QString observacoes(const TCollection& AObservacoes) {
  QStringList entries;
  for (int i = 0; i < AObservacoes.Count(); ++i)
    entries << AObservacoes.Items(i)->xCampo + QStringLiteral(": ") + AObservacoes.Items(i)->xTexto;
  // Example: entries A/x and B/y give "A: x;B: y; ".
  return entries.isEmpty() ? QString() : entries.join(QLatin1Char(';')) + QStringLiteral("; ");
}

} // namespace

QString TVelDFeDANFeReport::ManterInfContr(const TNFe& ANFe) const {
  return ImprimeInfContr ? observacoes(ANFe.InfAdic.obsCont) : QString();
}

QString TVelDFeDANFeReport::ManterObsFisco(const TNFe& ANFe) const { return observacoes(ANFe.InfAdic.obsFisco); }

QString TVelDFeDANFeReport::ManterProcreferenciado(const TNFe& ANFe) const {
  QStringList entries;
  for (int i = 0; i < ANFe.InfAdic.procRef.Count(); ++i) {
    const TprocRefCollectionItem& proc = *ANFe.InfAdic.procRef.Items(i);
    entries << QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: ") + proc.nProc + QStringLiteral(" - ORIGEM: ") +
                   DescricaoIndicadorProcesso(proc.indProc);
  }
  return entries.isEmpty() ? QString() : entries.join(QLatin1Char(';')) + QStringLiteral("; ");
}

QString TVelDFeDANFeReport::ManterVprod(double dVProd, double dvDesc) const {
  // Example: 100 and a discount of 10 print "90,00" with ImprimeTotalLiquido, else "100,00".
  return FormatDecimalComma(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd, QStringLiteral(",0.00"));
}

QString TVelDFeDANFeReport::ManterCst(TfisCRT dCRT, TfisCSOSNIcms dCSOSN, TfisCSTIcms dCST) const {
  // Only the Simples Nacional regime prints the CSOSN; every other regime prints the ICMS CST.
  return dCRT == crtSimplesNacional ? CSOSNParaCodigo(dCSOSN) : CSTICMSParaCodigo(dCST);
}

QString TVelDFeDANFeReport::ManterdvTotTrib(double dvTotTrib) const {
  // With the option off the item total prints as "0,00", not as an empty text.
  return FormatDecimalComma(ExibeTotalTributosItem ? dvTotTrib : 0, QStringLiteral(",0.00"));
}
