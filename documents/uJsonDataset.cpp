#include "uJsonDataset.h"

#include "EuDateTime.h"
#include "EuFmt.h"
#include "VelBase.h"
#include "VelUtilBase.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Deeper nesting inside a value is refused rather than risking the stack.
constexpr int ProfundidadeMaxima = 256;

// The one-letter escapes of a JSON string and the characters they stand for.
constexpr struct {
  char16_t Escape;
  char16_t Caractere;
} EscapesSimples[] = {
    {u'"', u'"'},  {u'\\', u'\\'}, {u'/', u'/'},  {u'b', u'\b'},
    {u'f', u'\f'}, {u'n', u'\n'},  {u'r', u'\r'}, {u't', u'\t'},
};

// A strict JSON reader (RFC 8259) over the text, keeping the order of an
// object's keys, which the rows need and QJsonObject does not keep.
class TLeitorJson {
public:
  explicit TLeitorJson(const QString& Texto) : s(Texto) {}

  // Reads the whole text as an array of flat objects, handing each one to
  // Tabela as it is read: Tabela.NovoObjeto() where an object starts, then
  // for each of its keys in the order written Tabela.Campo(Chave), the
  // place of the key's field or -1, and for a key with a field
  // Tabela.Valor(Campo, Texto); the value of a key without one is checked
  // and passed over, never made into text.
  template <typename TTabela> void LerArrayDeObjetos(TTabela& Tabela) {
    espacos();
    if (!consumir(u'['))
      falha(QStringLiteral("o texto não é um array"));
    espacos();
    if (!consumir(u']')) {
      do {
        espacos();
        lerObjeto(Tabela);
        espacos();
      } while (consumir(u','));
      exigir(u']');
    }
    espacos();
    if (i < s.size())
      falha(QStringLiteral("texto após o fim do array"));
  }

private:
  [[noreturn]] void falha(const QString& Motivo) const {
    throw Exception(QStringLiteral("JSON inválido: %1 (posição %2)").arg(Motivo).arg(i + 1));
  }

  bool consumir(char16_t C) {
    if (i < s.size() && s[i] == C) {
      ++i;
      return true;
    }
    return false;
  }

  void exigir(char16_t C) {
    if (!consumir(C))
      falha(QStringLiteral("esperado \"%1\"").arg(QChar(C)));
  }

  void espacos() {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
      ++i;
  }

  template <typename TTabela> void lerObjeto(TTabela& Tabela) {
    if (!consumir(u'{'))
      falha(QStringLiteral("elemento do array não é um objeto"));
    Tabela.NovoObjeto();
    espacos();
    if (consumir(u'}'))
      return;
    do {
      espacos();
      if (!consumir(u'"'))
        falha(QStringLiteral("esperado o nome de uma chave"));
      const int campo = Tabela.Campo(lerString());
      espacos();
      exigir(u':');
      espacos();
      if (campo < 0)
        pularValor(1);
      else
        Tabela.Valor(campo, lerValorComoTexto(1));
      espacos();
    } while (consumir(u','));
    exigir(u'}');
  }

  // A string's content; the opening quote is already read. A string
  // without escapes is taken as one piece of the text, in a room of its
  // size.
  QString lerString() {
    qsizetype fim = i;
    while (fim < s.size() && s[fim] != u'"' && s[fim] != u'\\' && s[fim].unicode() >= 0x20)
      ++fim;
    if (fim < s.size() && s[fim] == u'"') {
      QString texto = s.mid(i, fim - i);
      i = fim + 1;
      return texto;
    }
    QString texto;
    while (true) {
      if (i >= s.size())
        falha(QStringLiteral("texto sem aspas de fechamento"));
      const QChar c = s[i++];
      if (c == u'"')
        return texto;
      if (c.unicode() < 0x20)
        falha(QStringLiteral("caractere de controle dentro de um texto"));
      if (c != u'\\') {
        texto += c;
        continue;
      }
      if (i >= s.size())
        falha(QStringLiteral("escape incompleto"));
      const char16_t escape = s[i++].unicode();
      if (escape == u'u') {
        texto += QChar(lerHex4());
        continue;
      }
      const auto simples = std::find_if(std::begin(EscapesSimples), std::end(EscapesSimples),
                                        [escape](const auto& E) { return E.Escape == escape; });
      if (simples == std::end(EscapesSimples))
        falha(QStringLiteral("escape inválido"));
      texto += QChar(simples->Caractere);
    }
  }

