#include "fisLeitor.h"

#include "VelBase.h"
#include "VelDFeUtil.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilMath.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// "Blanks" of the reader's trimming: blanks and control characters.
bool ehBranco(QChar C) { return C.unicode() <= 0x20; }

QStringView aparar(QStringView Texto) {
  qsizetype inicio = 0;
  qsizetype fim = Texto.size();
  while (inicio < fim && ehBranco(Texto[inicio]))
    ++inicio;
  while (fim > inicio && ehBranco(Texto[fim - 1]))
    --fim;
  return Texto.sliced(inicio, fim - inicio);
}

// Letters a to z upper-cased, every other character unchanged.
char16_t maiuscula(char16_t C) { return (C >= u'a' && C <= u'z') ? char16_t(C - 32) : C; }

bool ehLetra(char16_t C) { return maiuscula(C) >= u'A' && maiuscula(C) <= u'Z'; }

QString emMaiusculas(QStringView Texto) {
  QString resultado(Texto.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < Texto.size(); ++i)
    resultado[i] = QChar(maiuscula(Texto[i].unicode()));
  return resultado;
}

constexpr std::array<bool, 128> terminadoresDeNome = [] {
  std::array<bool, 128> tabela{};
  for (char16_t c = 0; c < 128; ++c)
    tabela[c] = TNomeTag::TerminaNome(c);
  return tabela;
}();

bool terminaNome(char16_t C) { return C < 128 && terminadoresDeNome[C]; }

bool nomesIguais(const char16_t* A, QStringView B, bool IgnorarCaixa) {
  for (qsizetype i = 0; i < B.size(); ++i) {
    const char16_t a = A[i];
    const char16_t b = B[i].unicode();
    if (a != b && !(IgnorarCaixa && maiuscula(a) == maiuscula(b)))
      return false;
  }
  return true;
}

// First position p in [Inicio, Fim) at which Padrao stands wholly inside the
// range (letter case ignored for a to z when IgnorarCaixa); -1 when none or
// when Padrao is empty.
qsizetype procurarTexto(QStringView Texto, qsizetype Inicio, qsizetype Fim, QStringView Padrao,
                        bool IgnorarCaixa) {
  const qsizetype tamanho = Padrao.size();
  if (tamanho == 0 || Inicio < 0 || Fim - Inicio < tamanho)
    return -1;
  const char16_t* s = Texto.utf16();
  const char16_t primeiro = Padrao.front().unicode();
  const char16_t ultimo = Padrao.back().unicode();
  const qsizetype ultimaPosicao = Fim - tamanho;
  qsizetype p = Inicio;
#if defined(__SSE2__)
  // Candidates hold the pattern's first and last characters in place; only
  // they are compared in full.
  if (!IgnorarCaixa || (!ehLetra(primeiro) && !ehLetra(ultimo))) {
    const __m128i vPrimeiro = _mm_set1_epi16(static_cast<short>(primeiro));
    const __m128i vUltimo = _mm_set1_epi16(static_cast<short>(ultimo));
    for (; ultimaPosicao - p >= 7; p += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + tamanho - 1));
      unsigned mascara = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, vPrimeiro), _mm_cmpeq_epi16(b, vUltimo))));
      while (mascara != 0) {
        const int bit = __builtin_ctz(mascara);
        if (nomesIguais(s + p + bit / 2, Padrao, IgnorarCaixa))
          return p + bit / 2;
        mascara &= ~(3u << bit);
      }
    }
  }
#endif
  for (; p <= ultimaPosicao; ++p)
    if (nomesIguais(s + p, Padrao, IgnorarCaixa))
      return p;
  return -1;
}

// Copy(Texto, Posicao, Quantidade) with a 1-based position: the part that
// exists, possibly shorter or empty.
QStringView copiar(QStringView Texto, qsizetype Posicao, qsizetype Quantidade) {
  const qsizetype inicio = std::clamp<qsizetype>(Posicao - 1, 0, Texto.size());
  return Texto.sliced(inicio, std::min(Quantidade, Texto.size() - inicio));
}

// A whole number in [Minimo, Maximo]: blanks before it, an optional sign,
// then digits only. False for any other text.
bool lerInteiro(QStringView Texto, qint64 Minimo, qint64 Maximo, qint64& Valor) {
  qsizetype i = 0;
  while (i < Texto.size() && Texto[i] == u' ')
    ++i;
  bool negativo = false;
  if (i < Texto.size() && (Texto[i] == u'+' || Texto[i] == u'-'))
    negativo = Texto[i++] == u'-';
  if (i == Texto.size())
    return false;
  // Accumulated as a negative number, whose range is the larger one.
  qint64 valor = 0;
  for (; i < Texto.size(); ++i) {
    const char16_t c = Texto[i].unicode();
    if (c < u'0' || c > u'9' || valor < (std::numeric_limits<qint64>::min() + (c - u'0')) / 10)
      return false;
    valor = valor * 10 - (c - u'0');
  }
  if (!negativo) {
    if (valor == std::numeric_limits<qint64>::min())
      return false;
    valor = -valor;
  }
  if (valor < Minimo || valor > Maximo)
    return false;
  Valor = valor;
  return true;
}

// lerInteiro that raises EConvertError naming the text.
qint64 inteiroEstrito(QStringView Texto, qint64 Minimo, qint64 Maximo) {
  qint64 valor = 0;
  if (!lerInteiro(Texto, Minimo, Maximo, valor))
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Texto));
  return valor;
}

