/*
 * Fills a TNFe from the invoice text held by a TLeitor. LerXml charges the document's memory to
 * this thread's budget, reads the Id and versao attributes, then runs the group readers in a fixed
 * order. Each reader makes one element the current group with Extrai at a nesting level and reads
 * its named fields through small conversion helpers. Repeated elements go through lerLista, which
 * clears the list and charges every item before creating it. Items are read one at a time by
 * pointing the reader at each det's span, and the whole document is put back afterwards. Fields of
 * an absent group keep whatever the model held before (the dest group's indIEDest aside); lists
 * are emptied as their reader runs.
 */
#include "fisNFeR.h"

#include "VelBase.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"

#include <type_traits>

namespace {

// What an element of a model list costs beyond its own size: its heap
// block's header and its slot in the list.
constexpr qint64 custoDoBloco = 32;

// What an item of type T costs where the model holds it.
template <typename T>
constexpr qint64 custoNoModelo() {
  // Example: an item of 48 bytes is charged 48 + 32 = 80.
  return static_cast<qint64>(sizeof(T)) + custoDoBloco;
}

// Reads a repeated element: the list is cleared, then element 1, 2, 3 ...
// of the enclosing group is extracted at Nivel until one is missing (each
// found from the one before), and each becomes a new item read by Ler,
// charged to Carga before it is made: its size in the model, plus
// CustoImpressao for an element the receipts print a row of.
template <typename Lista, typename Ler>
void lerLista(TLeitor& Leitor, TVelMemoryCharge& Carga, int Nivel, const TNomeTag& Elemento,
              Lista& Itens, Ler ler, qint64 CustoImpressao = 0) {
  using TItem = std::remove_pointer_t<decltype(Itens.New())>;
  // Cleared first, so reading into a model that already holds items replaces them instead of
  // appending.
  Itens.Clear();
  // The count starts at 1 and the first missing number ends the list, so nothing after a gap is
  // read.
  for (int k = 1; Leitor.Extrai(Nivel, Elemento, u"", k); ++k) {
    // The charge is taken before New allocates the item.
    Carga.Take(custoNoModelo<TItem>() + CustoImpressao, QString::fromUtf16(VelRecusaDownload));
    // Ler reads its fields from the element just extracted, which is the reader's current group at
    // this point.
    ler(*Itens.New());
  }
}

// Given to an address read with no cPais.
constexpr int codigoPaisBrasil = 1058;

}  // namespace

// The reader keeps a reference to the model, so the model must outlive it.
TNFeR::TNFeR(TNFe& AOwner) : FNFe(AOwner) {}

// Fills the caller's buffer from its end and returns a view into it, valid only while the buffer
// lives. The do-while writes one digit even for 0, giving "0"; 24 slots hold the 20 digits of the
// largest quint64. Example: 305 puts '5', '0', '3' at slots 23, 22, 21 and returns the
// three-character view "305".
QStringView TNFeR::textoDoNumero(quint64 Numero, char16_t (&Digitos)[24]) {
  // Written from the end, as the digits come out.
  qsizetype inicio = std::size(Digitos);
  do {
    Digitos[--inicio] = static_cast<char16_t>(u'0' + Numero % 10);
    Numero /= 10;
  } while (Numero != 0);
  return QStringView(Digitos + inicio, static_cast<qsizetype>(std::size(Digitos)) - inicio);
}

// The helpers below read one named field of the current group, fixing the field type so the
// readers name only the tag.
QString TNFeR::texto(const TNomeTag& Tag) const { return FLeitor.rCampoTexto(tcStr, Tag); }

QString TNFeR::especial(const TNomeTag& Tag) const { return FLeitor.rCampoTexto(tcEsp, Tag); }

QString TNFeR::textoAte(const TNomeTag& Tag, qsizetype Limite) const {
  // An empty optional means the text ran over Limite; it is raised as ELimiteNFe naming the tag
  // and the limit.
  std::optional<QString> valor = FLeitor.rCampoTextoAte(Tag, Limite);
  if (!valor)
    throw ELimiteNFe(QStringLiteral("%1 com mais de %2 caracteres").arg(Tag.Nome()).arg(Limite));
  return *std::move(valor);
}

int TNFeR::inteiro(const TNomeTag& Tag) const { return FLeitor.rCampoInteiro(Tag); }

Currency TNFeR::moeda(const TNomeTag& Tag, TfisTipoCampo Tipo) const {
  // A value FromDouble cannot hold, such as one beyond the Currency range, raises EConvertError
  // and ends the reading.
  const double valor = FLeitor.rCampoReal(Tipo, Tag);
  // Most amounts of a document are absent, and so zero.
  return valor == 0 ? Currency() : Currency::FromDouble(valor);
}

// Kept as a double, unlike moeda, for values such as unit prices that need more than four
// decimals.
double TNFeR::real(const TNomeTag& Tag, TfisTipoCampo Tipo) const { return FLeitor.rCampoReal(Tipo, Tag); }

TDateTime TNFeR::dataHora(const TNomeTag& Tag, TfisTipoCampo Tipo) const {
  // The field type Tipo, such as tcDatHor or tcHor, picks the form parsed before AsDateTime
  // converts it.
  return FLeitor.rCampo(Tipo, Tag).AsDateTime();
}

// Returns true when every group was read; every failure is raised instead. The order matters:
// lerIde runs before lerItens because the IPI default in lerImposto looks at Ide.tpNF, and
// lerFinal resets the group to the whole document for the signature.
bool TNFeR::LerXml() {
  // The tag indexes of the document take memory in proportion to it: they
  // go when the reading ends, also when it fails.
  struct TLiberarIndices {
    TLeitor& Leitor;
    // Runs on normal return and while an exception unwinds alike.
    ~TLiberarIndices() { Leitor.LiberarIndices(); }
  } liberar{FLeitor};
  // The full text, used for the charge, the initial group and the quote test below.
  const QString documento = FLeitor.Arquivo();
  // The invoice as its note holds it: the model, the reader, and the text
  // kept beside them (as long as the decoded one, two bytes a character).
  FCarga = TVelMemoryCharge::OfThisThread();
  // Example: a 100,000-character document is charged CustoNota + 200,000.
  FCarga.Take(CustoNota + 2 * static_cast<qint64>(documento.size()),
              QString::fromUtf16(VelRecusaDownload));
  // The whole document is the first group, so level-1 elements and the infNFe attributes are
  // searched in all of it.
  FLeitor.SetGrupo(documento);
  // The quote assumed around an item number that does not open with one:
  // the one the versions use.
  FAspas = documento.contains(QLatin1String("versao=\"")) ? QChar(u'"') : QChar(u'\'');

  FNFe.infNFe.ID = FLeitor.rAtributo(u"Id=", u"infNFe").AsString();
  // An Id with no digit at all, such as a bare "NFe", counts as missing.
  if (KeepDigits(FNFe.infNFe.ID).isEmpty())
    throw Exception(QStringLiteral("Não encontrei o atributo: Id"));
  const QString versao = FLeitor.rAtributo(u"versao=", u"infNFe").AsString();
  // -1 stands for unparsable, so a version written as -1 is rejected as missing too.
  if (ParseDecimalDef(versao, -1) == -1)
    throw Exception(QStringLiteral("Não encontrei o atributo: versao"));
  // A version of 0 or below is stored as is; Versao() reports it as 2.
  FNFe.infNFe.SetVersao(ParseDecimal(versao));

  lerIde();
  lerEmitente();
  lerAvulsa();
  lerDestinatario();
  lerLocal(u"retirada", FNFe.Retirada);
  lerLocal(u"entrega", FNFe.Entrega);
  lerAutXML();
  lerItens();
  lerTotal();
  lerTransporte();
  lerCobranca();
  lerPagamentos();
  lerInformacoesAdicionais();
  lerCana();
  lerFinal();
  return true;
}