  // The four hexadecimal digits of a "\u" escape; a surrogate pair is two
  // escapes, each giving its own code unit.
  char16_t lerHex4() {
    QByteArray bytes;
    if (!TryHexToBytes(s.mid(i, 4), bytes) || bytes.size() != 2)
      falha(QStringLiteral("escape \\u inválido"));
    i += 4;
    return static_cast<char16_t>(static_cast<quint8>(bytes[0]) << 8 |
                                 static_cast<quint8>(bytes[1]));
  }

  // A value as the table's text: a string's content, a number, true or false
  // as written, null as the empty text, an array or object as its JSON text.
  QString lerValorComoTexto(int Profundidade) {
    if (consumir(u'"'))
      return lerString();
    const qsizetype inicio = i;
    if (consumirPalavra(u"null"))
      return QString();
    pularValor(Profundidade);
    return s.mid(inicio, i - inicio);
  }

  bool consumirPalavra(QStringView Palavra) {
    if (QStringView(s).mid(i).startsWith(Palavra)) {
      i += Palavra.size();
      return true;
    }
    return false;
  }

  void pularValor(int Profundidade) {
    if (Profundidade > ProfundidadeMaxima)
      falha(QStringLiteral("aninhamento profundo demais"));
    if (i >= s.size())
      falha(QStringLiteral("valor ausente"));
    const QChar c = s[i];
    if (c == u'"') {
      ++i;
      lerString();
    } else if (c == u'{') {
      ++i;
      pularMembros(u'}', true, Profundidade);
    } else if (c == u'[') {
      ++i;
      pularMembros(u']', false, Profundidade);
    } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
      pularNumero();
    } else if (!consumirPalavra(u"true") && !consumirPalavra(u"false") &&
               !consumirPalavra(u"null")) {
      falha(QStringLiteral("valor inválido"));
    }
  }

  void pularMembros(char16_t Fim, bool ComChaves, int Profundidade) {
    espacos();
    if (consumir(Fim))
      return;
    do {
      espacos();
      if (ComChaves) {
        if (!consumir(u'"'))
          falha(QStringLiteral("esperado o nome de uma chave"));
        lerString();
        espacos();
        exigir(u':');
        espacos();
      }
      pularValor(Profundidade + 1);
      espacos();
    } while (consumir(u','));
    exigir(Fim);
  }

  bool digito() const { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; }

  void digitos() {
    if (!digito())
      falha(QStringLiteral("número inválido"));
    while (digito())
      ++i;
  }

  void pularNumero() {
    consumir(u'-');
    if (!consumir(u'0'))
      digitos();
    if (consumir(u'.'))
      digitos();
    if (consumir(u'e') || consumir(u'E')) {
      if (!consumir(u'+'))
        consumir(u'-');
      digitos();
    }
  }

  const QString& s;
  qsizetype i = 0;
};

// ---------------------------------------------------------------------------
// What a table costs in memory, in the bytes the C library's allocator
// takes (a block of n bytes takes n plus its 8-byte header, rounded up to
// 16, at least 32): each figure was checked against the live heap of a
// table read under a counting allocator.

// The heap block of an allocation of Bytes.
constexpr qint64 custoBloco(qint64 Bytes) {
  return std::max<qint64>(32, (Bytes + 8 + 15) / 16 * 16);
}

// A text's own block: its 16-byte header, its characters and the closing
// null; nothing for a text without a block of its own (the empty text).
qint64 custoTexto(const QString& Texto) {
  return Texto.capacity() > 0 ? custoBloco(16 + 2 * (Texto.capacity() + 1)) : 0;
}