// The digits 0 to 9 of the text read as one number; 0 when there is none or
// the number exceeds Maximo.
qint64 somenteDigitos(QStringView Texto, qint64 Maximo) {
  qint64 valor = 0;
  bool algum = false;
  for (const QChar c : Texto) {
    const char16_t u = c.unicode();
    if (u < u'0' || u > u'9')
      continue;
    algum = true;
    if (valor > (Maximo - (u - u'0')) / 10)
      return 0;
    valor = valor * 10 + (u - u'0');
  }
  return algum ? valor : 0;
}

// Reads the date and time kinds. A part that is not a whole number, or
// parts that make no valid date or time, raise EConvertError naming the
// whole text.
class TLeitorData {
public:
  explicit TLeitorData(QStringView Conteudo) : c(Conteudo) {}

  // Copy(c, Posicao, Quantidade) as a whole number.
  int Parte(qsizetype Posicao, qsizetype Quantidade) const {
    int valor = 0;
    if (!inteiro(Posicao, Quantidade, valor))
      falhar(QStringLiteral("date and time"));
    return valor;
  }
  // The same, 0 when it is not a whole number.
  int ParteOuZero(qsizetype Posicao, qsizetype Quantidade) const {
    int valor = 0;
    return inteiro(Posicao, Quantidade, valor) ? valor : 0;
  }
  TDateTime Data(int Ano, int Mes, int Dia) const {
    TDateTime resultado = 0;
    if (!TryEncodeDate(Ano, Mes, Dia, resultado))
      falhar(QStringLiteral("date"));
    return resultado;
  }
  TDateTime Hora(int Hora, int Minuto, int Segundo) const {
    TDateTime resultado = 0;
    if (!TryEncodeTime(Hora, Minuto, Segundo, 0, resultado))
      falhar(QStringLiteral("time"));
    return resultado;
  }
  // The date plus the time of day; before 1899-12-30 the time is counted
  // away from zero, as the day numbers run.
  static TDateTime Juntar(TDateTime Data, TDateTime Hora) {
    return Data < 0 ? Data - Hora : Data + Hora;
  }

private:
  bool inteiro(qsizetype Posicao, qsizetype Quantidade, int& Valor) const {
    qint64 valor = 0;
    if (!lerInteiro(copiar(c, Posicao, Quantidade), std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max(), valor))
      return false;
    Valor = static_cast<int>(valor);
    return true;
  }
  [[noreturn]] void falhar(const QString& Tipo) const {
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(c.toString(), Tipo));
  }
  QStringView c;
};

// The date-time kind: "YYYY-MM-DDThh:mm:ss..." or, with a "/" anywhere,
// "DD/MM/YYYY hh:mm:ss"; the seconds read 0 when they are missing or not a
// number, and whatever follows them is ignored.
TDateTime lerDataHora(QStringView c) {
  const TLeitorData l(c);
  if (c.contains(u'/')) {
    const TDateTime dia = l.Data(l.Parte(7, 4), l.Parte(4, 2), l.Parte(1, 2));
    const bool separado = c.size() >= 11 && (c[10] == u'T' || c[10] == u' ');
    const qsizetype p = separado ? 12 : 11;
    return TLeitorData::Juntar(dia, l.Hora(l.Parte(p, 2), l.Parte(p + 3, 2), l.ParteOuZero(p + 6, 2)));
  }
  const TDateTime dia = l.Data(l.Parte(1, 4), l.Parte(6, 2), l.Parte(9, 2));
  return TLeitorData::Juntar(dia, l.Hora(l.Parte(12, 2), l.Parte(15, 2), l.ParteOuZero(18, 2)));
}

// ParseDecimalDef(Texto, 0), reading the common plain form (digits with at
// most one "." or "," between digits) without building texts.
double lerDecimal(QStringView Texto) {
  constexpr qsizetype limite = 40;
  char ascii[limite];
  bool marca = false;
  bool simples = Texto.size() < limite && !Texto.isEmpty();
  for (qsizetype i = 0; simples && i < Texto.size(); ++i) {
    const char16_t c = Texto[i].unicode();
    if (c >= u'0' && c <= u'9') {
      ascii[i] = static_cast<char>(c);
    } else if ((c == u'.' || c == u',') && !marca && i > 0 && i + 1 < Texto.size()) {
      marca = true;
      ascii[i] = '.';
    } else {
      simples = false;
    }
  }
  if (simples) {
    double valor = 0;
    const auto [fim, erro] = std::from_chars(ascii, ascii + Texto.size(), valor);
    if (erro == std::errc() && fim == ascii + Texto.size())
      return valor;
  }
  return ParseDecimalDef(Texto.toString(), 0);
}

// DecodificarTextoXML of the content. Most contents hold no entity, no CDATA
// section and no blank at either end: they come back as they are, without
// the decoding's searches.
QString decodificar(QStringView Conteudo) {
  if (Conteudo.isEmpty())
    return QString();
  const bool marcacao = std::any_of(Conteudo.begin(), Conteudo.end(),
                                    [](QChar c) { return c == u'&' || c == u'<'; });
  if (!marcacao && !Conteudo.front().isSpace() && !Conteudo.back().isSpace())
    return Conteudo.toString();
  return DecodificarTextoXML(Conteudo.toString());
}

