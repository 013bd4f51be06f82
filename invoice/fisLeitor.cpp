#include "fisLeitor.h"
#include "fisLeitorInterno.h"

#include "VelBase.h"
#include "VelDFeUtil.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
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

bool ehLetra(char16_t C) { return AsciiUpperChar(C) >= u'A' && AsciiUpperChar(C) <= u'Z'; }

QString emMaiusculas(QStringView Texto) {
  QString resultado(Texto.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < Texto.size(); ++i)
    resultado[i] = QChar(AsciiUpperChar(Texto[i].unicode()));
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
    if (a != b && !(IgnorarCaixa && AsciiUpperChar(a) == AsciiUpperChar(b)))
      return false;
  }
  return true;
}

#if defined(__SSE2__)
// The sixteen characters from S on as bytes: those above FF become FF, and
// those above 7FFF become 0.
__m128i bytesDe(const char16_t* S) {
  return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 8)));
}
#endif

// First position p in [Inicio, Fim) at which Padrao stands wholly inside the
// range (letter case ignored for a to z when IgnorarCaixa); -1 when none or
// when Padrao is empty.
// Vetorizado false runs the plain loop alone, for the tests that compare it.
template <bool Vetorizado = true>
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
  if (Vetorizado && (!IgnorarCaixa || (!ehLetra(primeiro) && !ehLetra(ultimo)))) {
    // Sixteen characters at a time as bytes, when the two characters are
    // bytes themselves: a wider character becomes 0 or FF and can only make
    // a false candidate.
    if (primeiro < 0x100 && ultimo < 0x100) {
      const __m128i bPrimeiro = _mm_set1_epi8(static_cast<char>(primeiro));
      const __m128i bUltimo = _mm_set1_epi8(static_cast<char>(ultimo));
      for (; ultimaPosicao - p >= 15; p += 16) {
        unsigned mascara = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(bytesDe(s + p), bPrimeiro), _mm_cmpeq_epi8(bytesDe(s + p + tamanho - 1), bUltimo))));
        for (; mascara != 0; mascara &= mascara - 1)
          if (nomesIguais(s + p + __builtin_ctz(mascara), Padrao, IgnorarCaixa))
            return p + __builtin_ctz(mascara);
      }
    }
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
  // The digits as one whole number and the count of those after the mark.
  quint64 digitos = 0;
  int decimais = 0;
  for (qsizetype i = 0; simples && i < Texto.size(); ++i) {
    const char16_t c = Texto[i].unicode();
    if (c >= u'0' && c <= u'9') {
      ascii[i] = static_cast<char>(c);
      digitos = digitos * 10 + (c - u'0');
      decimais += marca;
    } else if ((c == u'.' || c == u',') && !marca && i > 0 && i + 1 < Texto.size()) {
      marca = true;
      ascii[i] = '.';
    } else {
      simples = false;
    }
  }
  // A whole number of at most 2^53 and at most 22 decimals: the number and
  // the power of ten are exact doubles, so their quotient is the correctly
  // rounded value, as from_chars gives it.
  static constexpr double potencias[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (simples && Texto.size() <= 19 && digitos <= (quint64(1) << 53))
    return static_cast<double>(digitos) / potencias[decimais];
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
bool precisaDecodificar(QStringView Conteudo) {
  if (Conteudo.isEmpty())
    return false;
  const bool marcacao = std::any_of(Conteudo.begin(), Conteudo.end(),
                                    [](QChar c) { return c == u'&' || c == u'<'; });
  return marcacao || Conteudo.front().isSpace() || Conteudo.back().isSpace();
}

QString decodificar(QStringView Conteudo) {
  return precisaDecodificar(Conteudo) ? DecodificarTextoXML(Conteudo.toString()) : Conteudo.toString();
}

// True when the text holds more than Limite characters, a surrogate pair
// counting as one. A character takes one or two 16-bit units, so only a
// length between Limite and twice Limite needs counting.
bool excedeCaracteres(QStringView Texto, qsizetype Limite) {
  if (Texto.size() <= Limite)
    return false;
  if (Texto.size() / 2 >= Limite + 1)
    return true;
  qsizetype caracteres = 0;
  for (qsizetype i = 0; i < Texto.size(); ++i)
    if (!(Texto[i].isLowSurrogate() && i > 0 && Texto[i - 1].isHighSurrogate()))
      ++caracteres;
  return caracteres > Limite;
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

namespace {

// The plain loop of tamanhoDoNome, which also ends the vector path.
qsizetype tamanhoDoNomeSimples(const char16_t* Nome, qsizetype Resto) {
  qsizetype i = 0;
  while (i < Resto && !terminaNome(Nome[i]))
    ++i;
  return i;
}

// The length of the tag name at Nome, of which Resto characters are left in
// the text: the characters before the first one that ends a name.
template <bool Vetorizado = true>
qsizetype tamanhoDoNome(const char16_t* Nome, qsizetype Resto) {
  qsizetype i = 0;
#if defined(__SSE2__)
  const auto igual = [](__m128i V, char16_t C) { return _mm_cmpeq_epi16(V, _mm_set1_epi16(static_cast<short>(C))); };
  for (; Vetorizado && Resto - i >= 8; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Nome + i));
    // Blanks and control characters (0x20 and below, compared without sign),
    // then the markup characters.
    __m128i fim = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x20)), _mm_setzero_si128());
    fim = _mm_or_si128(fim, _mm_or_si128(igual(v, u'<'), igual(v, u'>')));
    fim = _mm_or_si128(fim, _mm_or_si128(igual(v, u'/'), igual(v, u':')));
    fim = _mm_or_si128(fim, _mm_or_si128(igual(v, u'='), _mm_or_si128(igual(v, u'"'), igual(v, u'\''))));
    const unsigned mascara = static_cast<unsigned>(_mm_movemask_epi8(fim));
    if (mascara != 0)
      return i + __builtin_ctz(mascara) / 2;
  }