void TNFeR::lerIde() {
  // Without ide, every Ide field keeps its previous value.
  if (!FLeitor.Extrai(1, u"ide"))
    return;
  TIde& ide = FNFe.Ide;
  ide.cUF = inteiro(u"cUF");
  ide.cNF = inteiro(u"cNF");
  // A cNF that reads as 0, absent or written so, is stored as -2.
  if (ide.cNF == 0)
    ide.cNF = -2;
  ide.natOp = texto(u"natOp");
  ide.indPag = codigo(CodigoParaIndicadorPagamento, u"indPag");
  ide.modelo = inteiro(u"mod");
  ide.serie = inteiro(u"serie");
  ide.nNF = inteiro(u"nNF");
  // From layout 3.00 on dates carry their time in dhEmi and dhSaiEnt; before it dates and the exit
  // time are separate elements.
  if (versaoMinima(3.0)) {
    // The time-zone offset is dropped: the local time as written is kept.
    ide.dEmi = dataHora(u"dhEmi", tcDatHor);
    ide.dSaiEnt = dataHora(u"dhSaiEnt", tcDatHor);
  } else {
    ide.dEmi = dataHora(u"dEmi");
    ide.dSaiEnt = dataHora(u"dSaiEnt");
    ide.hSaiEnt = dataHora(u"hSaiEnt", tcHor);
  }
  ide.tpNF = codigo(CodigoParaTipoNFe, u"tpNF");
  if (versaoMinima(3.0))
    ide.idDest = codigo(CodigoParaDestinoOperacao, u"idDest");
  ide.cMunFG = inteiro(u"cMunFG");
  ide.tpImp = codigo(CodigoParaTipoImpressao, u"tpImp");
  ide.tpEmis = codigo(CodigoParaTipoEmissao, u"tpEmis");
  ide.cDV = inteiro(u"cDV");
  ide.tpAmb = codigo(CodigoParaTipoAmbiente, u"tpAmb");
  ide.finNFe = codigo(CodigoParaFinalidadeNFe, u"finNFe");
  if (versaoMinima(3.0)) {
    ide.indFinal = codigo(CodigoParaConsumidorFinal, u"indFinal");
    ide.indPres = codigo(CodigoParaPresencaComprador, u"indPres");
  }
  if (versaoMinima(4.0))
    ide.indIntermed = codigo(CodigoParaIndIntermed, u"indIntermed");
  ide.procEmi = codigo(CodigoParaProcessoEmissao, u"procEmi");
  ide.verProc = texto(u"verProc");
  // Read with its time whatever the version.
  ide.dhCont = dataHora(u"dhCont", tcDatHor);
  ide.xJust = texto(u"xJust");

  // Referenced documents: their elements may stand in any order.
  lerLista(FLeitor, FCarga, 2, u"NFref", ide.NFref, [this](TNFrefCollectionItem& ref) {
    ref.refNFe = especial(u"refNFe");
    // A non-blank refNF text marks that kind present; its fields are then read from the NFref item
    // itself, as are those of refNFP below.
    if (!especial(u"refNF").trimmed().isEmpty()) {
      ref.RefNF.cUF = inteiro(u"cUF");
      ref.RefNF.AAMM = especial(u"AAMM");
      ref.RefNF.CNPJ = especial(u"CNPJ");
      ref.RefNF.modelo = inteiro(u"mod");
      ref.RefNF.serie = inteiro(u"serie");
      ref.RefNF.nNF = inteiro(u"nNF");
    }
    if (!especial(u"refNFP").trimmed().isEmpty()) {
      ref.RefNFP.cUF = inteiro(u"cUF");
      ref.RefNFP.AAMM = especial(u"AAMM");
      ref.RefNFP.CNPJCPF = FLeitor.rCampoCNPJCPF();
      ref.RefNFP.IE = especial(u"IE");
      // Kept as text of the integer, so a mod written "04" is stored as "4".
      ref.RefNFP.modelo = QString::number(inteiro(u"mod"));
      ref.RefNFP.serie = inteiro(u"serie");
      ref.RefNFP.nNF = inteiro(u"nNF");
    }
    ref.refCTe = especial(u"refCTe");
    // Read for every reference, whichever kind it is, so the ECF model comes from the same mod the
    // other kinds use.
    ref.RefECF.modelo = codigo(CodigoParaECFModRef, u"mod");
    ref.RefECF.nECF = texto(u"nECF");
    ref.RefECF.nCOO = texto(u"nCOO");
  });
}

// Reads an address from the current group, which the caller has made enderEmit or enderDest.
void TNFeR::lerEndereco(TenderEmit& Endereco) {
  Endereco.xLgr = texto(u"xLgr");
  Endereco.nro = texto(u"nro");
  Endereco.xCpl = texto(u"xCpl");
  Endereco.xBairro = texto(u"xBairro");
  Endereco.cMun = inteiro(u"cMun");
  Endereco.xMun = texto(u"xMun");
  Endereco.UF = texto(u"UF");
  Endereco.CEP = inteiro(u"CEP");
  Endereco.cPais = inteiro(u"cPais");
  Endereco.xPais = texto(u"xPais");
  Endereco.fone = texto(u"fone");
  // An address that names no country is in Brazil.
  if (Endereco.cPais == 0)
    Endereco.cPais = codigoPaisBrasil;
  if (Endereco.xPais.isEmpty())
    Endereco.xPais = QStringLiteral("BRASIL");
}

void TNFeR::lerEmitente() {
  if (!FLeitor.Extrai(1, u"emit"))
    return;
  TEmit& emitente = FNFe.Emit;
  emitente.CNPJCPF = FLeitor.rCampoCNPJCPF();
  emitente.xNome = texto(u"xNome");
  emitente.xFant = texto(u"xFant");
  emitente.IE = texto(u"IE");
  emitente.IEST = texto(u"IEST");
  emitente.IM = texto(u"IM");
  emitente.CNAE = texto(u"CNAE");
  emitente.CRT = codigo(CodigoParaCRT, u"CRT");

  // The issuer's own fields are read first, while emit is still the current group; after this
  // Extrai the address is.
  if (FLeitor.Extrai(2, u"enderEmit"))
    lerEndereco(emitente.EnderEmit);
}

void TNFeR::lerAvulsa() {
  if (!FLeitor.Extrai(1, u"avulsa"))
    return;
  TAvulsa& avulsa = FNFe.Avulsa;
  avulsa.CNPJ = texto(u"CNPJ");
  avulsa.xOrgao = texto(u"xOrgao");
  avulsa.matr = texto(u"matr");
  avulsa.xAgente = texto(u"xAgente");
  avulsa.fone = texto(u"fone");
  avulsa.UF = texto(u"UF");
  avulsa.nDAR = texto(u"nDAR");
  avulsa.dEmi = dataHora(u"dEmi");
  avulsa.vDAR = moeda(u"vDAR");
  avulsa.repEmi = texto(u"repEmi");
  avulsa.dPag = dataHora(u"dPag");
}

