// The business documents a request's JSON makes, built as the fills build
// them and laid out and written as printing does, without a printer: the
// sales quote (VendaOrcamento) and the service-order receipt and warranty
// term (PreencherOSComprovante, PreencherOSTermoGarantia). A fill may fail
// with the system's own exception (bad JSON, a missing key, a date that
// does not read, a memory refusal); anything else (a crash, a sanitizer
// report, another exception) is a finding, and so is a document whose live
// heap, from its fill to its written PDF, passes 16 times the input plus a
// small allowance. The PDF is written when our own writer can write it.
//
// The input is the texts of one request, cut at each 0x1E byte: the main
// data, then the detail arrays (the quote's items and payment terms, the
// receipt's accessories, the term's services). Its first byte picks the
// document: 'V' the quote, 'C' the receipt, 'T' the term (anything else by
// its value). The QR picture is a small sample that ships with the target.
//
// The work runs as a request's does: inside a memory scope, over a budget
// of its own, with a bound far tighter than the program's, so that the
// document's charges refuse at fuzz sizes and the heap check proves them
// honest; the document is queued (charging its texts) and taken out as the
// service does before it is laid out.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "VelReport.h"
#include "VelPdfWriter.h"
#include "VelReportPages.h"
#include "uDocumento.h"
#include "uDocumentosOS.h"
#include "uDocumentosVenda.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

namespace {

// What a document may hold beyond 16 times its bytes: the charges'
// allowance and what every document holds whatever its data: its design,
// its QR picture, the prepared pages and PDF of its first page.
constexpr long long Folga = 4 * 1024 * 1024;

// The cut between the texts of the input.
constexpr char Corte = '\x1e';

QByteArray AmostraQr;

TImagemBaixada baixarAmostra(const QString& CaminhoWeb, const QString& NomeArq) {
  TImagemBaixada imagem;
  imagem.Arquivo = CaminhoWeb + NomeArq;
  imagem.Dados = AmostraQr;
  return imagem;
}

std::unique_ptr<TVelDocumento> preencher(char Tipo, const QStringList& Textos) {
  TVelContextoDocumento contexto;
  contexto.BaixarImagem = &baixarAmostra;
  const auto texto = [&](qsizetype I) { return Textos.value(I); };
  switch (static_cast<unsigned char>(Tipo) % 3) {
  case 'V' % 3:
    return VendaOrcamento(contexto, texto(0), texto(1), texto(2));
  case 'C' % 3:
    return PreencherOSComprovante(texto(0), texto(1), contexto);
  default:
    return PreencherOSTermoGarantia(texto(0), texto(1), contexto);
  }
}

// Fills, queues, takes out, lays out and writes one document.
void imprimir(const QByteArray& Entrada) {
  if (Entrada.isEmpty())
    return;
  QStringList textos;
  for (const QByteArray& parte : Entrada.mid(1).split(Corte))
    textos << QString::fromUtf8(parte);
  TVelFilaDocumentos fila(1);
  fila.Acrescentar(preencher(Entrada[0], textos));
  std::unique_ptr<TVelDocumento> documento = fila.Retirar();
  const TVelPreparedReport paginas = documento->Relatorio->Prepare();
  // Only our own writer: Qt's PDF engine, which writes a document with a
  // character our fonts lack, takes two buffers of 16 MiB for each page it
  // compresses whatever the page holds, which no allowance of this target
  // covers.
  if (!paginas.Pages.empty() && VelPdfDirectCanWrite(paginas))
    (void)VelReportToPdfBytes(paginas);
}

// One small document of each kind, laid out and written once before the
// heap is counted, with texts that our own PDF writer draws and with texts
// that it cannot (characters our fonts lack): fonts, their tables and the
// writer's state are made once per process. The main data holds every key
// the three fills read.
void aquecer() {
  const char* const chaves[] = {
      "NomeImagemQrCode", "CaminhoWebImagemQrCode", "RazaoSocial", "NomeFantasia", "CNPJ",
      "Natureza", "Venda_Numero", "NumeroPedido", "Cliente_Nome", "Vendedor_Nome", "Obs",
      "Usuario_Nome", "TotalQtdItens", "ValorTotalBruto", "ValorTotalDesconto",
      "PercentualTotalDesconto", "ValorTotalLiquido", "EntregaLogradouro_Nome",
      "EntregaEndereco_Numero", "EntregaBairro_Nome", "EntregaTelefone",
      "EntregaEndereco_Complemento", "Endereco", "Cidade", "NumeroOS", "Telefone",
      "Aparelho_Nome", "Aparelho_Modelo", "Aparelho_Marca", "Aparelho_NumeroSerie",
      "Atendente_Nome", "Aparelho_Situacao", "DefeitoReclamado", "Valor", "Tecnico_Nome",
      "Aviso", "TecnicoResponsavel_Nome"};
  for (const QByteArray& texto :
       {QByteArray("Áé 09"), QByteArray("\xef\xbf\xbd \xe2\x98\x83 \\u0001 \xe4\xb8\xad \xd7\x90")}) {
    QByteArray principal = R"([{"DataEmissao":"05/12/2026","DataVencimentoOrcamento":"20/12/2026",)"
                           R"("DataPrevisaoOrcamento":"05/12/2026","HoraPrevisaoOrcamento":"10:00",)"
                           R"("DataConserto":"","DataEntrega":"","DataVencimentoGarantia":"")";
    for (const char* chave : chaves)
      principal += QByteArray(",\"") + chave + "\":\"" + texto + '"';
    principal += "}]";
    const QByteArray detalhe = R"([{"Produto_Nome":")" + texto + R"(","Quantidade":"1",)"
                               R"("Acessorio_Nome":"a","Servico_Descricao":"s"}])";
    for (const char tipo : {'V', 'C', 'T'})
      imprimir(tipo + principal + Corte + detalhe + Corte + R"([{"Valor":"1"}])");
  }
}

} // namespace

// The patterns of the machine's fonts that Qt's font database takes from
// fontconfig the first time a face or a fallback is looked for are never
// handed back, by Qt's choice; they do not grow with the inputs, and they are
// not the program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: the font database it fills stays whole until the
  // process ends, as the agent's does.
  static QApplication* const aplicacao = new QApplication(*argc, *argv);
  (void)aplicacao;
  QImage qr(33, 33, QImage::Format_Grayscale8);
  qr.fill(255);
  for (int i = 0; i < 33; i += 2)
    qr.setPixel(i, i, 0);
  QBuffer saida(&AmostraQr);
  saida.open(QIODevice::WriteOnly);
  qr.save(&saida, "PNG");
  aquecer();
  // The heap is counted from here on.
  static const TFuzzPicoMemoria contar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TFuzzPedido trabalho(static_cast<qint64>(Size));
  const TFuzzPicoMemoria pico;
  {
    try {
      imprimir(FuzzBytes(Data, Size));
    } catch (const Exception&) {
    }
  }
  pico.Exigir(Size, Folga);
  return 0;
}