#endif
  return i + tamanhoDoNomeSimples(Nome + i, Resto - i);
}

// TNomeTag::HashDe of a name in the text, reading its first and last four
// characters at once.
inline quint32 hashDoNome(const char16_t* Nome, qsizetype Tamanho) {
  if constexpr (std::endian::native == std::endian::little) {
    if (Tamanho >= 4) {
      constexpr quint64 semCaixa = 0xFFDFFFDFFFDFFFDFull;
      quint64 inicio = 0;
      quint64 fim = 0;
      std::memcpy(&inicio, Nome, sizeof inicio);
      std::memcpy(&fim, Nome + Tamanho - 4, sizeof fim);
      return TNomeTag::Misturar(inicio & semCaixa, fim & semCaixa, Tamanho);
    }
  }
  return TNomeTag::HashDe(Nome, Tamanho);
}

}  // namespace

// The place of every "<" of a text that starts a tag name (after a "/" for an
// end tag), four bytes a tag. The places are grouped in buckets by the hash
// of their names, in the order of the text within a bucket, so that a search
// for "<" + name + character (or "</" ...) within a range is a look at the
// name's bucket followed by a few steps among its tags, each compared with
// the text itself. Each bucket keeps the place of its last search, because
// readers walk a document forwards.
class TLeitor::TIndiceTags {
public:
  // The tags of one bucket: FPosicoes[Primeira, Primeira + Quantidade).
  struct TBalde {
    qint32 Primeira = 0;
    qint32 Quantidade = 0;
    mutable qint32 CursorInicio = 0;
    mutable qint32 CursorTag = 0;
  };

  // The text is read twice: once to count the tags of each bucket, so that
  // the places take one block of the exact size, then to write them.
  explicit TIndiceTags(QStringView Texto) : FTexto(Texto.utf16()) {
    std::vector<qint32> porBalde(baldesMaximos);
    qsizetype tags = 0;
    percorrer(Texto, [&](qsizetype, quint32 Hash) {
      ++porBalde[Hash & (baldesMaximos - 1)];
      ++tags;
    });

    // About two tags per bucket in a small text; a document holds a few
    // hundred names, which the largest table keeps mostly apart. A smaller
    // table's bucket gathers the buckets of the largest one that share its
    // low bits.
    size_t baldes = 16;
    while (baldes < baldesMaximos && baldes < static_cast<size_t>(tags) / 2)
      baldes *= 2;
    FBaldes.resize(baldes);
    FMascara = static_cast<quint32>(baldes - 1);
    FOcupados.fill(0);
    for (size_t b = 0; b < baldesMaximos; ++b)
      FBaldes[b & FMascara].Quantidade += porBalde[b];
    qint32 proxima = 0;
    for (size_t b = 0; b < baldes; ++b) {
      TBalde& balde = FBaldes[b];
      if (balde.Quantidade > 0)
        FOcupados[b / 64] |= quint64(1) << (b % 64);
      balde.Primeira = balde.CursorTag = proxima;
      proxima += balde.Quantidade;
      balde.Quantidade = 0;
    }
    FPosicoes = std::make_unique_for_overwrite<qint32[]>(static_cast<size_t>(tags));
    percorrer(Texto, [&](qsizetype Posicao, quint32 Hash) {
      TBalde& balde = FBaldes[Hash & FMascara];
      FPosicoes[static_cast<size_t>(balde.Primeira + balde.Quantidade++)] = static_cast<qint32>(Posicao);
    });
  }