void TNFeR::lerDestinatario() {
  TDest& dest = FNFe.Dest;
  // Without dest, the recipient is taken as a non-contributor; its other fields keep their
  // previous values.
  if (!FLeitor.Extrai(1, u"dest")) {
    dest.indIEDest = inNaoContribuinte;
    return;
  }
  dest.CNPJCPF = FLeitor.rCampoCNPJCPF();
  // idEstrangeiro, indIEDest and IM exist from layout 3.00 on and are read only then.
  if (versaoMinima(3.0))
    dest.idEstrangeiro = texto(u"idEstrangeiro");
  dest.xNome = texto(u"xNome");
  if (versaoMinima(3.0))
    dest.indIEDest = codigo(CodigoParaIndIEDest, u"indIEDest");
  dest.IE = texto(u"IE");
  dest.ISUF = texto(u"ISUF");
  if (versaoMinima(3.0))
    dest.IM = texto(u"IM");
  dest.Email = texto(u"email");

  if (FLeitor.Extrai(2, u"enderDest"))
    lerEndereco(dest.EnderDest);
}

// Reads a pick-up or delivery place, named by Elemento, whose address fields stand directly in it;
// unlike lerEndereco, no country default is applied.
void TNFeR::lerLocal(const TNomeTag& Elemento, TRetirada& Local) {
  if (!FLeitor.Extrai(1, Elemento))
    return;
  Local.CNPJCPF = FLeitor.rCampoCNPJCPF();
  Local.xNome = texto(u"xNome");
  Local.xLgr = texto(u"xLgr");
  Local.nro = texto(u"nro");
  Local.xCpl = texto(u"xCpl");
  Local.xBairro = texto(u"xBairro");
  Local.cMun = inteiro(u"cMun");
  Local.xMun = texto(u"xMun");
  Local.UF = texto(u"UF");
  Local.CEP = inteiro(u"CEP");
  Local.cPais = inteiro(u"cPais");
  Local.xPais = texto(u"xPais");
  Local.fone = texto(u"fone");
  Local.Email = texto(u"email");
  Local.IE = texto(u"IE");
}

void TNFeR::lerAutXML() {
  // Each authorised party is a level-1 autXML holding only a CNPJ or CPF.
  lerLista(FLeitor, FCarga, 1, u"autXML", FNFe.autXML,
           [this](TautXMLCollectionItem& aut) { aut.CNPJCPF = FLeitor.rCampoCNPJCPF(); });
}

// ---- Items ----

void TNFeR::lerItens() {
  // The whole text, put back as the reader's text once the items are read.
  const QString documento = FLeitor.Arquivo();

  // The items stand between the first item and the totals. Each one is read
  // alone, so that every search sees the text of that item only.
  FNFe.Det.Clear();
  // Positions in the whole document; with "<total" missing, or standing before the first item, no
  // item is read and the list stays empty.
  const qsizetype primeiro = TLeitor::PosTexto(u"<det nItem=", documento);
  const qsizetype total = TLeitor::PosTexto(u"<total", documento);
  if (primeiro < 0 || total <= primeiro)
    return;
  // Line breaks CR LF are taken out of the items; without any, the items are
  // read in place, through the index of the whole document.
  QString bloco = documento;
  qsizetype posicao = primeiro;
  qsizetype fimBloco = total;
  // The search covers only the span of the items, and a lone LF is not removed. Once copied,
  // positions count from the block's start, so posicao becomes 0 and the end the block's size.
  if (TLeitor::PosTexto(documento, primeiro, total, u"\r\n") >= 0) {
    bloco = documento.mid(primeiro, total - primeiro);
    bloco.remove(QLatin1String("\r\n"));
    posicao = 0;
    fimBloco = bloco.size();
  }
  const QStringView itens(bloco);

  // "<det nItem=" and "</det>" through the index of the text.
  const auto inicioDeItem = [&](qsizetype Desde) {
    // PosTag finds the next det opening tag; p + 5 steps over "<det ", so a det whose text there
    // is not nItem= is passed over and the search moves one character on.
    for (qsizetype p = FLeitor.PosTag(bloco, Desde, fimBloco, u"det", false, u' '); p >= 0;
         p = FLeitor.PosTag(bloco, p + 1, fimBloco, u"det", false, u' '))
      if (QStringView(bloco).sliced(p + 5).startsWith(u"nItem="))
        return p;
    return qsizetype(-1);
  };
  for (;;) {
    const qsizetype inicio = inicioDeItem(posicao);
    // The first "</det>" from posicao on closes the item found.
    const qsizetype fimTag = FLeitor.PosTag(bloco, posicao, fimBloco, u"det", true, u'>');
    // The loop ends when no item opens, or when the next closing tag stands before the next
    // opening one.
    if (inicio < 0 || fimTag < inicio)
      break;
    // Checked before the item is charged or made, so the list never holds more than MaximoItens
    // items.
    if (FNFe.Det.Count() >= MaximoItens)
      throw ELimiteNFe(QStringLiteral("NF-e com mais de %1 itens").arg(MaximoItens));
    FCarga.Take(custoNoModelo<TDetCollectionItem>() + CustoImpressaoItem,
                QString::fromUtf16(VelRecusaDownload));
    // "</det>" is six characters, so fim is just past the item's closing tag.
    const qsizetype fim = fimTag + 6;
    const QStringView atual = itens.sliced(inicio, fim - inicio);
    // The reader now searches only [inicio, fim) of the block, the text of this item.
    FLeitor.SetArquivo(bloco, inicio, fim);

    // The item's number, between the quotes after nItem=: the quote it opens
    // with, which need not be the one of the other attributes.
    const qsizetype inicioNumero = atual.indexOf(u"nItem=") + 7;
    // The bound test keeps a tag cut off right after nItem= from being read past its end.
    const QChar abertura = inicioNumero <= atual.size() ? atual[inicioNumero - 1] : QChar();
    const QChar aspas = abertura == u'"' || abertura == u'\'' ? abertura : FAspas;
    const qsizetype fimNumero = atual.indexOf(aspas, inicioNumero);
    const QStringView numero =
        fimNumero < 0 ? QStringView() : atual.sliced(inicioNumero, fimNumero - inicioNumero);
    const int nItem = TValorCampo::Texto(numero.toString()).AsInteger();
    // The next search starts after this item's closing tag.
    posicao = fim;

    // Rebuilt from the item's own quote and number, as in det nItem="3", for Extrai to make this
    // item the current group.
    const QString inicioItem =
        QStringLiteral("det nItem=") + aspas + QString::number(nItem) + aspas;
    FLeitor.Extrai(1, TNomeTag(inicioItem), u"det");
    // The item is made only after the charge, the limit check and the extraction.
    TDetCollectionItem& item = *FNFe.Det.New();
    item.Prod.nItem = nItem;
    lerItem(item);
  }
  // Readers after lerItens search the whole document again.
  FLeitor.SetArquivo(documento);
}

