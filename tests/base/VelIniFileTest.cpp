/*
 * Tests TMemIniFile, an INI store held in memory. It covers parsing text into sections and keys,
 * typed reads and writes, deleting keys and sections, and loading and saving files with encoding
 * detection. Section and key lookups ignore case, while names keep the case they were first
 * written with. File tests write into a QTemporaryDir and use WriteFileBytes and ReadFileBytes
 * from the test support header.
 */
#include "VelBase.h"
#include "support/VelTestSupport.h"
#include "VelIniFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Returns the store by value, so each test starts from a store parsed from exactly the given text.
TMemIniFile iniOf(const QString& Text) {
  TMemIniFile ini;
  ini.SetText(Text);
  return ini;
}

// ---------------------------------------------------------------------------
// Loading lines

TEST(TMemIniFileLoad, ParsesSectionsNamesAndValues) {
  // The text mixes CRLF, LF and a lone CR ending the "Nome" line, so all three must split lines.
  const TMemIniFile ini = iniOf(
      "Orphan=before any section\r\n"
      "  [ Geral ]  \r\n"
      "; comment=ignored\n"
      "   Nome  =  Loja  Centro  \r"
      "Url = http://x/?a=1&b=2\n"
      "\n"
      "no equals sign\n"
      "Vazio=\n"
      "[Outra]\n"
      "X=1\n"
      "[GERAL]\n"
      "Extra=merged\n"
      "nome=second\n");

  // "Orphan" comes before any section and is dropped. "[GERAL]" merges into the first section,
  // which keeps its first spelling "Geral".
  EXPECT_EQ(ini.ReadSections(), QStringList({"Geral", "Outra"}));
  // Names and values are trimmed at their ends but keep their inner spaces, and a duplicate key
  // gives its first entry: "Loja  Centro", not "second".
  EXPECT_EQ(ini.ReadString("geral", "NOME", "d"), "Loja  Centro");
  // Lines split at the first '=', so later '=' signs stay in the value.
  EXPECT_EQ(ini.ReadString("Geral", "Url", "d"), "http://x/?a=1&b=2");
  EXPECT_EQ(ini.ReadString("Geral", "Vazio", "d"), "");
  EXPECT_EQ(ini.ReadString("Geral", "Extra", "d"), "merged");
  // Lines starting with ';' and lines without '=' are skipped, so neither adds a key.
  EXPECT_EQ(ini.ReadString("Geral", "comment", "d"), "d");
  EXPECT_EQ(ini.ReadString("Geral", "no equals sign", "d"), "d");
  EXPECT_FALSE(ini.ValueExists("Geral", "Orphan"));
  EXPECT_TRUE(ini.ValueExists("GERAL", "vazio"));
  EXPECT_TRUE(ini.SectionExists("outra"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
  // Both "Nome" and "nome" are kept as separate entries, in file order.
  EXPECT_EQ(ini.ReadSection("Geral"), QStringList({"Nome", "Url", "Vazio", "Extra", "nome"}));
  EXPECT_EQ(ini.ReadSectionValues("outra"), QStringList({"X=1"}));
  EXPECT_TRUE(ini.ReadSection("Missing").isEmpty());
}

TEST(TMemIniFileLoad, SetStringsReplacesTheContent) {
  TMemIniFile ini = iniOf("[Old]\nA=1\n");
  // SetStrings throws away the old content rather than merging into it.
  ini.SetStrings({"[New]", "B=2"});
  EXPECT_FALSE(ini.SectionExists("Old"));
  EXPECT_EQ(ini.ReadString("New", "B", ""), "2");
  ini.Clear();
  EXPECT_TRUE(ini.ReadSections().isEmpty());
}

TEST(TMemIniFileLoad, GetStringsListsSectionsWithABlankLineBetween) {
  const TMemIniFile ini = iniOf("[A]\nx = 1\n[B]\ny=2\nz=3\n");
  // Output is rebuilt as name=value without spaces around '=', with one blank line between
  // sections and none after the last one.
  EXPECT_EQ(ini.GetStrings(), QStringList({"[A]", "x=1", "", "[B]", "y=2", "z=3"}));
  EXPECT_TRUE(TMemIniFile().GetStrings().isEmpty());
}

// ---------------------------------------------------------------------------
// Typed reads

TEST(TMemIniFileRead, Integers) {
  const struct {
    const char* value;
    // Decimal with an optional sign, hexadecimal with 0x, 0X or $, and $ with a leading minus are
    // accepted. Hexadecimal up to 32 bits wraps into int, so $FFFFFFFF gives -1. Decimal beyond
    // int range, hexadecimal beyond 32 bits, a bare prefix, trailing characters and a decimal
    // point all give the default, 99.
    int expected;
  } cases[] = {
      {"10", 10},        {"-5", -5},         {"+7", 7},          {"0x1F", 31},
      {"0X10", 16},      {"$ff", 255},       {"-$10", -16},      {"$FFFFFFFF", -1},
      {"-$80000000", std::numeric_limits<int>::min()},
      {"2147483647", 2147483647},            {"-2147483648", std::numeric_limits<int>::min()},
      {"2147483648", 99}, {"$100000000", 99}, {"12abc", 99},      {"abc", 99},
      {"", 99},          {"0x", 99},         {"$", 99},          {"-", 99},
      {"1.5", 99},       {"0xG1", 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TMemIniFile ini;
    // WriteString stores the raw text, so ReadInteger parses exactly the case's string.
    ini.WriteString("S", "K", c.value);
    EXPECT_EQ(ini.ReadInteger("S", "K", 99), c.expected);
  }
  EXPECT_EQ(TMemIniFile().ReadInteger("S", "K", 42), 42);
}

TEST(TMemIniFileRead, BooleansAndFloats) {
  const TMemIniFile ini =
      iniOf("[S]\nt=1\nf=0\nn=-2\nw=yes\nd1=1,5\nd2=1.234,56\nd3=-0.25\nbad=x\n");
  EXPECT_TRUE(ini.ReadBool("S", "t", false));
  EXPECT_FALSE(ini.ReadBool("S", "f", true));
  // Any integer other than 0 reads as true, including -2. A non-number such as "yes" gives
  // whatever default is passed.
  EXPECT_TRUE(ini.ReadBool("S", "n", false));
  EXPECT_TRUE(ini.ReadBool("S", "w", true));
  EXPECT_FALSE(ini.ReadBool("S", "w", false));
  EXPECT_FALSE(ini.ReadBool("S", "missing", false));

  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "d1", 0), 1.5);
  // A comma is read as the decimal separator, with '.' as the thousands separator, so "1.234,56"
  // gives 1234.56. "-0.25" still reads with '.' as the decimal point.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "d2", 0), 1234.56);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "d3", 0), -0.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "bad", 7.5), 7.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "missing", 7.5), 7.5);
}

// ---------------------------------------------------------------------------
// Writing and erasing

TEST(TMemIniFileWrite, WritesReplaceTheFirstEntryOrAppend) {
  TMemIniFile ini = iniOf("[S]\nK=old\nk=dup\n");
  // "s" finds the [S] section, and only the first of the K/k pair is rewritten.
  ini.WriteString("s", "K", "new");
  ini.WriteString("Novo", "A", " spaced ");
  ini.WriteInteger("Novo", "I", -12);
  ini.WriteBool("Novo", "B", true);
  ini.WriteBool("Novo", "F", false);
  // The new section goes at the end, after a blank line. WriteBool writes 1 and 0.
  EXPECT_EQ(ini.GetStrings(), QStringList({"[S]", "K=new", "k=dup", "", "[Novo]", "A= spaced ",
                                           "I=-12", "B=1", "F=0"}));
  // Values are trimmed only when text is parsed, so a written value keeps its spaces when read
  // back.
  EXPECT_EQ(ini.ReadString("Novo", "A", ""), " spaced ");
}

TEST(TMemIniFileWrite, FloatsReadBackExactlyWithoutExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},   {-2.5, "-2.5"}, {3, "3"},
      {1e20, "100000000000000000000"}, {1e-7, "0.0000001"}, {1234.5678, "1234.5678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMemIniFile ini;
    // WriteFloat uses '.' and never an exponent, so 1e20 is written out in full.
    ini.WriteFloat("S", "F", c.value);
    EXPECT_EQ(ini.ReadString("S", "F", ""), c.text);
    // The NaN default makes a failed parse fail the check, since NaN equals nothing. Equality, not
    // nearness, checks that the written text reads back to the very same double.
    EXPECT_EQ(ini.ReadFloat("S", "F", std::nan("")), c.value);
  }
}

