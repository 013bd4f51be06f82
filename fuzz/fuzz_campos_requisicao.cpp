// The request fields: the form-encoded body and the query of the target are
// decoded as the listener decodes them, then looked up by name.
//
// Input: the Content-Type line, a newline, the request target, a newline,
// and the body (missing parts are empty).
#include "FuzzSupport.h"

#include "VelHttpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray bytes = FuzzBytes(Data, Size);
  TVelHttpRequest pedido;
  pedido.Method = "POST";
  const qsizetype fimTipo = bytes.indexOf('\n');
  pedido.ContentType = fimTipo < 0 ? bytes : bytes.left(fimTipo);
  if (fimTipo >= 0) {
    const qsizetype fimAlvo = bytes.indexOf('\n', fimTipo + 1);
    pedido.Uri = bytes.mid(fimTipo + 1, fimAlvo < 0 ? -1 : fimAlvo - fimTipo - 1);
    if (fimAlvo >= 0)
      pedido.Body = bytes.mid(fimAlvo + 1);
  }

  if (pedido.IsFormEncoded())
    VelDecodeFormFields(pedido.Body, pedido.Fields);
  const qsizetype interrogacao = pedido.Uri.indexOf('?');
  if (interrogacao >= 0)
    VelDecodeFormFields(pedido.Uri.mid(interrogacao + 1), pedido.Fields);

  // The dispatcher's lookups, and each decoded name looked up again.
  for (const char* nome : {"XML", "TipoImpressao", "Link", "Usuario"})
    (void)pedido.Field(QString::fromLatin1(nome));
  for (const TVelHttpRequest::TField& campo : pedido.Fields)
    (void)pedido.Field(campo.Name);
  return 0;
}
