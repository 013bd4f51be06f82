// Routines shared by the invoice layer: IBGE state codes and letters, the
// ISO date-time text and the UTC offset of a state (with the Brazilian
// summer-time rules), the process-wide time-zone setting, the 44-digit access
// key, and the decoding of XML text values.
//
// Unless a routine says otherwise it keeps no state, may be called from any
// thread, and answers bad input with an empty text, 0 or false.
#pragma once

#include "VelUtilDateTime.h"

#include <QString>

#include <cstdint>
#include <mutex>

// ---- States and dates ----

// The letters of an IBGE state code (90 and 91 give "DF"); empty for any
// other code.
QString UFDoCodigo(int Codigo);
// The IBGE code of a state's letters (exact case); 0 for anything else,
// "EX" included.
int CodigoDaUF(const QString& UF);
// The code is one of the 27 state codes, 90 or 91.
bool CodigoUFValido(int Codigo);
// The letters are one of the 27 states or "EX" (exact case).
bool UFValida(const QString& UF);

// "yyyy-mm-ddThh:nn:ss" (milliseconds dropped); empty for a value outside
// the valid date range.
QString DataHoraISO(TDateTime DataHora);

// The last Tamanho characters of Tamanho zeros followed by the decimal text
// of Valor: ZerosAEsquerda(5, 6) is "000005", ZerosAEsquerda(1234567, 6)
// "234567". Empty for Tamanho <= 0.
QString ZerosAEsquerda(qint64 Valor, int Tamanho);

// The summer-time rule's dates, at midnight. Each gives 0 for a year outside
// 1 to 9999. DataDaPascoa is the Gregorian Easter Sunday of any year.
TDateTime DataDaPascoa(int Ano);
// Easter minus 47 days (the Tuesday of carnival).
TDateTime DataDoCarnaval(int Ano);
// The first Sunday of a month (1-12); 0 for an invalid month.
TDateTime PrimeiroDomingo(int Ano, int Mes);
// The first Sunday of the month plus 14 days.
TDateTime TerceiroDomingo(int Ano, int Mes);
// The start of the season that begins in Ano: the third Sunday of October
// before 2018, the first Sunday of November in 2018, 0 (none) from 2019 on.
TDateTime InicioHorarioDeVerao(int Ano);
// The end of the season that ends in Ano: the third Sunday of February, or
// the next Sunday when that one is the Sunday of carnival; 0 (none) from 2020
// on.
TDateTime FimHorarioDeVerao(int Ano);
// Summer time is in force for the state at that moment: from 00:00 of the
// season's first Sunday up to 00:00 of its last Sunday, in MT, MS, GO, MG,
// ES, RJ, SP, PR, SC, RS and DF.
bool EmHorarioDeVerao(const QString& UF, TDateTime DataHora);

// The system's UTC offset now, as "+hh:nn" or "-hh:nn" ("-03:00").
QString FusoHorarioDoSistema();

// The UTC offset text of a state at a moment, by the mode of the shared
// time-zone setting (ConfiguracaoFusoHorario): the system's offset now
// (tzSistema), the setting's TimeZoneStr (tzManual), or the state's offset
// with summer time (tzUF: "90", "91" and an empty UF count as "DF"; unknown
// letters give "-03:00").
QString FusoHorarioDaUF(const QString& UF, TDateTime DataHora);

// ---- Time-zone setting ----

enum TTimeZoneModoDeteccao : uint8_t { tzSistema, tzUF, tzManual };

// How FusoHorarioDaUF finds the offset. Every member is thread-safe.
class TTimeZoneConf {
public:
  TTimeZoneConf() = default;
  TTimeZoneConf(const TTimeZoneConf&) = delete;
  TTimeZoneConf& operator=(const TTimeZoneConf&) = delete;

  TTimeZoneModoDeteccao ModoDeteccao() const;
  // A mode other than tzManual clears TimeZoneStr; tzManual with an empty
  // TimeZoneStr takes FusoHorarioDoSistema.
  void SetModoDeteccao(TTimeZoneModoDeteccao Value);

