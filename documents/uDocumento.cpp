/*
 * Builds, charges and prints documents. Detail tables become report pipelines over their JSON
 * data. The memory of tables and of whole documents is taken from the calling thread's budget and
 * joined to the document. A mutex-guarded queue hands out waiting documents in arrival order.
 * Helpers find named components inside nested subreports, push rows of a band down as their texts
 * grow at print time, and load pictures from files or downloaded bytes.
 */
#include "uDocumento.h"

#include "EuDateTime.h"
#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "uJsonDataset.h"

QString CarimboImpressao() {
  const TDateTime agora = Now();
  return FormatDateDMY(agora) + u' ' + FormatTimeHM(agora);
}

void DefinirOpcoesSaida(TVelReport& Relatorio) {
  Relatorio.ShowPrintDialog = true;
  // An empty printer name with the dialog shown lets the operator choose. ImprimirDocumento
  // overrides both when a printer is named.
  Relatorio.PrinterSetup.PrinterName.clear();
  Relatorio.MarginLeftMM = 0;
  Relatorio.MarginRightMM = 0;
}

namespace {

// A detail table of a document: the rows of its JSON table, read where they
// are rather than copied.
class TTabelaDetalhe : public TVelReportPipeline {
public:
  explicit TTabelaDetalhe(TVelDataSet Dados) : FDados(std::move(Dados)) {}
  int RecordCount() const override { return FDados.RecordCount(); }
  QString Value(int ARecord, const QString& AField) const override {
    return FDados.Value(ARecord, FDados.FieldIndex(AField));
  }

private:
  TVelDataSet FDados;
};

} // namespace

void CobrarImpressao(TVelDocumento& Documento, qint64 Bytes) {
  // The charge is taken from the calling thread's budget with the refusal text, then joined to the
  // document so that the document carries it.
  TVelMemoryCharge carga = TVelMemoryCharge::OfThisThread();
  carga.Take(Bytes, QString::fromUtf16(VelRecusaDocumento));
  Documento.Carga.Join(std::move(carga));
}

const TVelReportPipeline& TabelaDetalhe(TVelDocumento& Documento, const QString& JSON,
                                        const QStringList& Impressos) {
  TVelDataSet dados = JsonToDataset(JSON);
  // A closed table (an empty text or "[]") raises here and the fill stops.
  dados.First();
  qint64 caracteres = 0;
  // Only printed fields that exist in the table count; unknown names are skipped. Three rows whose
  // field holds 4, 5 and 6 characters charge 3 × CustoLinhaImpressa + 15 × CustoCaractereImpresso.
  for (const QString& campo : Impressos)
    if (const int indice = dados.FieldIndex(campo); indice >= 0)
      for (int linha = 0; linha < dados.RecordCount(); ++linha)
        caracteres += dados.Value(linha, indice).size();
  CobrarImpressao(Documento, dados.RecordCount() * CustoLinhaImpressa +
                                 caracteres * CustoCaractereImpresso);
  // The table is owned by Documento.Tabelas. Because the vector holds unique_ptr, the returned
  // reference stays valid when later tables make the vector grow.
  Documento.Tabelas.push_back(std::make_unique<TTabelaDetalhe>(std::move(dados)));
  return *Documento.Tabelas.back();
}

void ImprimirDocumento(TVelDocumento& Documento, const QString& Impressora) {
  if (!Documento.Relatorio)
    return;
  TVelReport& relatorio = *Documento.Relatorio;
  // A named printer prints at once without the dialog. An empty name opens the preview instead.
  if (!Impressora.isEmpty()) {
    relatorio.ShowPrintDialog = false;
    relatorio.PrinterSetup.PrinterName = Impressora;
    relatorio.Print();
    return;
  }
  relatorio.Preview(true);
}

TVelFilaDocumentos::TVelFilaDocumentos(std::size_t Limite) : FLimite(Limite) {}

void TVelFilaDocumentos::Acrescentar(std::unique_ptr<TVelDocumento> Documento) {
  if (!Documento)
    return;
  std::lock_guard<std::mutex> guard(FLock);
  // The limit is checked under the lock before any charge, so a refused document charges nothing.
  // A limit of 0 refuses every document.
  if (FDocumentos.size() >= FLimite)
    throw EVelFilaCheia(QString::fromUtf16(VelRecusaDocumento) +
                        QStringLiteral("%1 documentos aguardando impressão").arg(FLimite));
  TVelMemoryCharge carga = TVelMemoryCharge::OfThisThread();
  carga.Take(MemoriaDoDocumento(*Documento), QString::fromUtf16(VelRecusaDocumento));
  Documento->Carga.Join(std::move(carga));
  FDocumentos.push_back(std::move(Documento));
}

std::unique_ptr<TVelDocumento> TVelFilaDocumentos::Retirar() {
  std::lock_guard<std::mutex> guard(FLock);
  // An empty queue gives null at once; the call never waits.
  if (FDocumentos.empty())
    return nullptr;
  auto documento = std::move(FDocumentos.front());
  FDocumentos.pop_front();
  return documento;
}

std::size_t TVelFilaDocumentos::Tamanho() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FDocumentos.size();
}

QString TVelFilaDocumentos::TipoDoPrimeiro() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FDocumentos.empty() ? QString() : FDocumentos.front()->TipoImpressao;
}

