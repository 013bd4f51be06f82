// The NF-e / NFC-e invoice in memory: groups and fields named after the
// elements of the published XML layout (versions 2.00 to 4.00), filled by
// the XML reader (fisNFeR) and read by the receipts and the QR-code URLs.
//
// Every group is a value: copying a model, a group or a list copies all of
// it, list items included, so no two lists ever hold the same item. Fields
// start empty, at 0 or at the first value of their enumeration unless said
// otherwise. Money and quantities are `Currency`, unit prices doubles, and
// dates days since 1899-12-30 (`TDateTime`), 0 meaning no date.
#pragma once

#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "fisConversao.h"
#include "fisConversaoNFe.h"

#include <QByteArray>
#include <QString>

#include <compare>

// Fixed point with four decimals: a 64-bit count of ten-thousandths.
class Currency {
public:
  constexpr Currency() = default;
  static constexpr Currency FromRaw(qint64 DezMilesimos) {
    Currency c;
    c.FValor = DezMilesimos;
    return c;
  }
  // The value rounded to the nearest ten-thousandth (halves away from zero).
  // Raises EConvertError for a value that is not a number or lies outside
  // about +-922,337,203,685,477.
  static Currency FromDouble(double Valor);

  constexpr qint64 Raw() const { return FValor; }
  double ToDouble() const { return static_cast<double>(FValor) / 10000.0; }

  friend constexpr auto operator<=>(Currency, Currency) = default;
  friend constexpr Currency operator+(Currency A, Currency B) { return FromRaw(A.FValor + B.FValor); }
  friend constexpr Currency operator-(Currency A, Currency B) { return FromRaw(A.FValor - B.FValor); }
  constexpr Currency& operator+=(Currency B) {
    FValor += B.FValor;
    return *this;
  }
  constexpr Currency& operator-=(Currency B) {
    FValor -= B.FValor;
    return *this;
  }

private:
  qint64 FValor = 0;
};

// An owning list of model items: `New` (and `Add`) appends a new item and
// returns it, `Items` raises EListError outside 0 .. Count - 1. Copying the
// list copies its items.
template <typename T>
class TfisCollection : public TVelObjectList<T> {
public:
  TfisCollection() : TVelObjectList<T>(true) {}
  TfisCollection(const TfisCollection& Source) : TVelObjectList<T>(true) { this->Assign(Source); }
  TfisCollection& operator=(const TfisCollection& Source) {
    this->Assign(Source);
    return *this;
  }

  T* New() {
    T* item = new T();
    TVelObjectList<T>::Add(item);
    return item;
  }
  using TVelObjectList<T>::Add;
  T* Add() { return New(); }
  T* GetItem(int Index) const { return this->Items(Index); }
};

// ---- Identity and identification ----

// The access key and the layout version of the invoice.
class TInfNFe {
public:
  // "NFe" followed by the 44-digit access key, as written in the Id
  // attribute.
  QString ID;

  // The layout version; 2 while no positive version is stored.
  double Versao() const { return FVersao <= 0 ? 2.0 : FVersao; }
  void SetVersao(double Value) { FVersao = Value; }
  // versao="4.00": the version with two decimals and "." as the mark.
  QString VersaoStr() const;

  // Copies ID; the version becomes Source.Versao(), so an unset source
  // version arrives as 2.
  void Assign(const TInfNFe& Source);

private:
  double FVersao = 0;
};

struct TRefNF {
  int cUF = 0;
  QString AAMM;
  QString CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
};

struct TRefNFP {
  int cUF = 0;
  QString AAMM;
  QString CNPJCPF;
  QString IE;
  QString modelo;
  int serie = 0;
  int nNF = 0;
};

struct TRefECF {
  TfisECFModRef modelo = ECFModRefVazio;
  QString nECF;
  QString nCOO;
};

// A referenced document.
struct TNFrefCollectionItem {
  QString refNFe;
  QString refCTe;
  TRefNF RefNF;
  TRefNFP RefNFP;
  TRefECF RefECF;
};
using TNFrefCollection = TfisCollection<TNFrefCollectionItem>;

struct TIde {
  int cUF = 0;
  int cNF = 0;
  QString natOp;
  TfisIndicadorPagamento indPag = ipVista;
  int modelo = 0;  // element mod: 55 NF-e, 65 NFC-e
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi = 0;     // dhEmi, with its time, from layout 3.00 on
  TDateTime dSaiEnt = 0;  // dhSaiEnt from layout 3.00 on
  TDateTime hSaiEnt = 0;  // before layout 3.00
  TfisTipoNFe tpNF = tnEntrada;
  TfisDestinoOperacao idDest = doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TfisTipoImpressao tpImp = tiSemGeracao;
  TfisTipoEmissao tpEmis = teNormal;
  int cDV = 0;
  TfisTipoAmbiente tpAmb = taProducao;
  TfisFinalidadeNFe finNFe = fnNormal;
  TfisConsumidorFinal indFinal = cfNao;
  TfisPresencaComprador indPres = pcNao;
  TindIntermed indIntermed = iiSemOperacao;
  TfisProcessoEmissao procEmi = peAplicativoContribuinte;
  QString verProc;
  TDateTime dhCont = 0;
  QString xJust;
};