// Decimals of the kinds tcDe2 ... tcDe10, in declaration order.
int casasDecimais(TfisTipoCampo Tipo) {
  switch (Tipo) {
  case tcDe2: return 2;
  case tcDe3: return 3;
  case tcDe4: return 4;
  case tcDe5: return 5;
  case tcDe6: return 6;
  case tcDe7: return 7;
  case tcDe8: return 8;
  case tcDe10: return 10;
  default: return 0;
  }
}

[[noreturn]] void erroForaDoIntervalo(double Valor) {
  throw EConvertError(QStringLiteral("'%1' is out of the range of an integer")
                          .arg(FormatFloatMask(QString(), Valor, FormatSettings())));
}

qint64 arredondarInteiro(double Valor, qint64 Minimo, qint64 Maximo) {
  const double arredondado = std::nearbyint(Valor);
  if (!std::isfinite(arredondado) || arredondado < static_cast<double>(Minimo) ||
      arredondado >= -static_cast<double>(std::numeric_limits<qint64>::min()) ||
      static_cast<qint64>(arredondado) > Maximo)
    erroForaDoIntervalo(Valor);
  return static_cast<qint64>(arredondado);
}

}  // namespace

// ---- TValorCampo ----

TValorCampo TValorCampo::Texto(QString Valor) { return TValorCampo(vcTexto, 0, 0, std::move(Valor)); }
TValorCampo TValorCampo::Inteiro(int Valor) { return TValorCampo(vcInteiro, Valor, 0, {}); }
TValorCampo TValorCampo::Inteiro64(qint64 Valor) { return TValorCampo(vcInteiro64, Valor, 0, {}); }
TValorCampo TValorCampo::Real(double Valor) { return TValorCampo(vcReal, 0, Valor, {}); }
TValorCampo TValorCampo::DataHora(TDateTime Valor) { return TValorCampo(vcDataHora, 0, Valor, {}); }

QString TValorCampo::AsString() && {
  if (FTipo == vcTexto)
    return std::move(FTexto);
  return static_cast<const TValorCampo&>(*this).AsString();
}

QString TValorCampo::AsString() const& {
  switch (FTipo) {
  case vcTexto:
    return FTexto;
  case vcInteiro:
  case vcInteiro64:
    return QString::number(FInteiro);
  case vcReal:
    // Whole numbers have the same short form in every format setting.
    if (!std::signbit(FReal) && FReal == std::trunc(FReal) && FReal < 1e15)
      return QString::number(static_cast<qint64>(FReal));
    return FormatFloatMask(QString(), FReal, FormatSettings());
  case vcDataHora: {
    const TFormatSettings formato = FormatSettings();
    QString mascara = formato.ShortDateFormat;
    if (TimeOf(FReal) != 0)
      mascara += QChar(u' ') + formato.LongTimeFormat;
    return FormatDateTime(mascara, FReal, formato);
  }
  }
  return QString();
}

int TValorCampo::AsInteger() const {
  constexpr qint64 minimo = std::numeric_limits<int>::min();
  constexpr qint64 maximo = std::numeric_limits<int>::max();
  switch (FTipo) {
  case vcTexto:
    return static_cast<int>(inteiroEstrito(FTexto, minimo, maximo));
  case vcInteiro:
  case vcInteiro64:
    if (FInteiro < minimo || FInteiro > maximo)
      erroForaDoIntervalo(static_cast<double>(FInteiro));
    return static_cast<int>(FInteiro);
  case vcReal:
  case vcDataHora:
    return static_cast<int>(arredondarInteiro(FReal, minimo, maximo));
  }
  return 0;
}

qint64 TValorCampo::AsInt64() const {
  constexpr qint64 minimo = std::numeric_limits<qint64>::min();
  constexpr qint64 maximo = std::numeric_limits<qint64>::max();
  switch (FTipo) {
  case vcTexto:
    return inteiroEstrito(FTexto, minimo, maximo);
  case vcInteiro:
  case vcInteiro64:
    return FInteiro;
  case vcReal:
  case vcDataHora:
    return arredondarInteiro(FReal, minimo, maximo);
  }
  return 0;
}

double TValorCampo::AsFloat() const {
  switch (FTipo) {
  case vcTexto:
    return ParseDecimal(FTexto);
  case vcInteiro:
  case vcInteiro64:
    return static_cast<double>(FInteiro);
  case vcReal:
  case vcDataHora:
    return FReal;
  }
  return 0;
}

TDateTime TValorCampo::AsDateTime() const {
  if (FTipo == vcTexto)
    return StringToDateTime(FTexto);
  return AsFloat();
}

// ---- Tag index ----

// Every "<" of a text with the name that follows it (after a "/" for an end
// tag) up to the first character that ends a name, and that character. The
// tags are grouped by name (letter case ignored) in the order of the text, so
// that a search for "<" + name + character (or "</" ...) within a range is a
// lookup of the name followed by a few steps among its tags. Each name keeps
// the place of its last search, because readers walk a document forwards.
class TLeitor::TIndiceTags {
public:
  struct TNome {
    quint32 Hash;
    qint32 Texto;  // where the name is written (its first occurrence)
    qint32 Tamanho;
    qint32 Primeira;  // its tags in FTags: [Primeira, Primeira + Quantidade)
    qint32 Quantidade;
    mutable qint32 CursorInicio;
    mutable qint32 CursorTag;
  };

