// The NF-e XML reader: reads the text of one NF-e or NFC-e (an NFe element,
// or an nfeProc element with the authorisation protocol) into a TNFe model,
// for layouts 2.00 to 4.00, walking the document group by group with the tag
// reader.
//
// Groups absent from the document leave the model's fields as they were;
// lists are cleared before they are filled; enumeration codes unknown to
// their tables read as the table's first value (no error).
#pragma once

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "fisLeitor.h"
#include "fisNFe.h"

#include <QChar>

#include <vector>

// A text that holds more than an authorised invoice can hold under the
// national NF-e layout: refused with its reason, nothing of it kept.
class ELimiteNFe : public Exception {
public:
  using Exception::Exception;
};

class TNFeR {
public:
  // What one authorised invoice holds at most: items (det), and characters
  // of the complementary information (infCpl) and of the information for
  // the tax authority (infAdFisco), counted in the decoded text.
  static constexpr int MaximoItens = 990;
  static constexpr qsizetype MaximoInfCpl = 5000;
  static constexpr qsizetype MaximoInfAdFisco = 2000;

  // What reading costs is charged to the account of the request the calling
  // thread serves (TVelMemoryCharge::OfThisThread; outside a request,
  // nothing), before each part is made: the invoice as its note holds it
  // (CustoNota, and its text, two bytes a character), each element of the
  // model's lists by its size there, and each item and payment also by what
  // the receipts take to lay it out and print it, measured on the 80 mm and
  // A4 receipts of invoices of empty items and payments (fuzz_recibos):
  // about 2.6 KB an item and 1.2 KB a payment. A refused charge raises
  // EVelMemoryRefused (VelRecusaDownload + the reason: the agent reads invoices
  // from downloads, whose refusals fail their attempt). The charge is held
  // while the reader lives, that is with its note, and a new LerXml starts
  // a new one.
  static constexpr qint64 CustoNota = 6 * 1024;
  static constexpr qint64 CustoImpressaoItem = 3 * 1024;
  static constexpr qint64 CustoImpressaoPagamento = 1536;

  // A reader that fills AOwner, which it does not own.
  explicit TNFeR(TNFe& AOwner);
  TNFeR(const TNFeR&) = delete;
  TNFeR& operator=(const TNFeR&) = delete;

  TLeitor& Leitor() { return FLeitor; }
  TNFe& NFe() { return FNFe; }

  // Reads Leitor().Arquivo() into NFe(); returns true when it completes.
  // Raises Exception "Não encontrei o atributo: Id" when the infNFe element
  // has no Id attribute with digits, and "Não encontrei o atributo: versao"
  // when it has no numeric versao; a date the reader cannot read, an nItem
  // or a forDia dia that is not a whole number, and a retTransp cMunFG that
  // is not one raise EConvertError naming the text. An invoice with more
  // items than MaximoItens raises ELimiteNFe "NF-e com mais de 990 itens"
  // before the item past the limit is made; an infCpl or infAdFisco longer
  // than its limit raises ELimiteNFe "infCpl com mais de 5000 caracteres" or
  // "infAdFisco com mais de 2000 caracteres". The model keeps what was read
  // before an error. The tag indexes of the reader are dropped when it
  // ends (TLeitor::LiberarIndices).
  bool LerXml();

private:
  // Field readers of the current group, one per kind of model field.
  QString texto(const TNomeTag& Tag) const;
  QString especial(const TNomeTag& Tag) const;
  // texto of an element that may hold at most Limite characters; ELimiteNFe
  // naming the element otherwise.
  QString textoAte(const TNomeTag& Tag, qsizetype Limite) const;
  int inteiro(const TNomeTag& Tag) const;
  Currency moeda(const TNomeTag& Tag, TfisTipoCampo Tipo = tcDe2) const;
  double real(const TNomeTag& Tag, TfisTipoCampo Tipo = tcDe10) const;
  TDateTime dataHora(const TNomeTag& Tag, TfisTipoCampo Tipo = tcDat) const;

  // A code through the enumeration's code table (the success flag ignored).
  // The answers are kept: a document repeats few codes many times.
  template <typename E>
  E codigoDe(E (*Conversao)(bool&, const QString&), QStringView Codigo) const {
    const quintptr tabela = reinterpret_cast<quintptr>(Conversao);
    for (const TCodigoLido& lido : FCodigos)
      if (lido.Tabela == tabela && lido.Codigo == Codigo)
        return static_cast<E>(lido.Valor);
    bool ok = false;
    const QString codigo = Codigo.toString();
    const E valor = Conversao(ok, codigo);
    if (FCodigos.size() < codigosGuardados)
      FCodigos.push_back({tabela, codigo, static_cast<quint8>(valor)});
    return valor;
  }
  // The element's text through the enumeration's code table.
  template <typename E>
  E codigo(E (*Conversao)(bool&, const QString&), const TNomeTag& Tag) const {
    QString decodificado;
    return codigoDe(Conversao, FLeitor.rCampoVista(Tag, decodificado));
  }
  // The decimal text of a number read with inteiro (never negative) through
  // the enumeration's code table.
  template <typename E>
  E codigoDeNumero(E (*Conversao)(bool&, const QString&), int Numero) const {
    char16_t digitos[24];
    return codigoDe(Conversao, textoDoNumero(static_cast<quint64>(Numero), digitos));
  }
  // The decimal digits of Numero, written at the end of Digitos.
  static QStringView textoDoNumero(quint64 Numero, char16_t (&Digitos)[24]);

  bool versaoMinima(double Versao) const { return FNFe.infNFe.Versao() >= Versao; }

  void lerIde();
  void lerEmitente();
  // The issuer's or the recipient's address in the current group.
  void lerEndereco(TenderEmit& Endereco);
  void lerAvulsa();
  void lerDestinatario();
  void lerLocal(const TNomeTag& Elemento, TRetirada& Local);
  void lerAutXML();
  void lerItens();
  void lerItem(TDetCollectionItem& Item);
  void lerProduto(TProd& Prod);
  void lerCombustivel(TComb& Comb);
  void lerImposto(TDetCollectionItem& Item);
  void lerICMS(TICMS& ICMS);
  void lerTotal();
  void lerTransporte();
  void lerCobranca();
  void lerPagamentos();
  void lerInformacoesAdicionais();
  void lerCana();
  void lerFinal();

  struct TCodigoLido {
    quintptr Tabela;
    QString Codigo;
    quint8 Valor;
  };
  static constexpr size_t codigosGuardados = 64;

  TLeitor FLeitor;
  TNFe& FNFe;
  TVelMemoryCharge FCarga;
  QChar FAspas = u'"';
  mutable std::vector<TCodigoLido> FCodigos;
};
