/*
 * Gives the invoice component its services table, request holders and printer link. It also finds
 * service addresses and versions for the configured state, and builds the consumer QR-code text
 * and the contingency key. It classifies status codes and XML messages, and hands event and
 * disablement prints to the linked printer. The component and its IVelDFeDANFeReport point at each
 * other: each setter first stores its own pointer, then calls the other side, and the equality
 * test at the top ends the exchange. EnviarEmail holds the status at stNFeEmail while mailing and
 * returns it to stIdle even when the base call throws.
 */
#include "VelNFe.h"

#include "VelDFeDANFeReportIntf.h"
#include "VelDFeException.h"
#include "VelDFeSSL.h"
#include "VelDFeUtil.h"
#include "VelNFeConfiguracoes.h"
#include "VelNFeNotasFiscais.h"
#include "VelUtilBase.h"
#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"
#include "fisNFe.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

// Makes the built-in services table of this library available as a resource
// (a static library would otherwise leave it out of the program); once per
// process, from any thread.
static void registrarTabelaDeServicos() {
  // A function-local static is initialised once even under concurrent calls, so Q_INIT_RESOURCE
  // runs only on the first call.
  static const bool registrada = [] {
    Q_INIT_RESOURCE(VelNFeServicos);
    return true;
  }();
  Q_UNUSED(registrada);
}

namespace {

// Mask passed to FormatDecimalPlain wherever a service or schema version is written as text.
const QString mascaraVersao = QStringLiteral("0.00");

// Status codes of the authorisation protocol.
constexpr std::array<int, 6> cStatConfirmados = {100, 110, 150, 301, 302, 303};
// Codes tested by CstatCancelada.
constexpr std::array<int, 4> cStatCancelados = {101, 135, 151, 155};

// States whose QR-code text carries the issue time and the digest in lower-
// case hexadecimal: SP, PR, MS.
constexpr std::array<int, 3> ufsHexadecimalMinusculo = {35, 41, 50};

// Linear search, enough for these tables of at most six codes.
template <size_t N>
bool contem(const std::array<int, N>& Tabela, int Valor) {
  return std::find(Tabela.begin(), Tabela.end(), Valor) != Tabela.end();
}

// The text without leading and trailing blanks and control characters.
QString aparar(const QString& Texto) {
  // Only code points up to 0x20 are cut, so a non-breaking space (0xA0) stays; an empty or
  // all-blank text gives an empty one.
  qsizetype inicio = 0;
  qsizetype fim = Texto.size();
  while (inicio < fim && Texto.at(inicio).unicode() <= 0x20)
    ++inicio;
  while (fim > inicio && Texto.at(fim - 1).unicode() <= 0x20)
    --fim;
  return Texto.mid(inicio, fim - inicio);
}

// The SHA-1 digest of the bytes.
QByteArray sha1(const QByteArray& Dados) {
  const QByteArray digest = DigestSHA1(Dados);
  if (digest.isEmpty())
    throw EVelNFeException(QStringLiteral("Falha ao calcular o SHA-1 do QR-Code"));
  return digest;
}

// Ten-thousandths rounded to cents, halves away from zero.
qint64 emCentavos(const Currency& Valor) {
  // Raw is in ten-thousandths and integer division truncates toward zero, so adding or subtracting
  // 50 first rounds halves away from zero: 12.345 is 123450, giving 1235; -12.345 gives -1235.
  const qint64 dezMilesimos = Valor.Raw();
  return dezMilesimos >= 0 ? (dezMilesimos + 50) / 100 : (dezMilesimos - 50) / 100;
}

// The amount with two decimals and "." without thousands separators
// (1234.5 gives "1234.50"), rounded on the fixed-point value itself so that
// no binary fraction shifts a half cent.
QString valorDoQRCode(const Currency& Valor) {
  const qint64 centavos = emCentavos(Valor);
  // The sign is written apart because % of a negative number is negative and -5 / 100 is 0: -0.05
  // gives centavos -5 and the text "-0.05".
  const qint64 absoluto = centavos < 0 ? -centavos : centavos;
  return (centavos < 0 ? QStringLiteral("-") : QString()) + QString::number(absoluto / 100) +
         QLatin1Char('.') + ZerosAEsquerda(absoluto % 100, 2);
}

// The security code used when none is configured: the key's numeric code
// (8 digits), the configured fixed piece, the first two digits of the
// invoice number and the last four characters of the token; at most 16
// characters, fewer when the key is short.
QString cscDeContingencia(const QString& Chave, const QString& Fixo, const QString& Token) {
  // Key offsets from 0: 35 is the numeric code, 25 the start of the invoice number.
  return Chave.mid(35, 8) + Fixo + Chave.mid(25, 2) + Token.right(4);
}

}  // namespace