void TNFeR::lerItem(TDetCollectionItem& Item) {
  // Read from the whole det before prod becomes the current group.
  Item.infAdProd = texto(u"infAdProd");

  // prod, then imposto, each becomes the current group in turn before its reader runs.
  FLeitor.Extrai(2, u"prod");
  lerProduto(Item.Prod);

  FLeitor.Extrai(2, u"imposto");
  lerImposto(Item);

  if (FLeitor.Extrai(2, u"impostoDevol")) {
    Item.pDevol = moeda(u"pDevol");
    // The returned IPI sits inside impostoDevol, one level down.
    if (FLeitor.Extrai(3, u"IPI"))
      Item.vIPIDevol = moeda(u"vIPIDevol");
  }

  if (FLeitor.Extrai(2, u"obsItem")) {
    if (FLeitor.Extrai(3, u"obsCont")) {
      // xCampo is an attribute of obsCont, xTexto an element inside it.
      Item.obsCont.xCampo = FLeitor.rAtributo(u"xCampo").AsString();
      Item.obsCont.xTexto = texto(u"xTexto");
    }
    if (FLeitor.Extrai(3, u"obsFisco")) {
      Item.obsFisco.xCampo = FLeitor.rAtributo(u"xCampo").AsString();
      Item.obsFisco.xTexto = texto(u"xTexto");
    }
  }
}

void TNFeR::lerProduto(TProd& Prod) {
  // Read whether or not the product is present: an absent one reads empty.
  Prod.cProd = texto(u"cProd");
  Prod.cEAN = texto(u"cEAN");
  Prod.cBarra = texto(u"cBarra");
  Prod.xProd = texto(u"xProd");
  Prod.NCM = texto(u"NCM");
  Prod.CEST = texto(u"CEST");
  if (versaoMinima(4.0)) {
    Prod.indEscala = codigo(CodigoParaIndEscala, u"indEscala");
    Prod.CNPJFab = texto(u"CNPJFab");
    Prod.cBenef = texto(u"cBenef");
  }
  Prod.EXTIPI = texto(u"EXTIPI");
  Prod.CFOP = especial(u"CFOP");
  Prod.uCom = texto(u"uCom");
  // Quantities keep four decimals (tcDe4); unit prices below stay doubles through real.
  Prod.qCom = moeda(u"qCom", tcDe4);
  Prod.vUnCom = real(u"vUnCom");
  Prod.vProd = moeda(u"vProd");
  Prod.cEANTrib = texto(u"cEANTrib");
  Prod.cBarraTrib = texto(u"cBarraTrib");
  Prod.uTrib = texto(u"uTrib");
  Prod.qTrib = moeda(u"qTrib", tcDe4);
  Prod.vUnTrib = real(u"vUnTrib");
  Prod.vFrete = moeda(u"vFrete");
  Prod.vSeg = moeda(u"vSeg");
  Prod.vDesc = moeda(u"vDesc");
  Prod.vOutro = moeda(u"vOutro");
  // Read as a number, so that "1" and "1.00" are both the code 1.
  Prod.IndTot = codigoDe(CodigoParaIndicadorTotal, FLeitor.rCampo(tcDe2, u"indTot").AsString());
  Prod.xPed = texto(u"xPed");
  Prod.nItemPed = texto(u"nItemPed");
  Prod.nRECOPI = texto(u"nRECOPI");
  Prod.nFCI = texto(u"nFCI");

  // Each list below is read at level 3, inside prod, and its items are charged like the items of
  // any other list.
  lerLista(FLeitor, FCarga, 3, u"NVE", Prod.NVE,
           [this](TNVECollectionItem& nve) { nve.NVE = texto(u"NVE"); });

  lerLista(FLeitor, FCarga, 3, u"DI", Prod.DI, [this](TDICollectionItem& di) {
    di.nDi = texto(u"nDI");
    di.dDi = dataHora(u"dDI");
    di.xLocDesemb = texto(u"xLocDesemb");
    di.UFDesemb = texto(u"UFDesemb");
    di.dDesemb = dataHora(u"dDesemb");
    // Read as numbers, so that "01" and "1" are the same code.
    di.tpViaTransp = codigoDeNumero(CodigoParaTipoViaTransp, inteiro(u"tpViaTransp"));
    di.vAFRMM = moeda(u"vAFRMM");
    di.tpIntermedio = codigoDeNumero(CodigoParaTipoIntermedio, inteiro(u"tpIntermedio"));
    di.CNPJ = FLeitor.rCampoCNPJCPF();
    di.UFTerceiro = texto(u"UFTerceiro");
    di.cExportador = texto(u"cExportador");
    // The additions of this import declaration, one level further down, charged and cleared like
    // any list.
    lerLista(FLeitor, FCarga, 4, u"adi", di.adi, [this](TAdiCollectionItem& adi) {
      adi.nAdicao = inteiro(u"nAdicao");
      adi.nSeqAdi = inteiro(u"nSeqAdic");
      adi.cFabricante = texto(u"cFabricante");
      adi.vDescDI = moeda(u"vDescDI");
      adi.nDraw = texto(u"nDraw");
    });
  });

  lerLista(FLeitor, FCarga, 3, u"detExport", Prod.detExport, [this](TdetExportCollectionItem& exp) {
    exp.nDraw = texto(u"nDraw");
    // nDraw is read from detExport first; exportInd then becomes the group for nRE, chNFe and
    // qExport.
    FLeitor.Extrai(4, u"exportInd");
    exp.nRE = texto(u"nRE");
    exp.chNFe = texto(u"chNFe");
    exp.qExport = moeda(u"qExport", tcDe4);
  });

  lerLista(FLeitor, FCarga, 3, u"rastro", Prod.rastro, [this](TRastroCollectionItem& rastro) {
    rastro.nLote = texto(u"nLote");
    // Lot quantities keep three decimals.
    rastro.qLote = moeda(u"qLote", tcDe3);
    rastro.dFab = dataHora(u"dFab");
    rastro.dVal = dataHora(u"dVal");
    rastro.cAgreg = texto(u"cAgreg");
  });

  // A single vehicle group, not a list: when absent, veicProd keeps its previous values.
  if (FLeitor.Extrai(3, u"veicProd")) {
    TveicProd& veic = Prod.veicProd;
    veic.tpOP = codigo(CodigoParaTipoOperacao, u"tpOP");
    veic.chassi = texto(u"chassi");
    veic.cCor = texto(u"cCor");
    veic.xCor = texto(u"xCor");
    veic.pot = texto(u"pot");
    veic.Cilin = texto(u"Cilin");
    veic.pesoL = texto(u"pesoL");
    veic.pesoB = texto(u"pesoB");
    veic.nSerie = texto(u"nSerie");
    veic.tpComb = texto(u"tpComb");
    veic.nMotor = texto(u"nMotor");
    veic.CMT = texto(u"CMT");
    veic.dist = texto(u"dist");
    veic.anoMod = inteiro(u"anoMod");
    veic.anoFab = inteiro(u"anoFab");
    veic.tpPint = texto(u"tpPint");
    veic.tpVeic = inteiro(u"tpVeic");
    veic.espVeic = inteiro(u"espVeic");
    veic.VIN = texto(u"VIN");
    veic.condVeic = codigo(CodigoParaCondicaoVeiculo, u"condVeic");
    veic.cMod = texto(u"cMod");
    veic.cCorDENATRAN = texto(u"cCorDENATRAN");
    veic.lota = inteiro(u"lota");
    veic.tpRest = inteiro(u"tpRest");
  }

  lerLista(FLeitor, FCarga, 3, u"med", Prod.med, [this](TmedCollectionItem& med) {
    med.cProdANVISA = texto(u"cProdANVISA");
    med.xMotivoIsencao = texto(u"xMotivoIsencao");
    med.nLote = texto(u"nLote");
    med.qLote = moeda(u"qLote", tcDe3);
    med.dFab = dataHora(u"dFab");
    med.dVal = dataHora(u"dVal");
    med.vPMC = moeda(u"vPMC");
  });

  lerLista(FLeitor, FCarga, 3, u"arma", Prod.arma, [this](TarmaCollectionItem& arma) {
    arma.tpArma = codigo(CodigoParaTipoArma, u"tpArma");
    arma.nSerie = texto(u"nSerie");
    arma.nCano = texto(u"nCano");
    arma.descr = texto(u"descr");
  });

  if (FLeitor.Extrai(3, u"comb"))
    lerCombustivel(Prod.comb);
}