  // The bucket of the names with this hash; null when the text has no tag
  // there, and so none of such a name.
  const TBalde* Balde(quint32 Hash) const {
    // Most names asked for are absent: the small table of occupied buckets
    // tells so without a look at the larger one.
    const quint32 balde = Hash & FMascara;
    if ((FOcupados[balde / 64] & (quint64(1) << (balde % 64))) == 0)
      return nullptr;
    return &FBaldes[balde];
  }

  // The first tag "<" (or "</" when Final) + Nome + Seguinte that lies
  // wholly inside [Inicio, Fim), the name compared without regard to the case
  // of a to z when IgnorarCaixa; Balde is the name's bucket. Seguinte must
  // end the name, as every indexed name ends. -1 when none.
  qsizetype Procurar(const TBalde& Balde, const TNomeTag& Nome, qsizetype Inicio, qsizetype Fim,
                     bool Final, char16_t Seguinte, bool IgnorarCaixa) const {
    if (!terminaNome(Seguinte))
      return -1;
    const QStringView nome = Nome.Nome();
    const qsizetype inicioNome = Final ? 2 : 1;
    const qsizetype tamanhoPadrao = nome.size() + inicioNome + 1;
    const qint32 ultima = Balde.Primeira + Balde.Quantidade;
    for (qint32 k = primeiraDesde(Balde, Inicio); k < ultima; ++k) {
      const qsizetype posicao = FPosicoes[static_cast<size_t>(k)];
      if (posicao + tamanhoPadrao > Fim)
        break;
      const char16_t* tag = FTexto + posicao;
      if ((tag[1] == u'/') == Final && tag[inicioNome + nome.size()] == Seguinte &&
          nomesIguais(tag + inicioNome, nome, IgnorarCaixa))
        return posicao;
    }
    return -1;
  }

  // Procurar for the start tag "<" + Nome + ">" (into Abre) and the end tag
  // "</" + Nome + ">" (into Fecha) at once, names compared without regard to
  // the case of a to z.
  void ProcurarElemento(const TBalde& Balde, const TNomeTag& Nome, qsizetype Inicio, qsizetype Fim,
                        qsizetype& Abre, qsizetype& Fecha) const {
    Abre = Fecha = -1;
    const QStringView nome = Nome.Nome();
    // A start tag is one character shorter than an end tag: past the last
    // place where one fits, neither does.
    const qsizetype ultimaAbertura = Fim - (nome.size() + 2);
    const qint32 ultima = Balde.Primeira + Balde.Quantidade;
    for (qint32 k = primeiraDesde(Balde, Inicio); k < ultima; ++k) {
      const qsizetype posicao = FPosicoes[static_cast<size_t>(k)];
      if (posicao > ultimaAbertura)
        break;
      const char16_t* tag = FTexto + posicao;
      const bool final = tag[1] == u'/';
      if (final ? (Fecha >= 0 || posicao + 1 > ultimaAbertura) : Abre >= 0)
        continue;
      const qsizetype inicioNome = final ? 2 : 1;
      if (tag[inicioNome + nome.size()] != u'>' || !nomesIguais(tag + inicioNome, nome, true))
        continue;
      (final ? Fecha : Abre) = posicao;
      if (Abre >= 0 && Fecha >= 0)
        break;
    }
  }

private:
  // Calls Tag(place of the "<", hash of the name) for every "<" of the text
  // followed by a name (after a "/" for an end tag) shorter than
  // TamanhoIndexavel.
  template <typename F>
  static void percorrer(QStringView Texto, F Tag) {
    const char16_t* const s = Texto.utf16();
    const qsizetype n = Texto.size();
    const auto tag = [&](qsizetype p) {
      qsizetype q = p + 1;
      if (q < n && s[q] == u'/')
        ++q;
      const qsizetype tamanho = tamanhoDoNome(s + q, n - q);
      if (tamanho > 0 && tamanho < TNomeTag::TamanhoIndexavel)
        Tag(p, hashDoNome(s + q, tamanho));
    };
    qsizetype bloco = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time as bytes, one bit of a mask for each.
    for (; n - bloco >= 16; bloco += 16) {
      unsigned menor = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(bytesDe(s + bloco), _mm_set1_epi8('<'))));
      for (; menor != 0; menor &= menor - 1)
        tag(bloco + __builtin_ctz(menor));
    }
