/*
 * Helpers for filling and printing a document, and a first-in first-out queue of documents.
 * TabelaDetalhe turns a JSON array into a table the document owns; ImprimirDocumento prints
 * straight to a named printer or shows a preview. Each method of the queue takes its mutex, so
 * threads may add and take documents at the same time.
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
  // With the name cleared and the dialog on, the operator chooses the printer unless
  // ImprimirDocumento names one.
  Relatorio.PrinterSetup.PrinterName.clear();
  Relatorio.MarginLeftMM = 0;
  Relatorio.MarginRightMM = 0;
}

TVelReportTable& TabelaDetalhe(TVelDocumento& Documento, const QString& JSON) {
  TVelDataSet dados = JsonToDataset(JSON);
  // A closed table (an empty text or "[]") raises here and the fill stops.
  dados.First();
  auto tabela = std::make_unique<TVelReportTable>();
  tabela->Fields = dados.FieldNames();
  for (; !dados.Eof(); dados.Next()) {
    QStringList linha;
    linha.reserve(tabela->Fields.size());
    // Cells follow the order of Fields, so every row lines up with the field names.
    for (const QString& campo : tabela->Fields)
      linha.append(dados.FieldByName(campo));
    tabela->Rows.push_back(std::move(linha));
  }
  // The reference is taken before the move; the table stays where it is on the heap, so it remains
  // valid as long as the document holds it.
  TVelReportTable& resultado = *tabela;
  Documento.Tabelas.push_back(std::move(tabela));
  return resultado;
}

void ImprimirDocumento(TVelDocumento& Documento, const QString& Impressora) {
  if (!Documento.Relatorio)
    return;
  TVelReport& relatorio = *Documento.Relatorio;
  // An empty printer name means the maximised preview instead of a direct print.
  if (!Impressora.isEmpty()) {
    relatorio.ShowPrintDialog = false;
    relatorio.PrinterSetup.PrinterName = Impressora;
    relatorio.Print();
    return;
  }
  relatorio.Preview(true);
}

void TVelFilaDocumentos::Acrescentar(std::unique_ptr<TVelDocumento> Documento) {
  if (!Documento)
    return;
  std::lock_guard<std::mutex> guard(FLock);
  FDocumentos.push_back(std::move(Documento));
}

std::unique_ptr<TVelDocumento> TVelFilaDocumentos::Retirar() {
  std::lock_guard<std::mutex> guard(FLock);
  // An empty queue returns null instead of raising.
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
  // An empty queue gives an empty type.
  return FDocumentos.empty() ? QString() : FDocumentos.front()->TipoImpressao;
}