// ---- The receipt printer's half of the link ----

IVelDFeDANFeReport::~IVelDFeDANFeReport() {
  // Unlinks so the component does not keep a pointer to a destroyed printer.
  SetVelNFe(nullptr);
}

void IVelDFeDANFeReport::SetVelNFe(TVelNFe* Value) {
  if (Value == FVelNFe)
    return;
  // The previous component is detached only if it still points at this printer.
  TVelNFe* anterior = FVelNFe;
  FVelNFe = Value;
  if (anterior != nullptr && anterior->DANFE() == this)
    anterior->SetDANFE(nullptr);
  if (Value != nullptr)
    Value->SetDANFE(this);
}

// ---- Web-service request holders ----

TRequisicaoWebService::TRequisicaoWebService(TVelDFe& AOwner, const QString& Nome)
    : TVelComponent(&AOwner), FDono(AOwner) {
  setObjectName(Nome);
}

void TRequisicaoWebService::Enviar() {
  // The holder carries no document or address: the service refuses any.
  FDono.SSL()->Enviar(QString(), QString(), QString());
}

// ---- Construction ----

TVelNFe::TVelNFe(QObject* AOwner)
    : TVelDFe(AOwner, [](TVelDFe* Owner) { return new TConfiguracoesNFe(Owner); }) {
  // Runs before anything below can read the services table.
  registrarTabelaDeServicos();
  SSL()->NameSpaceURI = GetNameSpaceURI();
  FNotasFiscais = std::make_unique<TNotasFiscais>(this);
  FCartaCorrecao = std::make_unique<TRequisicaoWebService>(*this, QStringLiteral("CartaCorrecao"));
  FEventoNFe = std::make_unique<TRequisicaoWebService>(*this, QStringLiteral("EventoNFe"));
  FInutNFe = std::make_unique<TRequisicaoWebService>(*this, QStringLiteral("InutNFe"));
  FWebServices = std::make_unique<TRequisicaoWebService>(*this, QStringLiteral("WebServices"));
}

TVelNFe::~TVelNFe() {
  // The printer is unlinked first, then the notes and the four holders are released in this order,
  // before the TVelDFe base destructor runs.
  SetDANFE(nullptr);
  FNotasFiscais.reset();
  FCartaCorrecao.reset();
  FEventoNFe.reset();
  FInutNFe.reset();
  FWebServices.reset();
}

TConfiguracoesNFe* TVelNFe::Configuracoes() const {
  // The constructor's factory always creates a TConfiguracoesNFe, which makes this downcast hold.
  return static_cast<TConfiguracoesNFe*>(TVelDFe::Configuracoes());
}

void TVelNFe::SetDANFE(IVelDFeDANFeReport* Value) {
  if (Value == FDANFE)
    return;
  IVelDFeDANFeReport* anterior = FDANFE;
  FDANFE = Value;
  if (anterior != nullptr && anterior->VelNFe() == this)
    anterior->SetVelNFe(nullptr);
  if (Value != nullptr)
    Value->SetVelNFe(this);
}

// StatusAlterado is raised on every call, even when the value is unchanged.
void TVelNFe::setStatus(TStatusVelNFe Value) {
  FStatus = Value;
  StatusAlterado();
}

// ---- Model, namespace, schemas and mail ----

QString TVelNFe::GetNomeModeloDFe() const {
  return ModeloDFParaPrefixo(Configuracoes()->Geral().ModeloDF());
}

QString TVelNFe::GetNameSpaceURI() const {
  return QStringLiteral("http://www.portalfiscal.inf.br/nfe");
}

QString TVelNFe::NomeSchemaDoServico(const QString& NomeServico) const {
  bool ok = false;
  const TLayOut layOut = ServicoParaLayOut(ok, NomeServico);
  return ok ? SchemaNFeParaTexto(LayOutParaSchema(layOut)) : QString();
}

void TVelNFe::EnviarEmail(const QString& sPara, const QString& sAssunto,
                          const QStringList& sMensagem, const QStringList& sCC,
                          const QStringList& Anexos, const QByteArray* StreamNFe,
                          const QString& NomeArq, const QStringList& sReplyTo) {
  setStatus(stNFeEmail);
  try {
    TVelDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo);
  } catch (...) {
    // Back to idle before rethrowing, so a failed mail does not leave the status at stNFeEmail.
    setStatus(stIdle);
    throw;
  }
  setStatus(stIdle);
}