#endif
    for (; bloco < n; ++bloco)
      if (s[bloco] == u'<')
        tag(bloco);
  }

  // The first tag of the bucket at or after Inicio: a few steps on from the
  // last search when the reader moved forwards, a binary search otherwise.
  qint32 primeiraDesde(const TBalde& Balde, qsizetype Inicio) const {
    const qint32 ultima = Balde.Primeira + Balde.Quantidade;
    const auto posicao = [this](qint32 k) { return FPosicoes[static_cast<size_t>(k)]; };
    qint32 k = Balde.Primeira;
    if (Inicio >= Balde.CursorInicio) {
      k = Balde.CursorTag;
      for (int passos = 0; k < ultima && posicao(k) < Inicio && passos < 8; ++passos)
        ++k;
    }
    if (k < ultima && posicao(k) < Inicio)
      k = static_cast<qint32>(std::lower_bound(FPosicoes.get() + k, FPosicoes.get() + ultima, Inicio,
                                               [](qint32 p, qsizetype i) { return p < i; }) -
                              FPosicoes.get());
    Balde.CursorInicio = static_cast<qint32>(Inicio);
    Balde.CursorTag = k;
    return k;
  }

  const char16_t* FTexto;
  std::vector<TBalde> FBaldes;
  quint32 FMascara = 0;
  static constexpr size_t baldesMaximos = 2048;
  std::array<quint64, baldesMaximos / 64> FOcupados;
  std::unique_ptr<qint32[]> FPosicoes;
};

struct TLeitor::TIndiceGuardado {
  QString Base;
  TIndiceTags Indice;
};

inline const TLeitor::TIndiceTags* TLeitor::indiceDe(const QString& Base) const {
  if (Base.constData() == FUltimaBase && Base.size() == FUltimoTamanho)
    return FUltimoIndice;
  return indiceNovo(Base);
}

// The search for one tag name in one text: through the text's index when the
// name can be indexed, else by a plain search for the tag's text.
class TLeitor::TBusca {
public:
  TBusca(const TLeitor& Leitor, const QString& Base, const TNomeTag& Nome)
      : FBase(Base), FNomeTag(Nome) {
    if (Nome.Indexavel())
      FIndice = Leitor.indiceDe(Base);
    if (FIndice)
      FBalde = FIndice->Balde(Nome.Hash());
  }

  // The text has no tag of this name at all.
  bool Ausente() const { return FIndice && !FBalde; }

  // The first "<" (or "</" when Final) + the name + Seguinte wholly inside
  // [Inicio, Fim); -1 when none.
  qsizetype Procurar(qsizetype Inicio, qsizetype Fim, bool Final, char16_t Seguinte,
                     bool IgnorarCaixa) const {
    if (Fim <= Inicio)
      return -1;
    if (FIndice)
      return FBalde ? FIndice->Procurar(*FBalde, FNomeTag, Inicio, Fim, Final, Seguinte, IgnorarCaixa) : -1;
    QString padrao = Final ? QStringLiteral("</") : QStringLiteral("<");
    padrao += FNomeTag.Nome();
    padrao += QChar(Seguinte);
    return procurarTexto(FBase, Inicio, Fim, padrao, IgnorarCaixa);
  }