// ---- Parties and places ----

// An address of the issuer or of the recipient (elements enderEmit and
// enderDest).
struct TenderEmit {
  QString xLgr;
  QString nro;
  QString xCpl;
  QString xBairro;
  int cMun = 0;
  QString xMun;
  QString UF;
  int CEP = 0;
  int cPais = 0;
  QString xPais;
  QString fone;
};
using TenderDest = TenderEmit;

struct TEmit {
  QString CNPJCPF;  // the CNPJ, or the CPF when there is no CNPJ
  QString xNome;
  QString xFant;
  TenderEmit EnderEmit;
  QString IE;
  QString IEST;
  QString IM;
  QString CNAE;
  TfisCRT CRT = crtRegimeNormal;
};

// Issue by the tax office.
struct TAvulsa {
  QString CNPJ;
  QString xOrgao;
  QString matr;
  QString xAgente;
  QString fone;
  QString UF;
  QString nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  QString repEmi;
  TDateTime dPag = 0;
};

struct TDest {
  QString CNPJCPF;
  QString idEstrangeiro;
  QString xNome;
  TenderDest EnderDest;
  TfisindIEDest indIEDest = inContribuinte;
  QString IE;
  QString ISUF;
  QString IM;
  QString Email;  // element email
};

// A pick-up or delivery place.
struct TRetirada {
  QString CNPJCPF;
  QString xNome;
  QString xLgr;
  QString nro;
  QString xCpl;
  QString xBairro;
  int cMun = 0;
  QString xMun;
  QString UF;
  int CEP = 0;
  int cPais = 0;
  QString xPais;
  QString fone;
  QString Email;  // element email
  QString IE;
};
using TEntrega = TRetirada;

struct TautXMLCollectionItem {
  QString CNPJCPF;
};
using TautXMLCollection = TfisCollection<TautXMLCollectionItem>;

// ---- Totals ----

struct TICMSTot {
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;       // the invoice total
  Currency vTotTrib;  // approximate total of taxes
};

struct TISSQNtot {
  Currency vServ;
  Currency vBC;
  Currency vISS;
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  TfisRegTribISSQN cRegTrib = RTISSMicroempresaMunicipal;
};

struct TretTrib {
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;
};

struct TTotal {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
};

// ---- Transport ----

struct TTransporta {
  QString CNPJCPF;
  QString xNome;
  QString IE;
  QString xEnder;
  QString xMun;
  QString UF;
};

struct TretTransp {
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  QString CFOP;
  int cMunFG = 0;
};

struct TveicTransp {
  QString placa;
  QString UF;
  QString RNTC;
};

struct TLacresCollectionItem {
  QString nLacre;
};
using TLacresCollection = TfisCollection<TLacresCollectionItem>;

struct TVolCollectionItem {
  int qVol = 0;
  QString esp;
  QString marca;
  QString nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;
};
using TVolCollection = TfisCollection<TVolCollectionItem>;

struct TreboqueCollectionItem {
  QString placa;
  QString UF;
  QString RNTC;
};
using TreboqueCollection = TfisCollection<TreboqueCollectionItem>;

struct TTransp {
  TfisModalidadeFrete modFrete = mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TreboqueCollection Reboque;
  QString vagao;
  QString balsa;
};

// ---- Billing and payments ----

struct TFat {
  QString nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;
};

struct TDupCollectionItem {
  QString nDup;
  TDateTime dVenc = 0;
  Currency vDup;
};
using TDupCollection = TfisCollection<TDupCollectionItem>;

struct TCobr {
  TFat Fat;
  TDupCollection Dup;
};

// One payment (a detPag, or a pag of layouts 3.00 and 3.10).
struct TpagCollectionItem {
  TfisIndicadorPagamento indPag = ipNenhum;
  TfisFormaPagamento tPag = fpDinheiro;
  QString xPag;
  Currency vPag;
  TtpIntegra tpIntegra = tiNaoInformado;
  QString CNPJ;                                            // card: acquirer's CNPJ
  TfisBandeiraCartao tBand = BandeiraCartaoNaoInformada;  // card brand, none given
  QString cAut;                                            // card: authorisation code
};

// The payments and the change given.
class TpagCollection : public TfisCollection<TpagCollectionItem> {
public:
  Currency vTroco;
};

struct TinfIntermed {
  QString CNPJ;
  QString idCadIntTran;
};

// ---- Additional information ----

