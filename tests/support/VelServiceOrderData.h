// Sample data of the service-order documents for the tests: the main data
// of a receipt and of a warranty term, a real QR picture (libqrencode) to
// serve as their download, and the outside reader of such pictures (zbarimg).
#pragma once

#include "support/VelPdfTools.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <memory>

#include <qrencode.h>

// A blank picture of Largura x Altura pixels as PNG bytes, one bit a pixel:
// a few KB for a picture that takes Largura x Altura x 4 bytes decoded.
inline QByteArray PngEmBranco(int Largura, int Altura) {
  QImage imagem(Largura, Altura, QImage::Format_Mono);
  imagem.fill(1);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "PNG");
  return png;
}

// A QR picture of Texto as PNG bytes: 4 pixels per module, a quiet zone of
// 4 modules. Empty when the text cannot be encoded.
inline QByteArray QrPng(const QByteArray& Texto) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(Texto.size()),
                        reinterpret_cast<const unsigned char*>(Texto.constData()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  if (!code)
    return {};
  const int escala = 4;
  const int margem = 4;
  const int lado = (code->width + 2 * margem) * escala;
  QImage imagem(lado, lado, QImage::Format_Grayscale8);
  imagem.fill(255);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        for (int dy = 0; dy < escala; ++dy)
          for (int dx = 0; dx < escala; ++dx)
            imagem.setPixel((x + margem) * escala + dx, (y + margem) * escala + dy, 0);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "PNG");
  return png;
}

// What zbarimg reads from a picture file: the symbols' data, one per line.
inline QString LerCodigos(const QString& Arquivo) {
  return QString::fromUtf8(
             RunTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), Arquivo}))
      .trimmed();
}

// The pictures of a PDF, extracted as PNG files; the first one's path, or
// an empty text when there is none.
inline QString PrimeiraImagem(const PdfFile& Pdf) {
  RunTool(QStringLiteral("pdfimages"),
          {QStringLiteral("-png"), Pdf.Name(), Pdf.Dir() + QStringLiteral("/img")});
  const QString arquivo = Pdf.Dir() + QStringLiteral("/img-000.png");
  return QFile::exists(arquivo) ? arquivo : QString();
}

// A JSON array of one object with Valores.
inline QString JsonUmObjeto(const QVariantMap& Valores) {
  return QString::fromUtf8(
      QJsonDocument(QJsonArray{QJsonObject::fromVariantMap(Valores)}).toJson(QJsonDocument::Compact));
}

// A JSON array of objects with one key each.
inline QString JsonLinhas(const QString& Chave, const QStringList& Valores) {
  QJsonArray linhas;
  for (const QString& valor : Valores)
    linhas.append(QJsonObject{{Chave, valor}});
  return QString::fromUtf8(QJsonDocument(linhas).toJson(QJsonDocument::Compact));
}

// The keys both service-order documents share (shop, order number, QR
// picture CaminhoWeb + "qr4711.png") with Proprias added, then Trocas
// replacing or adding keys.
inline QVariantMap DadosOS(const QString& CaminhoWeb, const QVariantMap& Proprias,
                           const QVariantMap& Trocas) {
  QVariantMap dados{
      {"NomeImagemQrCode", "qr4711.png"},
      {"CaminhoWebImagemQrCode", CaminhoWeb},
      {"NomeFantasia", "Oficina Bom Conserto"},
      {"RazaoSocial", "Bom Conserto Reparos Ltda"},
      {"Endereco", "Rua das Flores, 120"},
      {"Cidade", "Campinas - SP"},
      {"NumeroOS", "4711"},
      {"Cliente_Nome", "Maria Souza"},
      {"Aparelho_Nome", "Celular"},
      {"Aparelho_Modelo", "X200"},
      {"Aparelho_Marca", "Fonix"},
      {"Aparelho_NumeroSerie", "SN778899"},
      {"Valor", "150,00"},
      {"Usuario_Nome", "joana"},
  };
  for (const QVariantMap* mapa : {&Proprias, &Trocas})
    for (auto it = mapa->begin(); it != mapa->end(); ++it)
      dados[it.key()] = it.value();
  return dados;
}

// The main data of a service-order receipt.
inline QVariantMap DadosComprovanteOS(const QString& CaminhoWeb, const QVariantMap& Trocas = {}) {
  return DadosOS(CaminhoWeb,
                 {
                     {"DataEmissao", "10/12/2026 09:15"},
                     {"Telefone", "(19) 99876-5432"},
                     {"Atendente_Nome", "Carlos Lima"},
                     {"Aparelho_Situacao", "Tela trincada no canto"},
                     {"DefeitoReclamado", "Não carrega a bateria"},
                     {"DataPrevisaoOrcamento", "15/12/2026"},
                     {"HoraPrevisaoOrcamento", "16:45"},
                     {"Tecnico_Nome", "Pedro Alves"},
                     {"Aviso", "Aparelhos não retirados em 90 dias serão descartados"},
                     {"Obs", "Cliente sem capa"},
                 },
                 Trocas);
}

// The main data of a warranty term.
inline QVariantMap DadosTermoGarantiaOS(const QString& CaminhoWeb, const QVariantMap& Trocas = {}) {
  return DadosOS(CaminhoWeb,
                 {
                     {"DataEmissao", "10/12/2026"},
                     {"DataConserto", "12/12/2026"},
                     {"DataEntrega", "13/12/2026"},
                     {"DataVencimentoGarantia", "13/03/2027"},
                     {"TecnicoResponsavel_Nome", "Pedro Alves"},
                 },
                 Trocas);
}

// The first text of Esperados not found in Texto after the one before it;
// empty when every one is there in that order.
inline QString ForaDeOrdem(const QString& Texto, const QStringList& Esperados) {
  qsizetype posicao = 0;
  for (const QString& esperado : Esperados) {
    const qsizetype achado = Texto.indexOf(esperado, posicao);
    if (achado < 0)
      return esperado;
    posicao = achado + esperado.size();
  }
  return {};
}

// What zbarimg reads from each picture of a PDF that holds a code, in the
// PDF's order (pictures without a code are left out).
inline QStringList CodigosDasImagens(const PdfFile& Pdf) {
  PrimeiraImagem(Pdf);
  QStringList codigos;
  const QStringList imagens =
      QDir(Pdf.Dir()).entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name);
  for (const QString& imagem : imagens) {
    const QString codigo = LerCodigos(Pdf.Dir() + QLatin1Char('/') + imagem);
    if (!codigo.isEmpty() && !codigo.startsWith(QLatin1String("<failed")))
      codigos << codigo;
  }
  return codigos;
}