TEST(TMemIniFileWrite, EraseSectionAndDeleteKey) {
  TMemIniFile ini = iniOf("[A]\nK=first\nk=second\nX=1\n[B]\nY=2\n");
  // DeleteKey removes only the first match of K, ignoring case, so the "k" entry stays.
  ini.DeleteKey("a", "K");
  EXPECT_EQ(ini.ReadString("A", "K", ""), "second");
  // A missing key or section is ignored, not reported.
  ini.DeleteKey("A", "missing");
  ini.DeleteKey("Missing", "K");
  EXPECT_EQ(ini.ReadSection("A"), QStringList({"k", "X"}));
  ini.EraseSection("b");
  EXPECT_EQ(ini.ReadSections(), QStringList({"A"}));
  ini.EraseSection("Missing");
  EXPECT_EQ(ini.ReadSections(), QStringList({"A"}));
}

// ---------------------------------------------------------------------------
// Files

class TMemIniFileFile : public ::testing::Test {
protected:
  // A failed ASSERT in SetUp stops the test before it writes anywhere.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& Name) const { return dir.filePath(Name); }
  QTemporaryDir dir;
};

// The text "[S]\r\nK=Olá €\r\n" in UTF-16 with its byte-order mark.
QByteArray utf16WithMark(QStringConverter::Encoding Encoding) {
  // WriteBom makes the encoder start its output with the byte-order mark.
  QStringEncoder encoder(Encoding, QStringConverter::Flag::WriteBom);
  return encoder.encode(QString::fromUtf8("[S]\r\nK=Ol\xC3\xA1 \xE2\x82\xAC\r\n"));
}