void TNFeR::lerCombustivel(TComb& Comb) {
  Comb.cProdANP = inteiro(u"cProdANP");
  // Percentages of the fuel keep four decimals.
  Comb.pMixGN = moeda(u"pMixGN", tcDe4);
  Comb.descANP = texto(u"descANP");
  Comb.pGLP = moeda(u"pGLP", tcDe4);
  Comb.pGNn = moeda(u"pGNn", tcDe4);
  Comb.pGNi = moeda(u"pGNi", tcDe4);
  Comb.vPart = moeda(u"vPart");
  Comb.CODIF = especial(u"CODIF");
  Comb.qTemp = moeda(u"qTemp", tcDe4);
  // The first UFCons of the fuel group, whichever group it stands in.
  Comb.UFcons = texto(u"UFCons");
  // The same state is given to ICMSCons, so it has one even when that group is absent; a present
  // ICMSCons replaces it with its own UFcons.
  Comb.ICMSCons.UFcons = Comb.UFcons;

  // Each subgroup below is optional and, when absent, keeps its previous values.
  if (FLeitor.Extrai(4, u"CIDE")) {
    Comb.CIDE.qBCProd = moeda(u"qBCProd", tcDe4);
    Comb.CIDE.vAliqProd = moeda(u"vAliqProd", tcDe4);
    Comb.CIDE.vCIDE = moeda(u"vCIDE");
  }
  if (FLeitor.Extrai(4, u"encerrante")) {
    Comb.encerrante.nBico = inteiro(u"nBico");
    Comb.encerrante.nBomba = inteiro(u"nBomba");
    Comb.encerrante.nTanque = inteiro(u"nTanque");
    // Meter readings keep three decimals.
    Comb.encerrante.vEncIni = moeda(u"vEncIni", tcDe3);
    Comb.encerrante.vEncFin = moeda(u"vEncFin", tcDe3);
  }
  if (FLeitor.Extrai(4, u"ICMSComb")) {
    Comb.ICMS.vBCICMS = moeda(u"vBCICMS");
    Comb.ICMS.vICMS = moeda(u"vICMS");
    Comb.ICMS.vBCICMSST = moeda(u"vBCICMSST");
    Comb.ICMS.vICMSST = moeda(u"vICMSST");
  }
  if (FLeitor.Extrai(4, u"ICMSInter")) {
    Comb.ICMSInter.vBCICMSSTDest = moeda(u"vBCICMSSTDest");
    Comb.ICMSInter.vICMSSTDest = moeda(u"vICMSSTDest");
  }
  if (FLeitor.Extrai(4, u"ICMSCons")) {
    Comb.ICMSCons.vBCICMSSTCons = moeda(u"vBCICMSSTCons");
    Comb.ICMSCons.vICMSSTCons = moeda(u"vICMSSTCons");
    Comb.ICMSCons.UFcons = texto(u"UFcons");
  }
}

void TNFeR::lerImposto(TDetCollectionItem& Item) {
  // Read whether or not the taxes are present: absent ones read empty.
  TImposto& imposto = Item.Imposto;
  // Read while imposto is the current group, before any tax group is extracted.
  imposto.vTotTrib = moeda(u"vTotTrib");

  if (FLeitor.Extrai(3, u"ICMS"))
    lerICMS(imposto.ICMS);

  if (FLeitor.Extrai(3, u"ICMSUFDest")) {
    TICMSUFDest& uf = imposto.ICMSUFDest;
    uf.vBCUFDest = moeda(u"vBCUFDest");
    uf.vBCFCPUFDest = moeda(u"vBCFCPUFDest");
    uf.pFCPUFDest = moeda(u"pFCPUFDest");
    uf.pICMSUFDest = moeda(u"pICMSUFDest");
    uf.pICMSInter = moeda(u"pICMSInter");
    uf.pICMSInterPart = moeda(u"pICMSInterPart");
    uf.vFCPUFDest = moeda(u"vFCPUFDest");
    uf.vICMSUFDest = moeda(u"vICMSUFDest");
    uf.vICMSUFRemet = moeda(u"vICMSUFRemet");
  }

  if (FLeitor.Extrai(3, u"IPI")) {
    TIPI& ipi = imposto.IPI;
    ipi.clEnq = texto(u"clEnq");
    ipi.CNPJProd = texto(u"CNPJProd");
    ipi.cSelo = texto(u"cSelo");
    ipi.qSelo = inteiro(u"qSelo");
    ipi.cEnq = texto(u"cEnq");
    // Without IPITrib or IPINT the situation follows the invoice's direction.
    if (FNFe.Ide.tpNF == tnEntrada)
      ipi.CST = ipi53;
    else if (FNFe.Ide.tpNF == tnSaida)
      ipi.CST = ipi03;
    // The default above depends on lerIde having run first; a tpNF other than these two leaves the
    // CST as before. An IPITrib or IPINT present replaces the default with its own CST.
    if (FLeitor.Extrai(3, u"IPITrib")) {
      ipi.CST = codigo(CodigoParaCstIpi, u"CST");
      ipi.vBC = moeda(u"vBC");
      ipi.qUnid = moeda(u"qUnid", tcDe4);
      ipi.vUnid = moeda(u"vUnid", tcDe4);
      ipi.pIPI = moeda(u"pIPI");
      ipi.vIPI = moeda(u"vIPI");
    }
    if (FLeitor.Extrai(3, u"IPINT"))
      ipi.CST = codigo(CodigoParaCstIpi, u"CST");
  }

  if (FLeitor.Extrai(3, u"II")) {
    imposto.II.vBc = moeda(u"vBC");
    imposto.II.vDespAdu = moeda(u"vDespAdu");
    imposto.II.vII = moeda(u"vII");
    imposto.II.vIOF = moeda(u"vIOF");
  }

  if (FLeitor.Extrai(3, u"PIS")) {
    TPIS& pis = imposto.PIS;
    pis.CST = codigo(CodigoParaCstPis, u"CST");
    pis.vBC = moeda(u"vBC");
    pis.pPIS = moeda(u"pPIS");
    pis.vPIS = moeda(u"vPIS");
    pis.qBCProd = moeda(u"qBCProd", tcDe4);
    pis.vAliqProd = moeda(u"vAliqProd", tcDe4);
  }

  if (FLeitor.Extrai(3, u"PISST")) {
    TPISST& pisst = imposto.PISST;
    pisst.vBc = moeda(u"vBC");
    pisst.pPis = moeda(u"pPIS");
    pisst.qBCProd = moeda(u"qBCProd", tcDe4);
    pisst.vAliqProd = moeda(u"vAliqProd", tcDe4);
    pisst.vPIS = moeda(u"vPIS");
    pisst.indSomaPISST = codigo(CodigoParaIndSomaPISST, u"indSomaPISST");
  }

  if (FLeitor.Extrai(3, u"COFINS")) {
    TCOFINS& cofins = imposto.COFINS;
    cofins.CST = codigo(CodigoParaCstCofins, u"CST");
    cofins.vBC = moeda(u"vBC");
    cofins.pCOFINS = moeda(u"pCOFINS");
    cofins.qBCProd = moeda(u"qBCProd", tcDe4);
    cofins.vAliqProd = moeda(u"vAliqProd", tcDe4);
    cofins.vCOFINS = moeda(u"vCOFINS");
  }

  if (FLeitor.Extrai(3, u"COFINSST")) {
    TCOFINSST& cofinsst = imposto.COFINSST;
    cofinsst.vBC = moeda(u"vBC");
    cofinsst.pCOFINS = moeda(u"pCOFINS");
    cofinsst.qBCProd = moeda(u"qBCProd", tcDe4);
    cofinsst.vAliqProd = moeda(u"vAliqProd", tcDe4);
    cofinsst.vCOFINS = moeda(u"vCOFINS");
    cofinsst.indSomaCOFINSST = codigo(CodigoParaIndSomaCOFINSST, u"indSomaCOFINSST");
  }

  if (FLeitor.Extrai(3, u"ISSQN")) {
    TISSQN& issqn = imposto.ISSQN;
    issqn.vBC = moeda(u"vBC");
    issqn.vAliq = moeda(u"vAliq");
    issqn.vISSQN = moeda(u"vISSQN");
    issqn.cMunFG = inteiro(u"cMunFG");
    issqn.cListServ = texto(u"cListServ");
    issqn.cSitTrib = codigo(CodigoParaISSQNcSitTrib, u"cSitTrib");
    issqn.vDeducao = moeda(u"vDeducao");
    issqn.vOutro = moeda(u"vOutro");
    issqn.vDescIncond = moeda(u"vDescIncond");
    issqn.vDescCond = moeda(u"vDescCond");
    issqn.vISSRet = moeda(u"vISSRet");
    issqn.indISS = codigo(CodigoParaIndISS, u"indISS");
    issqn.cServico = texto(u"cServico");
    issqn.cMun = inteiro(u"cMun");
    issqn.cPais = inteiro(u"cPais");
    issqn.nProcesso = texto(u"nProcesso");
    issqn.indIncentivo = codigo(CodigoParaIndIncentivo, u"indIncentivo");
  }
}

