// The tag reader's text search and tag-name length, reached from outside the
// reader only by its tests. Not part of the invoice library's interface:
// fisLeitor.cpp and its test are the only files that include this header.
#pragma once

#include <QStringView>

// Each routine runs with its SSE2 path (when the build has one) or, with
// Simples, the plain loop alone, so that the tests can run both on the same
// inputs.
namespace fisLeitorTeste {
// First position p in [Inicio, Fim) where Padrao stands wholly inside the
// range (case of a to z ignored with IgnorarCaixa); -1 when none.
qsizetype ProcurarTexto(QStringView Texto, qsizetype Inicio, qsizetype Fim, QStringView Padrao, bool IgnorarCaixa,
                        bool Simples);
// The characters of Texto before the first one that ends a tag name.
qsizetype TamanhoDoNome(QStringView Texto, bool Simples);
}  // namespace fisLeitorTeste