  explicit TIndiceTags(QStringView Texto) : FTexto(Texto.utf16()) {
    const char16_t* const s = FTexto;
    const qsizetype n = Texto.size();
    std::vector<TTag> tags;
    std::vector<qint32> nomes;
    tags.reserve(static_cast<size_t>(n / 12));
    nomes.reserve(static_cast<size_t>(n / 12));
    FTabela.assign(256, -1);
    FAtalhos.fill({});
    qint32 ultimoNome = -1;
    // The "<" are taken from a bit mask of eight characters at a time (two
    // bits per character); a name never holds one, so none is missed.
    for (qsizetype bloco = 0; bloco < n; bloco += 8) {
      for (unsigned mascara = mascaraDeMenor(s, bloco, n); mascara != 0; mascara &= mascara - 1) {
        const qsizetype p = bloco + __builtin_ctz(mascara) / 2;
        mascara &= mascara - 1;
        qsizetype q = p + 1;
        const bool final = q < n && s[q] == u'/';
        if (final)
          ++q;
        const qsizetype inicioNome = q;
        while (q < n && !terminaNome(s[q]))
          ++q;
        const qsizetype tamanho = q - inicioNome;
        if (tamanho <= 0 || tamanho >= 0xFFFF)
          continue;
        const quint32 hash = TNomeTag::HashDe(s + inicioNome, tamanho);
        // An end tag mostly closes the element just opened: try its name first.
        const bool mesmo = ultimoNome >= 0 &&
                           mesmoNome(FNomes[static_cast<size_t>(ultimoNome)], hash, s + inicioNome, tamanho);
        if (mesmo)
          ++FNomes[static_cast<size_t>(ultimoNome)].Quantidade;
        else
          ultimoNome = nomeDoTexto(hash, inicioNome, tamanho);
        nomes.push_back(ultimoNome);
        tags.push_back({static_cast<qint32>(p), q < n ? s[q] : char16_t(0), final});
      }
    }

    // The tags of each name together, in text order.
    qint32 proxima = 0;
    for (TNome& nome : FNomes) {
      nome.Primeira = nome.CursorTag = proxima;
      proxima += nome.Quantidade;
      nome.Quantidade = 0;
    }
    FTags.resize(tags.size());
    for (size_t k = 0; k < tags.size(); ++k) {
      TNome& nome = FNomes[static_cast<size_t>(nomes[k])];
      FTags[static_cast<size_t>(nome.Primeira + nome.Quantidade++)] = tags[k];
    }
  }

  // The name (letter case ignored), or null when the text has no tag of
  // that name. Nome must be indexable.
  const TNome* Nome(const TNomeTag& Nome) const {
    const QStringView texto = Nome.Nome();
    // Names written in the program are found again by where they are written.
    TAtalho* atalho = nullptr;
    if (Nome.Literal()) {
      atalho = &FAtalhos[(reinterpret_cast<quintptr>(texto.utf16()) >> 1) % FAtalhos.size()];
      if (atalho->Texto == texto.utf16() && atalho->Tamanho == texto.size())
        return atalho->Nome;
    }
    const TNome* nome = procurarNome(Nome);
    if (atalho)
      *atalho = {texto.utf16(), texto.size(), nome};
    return nome;
  }

private:
  const TNome* procurarNome(const TNomeTag& Nome) const {
    const QStringView texto = Nome.Nome();
    for (size_t k = Nome.Hash() & FMascara;; k = (k + 1) & FMascara) {
      const qint32 indice = FTabela[k];
      if (indice < 0)
        return nullptr;
      const TNome& nome = FNomes[static_cast<size_t>(indice)];
      if (nome.Hash == Nome.Hash() && nome.Tamanho == texto.size() &&
          nomesIguais(FTexto + nome.Texto, texto, true))
        return &nome;
    }
  }

public:
  // The first tag "<" (or "</" when Final) + the name + Seguinte that lies
  // wholly inside [Inicio, Fim); with a non-null Exato its name must be
  // written exactly so. -1 when none.
  qsizetype Procurar(const TNome& Nome, qsizetype Inicio, qsizetype Fim, bool Final,
                     char16_t Seguinte, QStringView Exato) const {
    const qsizetype tamanhoPadrao = Nome.Tamanho + (Final ? 3 : 2);
    const qint32 ultima = Nome.Primeira + Nome.Quantidade;
    for (qint32 k = primeiraDesde(Nome, Inicio); k < ultima; ++k) {
      const TTag& tag = FTags[static_cast<size_t>(k)];
      if (tag.Posicao + tamanhoPadrao > Fim)
        break;
      if (tag.Final == Final && tag.Seguinte == Seguinte &&
          (Exato.isNull() || nomesIguais(FTexto + tag.Posicao + (Final ? 2 : 1), Exato, false)))
        return tag.Posicao;
    }
    return -1;
  }

private:
  struct TTag {
    qint32 Posicao;
    char16_t Seguinte;
    bool Final;
  };
  struct TAtalho {
    const char16_t* Texto = nullptr;
    qsizetype Tamanho = 0;
    const TNome* Nome = nullptr;
  };