namespace {

qint64 memoriaDoTexto(const QString& Texto) {
  // Two bytes for each UTF-16 code unit.
  return 2 * static_cast<qint64>(Texto.size());
}

qint64 memoriaDoRelatorio(const TVelReport& Relatorio) {
  qint64 bytes = 0;
  // Only label captions, memo lines and subreports (recursively) are counted; other components add
  // nothing.
  for (const auto& banda : Relatorio.Bands())
    for (const auto& componente : banda->Components()) {
      if (const auto* rotulo = dynamic_cast<const TVelReportLabel*>(componente.get()))
        bytes += memoriaDoTexto(rotulo->Caption);
      else if (const auto* memo = dynamic_cast<const TVelReportMemo*>(componente.get()))
        bytes += memoriaDoTexto(memo->Lines);
      else if (const auto* sub = dynamic_cast<const TVelReportSubReport*>(componente.get()))
        bytes += memoriaDoRelatorio(sub->Report());
    }
  return bytes;
}

} // namespace

qint64 MemoriaDoDocumento(const TVelDocumento& Documento) {
  const qint64 identificacao = qint64(Documento.Identificacao.size()) * 2;
  return identificacao + (Documento.Relatorio ? memoriaDoRelatorio(*Documento.Relatorio) : 0);
}

// ---------------------------------------------------------------------------
// Components of the designs

namespace {

// Searches depth first in band order, and the first match wins. A subreport's own name is tested
// before its contents.
TVelReportComponent* procurarEm(TVelReport& Relatorio, const QString& Nome) {
  for (const auto& banda : Relatorio.Bands())
    for (const auto& componente : banda->Components()) {
      if (componente->Name == Nome)
        return componente.get();
      if (auto* sub = dynamic_cast<TVelReportSubReport*>(componente.get()))
        if (TVelReportComponent* achado = procurarEm(sub->Report(), Nome))
          return achado;
    }
  return nullptr;
}

// The height a component takes with its present text, in report units; on
// a cut sheet its lines count no further than the paper shows.
double alturaConteudo(const TVelReportComponent& Componente) {
  const auto* texto = dynamic_cast<const TVelReportText*>(&Componente);
  // Only stretching or auto-sizing texts vary. With Height 10, content of 25 gives 25 either way.
  // Content of 6 gives 10 for Stretch but 6 for AutoSize.
  if (texto == nullptr || !(texto->Stretch || texto->AutoSize))
    return Componente.Height;
  const double conteudo = texto->LinesHeight();
  return texto->AutoSize ? conteudo : std::max(Componente.Height, conteudo);
}

} // namespace

TVelReportComponent* ProcurarComponente(TVelReport& Relatorio, const QString& Nome) {
  TVelReportComponent* componente = procurarEm(Relatorio, Nome);
  // ComponenteNaoEncontrado always throws, so callers never receive null.
  if (componente == nullptr)
    ComponenteNaoEncontrado(Nome);
  return componente;
}

void ComponenteNaoEncontrado(const QString& Nome) {
  throw Exception(QStringLiteral("Componente não encontrado: ") + Nome);
}

void EmpilharLinhas(TVelReportBand& Banda, std::vector<std::vector<TVelReportComponent*>> Linhas) {
  // The design: each component's top, and each row's bottom.
  struct TLinha {
    std::vector<std::pair<TVelReportComponent*, double>> Componentes;
    double Fundo = 0;
  };
  std::vector<TLinha> linhas;
  // Design tops and row bottoms are captured once. Each print restores the tops from them, so
  // repeated prints do not accumulate the shift. The component pointers are kept and must outlive
  // the band.
  for (const auto& componentes : Linhas) {
    TLinha linha;
    for (TVelReportComponent* componente : componentes) {
      linha.Componentes.emplace_back(componente, componente->Top);
      linha.Fundo = std::max(linha.Fundo, componente->Top + componente->Height);
    }
    linhas.push_back(std::move(linha));
  }
  // This replaces any BeforePrint handler the band already had.
  Banda.BeforePrint = [linhas = std::move(linhas)](TVelReportBand&) {
    double descida = 0;
    for (const TLinha& linha : linhas) {
      double crescimento = 0;
      // Each row moves down by the growth of the rows above it. A row whose bottom is 20, holding
      // a visible memo with top 5 and content height 30, grows by 15, and the next row moves 15
      // down. Invisible components and shrinking texts never pull rows up, since growth starts at
      // 0.
      for (const auto& [componente, topo] : linha.Componentes) {
        componente->Top = topo + descida;
        if (componente->Visible)
          crescimento = std::max(crescimento, componente->Top + alturaConteudo(*componente) -
                                                  (linha.Fundo + descida));
      }
      descida += crescimento;
    }
  };
}

void CarregarImagem(TVelReportPicture& Imagem, const QString& Arquivo) {
  if (!Imagem.LoadLogoFromFile(Arquivo))
    throw Exception(QStringLiteral("Imagem inválida: ") + Arquivo);
}

TImagemBaixada BaixarImagemQrCode(const TVelDataSet& Dados, const TVelContextoDocumento& Contexto) {
  // Without a download routine in the context, the QR-code picture cannot be fetched.
  if (!Contexto.BaixarImagem)
    throw Exception(QStringLiteral("Download de imagem indisponível"));
  // The picture's name and web path come from the dataset's fields.
  const QString nome = Dados.FieldByName(QStringLiteral("NomeImagemQrCode"));
  const QString caminhoWeb = Dados.FieldByName(QStringLiteral("CaminhoWebImagemQrCode"));
  return Contexto.BaixarImagem(caminhoWeb, nome);
}

void CarregarImagem(TVelReportPicture& Imagem, const TImagemBaixada& Baixada) {
  if (!Imagem.LoadFromBytes(Baixada.Dados))
    throw Exception(QStringLiteral("Imagem inválida: ") + Baixada.Arquivo);
}