// A value kept in a row: its place in the cells of the table, which are
// kept 16 to a block of 512 bytes (528 with its header), and the block's
// slot in the map of blocks, which doubles as it grows (up to 1.5 bytes a
// cell while the old and new maps are both held).
constexpr qint64 CustoCelula = 35;
// A row: where its cells start, kept 64 to a block of 512 bytes, and its
// share of the map of blocks.
constexpr qint64 CustoLinha = 9;
// A field beyond its name's texts (the name in the list of fields and its
// letter-case fold in the index): its slot in the list of fields, the
// index's entry and bucket and the field's slot in the reader's table of
// cells of the current row, each with room for the doubling of its
// container.
constexpr qint64 CustoCampo = 160;
// What every open table holds whatever its size: its fields and rows, the
// first blocks and maps of its cells and row starts, and the index of
// field names.
constexpr qint64 CustoTabela = 2048;

} // namespace

struct TVelDataSet::TDados {
  // One value of a row: the field it belongs to and its text.
  struct TCelula {
    int Campo;
    QString Valor;
  };

  QStringList Campos;
  // The place of each field in Campos by its name's letter-case fold, the
  // first place for a name given twice. QString::toCaseFolded folds each
  // character as QString::compare(Qt::CaseInsensitive) does (one character
  // for one, surrogate pairs as one), so that two names meet here exactly
  // when the platform's comparison calls them equal.
  QHash<QString, int> Indices;
  // The values of every row, row after row, each row's in the order its
  // object wrote them; a field appears at most once in a row.
  std::deque<TCelula> Celulas;
  // Where each row's values start in Celulas.
  std::deque<qsizetype> Inicios;

  qsizetype Fim(qsizetype Linha) const {
    return Linha + 1 < static_cast<qsizetype>(Inicios.size()) ? Inicios[Linha + 1]
                                                               : static_cast<qsizetype>(Celulas.size());
  }

  QString Valor(qsizetype Linha, int Campo) const {
    if (Linha < 0 || Linha >= static_cast<qsizetype>(Inicios.size()))
      return QString();
    for (qsizetype k = Inicios[Linha], fim = Fim(Linha); k < fim; ++k)
      if (Celulas[k].Campo == Campo)
        return Celulas[k].Valor;
    return QString();
  }
};

TVelDataSet::TVelDataSet() = default;
TVelDataSet::~TVelDataSet() = default;
TVelDataSet::TVelDataSet(TVelDataSet&& Other) noexcept = default;

TVelDataSet& TVelDataSet::operator=(TVelDataSet&& Other) noexcept {
  if (this == &Other)
    return *this;
  // The rows this table held are gone before their charge is given back.
  FDados = std::move(Other.FDados);
  FCarga = std::move(Other.FCarga);
  FLinha = Other.FLinha;
  FFim = Other.FFim;
  return *this;
}

const QStringList& TVelDataSet::FieldNames() const {
  static const QStringList nenhum;
  return FDados ? FDados->Campos : nenhum;
}

int TVelDataSet::RecordCount() const {
  return FDados ? static_cast<int>(FDados->Inicios.size()) : 0;
}