// ---- Services table of the configured state ----

void TVelNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL,
                                 QString& Servico, QString& SoapAction) {
  const TConfiguracoesNFe& conf = *Configuracoes();
  QString uf = conf.WebServices().UF();
  // Under SVC-AN or SVC-RS emission the contingency service's entries are looked up instead of the
  // state's.
  if (conf.Geral().FormaEmissao() == teSVCAN)
    uf = QStringLiteral("SVC-AN");
  else if (conf.Geral().FormaEmissao() == teSVCRS)
    uf = QStringLiteral("SVC-RS");

  // Versao enters the lookup as the configured version and is passed on by reference.
  Versao = VersaoDFParaNumero(conf.Geral().VersaoDF());
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  TVelDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, conf.WebServices().Ambiente(),
                              LayOutParaServico(LayOutServico), Versao, URL, Servico,
                              SoapAction);
}

QString TVelNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& conf = *Configuracoes();
  // Unlike LerServicoDeParams, this always uses the state's letters, even under SVC emission.
  const double versao = TVelDFe::LerVersaoDeParams(
      GetNomeModeloDFe(), conf.WebServices().UF(), conf.WebServices().Ambiente(),
      LayOutParaServico(LayOutServico), VersaoDFParaNumero(conf.Geral().VersaoDF()));
  return FormatDecimalPlain(versao, u'.', mascaraVersao);
}

// ---- Consumer QR code and consultation address ----

TfisVersaoQrCode TVelNFe::AjustarVersaoQRCode(TfisVersaoQrCode AVersaoQRCode,
                                              TfisVersaoDF AVersaoXML) const {
  // Relies on the enum order: XML up to 3.10 has no QR-code version, later XML gets at least
  // veqr100, and veqr200 or above passes through.
  if (AVersaoXML <= ve310)
    return veqr000;
  if (AVersaoQRCode < veqr200)
    return veqr100;
  return AVersaoQRCode;
}

TfisVersaoQrCode TVelNFe::versaoQRCodeEfetiva(double Versao) const {
  // The ok flag is not checked; whatever NumeroParaVersaoDF returns goes to AjustarVersaoQRCode.
  bool ok = false;
  const TfisVersaoDF versaoDF = NumeroParaVersaoDF(ok, Versao);
  return AjustarVersaoQRCode(Configuracoes()->Geral().VersaoQRCode(), versaoDF);
}

QString TVelNFe::GetURLConsultaNFCe(int CUF, TfisTipoAmbiente TipoAmbiente, double Versao) {
  const TfisVersaoQrCode efetiva = versaoQRCodeEfetiva(Versao);
  return LerURLDeParams(QStringLiteral("NFCe"), SiglaDoCodigoIBGE(CUF), TipoAmbiente,
                        QStringLiteral("URL-ConsultaNFCe"), VersaoQrCodeParaNumero(efetiva));
}

