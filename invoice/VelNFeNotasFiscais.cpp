#include "VelNFeNotasFiscais.h"

#include "VelDFeDANFeReportIntf.h"
#include "VelDFeException.h"
#include "VelDFeSSL.h"
#include "VelDFeUtil.h"
#include "VelMemoryBudget.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"
#include "VelUtilXMLHTML.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QString kDeclaracaoUtf8 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QString kQuebra = QStringLiteral("\r\n");

// The closing tags that end an invoice piece, and the start of the next
// invoice, searched in the 8-bit text.
constexpr QByteArrayView kFimNFe = "</NFe>";
constexpr QByteArrayView kFimNfeProc = "</nfeProc>";
constexpr QByteArrayView kFimProcNFe = "</procNFe>";
constexpr QByteArrayView kInicioNFe = "<NFe";

// The next occurrence of a pattern in a text, for searches whose starting
// point only moves forward: an occurrence found is kept while it lies at or
// after the point asked for, and an absence while the point does not move
// back, so the text is scanned about once however often it is asked.
// With ComoTag the pattern counts only where a tag name ends right after it
// ("<NFe" in "<NFe>" or "<NFe xmlns=", not in "<NFeX").
class TProximo {
public:
  TProximo(const QByteArray& Texto, QByteArrayView Padrao, bool ComoTag = false)
      : FTexto(Texto), FPadrao(Padrao), FComoTag(ComoTag) {}

  // The position of the first occurrence at or after Inicio; -1 when none.
  qsizetype Desde(qsizetype Inicio) {
    const bool guardado = FProcurado && Inicio >= FDesde && (FAchado < 0 || FAchado >= Inicio);
    if (!guardado) {
      FProcurado = true;
      FDesde = Inicio;
      FAchado = procurar(Inicio);
    }
    return FAchado;
  }

private:
  qsizetype procurar(qsizetype Inicio) const {
    for (qsizetype p = FTexto.indexOf(FPadrao, Inicio); p >= 0; p = FTexto.indexOf(FPadrao, p + 1)) {
      if (!FComoTag)
        return p;
      const qsizetype seguinte = p + FPadrao.size();
      if (seguinte < FTexto.size()) {
        const auto c = static_cast<quint8>(FTexto[seguinte]);
        if (c <= 0x20 || c == '>' || c == '/')
          return p;
      }
    }
    return -1;
  }

  const QByteArray& FTexto;
  QByteArrayView FPadrao;
  bool FComoTag;
  bool FProcurado = false;
  qsizetype FDesde = 0;
  qsizetype FAchado = -1;
};

// The first position at or after Inicio that holds no blank or control
// character (up to 20 hex); the size of the text when there is none.
qsizetype saltarBrancos(const QByteArray& Texto, qsizetype Inicio) {
  while (Inicio < Texto.size() && static_cast<quint8>(Texto[Inicio]) <= 0x20)
    ++Inicio;
  return Inicio;
}

// True when the head of the text declares an encoding other than UTF-8.
bool declaraOutraCodificacao(const QString& Xml) {
  return !DeclaresUtf8(Xml) && Xml.left(50).contains(QLatin1String("encoding"), Qt::CaseInsensitive);
}