void TVelDataSet::exigirAtivo() const {
  if (!FDados)
    throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

int TVelDataSet::FieldIndex(const QString& Name) const {
  return FDados ? FDados->Indices.value(Name.toCaseFolded(), -1) : -1;
}

QString TVelDataSet::Value(int Row, int Field) const {
  return FDados ? FDados->Valor(Row, Field) : QString();
}

void TVelDataSet::First() {
  exigirAtivo();
  FLinha = 0;
  FFim = false;
}

void TVelDataSet::Next() {
  exigirAtivo();
  if (FLinha + 1 < RecordCount())
    ++FLinha;
  else
    FFim = true;
}

QString TVelDataSet::FieldByName(const QString& Name) const {
  exigirAtivo();
  const int indice = FieldIndex(Name);
  if (indice < 0)
    throw Exception(QStringLiteral("Field '%1' not found").arg(Name));
  return FDados->Valor(FLinha, indice);
}

int TVelDataSet::AsInteger(const QString& Name) const {
  return TextToInteger(FieldByName(Name));
}

int TVelDataSet::AsIntegerDef(const QString& Name, int Default) const {
  const QString texto = FieldByName(Name);
  try {
    return TextToInteger(texto);
  } catch (const EConvertError&) {
    return Default;
  }
}

double TVelDataSet::AsFloat(const QString& Name) const {
  return TextToFloat(FieldByName(Name));
}

TDateTime TVelDataSet::AsDate(const QString& Name) const {
  return TextToDate(FieldByName(Name));
}

TDateTime TVelDataSet::AsDateTime(const QString& Name) const {
  return TextToDateTime(FieldByName(Name));
}

void TVelDataSet::Close() {
  *this = TVelDataSet();
}

// Builds a table's fields and rows from the reader's objects, charging
// each piece before it is kept. The first object makes the fields; letter
// case aside, a key names the same field wherever it appears.
class TConstrutorTabela {
  using TDados = TVelDataSet::TDados;

public:
  TConstrutorTabela(TVelMemoryCharge& Carga, const QString& Recusa)
      : FCarga(Carga), FRecusa(Recusa) {}

  void NovoObjeto() {
    if (!FDados) {
      FCarga.Take(CustoTabela, FRecusa);
      FDados = std::make_unique<TDados>();
    }
    FCarga.Take(CustoLinha, FRecusa);
    FDados->Inicios.push_back(static_cast<qsizetype>(FDados->Celulas.size()));
  }

  int Campo(const QString& Chave) {
    QString nome = Chave.toCaseFolded();
    const auto indice = FDados->Indices.constFind(nome);
    if (indice != FDados->Indices.constEnd())
      return *indice;
    if (FDados->Inicios.size() > 1)
      return -1;
    FCarga.Take(CustoCampo + custoTexto(Chave) + custoTexto(nome), FRecusa);
    const int campo = static_cast<int>(FDados->Campos.size());
    FDados->Indices.insert(std::move(nome), campo);
    FDados->Campos << Chave;
    FCelulaDoCampo.push_back(-1);
    return campo;
  }

  void Valor(int Campo, QString Texto) {
    // A key given twice in one object: its last value takes the place of
    // the one before.
    qsizetype& celula = FCelulaDoCampo[static_cast<size_t>(Campo)];
    if (celula >= FDados->Inicios.back()) {
      FCarga.Take(custoTexto(Texto), FRecusa);
      FDados->Celulas[celula].Valor = std::move(Texto);
      return;
    }
    FCarga.Take(CustoCelula + custoTexto(Texto), FRecusa);
    celula = static_cast<qsizetype>(FDados->Celulas.size());
    FDados->Celulas.push_back({Campo, std::move(Texto)});
  }

  std::unique_ptr<TDados> Dados() { return std::move(FDados); }

private:
  TVelMemoryCharge& FCarga;
  const QString& FRecusa;
  std::unique_ptr<TDados> FDados;
  // For each field, where its value in the row being read lies in the
  // cells, when before the row's start: none yet.
  std::vector<qsizetype> FCelulaDoCampo;
};

TVelDataSet JsonToDataset(const QString& aJSON, const QString& Recusa) {
  TVelDataSet tabela;
  if (aJSON.isEmpty())
    return tabela;
  tabela.FCarga = TVelMemoryCharge::OfThisThread();
  TConstrutorTabela construtor(tabela.FCarga, Recusa);
  TLeitorJson(aJSON).LerArrayDeObjetos(construtor);
  tabela.FDados = construtor.Dados();
  if (!tabela.FDados)
    return TVelDataSet();
  tabela.FLinha = 0;
  tabela.FFim = false;
  return tabela;
}