  QString TimeZoneStr() const;
  // Outside tzManual the text stays empty and Value is ignored. A blank Value
  // takes FusoHorarioDoSistema; any other must read "+hh:nn" or "-hh:nn"
  // with hours -11 to 14 and minutes 0 to 59, else Exception is raised with
  // the rule broken and the previous value stays.
  void SetTimeZoneStr(const QString& Value);

  // Copies mode and text from Source.
  void Assign(const TTimeZoneConf& Source);

  // Mode and text read together.
  void Ler(TTimeZoneModoDeteccao& Modo, QString& Texto) const;

private:
  mutable std::mutex fLock;
  TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
  QString FTimeZoneStr;
};

// The one process-wide setting that FusoHorarioDaUF reads; created with the
// defaults (tzSistema) on first use, from any thread.
TTimeZoneConf& ConfiguracaoFusoHorario();

// ---- Access key ----

// The check digit of a 43-digit key: the digits weighted
// 4,3,2,9,8,...,2 from the left, 11 minus the sum modulo 11, 0 when the
// remainder is 0 or 1. True only when the text holds exactly 43 digits;
// Digito is then the check digit, else 0.
bool DigitoDaChave(int& Digito, const QString& Chave);
// A 44-digit key whose check digit, state code, year and month and issuer
// document (CPF or CNPJ) are valid.
bool ChaveValida(const QString& Chave);
// The key's digits in blocks of four separated by one blank.
QString ChaveAcessoEmBlocos(const QString& Chave);
// Characters 21-22 of the text, punctuation included.
QString ModeloDaChave(const QString& Chave);
// Characters 1-2 of the text as a number; 0 when not a number.
int UFDaChave(const QString& Chave);
// The series: 3 characters from position 23 (9 for model 59); 0 when not a
// number.
int SerieDaChave(const QString& Chave);
// The numeric code: 8 characters from position 36 (6 from 38 for model 59);
// 0 when not a number.
int CodigoNumericoDaChave(const QString& Chave);
// The emission type at position 35; 0 when not a digit and for model 59.
int TipoEmissaoDaChave(const QString& Chave);
// The last character of the text as a digit; 0 when it is not one.
int DigitoFinalDaChave(const QString& Chave);
// The issuer's CPF (characters 10-20) or CNPJ (characters 7-20) inside the
// key, chosen by model and series.
QString DocumentoDaChave(const QString& Chave);
// A complete 44-digit key. A Codigo of 0 or -1 is replaced by a random
// valid numeric code; a Codigo below -1 becomes 0. Data gives the year and
// month (YYMM); CNPJ is reduced to its digits and zero-filled to 14.
QString MontarChaveAcesso(int cUF, TDateTime Data, const QString& CNPJ, int Serie, int Numero,
                          int tpEmis, int Codigo, int Modelo);
// The modulo-11 check digit of a digit text with weights 2 to 9 from the
// right (11 minus the sum modulo 11, 0 when that is 10 or 11).
int DigitoModulo11(const QString& Digitos);
// A random numeric code below 99,999,999 accepted by CodigoNumericoValido.
int GerarCodigoNumerico(int Numero);
// The code differs from the invoice number and from the 20 forbidden codes.
bool CodigoNumericoValido(int Codigo, int Numero);

// ---- Document checks ----

// These serve the XML writer and the validators.

// Four digits whose last two are a month 01 to 12.
bool AnoMesValido(const QString& Texto);
// The digits of the text form a CPF with valid check digits, not all alike
// (ValidarCPF).
bool CPFValido(const QString& CPF);
// The digits of the text form a CNPJ with valid check digits, not all alike
// (ValidarCNPJ).
bool CNPJValido(const QString& CNPJ);
// ValidarCNPJouCPF finds no error: a valid CNPJ of 14 digits or CPF of 11.
bool CNPJouCPFValido(const QString& Documento);
// ValidarGTIN finds no error: a GTIN-8, -12, -13 or -14 with its check digit.
bool GTINValido(const QString& GTIN);
// ValidarPrefixoGTIN finds no error: the GS1 prefix is one for open trade.
bool PrefixoGTINValido(const QString& GTIN);
// ValidarIE finds no error for the registration in that state.
bool IEValida(const QString& IE, const QString& UF);