// True when the characters of Xml are the UTF-8 bytes of a text held one per
// character: each character is one Windows-1252 byte, those bytes are valid
// UTF-8, and the text declares UTF-8 or no encoding at all. Bytes receives
// them. A text whose characters are its own letters ("ç" as one character)
// never passes, so it is never decoded a second time.
bool saoBytesUtf8(const QString& Xml, QByteArray& Bytes) {
  if (declaraOutraCodificacao(Xml))
    return false;
  Bytes = TextToCodePage(Xml, CP_ACP);
  if (CodePageToText(Bytes, CP_ACP) != Xml)
    return false;
  QStringDecoder decodificador(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // The decoder only decodes (and finds errors) when its result is taken.
  const QString decodificado = decodificador.decode(Bytes);
  return !decodificador.hasError();
}

// What reading one piece of the cut text makes of it while it is read, a
// byte of the piece, beside what the note then keeps and charges itself
// (its XML and its reader's text, two bytes a character each): the piece's
// bytes and its text, and the note's forms while they are made. Measured
// on bodies of 16.5 MB, from the body's bytes to the loaded list: a single
// invoice of single-byte characters peaked at 5.0 times the body and was
// charged 8.0 (of which 4.0 stays with the note), fifty invoices at 5.0 and
// 5.1, letters of two UTF-8 bytes at 3.5 and 5.0, and Windows-1252 bytes
// that take three in UTF-8 at 10.2 and 12.0.
constexpr qint64 CustoLeituraPorByte = 4;

// What a text holds: two bytes a character.
qint64 bytesDeTexto(qsizetype Caracteres) {
  return 2 * static_cast<qint64>(Caracteres);
}

// The characters of an XML text's head that tell its encoding
// (DeclaresUtf8, declaraOutraCodificacao).
constexpr qsizetype TamanhoCabecaXml = 50;

// RemoveXmlDeclaration(Texto), in place: the text is not copied.
void removerDeclaracao(QString& Texto) {
  const QString declaracao = XmlDeclaration(Texto);
  if (!declaracao.isEmpty())
    Texto.remove(Texto.indexOf(declaracao), declaracao.size());
}

// Empties a stream before it is written: a buffer loses its data, a file is
// truncated. A sequential device holds nothing to empty and is left as it is.
void esvaziar(QIODevice& Stream) {
  if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
    buffer->buffer().clear();
    buffer->seek(0);
  } else if (auto* arquivo = qobject_cast<QFileDevice*>(&Stream)) {
    arquivo->resize(0);
    arquivo->seek(0);
  }
}

// The operations that need the NF-e XML, TXT or INI writer, which this
// system does not have.
[[noreturn]] void naoSuportado(const QString& Operacao) {
  throw EVelNFeException(Operacao + QStringLiteral(" não suportada neste sistema"));
}

}  // namespace

// ---- NotaFiscal ----

NotaFiscal::NotaFiscal(TNotasFiscais& Collection)
    : FVelNFe(Collection.VelNFe()),
      FConfiguracoes(Collection.Configuracoes()),
      FNFeR(FNFe) {
  const TGeralConfNFe& geral = FConfiguracoes.Geral();
  FNFe.Ide.modelo = geral.ModeloDFCodigo();
  FNFe.infNFe.SetVersao(VersaoDFParaNumero(geral.VersaoDF()));
  FNFe.Ide.tpNF = tnSaida;
  FNFe.Ide.indPag = ipVista;
  FNFe.Ide.verProc = QStringLiteral("VelNFe");
  FNFe.Ide.tpAmb = FConfiguracoes.WebServices().Ambiente();
  FNFe.Ide.tpEmis = geral.FormaEmissao();
  if (const IVelDFeDANFeReport* danfe = FVelNFe.DANFE())
    FNFe.Ide.tpImp = danfe->TipoDANFE();
  FNFe.Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
  FNFe.Emit.EnderEmit.cPais = 1058;
  FNFe.Emit.EnderEmit.nro = QStringLiteral("SEM NUMERO");
  FNFe.Dest.EnderDest.xPais = QStringLiteral("BRASIL");
  FNFe.Dest.EnderDest.cPais = 1058;
}

void NotaFiscal::Assign(const NotaFiscal& Source) {
  if (&Source == this)
    return;
  FNFe.Assign(Source.FNFe);
  FXMLOriginal = Source.FXMLOriginal;
  FXMLAssinado = Source.FXMLAssinado;
  FAlertas = Source.FAlertas;
  FErroValidacao = Source.FErroValidacao;
  FErroValidacaoCompleto = Source.FErroValidacaoCompleto;
  FErroRegrasdeNegocios = Source.FErroRegrasdeNegocios;
  FNomeArq = Source.FNomeArq;
}

bool NotaFiscal::LerXML(const QString& AXML) {
  QByteArray bytes;
  const bool bytesUtf8 = saoBytesUtf8(AXML, bytes);
  lerXml(AXML, bytesUtf8, bytes);
  return true;
}