QString TVelNFe::GetURLQRCode(int CUF, TfisTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
                              const QString& Destinatario, TDateTime DataHoraEmissao,
                              const Currency& ValorTotalNF, const Currency& ValorTotalICMS,
                              const QString& DigestValue, double Versao) {
  const TGeralConfNFe& geral = Configuracoes()->Geral();

  // 1. Format version and base address.
  const TfisVersaoQrCode efetiva = versaoQRCodeEfetiva(Versao);
  // Only exactly veqr200 takes the pipe-separated "p=" format; every other version takes the query
  // format.
  const bool formato2 = efetiva == veqr200;
  const QString endereco =
      LerURLDeParams(QStringLiteral("NFCe"), SiglaDoCodigoIBGE(CUF), TipoAmbiente,
                     QStringLiteral("URL-QRCode"), VersaoQrCodeParaNumero(efetiva));

  // 2. Key and recipient.
  const QString chave = KeepDigits(AChaveNFe);
  // Used only by the query format, and only when not empty.
  const QString destinatario = aparar(Destinatario);

  // 3-4. Issue time and digest in hexadecimal, lower case in some states.
  const QString dataHora =
      DataHoraISO(DataHoraEmissao) + FusoHorarioDaUF(UFDoCodigo(CUF), DataHoraEmissao);
  QString dataHoraHex = BytesToHex(TextToCodePage(dataHora, CP_ACP));
  QString digestHex = BytesToHex(TextToCodePage(DigestValue, CP_ACP));
  // The hexadecimal stays upper case except for the states in ufsHexadecimalMinusculo.
  if (contem(ufsHexadecimalMinusculo, CUF)) {
    dataHoraHex = dataHoraHex.toLower();
    digestHex = digestHex.toLower();
  }

  // 5-6. Token and security code.
  bool idValido = false;
  // A missing or non-numeric IdCSC counts as 0; id 1 gives "1" in format 2 and "000001" in the
  // query format.
  const int idCSC = geral.IdCSC().toInt(&idValido);
  const QString token = formato2 ? QString::number(idValido ? idCSC : 0)
                                 : ZerosAEsquerda(idValido ? idCSC : 0, 6);
  QString csc = geral.CSC();
  if (csc.isEmpty())
    csc = cscDeContingencia(chave, geral.CSCFixoContingencia(), token);

  // 7-8. Amounts and parameters.
  const QString valorNF = valorDoQRCode(ValorTotalNF);
  const QString valorICMS = valorDoQRCode(ValorTotalICMS);
  const QString ambiente = TipoAmbienteParaCodigo(TipoAmbiente);
  QString parametros;
  if (formato2) {
    parametros = chave + QLatin1Char('|') + VersaoQrCodeParaCodigo(efetiva) + QLatin1Char('|') +
                 ambiente + QLatin1Char('|');
    // Only emission type 9 adds the day, the total and the digest to the format-2 parameters.
    if (TipoEmissaoDaChave(chave) == 9) {
      int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, milissegundo = 0;
      DecodeDateTime(DataHoraEmissao, ano, mes, dia, hora, minuto, segundo, milissegundo);
      parametros += ZerosAEsquerda(dia, 2) + QLatin1Char('|') + valorNF + QLatin1Char('|') +
                    digestHex + QLatin1Char('|');
    }
  } else {
    // Ends with "&cIdToken=" so the token appended below becomes its value.
    parametros = QStringLiteral("chNFe=") + chave + QStringLiteral("&nVersao=100&tpAmb=") +
                 ambiente;
    if (!destinatario.isEmpty())
      parametros += QStringLiteral("&cDest=") + destinatario;
    parametros += QStringLiteral("&dhEmi=") + dataHoraHex + QStringLiteral("&vNF=") + valorNF +
                  QStringLiteral("&vICMS=") + valorICMS + QStringLiteral("&digVal=") +
                  digestHex + QStringLiteral("&cIdToken=");
  }

  // 9. The hash, always in upper case.
  const QString hash = BytesToHex(sha1(TextToCodePage(parametros + token + csc, CP_ACP)));

  // 10. The text.
  if (formato2) {
    QString texto = endereco;
    // "?p=" is added only when the configured address lacks it; the text then ends
    // "key|version|environment|token|hash" for an online invoice.
    if (!texto.contains(QStringLiteral("?p=")))
      texto += QStringLiteral("?p=");
    return texto + parametros + token + QLatin1Char('|') + hash;
  }
  // "&" joins the parameters when the address already carries a query, "?" otherwise.
  return endereco + (endereco.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
         parametros + token + QStringLiteral("&cHashQRCode=") + hash;
}

// ---- Status codes, schemas and keys ----

bool TVelNFe::CstatConfirmada(int AValue) const {
  return contem(cStatConfirmados, AValue);
}

bool TVelNFe::CstatProcessado(int AValue) const {
  // Tests the same table as CstatConfirmada.
  return contem(cStatConfirmados, AValue);
}

bool TVelNFe::CstatCancelada(int AValue) const {
  return contem(cStatCancelados, AValue);
}

bool TVelNFe::EhAutorizacao(TfisVersaoDF AVersao, TfisModeloDF AModelo, int AUFCodigo) const {
  // Before 3.10 it is never authorisation; at 3.10 the NFC-e of state code 13 is the single
  // exception.
  if (AVersao < ve310)
    return false;
  return !(AModelo == moNFCe && AVersao == ve310 && AUFCodigo == 13);
}

TSchemaNFe TVelNFe::IdentificaSchema(const QString& AXML) const {
  // The first marker found decides; the search is case-sensitive, and text with none of these
  // markers counts as schNfe.
  if (AXML.contains(QStringLiteral("<infNFe")))
    return schNfe;
  if (AXML.contains(QStringLiteral("<infCanc")))
    return schcancNFe;
  if (AXML.contains(QStringLiteral("<infInut")))
    return schInutNFe;
  if (!AXML.contains(QStringLiteral("<infEvento")))
    return schNfe;

  const QString tipo =
      aparar(TextBetween(AXML, QStringLiteral("<tpEvento>"), QStringLiteral("</tpEvento>")));
  if (tipo == QLatin1String("110111"))
    return schEnvEventoCancNFe;
  if (tipo == QLatin1String("210200") || tipo == QLatin1String("210210") ||
      tipo == QLatin1String("210220") || tipo == QLatin1String("210240"))
    return schEnvConfRecebto;
  if (tipo == QLatin1String("110140"))
    return schEnvEPEC;
  // Any event type not listed above, an empty one included, is taken as schEnvCCe.
  return schEnvCCe;
}

QString TVelNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const QString nome = NomeSchemaDoServico(LayOutParaServico(ALayOut));
  // A service with no layout gives no schema name.
  if (nome.isEmpty())
    return QString();
  return LocalizarSchema(nome, VersaoServico);
}