// The country code of the central bank's table: 1 when the code (as four
// digits) is not in the table; for a code in it, 0 when its fourth digit is
// the check digit of the first three (weights 4, 3, 2; 11 minus the sum
// modulo 11, 0 for a remainder of 0 or 1) and -1 when it is not (a few
// codes of the table are like that).
int PaisValido(int Codigo);
// The item of the municipal service list, written as its number without the
// point (1.01 is 101, 40.01 is 4001).
bool ItemListaServicoValido(int Codigo);
// An IBGE municipality code: 9999999 (abroad); one of the codes whose check
// digit breaks the rule, exactly; otherwise 7 digits with a valid state code
// in the first two, digits 3-6 not all "0" and the check digit of the IBGE
// rule.
bool MunicipioValido(int Codigo);
// The model of a referenced paper invoice: 1, or also 2 from layout 4.00 on.
bool ModeloRefNFValido(int Modelo, double Versao);
// Not empty and nothing but digits.
bool SomenteDigitosValido(const QString& Texto);
// One of the "|"-separated items of Lista begins with Valor.
bool CodigoEmListaValido(const QString& Valor, const QString& Lista);
// A SUFRAMA registration: at least 9 digits (punctuation ignored); the
// first nine weighted 9 down to 1 give 11 minus their sum modulo 11 (0 when
// that is above 9), which must equal the ninth.
bool SUFRAMAValido(const QString& Texto);
// An export registration: empty or "000000000000", or 12 digits whose first
// two lie within one year of the current two-digit year and whose last three
// form 1 to 999.
bool RegistroExportacaoValido(const QString& Texto);
// A drawback act: its digits (11 digits lose the first two) must be 9; the
// first two within two years of the current two-digit year; the ninth the
// DigitoModulo11 of the first eight.
bool DrawbackValido(const QString& Texto);
// A RECOPI number: 20 digits; the 19th the modulo-11 digit of the first 18
// weighted 1 to 18 from the right, the 20th that of the first 19 weighted 1
// to 19.
bool RecopiValido(const QString& Texto);
// Two ASCII letters followed by four digits.
bool NVEValido(const QString& Texto);

// ---- Text ----

// The text value of an XML element, trimmed. Without a CDATA section the
// entities &amp; &lt; &gt; &quot; &#39; are decoded (the "&" that "&amp;"
// gives may start another, so "&amp;lt;" gives "<"), then every hexadecimal
// character reference ("&#x41;", through the next ";" or to the end) becomes
// its character, or its digit text when it names none; each step is one pass
// from left to right, and what a reference gives is not read again. With a
// CDATA section only the first "<![CDATA[" and "]]>" are removed.
QString DecodificarTextoXML(const QString& Texto);
// Position (from 1) of SubStr in S at or after Inicio; 0 when absent.
int PosAPartirDe(const QString& SubStr, const QString& S, int Inicio = 1);
// A text value prepared for XML: folded to plain ASCII (ToPlainAscii) when
// RetirarAcentos; "&", "<", ">", '"' and "'" written as entities; every run
// of blanks reduced to one when RetirarEspacos; the line breaks replaced by
// QuebraDeLinha (NormalizeLineBreaks) when TrocarQuebras; then trimmed.
QString LimparTextoXML(bool RetirarEspacos, const QString& Texto, bool RetirarAcentos,
                       bool TrocarQuebras, const QString& QuebraDeLinha);
// ValorSim when Condicao, else ValorNao.
template <typename T>
T EscolherValor(bool Condicao, const T& ValorSim, const T& ValorNao) {
  return Condicao ? ValorSim : ValorNao;
}
// The text holds a signature element ("<signature" in any letter case).
bool XmlEstaAssinado(const QString& XML);
// The element Grupo of an XML text with its namespace, behind the text's XML
// declaration: the element as it stands when it declares a namespace
// ("<Grupo xmlns"), else its content (found without regard to case, also
// with a namespace prefix) inside a new element declaring NameSpace. Empty
// when the text has no such element.
QString ExtrairGrupoXML(const QString& XML, const QString& Grupo, const QString& NameSpace);
// The SHA-1 digest of the bytes; empty when it cannot be computed.
QByteArray DigestSHA1(const QByteArray& Dados);
// Base64 of the SHA-1 digest of CSRT + Chave in Windows-1252 bytes.
QString HashCSRT(const QString& CSRT, const QString& Chave);