void NotaFiscal::lerXml(QString AXML, bool SaoBytesUtf8, const QByteArray& Utf8Bytes) {
  // 1. Keep the text as UTF-8 bytes behind a UTF-8 declaration, on the
  // account of the request being served for as long as the note holds it.
  guardarXml(AXML, SaoBytesUtf8);
  FCargaXml = TVelMemoryCharge::OfThisThread();
  FCargaXml.Take(bytesDeTexto(FXMLOriginal.size()), QString::fromUtf16(VelRecusaDownload));

  // 2. Decode it with its entities; 3. drop the NF-e namespace attribute;
  // 4. read it. Each form of the text is let go once the next is made.
  QByteArray bytes = SaoBytesUtf8 ? Utf8Bytes : TextToCodePage(AXML, CP_ACP);
  AXML = QString();
  QString texto = ParseHtmlEntities(bytes, true, SaoBytesUtf8);
  bytes = QByteArray();
  texto.remove(QStringLiteral(" xmlns=\"") + FVelNFe.GetNameSpaceURI() + u'"');
  FNFeR.Leitor().SetArquivo(texto);
  FNFeR.LerXml();
}

void NotaFiscal::SetXMLOriginal(const QString& Value) {
  QByteArray bytes;
  guardarXml(Value, saoBytesUtf8(Value, bytes));
}

void NotaFiscal::guardarXml(const QString& AXML, bool SaoBytesUtf8) {
  if (SaoBytesUtf8)
    FXMLOriginal = DeclaresUtf8(AXML) ? AXML : kDeclaracaoUtf8 + AXML;
  else
    FXMLOriginal = ConvertXmlToUtf8(DeclaresUtf8(AXML) ? RemoveXmlDeclaration(AXML) : AXML);
  const bool assinado = ContainsMarkupIgnoringCase(FXMLOriginal, u"<signature");
  FXMLAssinado = assinado ? FXMLOriginal : QString();
}

QString NotaFiscal::XMLAssinado() {
  if (FXMLAssinado.isEmpty())
    Assinar();
  return FXMLAssinado;
}

QString NotaFiscal::NumID() const {
  return KeepDigits(FNFe.infNFe.ID);
}

bool NotaFiscal::Confirmada() const {
  return FVelNFe.CstatConfirmada(cStat());
}

bool NotaFiscal::Processada() const {
  return FVelNFe.CstatProcessado(cStat());
}

bool NotaFiscal::Cancelada() const {
  return FVelNFe.CstatCancelada(cStat());
}

IVelDFeDANFeReport& NotaFiscal::danfe() const {
  IVelDFeDANFeReport* danfe = FVelNFe.DANFE();
  if (!danfe)
    throw EVelNFeException(QStringLiteral("Componente DA") +
                           ModeloDFParaPrefixo(FConfiguracoes.Geral().ModeloDF()) +
                           QStringLiteral(" não associado."));
  return *danfe;
}

void NotaFiscal::Imprimir() {
  danfe().ImprimirDANFE(&FNFe);
}

void NotaFiscal::ImprimirPDF() {
  danfe().ImprimirDANFEPDF(&FNFe);
}

bool NotaFiscal::ImprimirPDF(QIODevice& AStream) {
  IVelDFeDANFeReport& impressora = danfe();
  esvaziar(AStream);
  impressora.ImprimirDANFEPDF(AStream, &FNFe);
  return true;
}

