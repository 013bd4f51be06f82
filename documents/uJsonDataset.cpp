#include "uJsonDataset.h"

#include "EuDateTime.h"
#include "EuFmt.h"
#include "VelBase.h"
#include "VelUtilBase.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Deeper nesting inside a value is refused rather than risking the stack.
constexpr int ProfundidadeMaxima = 256;

using TPares = std::vector<std::pair<QString, QString>>;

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

  // Reads the whole text as an array of flat objects and hands each one,
  // as its list of key and value pairs in the order written, to
  // CadaObjeto as soon as it is read.
  template <typename TCadaObjeto> void LerArrayDeObjetos(const TCadaObjeto& CadaObjeto) {
    espacos();
    if (!consumir(u'['))
      falha(QStringLiteral("o texto não é um array"));
    espacos();
    if (!consumir(u']')) {
      do {
        espacos();
        CadaObjeto(lerObjeto());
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

  TPares lerObjeto() {
    if (!consumir(u'{'))
      falha(QStringLiteral("elemento do array não é um objeto"));
    TPares pares;
    espacos();
    if (consumir(u'}'))
      return pares;
    do {
      espacos();
      if (!consumir(u'"'))
        falha(QStringLiteral("esperado o nome de uma chave"));
      QString chave = chaveComum(lerString());
      espacos();
      exigir(u':');
      espacos();
      QString valor = lerValorComoTexto(1);
      pares.emplace_back(std::move(chave), std::move(valor));
      espacos();
    } while (consumir(u','));
    exigir(u'}');
    return pares;
  }

  // Key, or the same key of an object read before, whose text it then
  // shares: the keys of a long array take the room of one object's.
  QString chaveComum(QString Chave) {
    const auto conhecida = chaves.constFind(Chave);
    if (conhecida != chaves.constEnd())
      return *conhecida;
    chaves.insert(Chave);
    return Chave;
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
  // The keys read so far, one text each.
  QSet<QString> chaves;
};

} // namespace

void TVelDataSet::exigirAtivo() const {
  if (!FAtivo)
    throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

int TVelDataSet::indiceCampo(const QString& Name) const {
  for (int k = 0; k < FCampos.size(); ++k)
    if (FCampos[k].compare(Name, Qt::CaseInsensitive) == 0)
      return k;
  return -1;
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
  const int indice = indiceCampo(Name);
  if (indice < 0)
    throw Exception(QStringLiteral("Field '%1' not found").arg(Name));
  return FLinhas[static_cast<size_t>(FLinha)][indice];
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

TVelDataSet JsonToDataset(const QString& aJSON) {
  TVelDataSet tabela;
  if (aJSON.isEmpty())
    return tabela;
  // The first object makes the fields; letter case aside, a key names the
  // same field wherever it appears. Each object becomes its row as soon as
  // it is read.
  QHash<QString, int> indices;
  TLeitorJson(aJSON).LerArrayDeObjetos([&](const TPares& Objeto) {
    if (tabela.FLinhas.empty())
      for (const auto& [chave, valor] : Objeto) {
        const QString nome = chave.toCaseFolded();
        if (!indices.contains(nome)) {
          indices.insert(nome, static_cast<int>(tabela.FCampos.size()));
          tabela.FCampos << chave;
        }
      }
    QStringList linha;
    linha.resize(tabela.FCampos.size());
    for (const auto& [chave, valor] : Objeto) {
      const auto indice = indices.constFind(chave.toCaseFolded());
      if (indice != indices.constEnd())
        linha[*indice] = valor;
    }
    tabela.FLinhas.push_back(std::move(linha));
  });
  if (tabela.FLinhas.empty())
    return tabela;
  tabela.FAtivo = true;
  tabela.FFim = false;
  tabela.FLinha = 0;
  return tabela;
}