struct TobsContCollectionItem {
  QString xCampo;
  QString xTexto;
};
using TobsContCollection = TfisCollection<TobsContCollectionItem>;

struct TobsFiscoCollectionItem {
  QString xCampo;
  QString xTexto;
};
using TobsFiscoCollection = TfisCollection<TobsFiscoCollectionItem>;

struct TprocRefCollectionItem {
  QString nProc;
  TfisIndicadorProcesso indProc = ipSEFAZ;
  TtpAto tpAto = taNenhum;
};
using TprocRefCollection = TfisCollection<TprocRefCollectionItem>;

struct TInfAdic {
  QString infAdFisco;
  QString infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

struct TExporta {
  QString UFembarq;  // element UFEmbarq
  QString xLocEmbarq;
  QString UFSaidaPais;
  QString xLocExporta;
  QString xLocDespacho;
};

struct TCompra {
  QString xNEmp;
  QString xPed;
  QString xCont;
};

struct TForDiaCollectionItem {
  int dia = 0;
  Currency qtde;
};
using TForDiaCollection = TfisCollection<TForDiaCollectionItem>;

struct TDeducCollectionItem {
  QString xDed;
  Currency vDed;
};
using TDeducCollection = TfisCollection<TDeducCollectionItem>;

// Sugar-cane supply.
struct TCana {
  QString safra;
  QString ref;
  TForDiaCollection fordia;  // elements forDia
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;
};

struct TinfRespTec {
  QString CNPJ;
  QString xContato;
  QString email;
  QString fone;
  int idCSRT = 0;
  QString hashCSRT;
};

// The consumer QR code as issued and the consultation URL printed on the
// receipt; when empty, the receipt builds both itself.
struct TinfNFeSupl {
  QString qrCode;
  QString urlChave;
};

// Values of the XML signature, Base64 as in the document.
struct TSignature {
  QString URI;  // "#" followed by the Id
  QString DigestValue;
  QString SignatureValue;
  QString X509Certificate;