void NotaFiscal::Assinar() {
  TDFeSSL& ssl = *FVelNFe.SSL();
  const QString assinado = ssl.Assinar(ConvertXmlToUtf8(GerarXML()), QStringLiteral("NFe"),
                                       QStringLiteral("infNFe"));
  FXMLAssinado = assinado;
  FXMLOriginal = assinado;

  TSignature& assinatura = FNFe.signature;
  assinatura.URI = TextBetween(assinado, QStringLiteral("Reference URI=\""), QStringLiteral("\""));
  assinatura.DigestValue = ExtractXmlTagContent(assinado, QStringLiteral("DigestValue"));
  assinatura.SignatureValue = ExtractXmlTagContent(assinado, QStringLiteral("SignatureValue"));
  assinatura.X509Certificate = ExtractXmlTagContent(assinado, QStringLiteral("X509Certificate"));

  if (FNFe.Ide.modelo == 65) {
    const QString destinatario = FNFe.Dest.idEstrangeiro.isEmpty()
                                     ? FNFe.Dest.CNPJCPF.trimmed()
                                     : FNFe.Dest.idEstrangeiro;
    FNFe.infNFeSupl.qrCode = FVelNFe.GetURLQRCode(
        FNFe.Ide.cUF, FNFe.Ide.tpAmb, NumID(), destinatario, FNFe.Ide.dEmi,
        FNFe.Total.ICMSTot.vNF, FNFe.Total.ICMSTot.vICMS, assinatura.DigestValue,
        FNFe.infNFe.Versao());
    if (FNFe.infNFe.Versao() >= 4.0)
      FNFe.infNFeSupl.urlChave =
          FVelNFe.GetURLConsultaNFCe(FNFe.Ide.cUF, FNFe.Ide.tpAmb, FNFe.infNFe.Versao());
    GerarXML();
  }

  const TArquivosConfNFe& arquivos = FConfiguracoes.Arquivos();
  if (arquivos.Salvar() && !arquivos.SalvarApenasNFeProcessadas())
    FVelNFe.Gravar(FNomeArq.isEmpty() ? CalcularNomeArquivoCompleto() : FNomeArq, FXMLAssinado);
}

QString NotaFiscal::grupoNFe() const {
  const QString xml = FXMLAssinado.isEmpty() ? FXMLOriginal : FXMLAssinado;
  return ExtrairGrupoXML(xml, QStringLiteral("NFe"), FVelNFe.GetNameSpaceURI());
}

