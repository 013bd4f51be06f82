// A business document ready to print: its report, filled on the request's
// thread, and the detail tables the report reads.
#pragma once

#include "VelReport.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct TVelDocumento {
  QString TipoImpressao;
  std::unique_ptr<TVelReport> Relatorio;
  std::vector<std::unique_ptr<TVelReportPipeline>> Tabelas;
};

// What a fill takes from the service.
struct TVelContextoDocumento {
  QString CaminhoLogotipo;
  std::function<QString(const QString& CaminhoWeb, const QString& NomeArq)> BaixarImagem;
};

// The print stamp: today as dd/mm/yyyy, a blank, the time as hh:nn.
QString CarimboImpressao();
// The output options every fill sets.
void DefinirOpcoesSaida(TVelReport& Relatorio);
// A detail table from its JSON array, owned by the document. Raises on an
// empty text or an empty array.
TVelReportTable& TabelaDetalhe(TVelDocumento& Documento, const QString& JSON);