  // Two bits per "<" among the eight characters from Bloco on.
  static unsigned mascaraDeMenor(const char16_t* S, qsizetype Bloco, qsizetype Tamanho) {
#if defined(__SSE2__)
    if (Tamanho - Bloco >= 8)
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + Bloco)), _mm_set1_epi16(u'<'))));
#endif
    unsigned mascara = 0;
    for (qsizetype i = Bloco; i < Tamanho && i < Bloco + 8; ++i)
      if (S[i] == u'<')
        mascara |= 3u << (2 * (i - Bloco));
    return mascara;
  }

  bool mesmoNome(const TNome& Nome, quint32 Hash, const char16_t* Texto, qsizetype Tamanho) const {
    if (Nome.Hash != Hash || Nome.Tamanho != Tamanho)
      return false;
    return nomesIguais(FTexto + Nome.Texto, QStringView(Texto, Tamanho), true);
  }

  // The index of the name written at Inicio, added when it is new; counts
  // one more tag of it.
  qint32 nomeDoTexto(quint32 Hash, qsizetype Inicio, qsizetype Tamanho) {
    size_t k = Hash & FMascara;
    for (; FTabela[k] >= 0; k = (k + 1) & FMascara) {
      TNome& existente = FNomes[static_cast<size_t>(FTabela[k])];
      if (mesmoNome(existente, Hash, FTexto + Inicio, Tamanho)) {
        ++existente.Quantidade;
        return FTabela[k];
      }
    }
    const qint32 indice = static_cast<qint32>(FNomes.size());
    FNomes.push_back({Hash, static_cast<qint32>(Inicio), static_cast<qint32>(Tamanho), 0, 1, 0, 0});
    FTabela[k] = indice;
    if (FNomes.size() * 2 > FTabela.size())
      crescer();
    return indice;
  }

  void crescer() {
    FTabela.assign(FTabela.size() * 2, -1);
    FMascara = static_cast<quint32>(FTabela.size() - 1);
    for (size_t indice = 0; indice < FNomes.size(); ++indice) {
      size_t k = FNomes[indice].Hash & FMascara;
      while (FTabela[k] >= 0)
        k = (k + 1) & FMascara;
      FTabela[k] = static_cast<qint32>(indice);
    }
  }

  // The first tag of the name at or after Inicio: a few steps on from the
  // last search when the reader moved forwards, a binary search otherwise.
  qint32 primeiraDesde(const TNome& Nome, qsizetype Inicio) const {
    const qint32 ultima = Nome.Primeira + Nome.Quantidade;
    qint32 k = Nome.Primeira;
    if (Inicio >= Nome.CursorInicio) {
      k = Nome.CursorTag;
      for (int passos = 0; k < ultima && FTags[static_cast<size_t>(k)].Posicao < Inicio && passos < 8; ++passos)
        ++k;
    }
    if (k < ultima && FTags[static_cast<size_t>(k)].Posicao < Inicio)
      k = static_cast<qint32>(
          std::lower_bound(FTags.begin() + k, FTags.begin() + ultima, Inicio,
                           [](const TTag& t, qsizetype p) { return t.Posicao < p; }) -
          FTags.begin());
    Nome.CursorInicio = static_cast<qint32>(Inicio);
    Nome.CursorTag = k;
    return k;
  }

  const char16_t* FTexto;
  mutable std::array<TAtalho, 256> FAtalhos;
  std::vector<TNome> FNomes;
  std::vector<qint32> FTabela;
  quint32 FMascara = 255;
  std::vector<TTag> FTags;
};

struct TLeitor::TIndiceGuardado {
  QString Base;
  TIndiceTags Indice;
};

// The search for one tag name in one text: through the text's index when the
// name can be indexed, else by a plain search for the tag's text.
class TLeitor::TBusca {
public:
  TBusca(const TLeitor& Leitor, const QString& Base, const TNomeTag& Nome)
      : FBase(Base), FNomeTag(Nome) {
    if (Nome.Indexavel())
      FIndice = Leitor.indiceDe(Base);
    if (FIndice)
      FNome = FIndice->Nome(Nome);
  }

  // The text has no tag of this name at all.
  bool Ausente() const { return FIndice && !FNome; }

  // The first "<" (or "</" when Final) + the name + Seguinte wholly inside
  // [Inicio, Fim); -1 when none.
  qsizetype Procurar(qsizetype Inicio, qsizetype Fim, bool Final, char16_t Seguinte,
                     bool IgnorarCaixa) const {
    if (Fim <= Inicio)
      return -1;
    if (FIndice)
      return FNome ? FIndice->Procurar(*FNome, Inicio, Fim, Final, Seguinte,
                                       IgnorarCaixa ? QStringView() : FNomeTag.Nome())
                   : -1;
    QString padrao = Final ? QStringLiteral("</") : QStringLiteral("<");
    padrao += FNomeTag.Nome();
    padrao += QChar(Seguinte);
    return procurarTexto(FBase, Inicio, Fim, padrao, IgnorarCaixa);
  }

private:
  const QString& FBase;
  const TNomeTag& FNomeTag;
  const TIndiceTags* FIndice = nullptr;
  const TIndiceTags::TNome* FNome = nullptr;
};

namespace {
// Texts whose index the reader keeps: the document, the block of its items
// and a group set from outside are enough.
constexpr size_t indicesGuardados = 4;
// Positions of the index are 32-bit.
constexpr qsizetype tamanhoMaximoIndexado = std::numeric_limits<qint32>::max() / 2;
}  // namespace

// ---- TLeitor ----

TLeitor::TLeitor() = default;
TLeitor::~TLeitor() = default;