QString TVelNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) {
  // A version of 0 gives an empty name; otherwise the model prefix is added only for EPEC and the
  // version is written with the "0.00" mask.
  if (VersaoServico == 0)
    return QString();
  return WithTrailingBackslash(Configuracoes()->Arquivos().PathSchemas()) +
         SchemaEventoParaTexto(ASchemaEventoNFe) +
         (ASchemaEventoNFe == schEnvEPEC ? GetNomeModeloDFe() : QString()) +
         QStringLiteral("_v") + FormatDecimalPlain(VersaoServico, u'.', mascaraVersao) +
         QStringLiteral(".xsd");
}

// Lays out 2 + 1 + 14 + 14 + 1 + 1 + 2 = 35 digits, then one check digit.
QString TVelNFe::GerarChaveContingencia(const TNFe& FNFe) const {
  // 1. State: "99" abroad, else the state digits of the municipality.
  QString chave;
  const bool exterior = FNFe.Dest.EnderDest.UF == QLatin1String("EX");
  if (exterior) {
    chave = QStringLiteral("99");
  } else {
    const int municipio =
        FNFe.Ide.tpNF == tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
    chave = QString::number(municipio).left(2);
  }

  // 2. Emission type of the contingency modes, "0" for the others.
  const TfisTipoEmissao tipo = FNFe.Ide.tpEmis;
  const bool contingencia =
      tipo == teContingencia || tipo == teFSDA || tipo == teSVCAN || tipo == teSVCRS;
  chave += contingencia ? TipoEmissaoParaCodigo(tipo) : QStringLiteral("0");

  // 3. Recipient document.
  chave += exterior ? QString(14, QLatin1Char('0')) : ZeroFillText(FNFe.Dest.CNPJCPF, 14);

  // 4. Total in cents, halves away from zero.
  chave += ZerosAEsquerda(emCentavos(FNFe.Total.ICMSTot.vNF), 14);

  // 5. ICMS and ST present.
  chave += FNFe.Total.ICMSTot.vICMS.Raw() != 0 ? QLatin1Char('1') : QLatin1Char('2');
  chave += FNFe.Total.ICMSTot.vST.Raw() != 0 ? QLatin1Char('1') : QLatin1Char('2');

  // 6. Day of issue.
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, milissegundo = 0;
  DecodeDateTime(FNFe.Ide.dEmi, ano, mes, dia, hora, minuto, segundo, milissegundo);
  chave += ZerosAEsquerda(dia, 2);

  // 7. Check digit.
  return chave + QString::number(DigitoModulo11(chave));
}

// ---- Event and disablement prints ----

void TVelNFe::imprimirNaImpressora(const std::function<void(IVelDFeDANFeReport&)>& Impressao) {
  // With no printer linked GerarException is raised and the print never runs.
  if (FDANFE == nullptr)
    return GerarException(QStringLiteral("Componente DANFE não associado."));
  Impressao(*FDANFE);
}

// Each print routine passes one printer call through imprimirNaImpressora, which checks the link
// first.
void TVelNFe::ImprimirEvento() {
  imprimirNaImpressora([](IVelDFeDANFeReport& Impressora) { Impressora.ImprimirEVENTO(); });
}

void TVelNFe::ImprimirEventoPDF() {
  imprimirNaImpressora([](IVelDFeDANFeReport& Impressora) { Impressora.ImprimirEVENTOPDF(); });
}

void TVelNFe::ImprimirInutilizacao() {
  imprimirNaImpressora([](IVelDFeDANFeReport& Impressora) { Impressora.ImprimirINUTILIZACAO(); });
}

void TVelNFe::ImprimirInutilizacaoPDF() {
  imprimirNaImpressora([](IVelDFeDANFeReport& Impressora) { Impressora.ImprimirINUTILIZACAOPDF(); });
}