void NotaFiscal::Validar() {
  const QString grupo = grupoNFe();
  QString mensagem = QStringLiteral("NFe não encontrada no XML");
  bool valido = false;
  if (!grupo.isEmpty()) {
    const TGeralConfNFe& geral = FConfiguracoes.Geral();
    bool ok = false;
    const TfisVersaoDF versao = NumeroParaVersaoDF(ok, FNFe.infNFe.Versao());
    const TLayOut layout =
        FVelNFe.EhAutorizacao(versao, geral.ModeloDF(), FConfiguracoes.WebServices().UFCodigo())
            ? LayNfeAutorizacao
            : LayNfeRecepcao;
    mensagem.clear();
    valido = FVelNFe.SSL()->Validar(
        grupo, FVelNFe.GerarNomeArqSchema(layout, FNFe.infNFe.Versao()), mensagem);
  }
  if (valido)
    return;
  FErroValidacao = QStringLiteral("Falha na validação dos dados da nota: ") +
                   QString::number(FNFe.Ide.nNF) + kQuebra + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + kQuebra + mensagem;
  throw EVelNFeException(FConfiguracoes.Geral().ExibirErroSchema() ? FErroValidacaoCompleto
                                                                    : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
  const QString grupo = grupoNFe();
  QString mensagem = QStringLiteral("NFe não encontrada no XML");
  bool valido = false;
  if (!grupo.isEmpty()) {
    mensagem.clear();
    valido = FVelNFe.SSL()->VerificarAssinatura(grupo, mensagem, QStringLiteral("infNFe"));
  }
  if (!valido)
    FErroValidacao = QStringLiteral("Falha na validação da assinatura da nota: ") +
                     QString::number(FNFe.Ide.nNF) + kQuebra + mensagem;
  return valido;
}

bool NotaFiscal::chaveConfereComDados() const {
  const QString chave = NumID();
  if (chave.size() != 44)
    return false;
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, milissegundo = 0;
  DecodeDateTime(FNFe.Ide.dEmi, ano, mes, dia, hora, minuto, segundo, milissegundo);
  // Each piece of the key, left to right, as the model gives it.
  const QString pecas[] = {
      ZerosAEsquerda(FNFe.Ide.cUF, 2),
      ZerosAEsquerda(ano % 100, 2) + ZerosAEsquerda(mes, 2),
      FillLeft(KeepDigits(FNFe.Emit.CNPJCPF), 14, u'0'),
      ZerosAEsquerda(FNFe.Ide.modelo, 2),
      ZerosAEsquerda(FNFe.Ide.serie, 3),
      ZerosAEsquerda(FNFe.Ide.nNF, 9),
      TipoEmissaoParaCodigo(FNFe.Ide.tpEmis),
      ZerosAEsquerda(FNFe.Ide.cNF, 8),
  };
  QString esperada;
  for (const QString& peca : pecas)
    esperada += peca;
  return chave.startsWith(esperada) && esperada.size() == 43;
}

bool NotaFiscal::ValidarRegrasdeNegocios() {
  // The rules checked, each with its rejection code and text.
  struct TRegra {
    int Codigo;
    const char16_t* Mensagem;
    bool (*Valida)(const NotaFiscal& Nota);
  };
  static const TRegra regras[] = {
      {253, u"Rejeição: Digito Verificador da chave de acesso composta inválida",
       [](const NotaFiscal& Nota) {
         int digito = 0;
         const QString chave = Nota.NumID();
         return DigitoDaChave(digito, chave.left(43)) && chave.size() == 44 &&
                DigitoFinalDaChave(chave) == digito;
       }},
      {502,
       u"Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
       u"campos correspondentes",
       [](const NotaFiscal& Nota) { return Nota.chaveConfereComDados(); }},
  };
  QString erros;
  for (const TRegra& regra : regras)
    if (!regra.Valida(*this))
      erros += QString::number(regra.Codigo) + u'-' + QString::fromUtf16(regra.Mensagem) + kQuebra;
  if (erros.isEmpty()) {
    FErroRegrasdeNegocios.clear();
    return true;
  }
  FErroRegrasdeNegocios = QStringLiteral("Erro(s) nas Regras de negócios da nota: ") +
                          QString::number(FNFe.Ide.nNF) + kQuebra + erros;
  return false;
}

bool NotaFiscal::LerArqIni(const QString&) {
  naoSuportado(QStringLiteral("Leitura de INI da NF-e"));
}

QString NotaFiscal::GerarNFeIni() {
  naoSuportado(QStringLiteral("Geração de INI da NF-e"));
}

QString NotaFiscal::GerarXML() {
  naoSuportado(QStringLiteral("Geração do XML da NF-e"));
}

QString NotaFiscal::GerarTXT() {
  naoSuportado(QStringLiteral("Geração do TXT da NF-e"));
}

bool NotaFiscal::GravarXML(const QString& NomeArquivo, const QString& PathArquivo) {
  if (FXMLOriginal.isEmpty())
    GerarXML();
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return FVelNFe.Gravar(FNomeArq, FXMLOriginal);
}

bool NotaFiscal::GravarTXT(const QString& NomeArquivo, const QString& PathArquivo) {
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  const QString txt = GerarTXT();
  const qsizetype ponto = FNomeArq.lastIndexOf(u'.');
  const qsizetype barra = FNomeArq.lastIndexOf(u'/');
  const QString semExtensao = ponto > barra ? FNomeArq.left(ponto) : FNomeArq;
  return FVelNFe.Gravar(semExtensao + QStringLiteral(".txt"), txt);
}

bool NotaFiscal::GravarStream(QIODevice& AStream) {
  if (FXMLOriginal.isEmpty())
    GerarXML();
  esvaziar(AStream);
  AStream.write(TextToCodePage(FXMLOriginal, CP_ACP));
  return true;
}

void NotaFiscal::EnviarEmail(const QString& sPara, const QString& sAssunto,
                             const QStringList& sMensagem, bool EnviaPDF, const QStringList& sCC,
                             const QStringList& Anexos, const QStringList& sReplyTo) {
  if (!FVelNFe.MAIL())
    throw EVelNFeException(QStringLiteral("Componente VelMail não associado"));
  QBuffer xml;
  xml.open(QIODevice::ReadWrite);
  GravarStream(xml);
  QStringList anexos = Anexos;
  if (EnviaPDF && FVelNFe.DANFE()) {
    FVelNFe.DANFE()->ImprimirDANFEPDF(&FNFe);
    anexos.append(FVelNFe.DANFE()->ArquivoPDF());
  }
  const QByteArray dados = xml.data();
  FVelNFe.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &dados,
                      NumID() + QStringLiteral("-nfe.xml"), sReplyTo);
}

