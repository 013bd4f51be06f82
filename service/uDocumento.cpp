#include "uDocumento.h"

#include "EuDateTime.h"
#include "VelBase.h"
#include "uJsonDataset.h"

QString CarimboImpressao() {
  const TDateTime agora = Now();
  return FormatDateDMY(agora) + QLatin1Char(' ') + FormatTimeHM(agora);
}

void DefinirOpcoesSaida(TVelReport& Relatorio) {
  Relatorio.ShowPrintDialog = true;
  Relatorio.MarginLeftMM = 0;
  Relatorio.MarginRightMM = 0;
}

TVelReportTable& TabelaDetalhe(TVelDocumento& Documento, const QString& JSON) {
  TVelDataSet dados = JsonToDataset(JSON);
  dados.First();
  auto tabela = std::make_unique<TVelReportTable>();
  tabela->Fields = dados.FieldNames();
  for (; !dados.Eof(); dados.Next()) {
    QStringList linha;
    for (const QString& campo : tabela->Fields)
      linha << dados.FieldByName(campo);
    tabela->Rows.push_back(std::move(linha));
  }
  TVelReportTable& resultado = *tabela;
  Documento.Tabelas.push_back(std::move(tabela));
  return resultado;
}
