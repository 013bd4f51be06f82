// The tag reader under the NF-e XML readers: values read out of XML text by
// plain text searches for tag names, end tags and attribute names, without
// parsing the document into a tree.
//
// The reader holds the whole document (`Arquivo`) and eleven levels of
// groups: level 0 is the document, and level n (1 to 10) the group that the
// last successful `rExtrai` at level n cut out of level n - 1. The current
// group (`Grupo`) is what `rCampo`, `rCampoCNPJCPF` and `rAtributo` search.
// Element names are found wherever they occur in the searched piece, also
// inside a deeper group; nothing is validated.
#pragma once

#include "VelUtilDateTime.h"
#include "fisConversao.h"

#include <QIODevice>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// A value read by the tag reader: text, a 32- or 64-bit integer, a double or
// a date-time, converted to the type the caller asks for.
class TValorCampo {
public:
  enum TTipo : uint8_t { vcTexto, vcInteiro, vcInteiro64, vcReal, vcDataHora };

  TValorCampo() = default;
  static TValorCampo Texto(QString Valor);
  static TValorCampo Inteiro(int Valor);
  static TValorCampo Inteiro64(qint64 Valor);
  static TValorCampo Real(double Valor);
  static TValorCampo DataHora(TDateTime Valor);

  TTipo Tipo() const { return FTipo; }

  // Text: itself; integers: their decimal text; a double: its shortest
  // general form with the current format settings; a date-time: the short
  // date format, followed by the long time format when the time is not
  // midnight.
  QString AsString() const&;
  QString AsString() &&;
  // Text: a whole number (blanks before it and a sign allowed), else
  // EConvertError naming the text; a double or date-time: rounded half to
  // even. EConvertError when the value is outside the integer's range.
  int AsInteger() const;
  qint64 AsInt64() const;
  // Text: a decimal number with "." or "," as its mark (ParseDecimal),
  // else EConvertError naming the text.
  double AsFloat() const;
  // Text: a date or date-time text of the current format settings.
  TDateTime AsDateTime() const;

private:
  TValorCampo(TTipo Tipo, qint64 Inteiro, double Real, QString Texto)
      : FTipo(Tipo), FInteiro(Inteiro), FReal(Real), FTexto(std::move(Texto)) {}

  TTipo FTipo = vcTexto;
  qint64 FInteiro = 0;
  double FReal = 0;
  QString FTexto;
};

// A tag name for the reader's searches, with its search key. Names written
// as literals get their key when the program is compiled. Blanks and control
// characters around the name are dropped. It refers to the characters of the
// name, which must outlive it.
class TNomeTag {
public:
  // Names this long or longer are searched without the tag index.
  static constexpr qsizetype TamanhoIndexavel = 0x7FFF;

  template <size_t N>
  consteval TNomeTag(const char16_t (&Nome)[N]) {
    iniciar(Nome, N - 1);
  }
  TNomeTag(QStringView Nome) { iniciar(Nome.utf16(), Nome.size()); }

  QStringView Nome() const { return FNome; }
  quint32 Hash() const { return FHash; }
  // True when the name can be looked up in a tag index: not empty, shorter
  // than TamanhoIndexavel, and free of blanks and of the characters that end
  // a tag name.
  bool Indexavel() const { return FIndexavel; }

  // The hash of the tag index: equal for names that differ only in the
  // case of letters. It looks at the length and at the first and last four
  // characters only, so that indexing a document costs little per tag; the
  // index compares whole names anyway.
  static constexpr quint32 HashDe(const char16_t* Nome, qsizetype Tamanho) {
    const qsizetype n = Tamanho < 4 ? Tamanho : 4;
    quint64 inicio = 0;
    quint64 fim = 0;
    for (qsizetype i = 0; i < n; ++i) {
      inicio |= quint64(Nome[i] & 0xFFDF) << (16 * i);
      fim |= quint64(Nome[Tamanho - n + i] & 0xFFDF) << (16 * i);
    }
    return Misturar(inicio, fim, Tamanho);
  }
  // The hash from the first and the last four characters of a name, each
  // with bit 5 cleared, packed from the lowest 16 bits up.
  static constexpr quint32 Misturar(quint64 Inicio, quint64 Fim, qsizetype Tamanho) {
    const quint64 hash =
        ((Inicio * 0x9E3779B97F4A7C15ull) ^ (Fim * 0xC2B2AE3D27D4EB4Full) ^ quint64(Tamanho)) *
        0xD6E8FEB86659FD93ull;
    return static_cast<quint32>(hash >> 32);
  }
  // The characters that end a tag name: blanks, control characters and
  // < > / : = " '.
  static constexpr bool TerminaNome(char16_t C) {
    return C <= 0x20 || C == u'<' || C == u'>' || C == u'/' || C == u':' || C == u'=' ||
           C == u'"' || C == u'\'';
  }

private:
  constexpr void iniciar(const char16_t* Nome, qsizetype Tamanho) {
    qsizetype inicio = 0;
    while (inicio < Tamanho && Nome[inicio] <= 0x20)
      ++inicio;
    while (Tamanho > inicio && Nome[Tamanho - 1] <= 0x20)
      --Tamanho;
    FNome = QStringView(Nome + inicio, Tamanho - inicio);
    FHash = HashDe(Nome + inicio, Tamanho - inicio);
    FIndexavel = Tamanho > inicio && Tamanho - inicio < TamanhoIndexavel;
    for (qsizetype i = inicio; i < Tamanho; ++i)
      FIndexavel = FIndexavel && !TerminaNome(Nome[i]);
  }