QString NotaFiscal::CalcularNomeArquivoCompleto(const QString& NomeArquivo,
                                                const QString& PathArquivo) {
  QString nome = NomeArquivo;
  if (nome.isEmpty()) {
    if (NumID().isEmpty())
      throw EVelNFeException(QStringLiteral("ID Inválido. Impossível Salvar XML"));
    nome = NumID() + QStringLiteral("-nfe.xml");
  }
  if (nome.contains(u'/'))
    return nome;
  if (!PathArquivo.trimmed().isEmpty())
    return WithTrailingBackslash(PathArquivo) + nome;
  TArquivosConfNFe& arquivos = FConfiguracoes.Arquivos();
  // Data 0 makes the folder take the current date.
  const TDateTime data = arquivos.EmissaoPathNFe() ? FNFe.Ide.dEmi : 0;
  return WithTrailingBackslash(
             arquivos.GetPathNFe(data, FNFe.Emit.CNPJCPF, FNFe.Emit.IE, FNFe.Ide.modelo)) +
         nome;
}

// ---- TNotasFiscais ----

namespace {

TVelNFe& donoValido(TVelNFe* AOwner) {
  if (!AOwner)
    throw EVelNFeException(QStringLiteral("AOwner deve ser do tipo TVelNFe"));
  return *AOwner;
}

}  // namespace

TNotasFiscais::TNotasFiscais(TVelNFe* AOwner)
    : FVelNFe(donoValido(AOwner)), FConfiguracoes(*AOwner->Configuracoes()) {}

NotaFiscal* TNotasFiscais::Add() {
  auto* nota = new NotaFiscal(*this);
  FItems.Add(nota);
  return nota;
}

NotaFiscal* TNotasFiscais::Insert(int Index) {
  if (Index < 0 || Index > Count())
    RaiseListIndexError(Index);
  auto* nota = new NotaFiscal(*this);
  FItems.Insert(Index, nota);
  return nota;
}

void TNotasFiscais::SetItem(int Index, const NotaFiscal& Value) {
  FItems.Items(Index)->Assign(Value);
}

bool TNotasFiscais::LoadFromStream(const QByteArray& AStream, bool AGerarNFe) {
  // The body read one character a byte, as LoadFromString would take it:
  // that text's head (all that the encoding tests read) says whether a
  // UTF-8 declaration is dropped and whether another encoding is declared,
  // and since each byte stands for itself, its characters are UTF-8 bytes
  // exactly when the body is valid UTF-8. So the body is decoded once, with
  // no wide copy of it made to find that out.
  const QString cabeca = CodePageToText(AStream.left(TamanhoCabecaXml), CP_ACP);
  TVelMemoryCharge cargaTexto = TVelMemoryCharge::OfThisThread();
  cargaTexto.Take(bytesDeTexto(AStream.size()), QString::fromUtf16(VelRecusaDownload));
  QString texto = !declaraOutraCodificacao(cabeca) && AStream.isValidUtf8()
                      ? Utf8BytesToString(AStream)
                      : CodePageToText(AStream, CP_ACP);
  if (DeclaresUtf8(cabeca))
    removerDeclaracao(texto);
  return cortar(std::move(texto), std::move(cargaTexto), AGerarNFe);
}