QString TLeitor::Arquivo() const {
  if (FArquivo.Inicio == 0 && FArquivo.Fim == FArquivo.Base.size())
    return FArquivo.Base;
  return FArquivo.Base.mid(FArquivo.Inicio, FArquivo.Fim - FArquivo.Inicio);
}

void TLeitor::SetArquivo(const QString& Value) { FArquivo = {Value, 0, Value.size()}; }

void TLeitor::SetArquivo(const QString& Texto, qsizetype Inicio, qsizetype Fim) {
  Inicio = std::clamp<qsizetype>(Inicio, 0, Texto.size());
  FArquivo = {Texto, Inicio, std::clamp<qsizetype>(Fim, Inicio, Texto.size())};
}

const TLeitor::TTrecho& TLeitor::grupo() const {
  return FGrupoNivel >= 0 ? FNivel[static_cast<size_t>(FGrupoNivel)] : FGrupoProprio;
}

QString TLeitor::Grupo() const {
  const TTrecho& g = grupo();
  if (g.Inicio == 0 && g.Fim == g.Base.size())
    return g.Base;
  return g.Base.mid(g.Inicio, g.Fim - g.Inicio);
}

void TLeitor::SetGrupo(const QString& Value) {
  FGrupoProprio = {Value, 0, Value.size()};
  FGrupoNivel = -1;
}

void TLeitor::definirNivel(size_t Nivel, const QString& Base, qsizetype Inicio, qsizetype Fim) {
  TTrecho& nivel = FNivel[Nivel];
  // Levels are pieces of one text: its reference is copied only when it
  // changes.
  if (nivel.Base.constData() != Base.constData() || nivel.Base.size() != Base.size())
    nivel.Base = Base;
  nivel.Inicio = Inicio;
  nivel.Fim = Fim;
}

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo) {
  QFile arquivo(CaminhoArquivo);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(CaminhoArquivo, arquivo.errorString()));
  const QByteArray bytes = arquivo.readAll();
  QString texto;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    texto = QString::fromUtf8(bytes.mid(3));
  else if (bytes.startsWith("\xFF\xFE"))
    texto = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
  else if (bytes.startsWith("\xFE\xFF"))
    texto = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
  else
    texto = CodePageToText(bytes, CP_ACP);

  // The lines end at CR LF, LF or CR; each is written back with CR LF.
  QString resultado;
  resultado.reserve(texto.size() + texto.size() / 32 + 2);
  qsizetype inicio = 0;
  while (inicio < texto.size()) {
    qsizetype fim = inicio;
    while (fim < texto.size() && texto[fim] != u'\r' && texto[fim] != u'\n')
      ++fim;
    resultado += QStringView(texto).sliced(inicio, fim - inicio);
    resultado += QLatin1String("\r\n");
    if (fim < texto.size() && texto[fim] == u'\r' && fim + 1 < texto.size() &&
        texto[fim + 1] == u'\n')
      ++fim;
    inicio = fim + 1;
  }
  SetArquivo(resultado);
  return true;
}

bool TLeitor::CarregarArquivo(QIODevice& Stream) {
  if (!Stream.isSequential())
    Stream.seek(0);
  SetArquivo(CodePageToText(Stream.readAll(), CP_ACP));
  return true;
}

const TLeitor::TIndiceTags* TLeitor::indiceDe(const QString& Base) const {
  const auto mesmoTexto = [&Base](const TIndiceGuardado& guardado) {
    return guardado.Base.constData() == Base.constData() && guardado.Base.size() == Base.size();
  };
  if (FUltimoIndice && mesmoTexto(*FUltimoIndice))
    return &FUltimoIndice->Indice;
  if (Base.size() >= tamanhoMaximoIndexado)
    return nullptr;
  for (const auto& guardado : FIndices) {
    if (mesmoTexto(*guardado)) {
      FUltimoIndice = guardado.get();
      return &guardado->Indice;
    }
  }
  // The smallest text goes first: the document outlives the pieces read
  // from it.
  if (FIndices.size() >= indicesGuardados) {
    const auto menor = std::min_element(FIndices.begin(), FIndices.end(), [](const auto& a, const auto& b) {
      return a->Base.size() < b->Base.size();
    });
    FIndices.erase(menor);
  }
  FIndices.push_back(std::make_unique<TIndiceGuardado>(TIndiceGuardado{Base, TIndiceTags(Base)}));
  FUltimoIndice = FIndices.back().get();
  return &FUltimoIndice->Indice;
}