  QStringView FNome;
  quint32 FHash = 0;
  bool FIndexavel = false;
};

class TLeitor {
public:
  // A new reader: empty document, eleven empty levels, FloatIsIntString off.
  TLeitor();
  ~TLeitor();
  TLeitor(const TLeitor&) = delete;
  TLeitor& operator=(const TLeitor&) = delete;

  // The whole document being read.
  QString Arquivo() const;
  void SetArquivo(const QString& Value);
  // Arquivo := the characters [Inicio, Fim) of Texto. Reading pieces of one
  // text one after another this way searches them through the index of the
  // whole text, which is built once.
  void SetArquivo(const QString& Texto, qsizetype Inicio, qsizetype Fim);

  // The current group: the text that rCampo, rCampoCNPJCPF and rAtributo
  // search.
  QString Grupo() const;
  void SetGrupo(const QString& Value);

  // When true, the decimal kinds read their text as digits with implied
  // decimals (tcDe2 "1234" is 12.34).
  bool FloatIsIntString() const { return FFloatIsIntString; }
  void SetFloatIsIntString(bool Value) { FFloatIsIntString = Value; }

  // Arquivo := the file's lines (a byte-order mark of UTF-8 or UTF-16 is
  // honoured, otherwise Windows-1252 applies), each followed by CR LF.
  // Raises Exception when the file cannot be read. Always returns true.
  bool CarregarArquivo(const QString& CaminhoArquivo);
  // Arquivo := the remaining bytes of the stream as Windows-1252 text.
  // Always returns true.
  bool CarregarArquivo(QIODevice& Stream);

  // Cuts the item-th element TagInicio (1 for the first) out of level
  // nivel - 1 and makes it level nivel and the current group. TagFim names
  // the end tag (TagInicio when blank); TagInicio may carry the start of the
  // element's attributes ("det nItem=\"1\""). Searches are case-sensitive.
  // Returns the element from its start tag through its end tag, or the empty
  // text when it is not found; a failed extraction empties the current group
  // and levels nivel to 10, so that no deeper group keeps another element's
  // text. Raises EListError for nivel below 1 or above 11, and for 11 when the
  // element is found. Asking for items 1, 2, 3 ... of one group in turn
  // costs one step each: the search for an item goes on from where the
  // search for the one before began.
  QString rExtrai(int nivel, const TNomeTag& TagInicio, const TNomeTag& TagFim = u"", int item = 1);
  // rExtrai that only tells whether the element was found.
  bool Extrai(int nivel, const TNomeTag& TagInicio, const TNomeTag& TagFim = u"", int item = 1);

  // The content of the first element TAG of the current group (tag names
  // compared without regard to the case of a to z), trimmed and converted by
  // Tipo; a missing element reads as empty text, 0 or the date-time 0. With
  // a non-blank TAGparada the content ends at the start tag TAGparada.
  // Raises EConvertError for a date or time the kind cannot read, and
  // Exception "Tag <TAG> com conteúdo inválido. <content>" for the kinds
  // tcBoolStr, tcStrOrig and tcNumStr, which are not supported.
  TValorCampo rCampo(TfisTipoCampo Tipo, const TNomeTag& TAG, const TNomeTag& TAGparada = u"") const;
  // rCampo(Tipo, TAG) of a text kind (tcStr or tcEsp) as text.
  QString rCampoTexto(TfisTipoCampo Tipo, const TNomeTag& TAG) const;
  // rCampo(tcStr, TAG) as text when that text holds at most Limite
  // characters (one outside the 16-bit range counts once); std::nullopt
  // when it holds more. Decoding never lengthens a text: a content within
  // Limite is not counted, one over it without references or a CDATA
  // section is counted without being copied, and any other is decoded once
  // and then counted.
  std::optional<QString> rCampoTextoAte(const TNomeTag& TAG, qsizetype Limite) const;
  // rCampo(tcStr, TAG) as a view of the text: of the reader's own text when
  // the content needs no decoding, else of Apoio, which then holds the
  // decoded text. Valid while neither changes.
  QStringView rCampoVista(const TNomeTag& TAG, QString& Apoio) const;
  // rCampo(tcInt, TAG) as an integer.
  int rCampoInteiro(const TNomeTag& TAG) const;
  // rCampo(Tipo, TAG) of a decimal kind (tcDe2 ... tcDe10) as a double.
  double rCampoReal(TfisTipoCampo Tipo, const TNomeTag& TAG) const;
  // The text of element CNPJ, or of element CPF when that is blank.
  QString rCampoCNPJCPF(const TNomeTag& TAGparada = u"") const;
  // The value of attribute Atributo in the current group (in single or
  // double quotes, decoded), searched after the text Tag when Tag is given
  // and occurs before it; empty text when absent. An Atributo ending in "="
  // must be written without a blank before the "="; otherwise "=" or a blank
  // may follow the name.
  TValorCampo rAtributo(QStringView Atributo, QStringView Tag = {}) const;