void TNFeR::lerICMS(TICMS& ICMS) {
  // One group wraps whichever variant the item carries; every variant's
  // fields are searched in it.
  ICMS.orig = codigo(CodigoParaOrigemMercadoria, u"orig");
  // An ICMSPart or ICMSST variant can change this code below.
  ICMS.CST = codigo(CodigoParaCSTICMS, u"CST");
  // Read as a number, so that an absent CSOSN is the unknown code 0.
  ICMS.CSOSN = codigoDeNumero(CodigoParaCSOSN, inteiro(u"CSOSN"));
  ICMS.modBC = codigo(CodigoParaDeterminacaoBaseIcms, u"modBC");
  ICMS.pRedBC = moeda(u"pRedBC");
  ICMS.vBC = moeda(u"vBC");
  ICMS.pICMS = moeda(u"pICMS");
  ICMS.vICMSOp = moeda(u"vICMSOp");
  ICMS.pDif = moeda(u"pDif", tcDe4);
  ICMS.vICMSDif = moeda(u"vICMSDif");
  ICMS.vICMS = moeda(u"vICMS");
  ICMS.vBCFCP = moeda(u"vBCFCP");
  ICMS.pFCP = moeda(u"pFCP", tcDe4);
  ICMS.vFCP = moeda(u"vFCP");
  ICMS.modBCST = codigo(CodigoParaDeterminacaoBaseIcmsST, u"modBCST");
  ICMS.pMVAST = moeda(u"pMVAST");
  ICMS.pRedBCST = moeda(u"pRedBCST");
  ICMS.vBCST = moeda(u"vBCST");
  ICMS.pICMSST = moeda(u"pICMSST");
  ICMS.vICMSST = moeda(u"vICMSST");
  ICMS.vBCFCPST = moeda(u"vBCFCPST");
  ICMS.pFCPST = moeda(u"pFCPST", tcDe4);
  ICMS.vFCPST = moeda(u"vFCPST");
  ICMS.UFST = texto(u"UFST");
  ICMS.pBCOp = moeda(u"pBCOp");
  ICMS.vBCSTRet = moeda(u"vBCSTRet");
  ICMS.vICMSSTRet = moeda(u"vICMSSTRet");
  ICMS.vICMSDeson = moeda(u"vICMSDeson");
  ICMS.vBCFCPSTRet = moeda(u"vBCFCPSTRet");
  ICMS.pFCPSTRet = moeda(u"pFCPSTRet", tcDe4);
  ICMS.vFCPSTRet = moeda(u"vFCPSTRet");
  ICMS.pST = moeda(u"pST", tcDe4);
  ICMS.motDesICMS = codigo(CodigoParaMotivoDesoneracaoICMS, u"motDesICMS");
  ICMS.pCredSN = moeda(u"pCredSN");
  ICMS.vCredICMSSN = moeda(u"vCredICMSSN");
  ICMS.vBCSTDest = moeda(u"vBCSTDest");
  ICMS.vICMSSTDest = moeda(u"vICMSSTDest");
  ICMS.pRedBCEfet = moeda(u"pRedBCEfet", tcDe4);
  ICMS.vBCEfet = moeda(u"vBCEfet");
  ICMS.pICMSEfet = moeda(u"pICMSEfet", tcDe4);
  ICMS.vICMSEfet = moeda(u"vICMSEfet");
  ICMS.vICMSSTDeson = moeda(u"vICMSSTDeson");
  ICMS.motDesICMSST = codigo(CodigoParaMotivoDesoneracaoICMS, u"motDesICMSST");
  ICMS.pFCPDif = moeda(u"pFCPDif", tcDe4);
  ICMS.vFCPDif = moeda(u"vFCPDif");
  ICMS.vFCPEfet = moeda(u"vFCPEfet");
  ICMS.vICMSSubstituto = moeda(u"vICMSSubstituto");

  // The sharing (ICMSPart) and retained-tax (ICMSST) variants carry plain
  // situation codes; their own values tell them apart.
  if (FLeitor.Extrai(4, u"ICMSPart")) {
    // ICMSPart is tested first, so it wins when both are found. Example: CST 10 inside ICMSPart
    // becomes cstPart10; any code other than 10 and 90 is kept.
    if (ICMS.CST == cst10)
      ICMS.CST = cstPart10;
    else if (ICMS.CST == cst90)
      ICMS.CST = cstPart90;
  } else if (FLeitor.Extrai(4, u"ICMSST")) {
    // Likewise CST 41 inside ICMSST becomes cstRep41 and CST 60 cstRep60; others are kept.
    if (ICMS.CST == cst41)
      ICMS.CST = cstRep41;
    else if (ICMS.CST == cst60)
      ICMS.CST = cstRep60;
  }
}