bool TLeitor::extrair(int nivel, const TNomeTag& TagInicio, const TNomeTag& TagFim, int item) {
  definirNivel(0, FArquivo.Base, FArquivo.Inicio, FArquivo.Fim);
  if (nivel < 1 || nivel > static_cast<int>(FNivel.size()))
    RaiseListIndexError(nivel - 1);

  const TNomeTag& T = TagFim.Nome().isEmpty() ? TagInicio : TagFim;
  const TNomeTag& S = TagInicio;
  // Levels below nivel are not written here, so the reference stays valid.
  const TTrecho& pai = FNivel[static_cast<size_t>(nivel - 1)];
  FGrupoNivel = -1;
  FGrupoProprio = {};
  const qsizetype tamanhoT = T.Nome().size();
  const TBusca buscaT(*this, pai.Base, T);
  const bool mesmoNome = S.Nome() == T.Nome();
  const TBusca buscaS = mesmoNome ? buscaT : TBusca(*this, pai.Base, S);
  const auto falhar = [this, nivel] {
    for (size_t n = static_cast<size_t>(nivel); n < FNivel.size(); ++n)
      FNivel[n].Inicio = FNivel[n].Fim = 0;
    return false;
  };
  if (buscaS.Ausente())
    return falhar();
  const auto fimDaTag = [&](qsizetype Inicio, qsizetype Fim) {
    const qsizetype e = buscaT.Procurar(Inicio, Fim, true, u'>', false);
    return e >= 0 ? e : buscaT.Procurar(Inicio, Fim, true, u':', false);
  };

  // Skip the elements before the item asked for.
  qsizetype inicio = pai.Inicio;
  qsizetype fim = pai.Fim;
  for (int k = 1; k < item; ++k) {
    const qsizetype e = buscaT.Procurar(inicio, fim, true, u'>', false);
    inicio = std::min(fim, (e < 0 ? inicio : e) + tamanhoT + 3);
  }

  // Up to the first end tag (and one character more); the element is the
  // first start tag before it.
  qsizetype e = fimDaTag(inicio, fim);
  fim = std::min(fim, inicio + (e < 0 ? 0 : e - inicio + 1) + tamanhoT + 3);
  qsizetype p = buscaS.Procurar(inicio, fim, false, u'>', false);
  if (p < 0)
    p = buscaS.Procurar(inicio, fim, false, u' ', false);
  if (p < 0)
    p = buscaS.Procurar(inicio, fim, false, u':', false);
  if (p < 0)
    return falhar();

  e = fimDaTag(p, fim);
  qsizetype fimGrupo = std::min(fim, p + (e < 0 ? 0 : e - p + 1) + tamanhoT + 2);
  while (fimGrupo > p && ehBranco(pai.Base[fimGrupo - 1]))
    --fimGrupo;
  if (nivel >= static_cast<int>(FNivel.size()))
    RaiseListIndexError(nivel);
  definirNivel(static_cast<size_t>(nivel), pai.Base, p, fimGrupo);
  FGrupoNivel = nivel;
  return true;
}

QString TLeitor::rExtrai(int nivel, const TNomeTag& TagInicio, const TNomeTag& TagFim, int item) {
  return extrair(nivel, TagInicio, TagFim, item) ? Grupo() : QString();
}

bool TLeitor::Extrai(int nivel, const TNomeTag& TagInicio, const TNomeTag& TagFim, int item) {
  return extrair(nivel, TagInicio, TagFim, item);
}

QStringView TLeitor::conteudo(const TNomeTag& TAG, const TNomeTag& TAGparada) const {
  const TTrecho& g = grupo();
  const TBusca busca(*this, g.Base, TAG);
  // Without its end tag an element has no content, whatever else is found.
  const qsizetype d = busca.Procurar(g.Inicio, g.Fim, true, u'>', true);
  if (d < 0)
    return {};
  const qsizetype b = busca.Procurar(g.Inicio, g.Fim, false, u'>', true);
  qsizetype c = d;
  if (!TAGparada.Nome().isEmpty()) {
    c = TBusca(*this, g.Base, TAGparada).Procurar(g.Inicio, g.Fim, false, u'>', true);
    if (c < 0)
      c = b;
  }
  // Missing tags (-1) order before every found one, as position 0 does.
  if (c < b)
    return {};
  qsizetype f = g.Inicio;
  if (b >= 0) {
    f = b + TAG.Nome().size() + 2;
  } else {
    // A start tag with attributes: the content begins after the last ">"
    // before the end.
    for (qsizetype q = c - 1; q >= g.Inicio; --q) {
      if (g.Base[q] == u'>') {
        f = q + 1;
        break;
      }
    }
  }
  if (d <= f)
    return {};
  return aparar(QStringView(g.Base).sliced(f, d - f));
}

TValorCampo TLeitor::rCampo(TfisTipoCampo Tipo, const TNomeTag& TAG, const TNomeTag& TAGparada) const {
  const QStringView c = conteudo(TAG, TAGparada);
  switch (Tipo) {
  case tcStr:
    return TValorCampo::Texto(decodificar(c));
  case tcEsp:
    return TValorCampo::Texto(c.toString());
  case tcInt:
    return TValorCampo::Inteiro(static_cast<int>(somenteDigitos(c, std::numeric_limits<int>::max())));
  case tcInt64:
    return TValorCampo::Inteiro64(somenteDigitos(c, std::numeric_limits<qint64>::max()));
  case tcDe2:
  case tcDe3:
  case tcDe4:
  case tcDe5:
  case tcDe6:
  case tcDe7:
  case tcDe8:
  case tcDe10:
    if (c.isEmpty())
      return TValorCampo::Real(0);
    return TValorCampo::Real(FFloatIsIntString ? ImpliedDecimalsToFloat(c.toString(), casasDecimais(Tipo))
                                               : lerDecimal(c));
  case tcBoolStr:
  case tcStrOrig:
  case tcNumStr:
    throw Exception(QStringLiteral("Tag <") + emMaiusculas(TAG.Nome()) +
                    QStringLiteral("> com conteúdo inválido. ") + c.toString());
  default:
    break;
  }

  // Date and time kinds.
  if (c.isEmpty())
    return TValorCampo::Inteiro(0);
  const TLeitorData l(c);
  switch (Tipo) {
  case tcDat:
    return TValorCampo::DataHora(l.Data(l.Parte(1, 4), l.Parte(6, 2), l.Parte(9, 2)));
  case tcDatHor:
    return TValorCampo::DataHora(lerDataHora(c));
  case tcHor:
    return TValorCampo::DataHora(l.Hora(l.Parte(1, 2), l.Parte(4, 2), l.Parte(7, 2)));
  case tcDatCFe:
    return TValorCampo::DataHora(l.Data(l.Parte(1, 4), l.Parte(5, 2), l.Parte(7, 2)));
  case tcHorCFe:
    return TValorCampo::DataHora(l.Hora(l.Parte(1, 2), l.Parte(3, 2), l.Parte(5, 2)));
  case tcDatVcto:
    return TValorCampo::DataHora(l.Data(l.Parte(7, 4), l.Parte(4, 2), l.Parte(1, 2)));
  case tcDatHorCFe:
    return TValorCampo::DataHora(
        TLeitorData::Juntar(l.Data(l.Parte(1, 4), l.Parte(5, 2), l.Parte(7, 2)),
                            l.Hora(l.Parte(9, 2), l.Parte(11, 2), l.Parte(13, 2))));
  default:
    return TValorCampo::Inteiro(0);
  }
}

