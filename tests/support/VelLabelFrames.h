// The frame every label job of the agent puts around its labels, as the
// label printers receive it.
#pragma once

#include <QByteArray>

// A PPLA label's start block (temperature 15, memory clearing) and its end
// block (one copy, advance 600 + the writer's 220, memory clearing).
inline const QByteArray InicioPpla = "\x02L\r\x02V0\r\x02m\r\x02Q\rH15\rD11\r";
inline const QByteArray FimPpla = "Q0001\rE\r\x02" "f820\r\x02Q\r";
// The same for PPLB: back-feed on, no advance.
inline const QByteArray InicioPplb = "JF\nR0,0\nO\nN\nD15\nZB\n";
inline const QByteArray FimPplb = "P1\nN\n";

// The whole job of the fixture tests/service/fixtures/etiquetas/ean13-um.json:
// one EAN-13 product label.
inline const QByteArray JobEan13Um = InicioPpla + "121100001700055LOJA SAO JOAO\r"
                                                  "1F22060008000457891234567895\r"
                                                  "111100000600055Camiseta Basica\r"
                                                  "111100000450055REF CM-01\r"
                                                  "111100000450210TAM M\r"
                                                  "121100000150055R$ 49,90\r" +
                                     FimPpla;

// The label data of twenty rows of one product label each, one per row, with
// the agent's pause of a tenth of a second before each row.
inline QByteArray twentyLabels() {
  QByteArray json = "[";
  for (int i = 1; i <= 20; ++i)
    json += QByteArray(i > 1 ? "," : "") + R"({"Empresa":"E","NomeProduto1":"N)" +
            QByteArray::number(i) +
            R"(","NomeProduto2":"","Referencia":"R","Codigo":"9","Valor":"2,5"})";
  return json + "]";
}