// ---- Totals and the rest ----

void TNFeR::lerTotal() {
  // Without total, every total keeps its previous value.
  if (!FLeitor.Extrai(1, u"total"))
    return;
  TTotal& total = FNFe.Total;
  if (FLeitor.Extrai(2, u"ICMSTot")) {
    TICMSTot& icms = total.ICMSTot;
    icms.vBC = moeda(u"vBC");
    icms.vICMS = moeda(u"vICMS");
    icms.vICMSDeson = moeda(u"vICMSDeson");
    icms.vFCPUFDest = moeda(u"vFCPUFDest");
    icms.vICMSUFDest = moeda(u"vICMSUFDest");
    icms.vICMSUFRemet = moeda(u"vICMSUFRemet");
    icms.vFCP = moeda(u"vFCP");
    icms.vBCST = moeda(u"vBCST");
    icms.vST = moeda(u"vST");
    icms.vFCPST = moeda(u"vFCPST");
    icms.vFCPSTRet = moeda(u"vFCPSTRet");
    icms.vProd = moeda(u"vProd");
    icms.vFrete = moeda(u"vFrete");
    icms.vSeg = moeda(u"vSeg");
    icms.vDesc = moeda(u"vDesc");
    icms.vII = moeda(u"vII");
    icms.vIPI = moeda(u"vIPI");
    icms.vIPIDevol = moeda(u"vIPIDevol");
    icms.vPIS = moeda(u"vPIS");
    icms.vCOFINS = moeda(u"vCOFINS");
    icms.vOutro = moeda(u"vOutro");
    icms.vNF = moeda(u"vNF");
    icms.vTotTrib = moeda(u"vTotTrib");
  }
  if (FLeitor.Extrai(2, u"ISSQNtot")) {
    TISSQNtot& issqn = total.ISSQNtot;
    issqn.vServ = moeda(u"vServ");
    issqn.vBC = moeda(u"vBC");
    issqn.vISS = moeda(u"vISS");
    issqn.vPIS = moeda(u"vPIS");
    issqn.vCOFINS = moeda(u"vCOFINS");
    // The competence date, deductions, discounts, retention and regime exist from layout 3.00 on.
    if (versaoMinima(3.0)) {
      issqn.dCompet = dataHora(u"dCompet");
      issqn.vDeducao = moeda(u"vDeducao");
      issqn.vOutro = moeda(u"vOutro");
      issqn.vDescIncond = moeda(u"vDescIncond");
      issqn.vDescCond = moeda(u"vDescCond");
      issqn.vISSRet = moeda(u"vISSRet");
      issqn.cRegTrib = codigo(CodigoParaRegTribISSQN, u"cRegTrib");
    }
  }
  if (FLeitor.Extrai(2, u"retTrib")) {
    TretTrib& ret = total.retTrib;
    ret.vRetPIS = moeda(u"vRetPIS");
    ret.vRetCOFINS = moeda(u"vRetCOFINS");
    ret.vRetCSLL = moeda(u"vRetCSLL");
    ret.vBCIRRF = moeda(u"vBCIRRF");
    ret.vIRRF = moeda(u"vIRRF");
    ret.vBCRetPrev = moeda(u"vBCRetPrev");
    ret.vRetPrev = moeda(u"vRetPrev");
  }
}

void TNFeR::lerTransporte() {
  if (!FLeitor.Extrai(1, u"transp"))
    return;
  TTransp& transp = FNFe.Transp;
  // modFrete, vagao and balsa are read from transp itself before any subgroup becomes current.
  transp.modFrete = codigo(CodigoParaModalidadeFrete, u"modFrete");
  transp.vagao = texto(u"vagao");
  transp.balsa = texto(u"balsa");

  if (FLeitor.Extrai(2, u"transporta")) {
    transp.Transporta.CNPJCPF = FLeitor.rCampoCNPJCPF();
    transp.Transporta.xNome = texto(u"xNome");
    transp.Transporta.IE = texto(u"IE");
    transp.Transporta.xEnder = texto(u"xEnder");
    transp.Transporta.xMun = texto(u"xMun");
    transp.Transporta.UF = texto(u"UF");
  }
  if (FLeitor.Extrai(2, u"retTransp")) {
    transp.retTransp.vServ = moeda(u"vServ");
    transp.retTransp.vBCRet = moeda(u"vBCRet");
    transp.retTransp.pICMSRet = moeda(u"pICMSRet");
    transp.retTransp.vICMSRet = moeda(u"vICMSRet");
    transp.retTransp.CFOP = especial(u"CFOP");
    // A strict conversion: a missing or non-numeric municipality is an error.
    transp.retTransp.cMunFG = FLeitor.rCampo(tcStr, u"cMunFG").AsInteger();
  }
  if (FLeitor.Extrai(2, u"veicTransp")) {
    transp.veicTransp.placa = texto(u"placa");
    transp.veicTransp.UF = texto(u"UF");
    transp.veicTransp.RNTC = texto(u"RNTC");
  }
  // Trailers and volumes are repeated level-2 elements of transp; each volume's seals are a
  // level-3 list inside it.
  lerLista(FLeitor, FCarga, 2, u"reboque", transp.Reboque, [this](TreboqueCollectionItem& reboque) {
    reboque.placa = texto(u"placa");
    reboque.UF = texto(u"UF");
    reboque.RNTC = texto(u"RNTC");
  });
  lerLista(FLeitor, FCarga, 2, u"vol", transp.Vol, [this](TVolCollectionItem& vol) {
    vol.qVol = inteiro(u"qVol");
    vol.esp = texto(u"esp");
    vol.marca = texto(u"marca");
    vol.nVol = texto(u"nVol");
    // Weights keep three decimals.
    vol.pesoL = moeda(u"pesoL", tcDe3);
    vol.pesoB = moeda(u"pesoB", tcDe3);
    lerLista(FLeitor, FCarga, 3, u"lacres", vol.Lacres,
             [this](TLacresCollectionItem& lacre) { lacre.nLacre = texto(u"nLacre"); });
  });
}

void TNFeR::lerCobranca() {
  if (!FLeitor.Extrai(1, u"cobr"))
    return;
  TCobr& cobr = FNFe.Cobr;
  // The invoice and its instalments are searched in the whole document.
  if (FLeitor.Extrai(1, u"fat")) {
    cobr.Fat.nFat = texto(u"nFat");
    cobr.Fat.vOrig = moeda(u"vOrig");
    cobr.Fat.vDesc = moeda(u"vDesc");
    cobr.Fat.vLiq = moeda(u"vLiq");
  }
  // The instalments are level-1 elements too, counted across the whole document.
  lerLista(FLeitor, FCarga, 1, u"dup", cobr.Dup, [this](TDupCollectionItem& dup) {
    dup.nDup = texto(u"nDup");
    dup.dVenc = dataHora(u"dVenc");
    dup.vDup = moeda(u"vDup");
  });
}