  // Empties the four texts.
  void Clear();
};

// The authorisation protocol (protNFe).
struct TProcNFe {
  QString PathNFe;
  QString PathRetConsReciNFe;
  QString PathRetConsSitNFe;
  TfisTipoAmbiente tpAmb = taProducao;
  QString verAplic;
  QString chNFe;
  TDateTime dhRecbto = 0;
  QString nProt;
  QString digVal;
  int cStat = 0;
  QString xMotivo;
  QString Versao;
  int cMsg = 0;
  QString xMsg;
  QString XML_NFe;
  QString XML_prot;
};

// ---- Items ----

struct TNVECollectionItem {
  QString NVE;
};
using TNVECollection = TfisCollection<TNVECollectionItem>;

struct TAdiCollectionItem {
  int nAdicao = 0;
  int nSeqAdi = 0;  // element nSeqAdic
  QString cFabricante;
  Currency vDescDI;
  QString nDraw;
};
using TAdiCollection = TfisCollection<TAdiCollectionItem>;

// An import declaration.
struct TDICollectionItem {
  QString nDi;           // element nDI
  TDateTime dDi = 0;     // element dDI
  QString xLocDesemb;
  QString UFDesemb;
  TDateTime dDesemb = 0;
  TfisTipoViaTransp tpViaTransp = tvMaritima;
  Currency vAFRMM;
  TfisTipoIntermedio tpIntermedio = tiContaPropria;
  QString CNPJ;
  QString UFTerceiro;
  QString cExportador;
  TAdiCollection adi;
};
using TDICollection = TfisCollection<TDICollectionItem>;

struct TdetExportCollectionItem {
  QString nDraw;
  QString nRE;    // from exportInd
  QString chNFe;  // from exportInd
  Currency qExport;
};
using TdetExportCollection = TfisCollection<TdetExportCollectionItem>;

struct TRastroCollectionItem {
  QString nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  QString cAgreg;
};
using TRastroCollection = TfisCollection<TRastroCollectionItem>;

struct TmedCollectionItem {
  QString cProdANVISA;
  QString xMotivoIsencao;
  QString nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;
};
using TmedCollection = TfisCollection<TmedCollectionItem>;

struct TarmaCollectionItem {
  TfisTipoArma tpArma = taUsoPermitido;
  QString nSerie;
  QString nCano;
  QString descr;
};
using TarmaCollection = TfisCollection<TarmaCollectionItem>;

// A new vehicle.
struct TveicProd {
  TfisTipoOperacao tpOP = toVendaConcessionaria;  // element tpOp
  QString chassi;
  QString cCor;
  QString xCor;
  QString pot;
  QString Cilin;  // element cilin
  QString pesoL;
  QString pesoB;
  QString nSerie;
  QString tpComb;
  QString nMotor;
  QString CMT;
  QString dist;
  int anoMod = 0;
  int anoFab = 0;
  QString tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  QString VIN;
  TfisCondicaoVeiculo condVeic = cvAcabado;
  QString cMod;
  QString cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // The fuel's description ("02 - GASOLINA") for the codes 1 to 18 of
  // tpComb, with or without leading zeros; tpComb itself for any other text.
  QString CombDescricao() const;
};

struct TCIDE {
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;
};

struct TICMSComb {
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;
};

struct TICMSInter {
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;
};

struct TICMSCons {
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  QString UFcons;
};

struct Tencerrante {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;
};

// Fuel.
struct TComb {
  int cProdANP = 0;
  Currency pMixGN;
  QString descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  QString CODIF;
  Currency qTemp;
  QString UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;  // element ICMSComb
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
};

// The product of an item.
struct TProd {
  QString cProd;
  int nItem = 0;  // the nItem attribute of the det element
  QString cEAN;
  QString cBarra;
  QString xProd;
  QString NCM;
  TNVECollection NVE;
  QString EXTIPI;
  QString CFOP;
  QString uCom;
  Currency qCom;
  double vUnCom = 0;  // up to 10 decimals
  Currency vProd;
  QString cEANTrib;
  QString cBarraTrib;
  QString uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TfisIndicadorTotal IndTot = itSomaTotalNFe;  // element indTot
  TDICollection DI;
  QString xPed;
  QString nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  TveicProd veicProd;
  TmedCollection med;
  TarmaCollection arma;
  TComb comb;
  QString nRECOPI;
  QString nFCI;
  QString CEST;
  TfisIndEscala indEscala = ieNenhum;
  QString CNPJFab;
  QString cBenef;
};

// The fields of every ICMS variant of the layout; CST or CSOSN tells which
// variant the item carried (cstPart10 and cstPart90 for ICMSPart, cstRep41
// and cstRep60 for ICMSST).
struct TICMS {
  TfisOrigemMercadoria orig = oeNacional;
  TfisCSTIcms CST = cst00;
  TfisCSOSNIcms CSOSN = csosnVazio;
  TfisDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TfisDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  QString UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  TfisMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  Currency vICMSSubstituto;
  Currency vICMSSTDeson;
  TfisMotivoDesoneracaoICMS motDesICMSST = mdiTaxi;
  Currency pFCPDif;
  Currency vFCPDif;
  Currency vFCPEfet;
};

struct TIPI {
  QString clEnq;
  QString CNPJProd;
  QString cSelo;
  int qSelo = 0;
  QString cEnq;
  TfisCstIpi CST = ipi00;
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
};

// Import tax.
struct TII {
  Currency vBc;  // element vBC
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;
};

struct TPIS {
  TfisCstPis CST = pis01;
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
};

struct TPISST {
  Currency vBc;   // element vBC
  Currency pPis;  // element pPIS
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  TIndSomaPISST indSomaPISST = ispNenhum;
};

struct TCOFINS {
  TfisCstCofins CST = cof01;
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  Currency vBCProd;  // no element in the layout; never read
  Currency vAliqProd;
  Currency qBCProd;
};

struct TCOFINSST {
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST = iscNenhum;
};

// Service tax.
struct TISSQN {
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int cMunFG = 0;
  QString cListServ;
  TfisISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  TfisindISSRet indISSRet = iirSim;
  Currency vISSRet;
  TfisindISS indISS = iiExigivel;
  QString cServico;
  int cMun = 0;
  int cPais = 0;
  QString nProcesso;
  TfisindIncentivo indIncentivo = iiSim;
};

// Interstate sale to a final consumer.
struct TICMSUFDest {
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
};

struct TImposto {
  Currency vTotTrib;  // approximate total of taxes
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
};

// An item's observation for the taxpayer or for the tax office.
struct TobsItem {
  QString xCampo;
  QString xTexto;
};

// One item (det) with its product and taxes.
struct TDetCollectionItem {
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;     // percentage of goods returned
  Currency vIPIDevol;  // IPI returned
  QString infAdProd;
  TobsItem obsCont;
  TobsItem obsFisco;
};
using TDetCollection = TfisCollection<TDetCollectionItem>;

// ---- The invoice ----

class TNFe {
public:
  // An empty invoice: issuer and recipient addresses in country 1058
  // "BRASIL", issuer regime crtRegimeNormal, layout version unset (2).
  TNFe();

  TInfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  TCana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;
  TProcNFe procNFe;
  TinfRespTec infRespTec;

  // Copies every group and list of Source (items copied, never shared);
  // the layout version through TInfNFe::Assign.
  void Assign(const TNFe& Source);

  // Reads an invoice text whose bytes are in Windows-1252 into this model
  // with a reader of its own (fisNFeR). The reader's errors propagate.
  void SetXMLString(const QByteArray& AValue);
};