bool TNotasFiscais::LoadFromString(const QString& AXMLString, bool AGerarNFe) {
  // The text the characters stand for, without its UTF-8 declaration.
  TVelMemoryCharge cargaTexto = TVelMemoryCharge::OfThisThread();
  cargaTexto.Take(bytesDeTexto(AXMLString.size()), QString::fromUtf16(VelRecusaDownload));
  QString texto;
  {
    QByteArray bytes;
    texto = saoBytesUtf8(AXMLString, bytes) ? Utf8BytesToString(bytes) : AXMLString;
  }
  if (DeclaresUtf8(AXMLString))
    removerDeclaracao(texto);
  return cortar(std::move(texto), std::move(cargaTexto), AGerarNFe);
}

bool TNotasFiscais::cortar(QString Texto, TVelMemoryCharge CargaTexto, bool AGerarNFe) {
  const QString recusa = QString::fromUtf16(VelRecusaDownload);
  // Cut as Windows-1252 bytes, one invoice at a time, from left to right: a
  // piece runs from the end of the one before (blanks dropped) through the
  // first "</NFe>", or through the envelope end that follows when no other
  // invoice starts before it. Each form of the text is let go, and its
  // charge given back, once the next is made.
  TVelMemoryCharge cargaBytes = TVelMemoryCharge::OfThisThread();
  cargaBytes.Take(Texto.size(), recusa);
  QByteArray bytes8 = TextToCodePage(Texto, CP_ACP);
  Texto = QString();
  CargaTexto.Clear();
  TProximo fimNFe(bytes8, kFimNFe);
  TProximo fimNfeProc(bytes8, kFimNfeProc);
  TProximo fimProcNFe(bytes8, kFimProcNFe);
  TProximo inicioNFe(bytes8, kInicioNFe, true);
  // A text refused for what no authorised invoice holds, or for the memory
  // its reading would take, leaves nothing of itself in the list (and its
  // notes' charges go with them); any other error leaves the notes added so
  // far.
  const int antes = Count();
  int cortadas = 0;
  qsizetype inicio = 0;
  try {
    for (qsizetype n = fimNFe.Desde(inicio); n >= 0;) {
      if (++cortadas > MaximoNotas)
        throw ELimiteNFe(QStringLiteral("Documento com mais de %1 notas fiscais").arg(MaximoNotas));
      qsizetype fim = n + kFimNFe.size();
      qsizetype envelope = fimNfeProc.Desde(fim);
      const qsizetype outroEnvelope = fimProcNFe.Desde(fim);
      if (envelope < 0 || (outroEnvelope >= 0 && outroEnvelope < envelope))
        envelope = outroEnvelope;
      if (envelope >= 0) {
        const qsizetype proxima = inicioNFe.Desde(fim);
        // Both envelope tags are as long as each other.
        if (proxima < 0 || proxima > envelope)
          fim = envelope + kFimNfeProc.size();
      }
      // What reading a piece makes of it while it is read (its text, the
      // forms lerXml makes of it on the way to the reader) goes back once
      // it is read; what its note keeps, the note holds.
      TVelMemoryCharge cargaPedaco = TVelMemoryCharge::OfThisThread();
      cargaPedaco.Take(CustoLeituraPorByte * (fim - inicio), recusa);
      QString pedaco = CodePageToText(bytes8.mid(inicio, fim - inicio), CP_ACP);
      inicio = saltarBrancos(bytes8, fim);
      n = fimNFe.Desde(inicio);
      // The last piece is read without the text it was cut from.
      if (n < 0) {
        bytes8 = QByteArray();
        cargaBytes.Clear();
      }

      NotaFiscal* nota = Add();
      nota->lerXml(std::move(pedaco), false, QByteArray());
      cargaPedaco.Clear();
      if (AGerarNFe)
        nota->GerarXML();
    }
  } catch (const ELimiteNFe&) {
    descartarDesde(antes);
    throw;
  } catch (const EVelMemoryRefused&) {
    descartarDesde(antes);
    throw;
  }
  return Count() > 0;
}

void TNotasFiscais::descartarDesde(int Inicio) {
  while (Count() > Inicio)
    FItems.Delete(Count() - 1);
}