  // Procurar for "<" + the name + ">" (into Abre) and "</" + the name + ">"
  // (into Fecha) in [Inicio, Fim), letter case ignored.
  void ProcurarElemento(qsizetype Inicio, qsizetype Fim, qsizetype& Abre, qsizetype& Fecha) const {
    if (FIndice && Fim > Inicio) {
      Abre = Fecha = -1;
      if (FBalde)
        FIndice->ProcurarElemento(*FBalde, FNomeTag, Inicio, Fim, Abre, Fecha);
      return;
    }
    Fecha = Procurar(Inicio, Fim, true, u'>', true);
    Abre = Procurar(Inicio, Fim, false, u'>', true);
  }

private:
  const QString& FBase;
  const TNomeTag& FNomeTag;
  const TIndiceTags* FIndice = nullptr;
  const TIndiceTags::TBalde* FBalde = nullptr;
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

void TLeitor::LiberarIndices() {
  FIndices.clear();
  FUltimaBase = nullptr;
  FUltimoTamanho = -1;
  FUltimoIndice = nullptr;
  FContinuacao = {};
}

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo) {
  QFile arquivo(CaminhoArquivo);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw FileOpenError(CaminhoArquivo, arquivo.errorString());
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

const TLeitor::TIndiceTags* TLeitor::indiceNovo(const QString& Base) const {
  if (Base.size() >= tamanhoMaximoIndexado)
    return nullptr;
  const auto usar = [&](const TIndiceGuardado& guardado) {
    FUltimaBase = guardado.Base.constData();
    FUltimoTamanho = guardado.Base.size();
    FUltimoIndice = &guardado.Indice;
    return FUltimoIndice;
  };
  for (const auto& guardado : FIndices)
    if (guardado->Base.constData() == Base.constData() && guardado->Base.size() == Base.size())
      return usar(*guardado);
  // The smallest text goes first: the document outlives the pieces read
  // from it.
  if (FIndices.size() >= indicesGuardados) {
    const auto menor = std::min_element(FIndices.begin(), FIndices.end(), [](const auto& a, const auto& b) {
      return a->Base.size() < b->Base.size();
    });
    FIndices.erase(menor);
  }
  FIndices.push_back(std::make_unique<TIndiceGuardado>(TIndiceGuardado{Base, TIndiceTags(Base)}));
  return usar(*FIndices.back());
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

  // Skip the elements before the item asked for: from where the last
  // extraction of an earlier item of the same group began, when there was
  // one, so that reading items 1, 2, 3 ... skips each element once.
  qsizetype inicio = pai.Inicio;
  qsizetype fim = pai.Fim;
  TContinuacao& continuacao = FContinuacao[static_cast<size_t>(nivel - 1)];
  int k = 1;
  if (continuacao.Item >= 1 && continuacao.Item <= item && continuacao.Inicio == pai.Inicio &&
      continuacao.Fim == pai.Fim && continuacao.Base.constData() == pai.Base.constData() &&
      continuacao.Base.size() == pai.Base.size() && continuacao.Nome == T.Nome()) {
    k = continuacao.Item;
    inicio = continuacao.Desde;
  }
  for (; k < item; ++k) {
    const qsizetype e = buscaT.Procurar(inicio, fim, true, u'>', false);
    inicio = std::min(fim, (e < 0 ? inicio : e) + tamanhoT + 3);
  }
  if (continuacao.Base.constData() != pai.Base.constData() || continuacao.Base.size() != pai.Base.size())
    continuacao.Base = pai.Base;
  if (continuacao.Nome != T.Nome())
    continuacao.Nome = T.Nome().toString();
  continuacao.Inicio = pai.Inicio;
  continuacao.Fim = pai.Fim;
  continuacao.Item = item;
  continuacao.Desde = inicio;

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
  qsizetype b = -1;
  qsizetype d = -1;
  TBusca(*this, g.Base, TAG).ProcurarElemento(g.Inicio, g.Fim, b, d);
  // Without its end tag an element has no content, whatever else is found.
  if (d < 0)
    return {};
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

double TLeitor::decimal(TfisTipoCampo Tipo, QStringView Conteudo) const {
  if (Conteudo.isEmpty())
    return 0;
  return FFloatIsIntString ? ImpliedDecimalsToFloat(Conteudo.toString(), casasDecimais(Tipo))
                           : lerDecimal(Conteudo);
}

QString TLeitor::rCampoTexto(TfisTipoCampo Tipo, const TNomeTag& TAG) const {
  const QStringView c = conteudo(TAG, u"");
  return Tipo == tcEsp ? c.toString() : decodificar(c);
}

std::optional<QString> TLeitor::rCampoTextoAte(const TNomeTag& TAG, qsizetype Limite) const {
  const QStringView c = conteudo(TAG, u"");
  if (c.size() <= Limite)
    return decodificar(c);
  // Without a reference or a CDATA section, decoding only trims the text.
  if (!c.contains(u'&') && !c.contains(u"<![CDATA[")) {
    const QStringView aparado = c.trimmed();
    return excedeCaracteres(aparado, Limite) ? std::nullopt : std::optional<QString>(aparado.toString());
  }
  QString texto = DecodificarTextoXML(c.toString());
  if (excedeCaracteres(texto, Limite))
    return std::nullopt;
  return texto;
}

QStringView TLeitor::rCampoVista(const TNomeTag& TAG, QString& Apoio) const {
  const QStringView c = conteudo(TAG, u"");
  if (!precisaDecodificar(c))
    return c;
  Apoio = DecodificarTextoXML(c.toString());
  return Apoio;
}

int TLeitor::rCampoInteiro(const TNomeTag& TAG) const {
  return static_cast<int>(somenteDigitos(conteudo(TAG, u""), std::numeric_limits<int>::max()));
}

double TLeitor::rCampoReal(TfisTipoCampo Tipo, const TNomeTag& TAG) const {
  return decimal(Tipo, conteudo(TAG, u""));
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
    return TValorCampo::Real(decimal(Tipo, c));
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
QStringView apararInicio(QStringView Texto) {
  qsizetype i = 0;
  while (i < Texto.size() && ehBranco(Texto[i]))
    ++i;
  return Texto.sliced(i);
}
}  // namespace

qsizetype TLeitor::posAtributo(QStringView Atributo, const TTrecho& Texto, qsizetype Inicio) const {
  const auto procurar = [&](QStringView Padrao) {
    const qsizetype p = PosTexto(Texto.Base, Texto.Inicio + Inicio, Texto.Fim, Padrao);
    return p < 0 ? p : p - Texto.Inicio;
  };
  if (Atributo.endsWith(u'='))
    return procurar(Atributo);
  QString nome = Atributo.toString();
  nome += u'=';
  const qsizetype p = procurar(nome);
  if (p >= 0)
    return p;
  nome.back() = u' ';
  return procurar(nome);
}

TValorCampo TLeitor::rAtributo(QStringView Atributo, QStringView Tag) const {
  const QStringView atributo = aparar(Atributo);
  if (atributo.isEmpty())
    return TValorCampo::Texto(QString());
  const QStringView tag = aparar(Tag);
  const TTrecho& g = grupo();
  const QStringView grupo = QStringView(g.Base).sliced(g.Inicio, g.Fim - g.Inicio);

  const qsizetype pt = procurarTexto(grupo, 0, grupo.size(), tag, false);
  qsizetype pa = posAtributo(atributo, g, 0);
  if (pt >= 0 && pa < pt)
    pa = posAtributo(atributo, g, pt);
  if (pa < 0)
    return TValorCampo::Texto(QString());

  // The value stands between the first two quotes of the kind that comes
  // first after the name.
  QStringView resto = apararInicio(grupo.sliced(pa + atributo.size()));
  qsizetype abre = 0;
  while (abre < resto.size() && resto[abre] != u'"' && resto[abre] != u'\'')
    ++abre;
  if (abre == resto.size())
    return TValorCampo::Texto(QString());
  const QChar q = resto[abre];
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

qsizetype TLeitor::PosTexto(const QString& Texto, qsizetype Inicio, qsizetype Fim, QStringView Padrao) {
  return procurarTexto(Texto, std::max<qsizetype>(Inicio, 0), std::min(Fim, Texto.size()), Padrao, false);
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

// ---- The searches without their vector paths, for tests ----

namespace fisLeitorTeste {

qsizetype ProcurarTexto(QStringView Texto, qsizetype Inicio, qsizetype Fim, QStringView Padrao, bool IgnorarCaixa,
                        bool Simples) {
  return Simples ? procurarTexto<false>(Texto, Inicio, Fim, Padrao, IgnorarCaixa)
                 : procurarTexto<true>(Texto, Inicio, Fim, Padrao, IgnorarCaixa);
}

qsizetype TamanhoDoNome(QStringView Texto, bool Simples) {
  return Simples ? tamanhoDoNome<false>(Texto.utf16(), Texto.size()) : tamanhoDoNome<true>(Texto.utf16(), Texto.size());
}

}  // namespace fisLeitorTeste