  // Position (from 1) of the last occurrence of SubStr in S; 0 when none or
  // when SubStr is empty.
  static int PosLast(const QString& SubStr, const QString& S);
  // Position (from 0) of the first tag "<" + Nome + Seguinte (or "</" +
  // Nome + Seguinte when Final) that lies wholly inside [Inicio, Fim) of
  // Texto, the name written in the same letter case; -1 when none. Searches
  // through Texto's index.
  qsizetype PosTag(const QString& Texto, qsizetype Inicio, qsizetype Fim, const TNomeTag& Nome,
                   bool Final, QChar Seguinte) const;
  // Position (from 0) of the first occurrence of Padrao in Texto at or after
  // Inicio; -1 when none or when Padrao is empty. Quick for patterns that
  // start with a markup character, such as "<det ".
  static qsizetype PosTexto(QStringView Padrao, QStringView Texto, qsizetype Inicio = 0);
  // Position (from 0) of the first occurrence of Padrao that lies wholly
  // inside [Inicio, Fim) of Texto; -1 when none or when Padrao is empty.
  static qsizetype PosTexto(const QString& Texto, qsizetype Inicio, qsizetype Fim, QStringView Padrao);

  // Drops the tag indexes of the texts read and where the last items were
  // found; a later search builds what it needs again. Call it once a
  // document has been read: an index takes four bytes a tag.
  void LiberarIndices();

  // Pushes the current group onto the group stack.
  void GroupStore();
  // Current group := the top of the stack (removed when ARemoveLast), or
  // Arquivo when the stack is empty.
  void GroupRestore(bool ARemoveLast);

private:
  // A range of a text held by the reader.
  struct TTrecho {
    QString Base;
    qsizetype Inicio = 0;
    qsizetype Fim = 0;
  };
  // The index of a text's tags, built on first use and kept for the few
  // texts in use (the document, the current item, the current group) until
  // LiberarIndices.
  class TIndiceTags;
  class TBusca;
  // Null for a text too large to index.
  const TIndiceTags* indiceDe(const QString& Base) const;
  // indiceDe for a text other than the last one asked for.
  const TIndiceTags* indiceNovo(const QString& Base) const;
  // A decimal kind's content as a double.
  double decimal(TfisTipoCampo Tipo, QStringView Conteudo) const;
  bool extrair(int nivel, const TNomeTag& TagInicio, const TNomeTag& TagFim, int item);
  QStringView conteudo(const TNomeTag& TAG, const TNomeTag& TAGparada) const;
  // Where attribute Atributo starts in Texto, from Inicio on (both counted
  // from the start of Texto): the name as given when it ends in "=", else
  // the name followed by "=" or, failing that, by a blank. -1 when absent.
  qsizetype posAtributo(QStringView Atributo, const TTrecho& Texto, qsizetype Inicio) const;
  // The current group: a level, or a text of its own (FGrupoProprio).
  const TTrecho& grupo() const {
    return FGrupoNivel >= 0 ? FNivel[static_cast<size_t>(FGrupoNivel)] : FGrupoProprio;
  }
  // Makes level Nivel the piece [Inicio, Fim) of Base.
  void definirNivel(size_t Nivel, const QString& Base, qsizetype Inicio, qsizetype Fim);

  TTrecho FArquivo;
  TTrecho FGrupoProprio;
  int FGrupoNivel = -1;
  std::array<TTrecho, 11> FNivel;
  std::vector<TTrecho> FGroup;
  bool FFloatIsIntString = false;

  // Where the search for item Item of the element Nome in the range
  // [Inicio, Fim) of Base began: the next item of the same group is found
  // from there on. Base is held so that its address stays its own.
  struct TContinuacao {
    QString Base;
    qsizetype Inicio = 0;
    qsizetype Fim = 0;
    QString Nome;
    int Item = 0;
    qsizetype Desde = 0;
  };
  // One for each level that rExtrai makes.
  std::array<TContinuacao, 11> FContinuacao;

  struct TIndiceGuardado;
  mutable std::vector<std::unique_ptr<TIndiceGuardado>> FIndices;
  // The text last asked for and its index.
  mutable const QChar* FUltimaBase = nullptr;
  mutable qsizetype FUltimoTamanho = -1;
  mutable const TIndiceTags* FUltimoIndice = nullptr;
};