bool TNotasFiscais::LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe) {
  QFile arquivo(CaminhoArquivo);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw FileOpenError(CaminhoArquivo, arquivo.errorString());
  const QByteArray bytes = arquivo.readAll();
  arquivo.close();
  const int antes = Count();
  const bool carregou = LoadFromStream(bytes, AGerarNFe);
  if (carregou)
    for (int i = antes; i < Count(); ++i)
      Items(i)->SetNomeArq(CaminhoArquivo);
  return carregou;
}

bool TNotasFiscais::LoadFromIni(const QString& AIniString) {
  Add()->LerArqIni(AIniString);
  return Count() > 0;
}

QString TNotasFiscais::GerarIni() {
  return Count() == 0 ? QString() : Items(0)->GerarNFeIni();
}

IVelDFeDANFeReport& TNotasFiscais::danfe() const {
  IVelDFeDANFeReport* danfe = FVelNFe.DANFE();
  if (!danfe)
    throw EVelNFeException(QStringLiteral("Componente DANFE não associado."));
  return *danfe;
}

void TNotasFiscais::Imprimir() {
  danfe().ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado() {
  danfe().ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido() {
  danfe().ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF() {
  danfe().ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirPDF(QIODevice& AStream) {
  danfe().ImprimirDANFEPDF(AStream, nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF() {
  danfe().ImprimirDANFEResumidoPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF(QIODevice& AStream) {
  danfe().ImprimirDANFEResumidoPDF(AStream, nullptr);
}

void TNotasFiscais::GerarNFe() {
  for (NotaFiscal* nota : FItems)
    nota->GerarXML();
}

void TNotasFiscais::Assinar() {
  for (NotaFiscal* nota : FItems)
    nota->Assinar();
}

void TNotasFiscais::Validar() {
  for (NotaFiscal* nota : FItems)
    nota->Validar();
}

bool TNotasFiscais::VerificarAssinatura(QString& Erros) {
  Erros.clear();
  if (Count() == 0) {
    Erros = QStringLiteral("Nenhuma ") + ModeloDFParaPrefixo(FConfiguracoes.Geral().ModeloDF()) +
            QStringLiteral(" carregada");
    return false;
  }
  return verificarNotas(&NotaFiscal::VerificarAssinatura, &NotaFiscal::ErroValidacao, Erros);
}

bool TNotasFiscais::ValidarRegrasdeNegocios(QString& Erros) {
  Erros.clear();
  return verificarNotas(&NotaFiscal::ValidarRegrasdeNegocios, &NotaFiscal::ErroRegrasdeNegocios, Erros);
}

bool TNotasFiscais::verificarNotas(bool (NotaFiscal::*Verificar)(),
                                   const QString& (NotaFiscal::*Erro)() const, QString& Erros) {
  bool valido = true;
  for (NotaFiscal* nota : FItems)
    if (!(nota->*Verificar)()) {
      Erros += (nota->*Erro)() + kQuebra;
      valido = false;
    }
  return valido;
}

bool TNotasFiscais::GravarXML(const QString& APathNomeArquivo) {
  const qsizetype barra = APathNomeArquivo.lastIndexOf(u'/');
  const QString pasta = APathNomeArquivo.left(barra + 1);
  const QString nome = APathNomeArquivo.mid(barra + 1);
  for (NotaFiscal* nota : FItems)
    if (!nota->GravarXML(nome, pasta))
      return false;
  return true;
}

bool TNotasFiscais::GravarTXT(const QString& APathNomeArquivo) {
  QStringList linhas;
  for (NotaFiscal* nota : FItems)
    for (const QString& linha : nota->GerarTXT().split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
      if (!linha.isEmpty())
        linhas.append(linha);
  if (linhas.isEmpty())
    return false;
  linhas.prepend(QStringLiteral("NOTA FISCAL|") + QString::number(Count()));
  const QString arquivo = APathNomeArquivo.isEmpty()
                              ? FConfiguracoes.Arquivos().PathSalvar() + QStringLiteral("NFe.TXT")
                              : APathNomeArquivo;
  WriteToFile(arquivo, TextToCodePage(linhas.join(kQuebra) + kQuebra, CP_ACP), true);
  return true;
}