QString TLeitor::rCampoCNPJCPF(const TNomeTag& TAGparada) const {
  const QString cnpj = rCampo(tcStr, u"CNPJ", TAGparada).AsString();
  if (!aparar(cnpj).isEmpty())
    return cnpj;
  return rCampo(tcStr, u"CPF", TAGparada).AsString();
}

namespace {
// Where attribute Atributo starts in Texto, from Inicio on: the name as given
// when it ends in "=", else the name followed by "=" or, failing that, by a
// blank. -1 when absent.
qsizetype posAtributo(QStringView Atributo, QStringView Texto, qsizetype Inicio) {
  if (Atributo.endsWith(u'='))
    return procurarTexto(Texto, Inicio, Texto.size(), Atributo, false);
  const QString nome = Atributo.toString();
  const qsizetype p = procurarTexto(Texto, Inicio, Texto.size(), nome + u'=', false);
  return p >= 0 ? p : procurarTexto(Texto, Inicio, Texto.size(), nome + u' ', false);
}

QStringView apararInicio(QStringView Texto) {
  qsizetype i = 0;
  while (i < Texto.size() && ehBranco(Texto[i]))
    ++i;
  return Texto.sliced(i);
}
}  // namespace

TValorCampo TLeitor::rAtributo(QStringView Atributo, QStringView Tag) const {
  const QStringView atributo = aparar(Atributo);
  if (atributo.isEmpty())
    return TValorCampo::Texto(QString());
  const QStringView tag = aparar(Tag);
  const TTrecho& g = grupo();
  const QStringView grupo = QStringView(g.Base).sliced(g.Inicio, g.Fim - g.Inicio);

  const qsizetype pt = procurarTexto(grupo, 0, grupo.size(), tag, false);
  qsizetype pa = posAtributo(atributo, grupo, 0);
  if (pt >= 0 && pa < pt)
    pa = posAtributo(atributo, grupo, pt);
  if (pa < 0)
    return TValorCampo::Texto(QString());

  // The value stands between the first two quotes of the kind that comes
  // first after the name.
  QStringView resto = apararInicio(grupo.sliced(pa + atributo.size()));
  const qsizetype aspas = resto.indexOf(u'"');
  const qsizetype apostrofo = resto.indexOf(u'\'');
  const QChar q = (apostrofo >= 0 && (aspas < 0 || apostrofo < aspas)) ? QChar(u'\'') : QChar(u'"');
  const qsizetype abre = resto.indexOf(q);
  if (abre < 0)
    return TValorCampo::Texto(QString());
  resto = apararInicio(resto.sliced(abre + 1));
  const qsizetype tamanho = resto.indexOf(q);
  if (tamanho <= 0)
    return TValorCampo::Texto(QString());
  return TValorCampo::Texto(DecodificarTextoXML(resto.first(tamanho).toString()));
}

int TLeitor::PosLast(const QString& SubStr, const QString& S) {
  if (SubStr.isEmpty())
    return 0;
  return static_cast<int>(S.lastIndexOf(SubStr) + 1);
}

qsizetype TLeitor::PosTag(const QString& Texto, qsizetype Inicio, qsizetype Fim,
                          const TNomeTag& Nome, bool Final, QChar Seguinte) const {
  Inicio = std::max<qsizetype>(Inicio, 0);
  Fim = std::min(Fim, Texto.size());
  return TBusca(*this, Texto, Nome).Procurar(Inicio, Fim, Final, Seguinte.unicode(), false);
}

qsizetype TLeitor::PosTexto(QStringView Padrao, QStringView Texto, qsizetype Inicio) {
  if (Inicio < 0 || Inicio > Texto.size())
    return -1;
  return procurarTexto(Texto, Inicio, Texto.size(), Padrao, false);
}

void TLeitor::GroupStore() { FGroup.push_back(grupo()); }

void TLeitor::GroupRestore(bool ARemoveLast) {
  FGrupoNivel = -1;
  if (FGroup.empty()) {
    FGrupoProprio = FArquivo;
    return;
  }
  FGrupoProprio = FGroup.back();
  if (ARemoveLast)
    FGroup.pop_back();
}