TEST_F(TMemIniFileFile, LoadsTheEncodingItsByteOrderMarkNamesElseWindows1252) {
  const struct {
    const char* name;
    // The UTF-16 cases are built with an explicit length of 30 because they contain NUL bytes,
    // where the plain const char* constructor would stop.
    QByteArray bytes;
  } cases[] = {
      {"utf8.ini", "\xEF\xBB\xBF[S]\r\nK=Ol\xC3\xA1 \xE2\x82\xAC\r\n"},
      {"utf16le.ini", QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0O\0l\0\xE1\0 \0\xAC\x20\r\0\n\0", 30)},
      {"utf16be.ini", QByteArray("\xFE\xFF\0[\0S\0]\0\r\0\n\0K\0=\0O\0l\0\xE1\0 \x20\xAC\0\r\0\n", 30)},
      {"ansi.ini", "[S]\r\nK=Ol\xE1 \x80\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path(c.name), c.bytes);
    // The constructor loads the file at once. The same key and value must come out of all four
    // encodings.
    const TMemIniFile ini(path(c.name));
    EXPECT_EQ(ini.FileName(), path(c.name));
    EXPECT_EQ(ini.ReadString("S", "K", ""), QString::fromUtf8("Olá €"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"S"}));
  }
  // The hand-written UTF-16 cases are what an encoder writes.
  EXPECT_EQ(utf16WithMark(QStringConverter::Utf16LE), cases[1].bytes);
  EXPECT_EQ(utf16WithMark(QStringConverter::Utf16BE), cases[2].bytes);
}

TEST(TMemIniFileText, OnlyAMarkAtTheStartSelectsTheEncoding) {
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
  } cases[] = {
      // Without a mark the bytes are Windows-1252, NULs included.
      {"UTF-16 without a mark", QByteArray("A\0", 2), u"A\0"_qs},
      {"mark later in the text", "x\xFF\xFE", u"x\u00FF\u00FE"_qs},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", QString()},
      {"UTF-16 LE mark alone", "\xFF\xFE", QString()},
      // Only the first mark is dropped.
      {"two UTF-8 marks", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", u"\uFEFFa"_qs},
      {"two UTF-16 BE marks", QByteArray("\xFE\xFF\xFE\xFF\0a", 6), u"\uFEFFa"_qs},
      // A character outside the Basic Multilingual Plane, as a surrogate pair.
      {"UTF-16 LE pair", QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600"_qs},
      // A lone last byte of a UTF-16 text is not a character.
      {"UTF-16 LE odd length", QByteArray("\xFF\xFE" "a\0b", 5), u"a"_qs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TextOfBytes is called directly on bytes, so these cases need no files.
    EXPECT_EQ(TMemIniFile::TextOfBytes(c.bytes), c.text);
  }
}

TEST_F(TMemIniFileFile, UpdateFileWritesWindows1252WithCrLf) {
  const QString name = path("new.ini");
  // A path with no file behind it gives an empty store instead of an error.
  TMemIniFile ini(name);
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  ini.WriteString("Seção", "Nome", QString::fromUtf8("Ação €"));
  ini.WriteInteger("B", "N", 5);
  ini.UpdateFile();
  // UpdateFile writes Windows-1252 bytes with CRLF endings and the same blank line between
  // sections that GetStrings gives.
  EXPECT_EQ(ReadFileBytes(name), "[Se\xE7\xE3o]\r\nNome=A\xE7\xE3o \x80\r\n\r\n[B]\r\nN=5\r\n");

  const TMemIniFile reread(name);
  EXPECT_EQ(reread.GetStrings(), ini.GetStrings());

  ini.WriteString("B", "N", "6");
  ini.UpdateFile();
  EXPECT_EQ(TMemIniFile(name).ReadInteger("B", "N", 0), 6);
  // The second save must leave only the target file in the directory, with no temporary or backup
  // file next to it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"new.ini"}));
}

TEST_F(TMemIniFileFile, UpdateFileFailureRaises) {
  TMemIniFile unnamed;
  unnamed.WriteString("S", "K", "V");
  // A store built without a file name has nowhere to write, and UpdateFile then does nothing.
  EXPECT_NO_THROW(unnamed.UpdateFile());

  TMemIniFile ini(path("missing/x.ini"));
  ini.WriteString("S", "K", "V");
  try {
    ini.UpdateFile();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // Only the start of the message is checked, so any detail added after the path does not
    // matter.
    EXPECT_TRUE(e.Message().startsWith("Erro ao gravar o arquivo: " + path("missing/x.ini")))
        << e.what();
  }
}

TEST_F(TMemIniFileFile, LoadFileTextRaisesForAnUnreadableFile) {
  // Unlike the constructor with a missing path, LoadFileText throws, both for a missing file and
  // for a directory.
  EXPECT_THROW(TMemIniFile::LoadFileText(path("missing.ini")), Exception);
  EXPECT_THROW(TMemIniFile::LoadFileText(dir.path()), Exception);
}

} // namespace