void TNFeR::lerPagamentos() {
  // Layout 2.00 has no payments; from 4.00 on each payment is a detPag.
  if (!versaoMinima(3.0))
    return;
  TpagCollection& pag = FNFe.pag;
  // Cleared only here, so a layout 2.00 reading leaves any earlier payments in place.
  pag.Clear();
  // The change is an element of the 4.00 pag group that wraps the detPag entries.
  if (versaoMinima(4.0) && FLeitor.Extrai(1, u"pag"))
    pag.vTroco = moeda(u"vTroco");
  const TNomeTag repetido = versaoMinima(4.0) ? TNomeTag(u"detPag") : TNomeTag(u"pag");
  lerLista(FLeitor, FCarga, 1, repetido, pag, [this](TpagCollectionItem& pagamento) {
    pagamento.indPag = codigo(CodigoParaIndicadorPagamento, u"indPag");
    pagamento.tPag = codigo(CodigoParaFormaPagamento, u"tPag");
    pagamento.xPag = texto(u"xPag");
    pagamento.vPag = moeda(u"vPag");
    // Card details are a level-2 group inside the payment; without one the new item's card fields
    // keep their defaults.
    if (FLeitor.Extrai(2, u"card")) {
      pagamento.tpIntegra = codigo(CodigoParaTpIntegra, u"tpIntegra");
      pagamento.CNPJ = texto(u"CNPJ");
      pagamento.tBand = codigo(CodigoParaBandeiraCartao, u"tBand");
      pagamento.cAut = texto(u"cAut");
    }
  }, CustoImpressaoPagamento);
}

void TNFeR::lerInformacoesAdicionais() {
  if (FLeitor.Extrai(1, u"infIntermed")) {
    FNFe.infIntermed.CNPJ = texto(u"CNPJ");
    FNFe.infIntermed.idCadIntTran = texto(u"idCadIntTran");
  }

  if (FLeitor.Extrai(1, u"infAdic")) {
    TInfAdic& adic = FNFe.InfAdic;
    // Either text over its limit raises ELimiteNFe through textoAte.
    adic.infAdFisco = textoAte(u"infAdFisco", MaximoInfAdFisco);
    adic.infCpl = textoAte(u"infCpl", MaximoInfCpl);
    lerLista(FLeitor, FCarga, 2, u"obsCont", adic.obsCont, [this](TobsContCollectionItem& obs) {
      obs.xCampo = FLeitor.rAtributo(u"xCampo").AsString();
      obs.xTexto = texto(u"xTexto");
    });
    lerLista(FLeitor, FCarga, 2, u"obsFisco", adic.obsFisco, [this](TobsFiscoCollectionItem& obs) {
      obs.xCampo = FLeitor.rAtributo(u"xCampo").AsString();
      obs.xTexto = texto(u"xTexto");
    });
    lerLista(FLeitor, FCarga, 2, u"procRef", adic.procRef, [this](TprocRefCollectionItem& proc) {
      proc.nProc = texto(u"nProc");
      proc.indProc = codigo(CodigoParaIndicadorProcesso, u"indProc");
      proc.tpAto = codigo(CodigoParaTpAto, u"tpAto");
    });
  }

  if (FLeitor.Extrai(1, u"exporta")) {
    FNFe.exporta.UFembarq = texto(u"UFEmbarq");
    FNFe.exporta.xLocEmbarq = texto(u"xLocEmbarq");
    FNFe.exporta.UFSaidaPais = texto(u"UFSaidaPais");
    FNFe.exporta.xLocExporta = texto(u"xLocExporta");
    FNFe.exporta.xLocDespacho = texto(u"xLocDespacho");
  }

  if (FLeitor.Extrai(1, u"compra")) {
    FNFe.compra.xNEmp = texto(u"xNEmp");
    FNFe.compra.xPed = texto(u"xPed");
    FNFe.compra.xCont = texto(u"xCont");
  }
}

void TNFeR::lerCana() {
  if (!FLeitor.Extrai(1, u"cana"))
    return;
  TCana& cana = FNFe.cana;
  cana.safra = texto(u"safra");
  cana.ref = texto(u"ref");
  // Monthly and cumulative quantities stay doubles.
  cana.qTotMes = real(u"qTotMes");
  cana.qTotAnt = real(u"qTotAnt");
  cana.qTotGer = real(u"qTotGer");
  cana.vFor = moeda(u"vFor");
  cana.vTotDed = moeda(u"vTotDed");
  cana.vLiqFor = moeda(u"vLiqFor");
  lerLista(FLeitor, FCarga, 2, u"forDia", cana.fordia, [this](TForDiaCollectionItem& dia) {
    // The day is an attribute of forDia.
    dia.dia = FLeitor.rAtributo(u"dia").AsInteger();
    // The quantity is read with ten decimals and then rounded to Currency's four: 1.23456789
    // becomes 1.2346.
    dia.qtde = moeda(u"qtde", tcDe10);
  });
  lerLista(FLeitor, FCarga, 2, u"deduc", cana.deduc, [this](TDeducCollectionItem& deduc) {
    deduc.xDed = texto(u"xDed");
    deduc.vDed = moeda(u"vDed");
  });
}

void TNFeR::lerFinal() {
  if (FLeitor.Extrai(1, u"infRespTec")) {
    TinfRespTec& resp = FNFe.infRespTec;
    resp.CNPJ = texto(u"CNPJ");
    resp.xContato = texto(u"xContato");
    resp.email = texto(u"email");
    resp.fone = texto(u"fone");
    resp.idCSRT = inteiro(u"idCSRT");
    resp.hashCSRT = texto(u"hashCSRT");
  }

  // The signature's values are the first of their names in the document.
  FLeitor.SetGrupo(FLeitor.Arquivo());
  FNFe.signature.URI = FLeitor.rAtributo(u"Reference URI=").AsString();
  FNFe.signature.DigestValue = texto(u"DigestValue");
  FNFe.signature.SignatureValue = texto(u"SignatureValue");
  FNFe.signature.X509Certificate = texto(u"X509Certificate");

  // Searched in the whole document, the group set just above.
  if (FLeitor.Extrai(1, u"infNFeSupl")) {
    QString qrCode = texto(u"qrCode");
    // Only the first "<![CDATA[" (9 characters) and the first "]]>" (3) are taken out. Example:
    // "<![CDATA[abc]]>" becomes "abc"; a code without them is kept as is.
    const qsizetype inicioCDATA = qrCode.indexOf(QLatin1String("<![CDATA["));
    if (inicioCDATA >= 0)
      qrCode.remove(inicioCDATA, 9);
    const qsizetype fimCDATA = qrCode.indexOf(QLatin1String("]]>"));
    if (fimCDATA >= 0)
      qrCode.remove(fimCDATA, 3);
    FNFe.infNFeSupl.qrCode = qrCode;
    FNFe.infNFeSupl.urlChave = texto(u"urlChave");
  }

  // Only the status fields are read here; the paths, Versao and XML fields of procNFe keep their
  // previous values.
  if (FLeitor.Extrai(1, u"protNFe")) {
    TProcNFe& prot = FNFe.procNFe;
    prot.tpAmb = codigo(CodigoParaTipoAmbiente, u"tpAmb");
    prot.verAplic = texto(u"verAplic");
    prot.chNFe = texto(u"chNFe");
    prot.dhRecbto = dataHora(u"dhRecbto", tcDatHor);
    prot.nProt = texto(u"nProt");
    prot.digVal = texto(u"digVal");
    prot.cStat = inteiro(u"cStat");
    prot.xMotivo = texto(u"xMotivo");
    prot.cMsg = inteiro(u"cMsg");
    prot.xMsg = texto(u"xMsg");
  }
}
