#include "VelDFeUtil.h"

#include "VelBase.h"
#include "VelUtilStrings.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace {

// ---- State tables ----

struct TUFCodigo {
  int Codigo;
  const char* UF;
};

// IBGE codes and letters; 90 and 91 are further codes of the Federal
// District.
const TUFCodigo ufsPorCodigo[] = {
    {12, "AC"},
    {27, "AL"},
    {16, "AP"},
    {13, "AM"},
    {29, "BA"},
    {23, "CE"},
    {53, "DF"},
    {32, "ES"},
    {52, "GO"},
    {21, "MA"},
    {51, "MT"},
    {50, "MS"},
    {31, "MG"},
    {15, "PA"},
    {25, "PB"},
    {41, "PR"},
    {26, "PE"},
    {22, "PI"},
    {33, "RJ"},
    {24, "RN"},
    {43, "RS"},
    {11, "RO"},
    {14, "RR"},
    {42, "SC"},
    {35, "SP"},
    {28, "SE"},
    {17, "TO"},
    {90, "DF"},
    {91, "DF"},
};

// The 27 states are the rows before the further Federal District codes.
constexpr size_t quantidadeEstados = 27;

// Offsets by state: UTC-4 (UTC-3 in summer time), UTC-3 (UTC-2 in summer
// time), and Acre at UTC-5 all year.
const char* const ufsMenos4[] = {"AM", "RR", "RO", "MT", "MS"};
const char* const ufsMenos3[] = {"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL",
                                 "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"};
const char* const ufsMenos5[] = {"AC"};

// States that kept summer time.
const char* const ufsComHorarioDeVerao[] = {"MT", "MS", "GO", "MG", "ES", "RJ",
                                            "SP", "PR", "SC", "RS", "DF"};

// Numeric codes an access key must not carry.
const int codigosNumericosProibidos[] = {
    0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
    77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
    56789012, 67890123, 78901234, 89012345, 90123456, 1234567,
};

bool ufNaLista(const QString& UF, std::span<const char* const> Lista) {
  for (const char* item : Lista) {
    if (UF == QLatin1String(item))
      return true;
  }
  return false;
}

bool anoValido(int Ano) {
  return Ano >= 1 && Ano <= 9999;
}

struct TPartesData {
  int Ano = 0, Mes = 0, Dia = 0, Hora = 0, Minuto = 0, Segundo = 0, Milissegundo = 0;
};

// Splits a date-time; false for a value outside the valid range.
bool decodificar(TDateTime Valor, TPartesData& Partes) {
  try {
    DecodeDateTime(Valor, Partes.Ano, Partes.Mes, Partes.Dia, Partes.Hora, Partes.Minuto,
                   Partes.Segundo, Partes.Milissegundo);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

// Day of the week of a date, Sunday 1 to Saturday 7 (1899-12-30, day 0, was
// a Saturday).
int diaDaSemana(TDateTime Data) {
  const long long dia = static_cast<long long>(std::floor(Data));
  return static_cast<int>(((dia - 1) % 7 + 7) % 7) + 1;
}

// A moment as a number that grows with time. Before 1899-12-30 the integer
// part is the day and the fraction counts the time of day backwards, so the
// plain values of two moments of one such day compare the wrong way round.
double instante(TDateTime Valor) {
  if (Valor >= 0)
    return Valor;
  const double dia = std::trunc(Valor);
  return dia + (dia - Valor);
}

// Characters of a text from a position (from 1) as an integer; Padrao when
// they are not one.
int inteiroDoTrecho(const QString& Texto, int Posicao, int Tamanho, int Padrao) {
  bool ok = false;
  const int valor = Texto.mid(Posicao - 1, Tamanho).toInt(&ok);
  return ok ? valor : Padrao;
}

int digitoNaPosicao(const QString& Texto, int Posicao) {
  if (Posicao < 1 || Posicao > Texto.size())
    return -1;
  const QChar c = Texto.at(Posicao - 1);
  return IsDigitChar(c) ? c.unicode() - u'0' : -1;
}

bool todosIguais(const QString& Digitos) {
  return Digitos.count(Digitos.front()) == Digitos.size();
}

// Check digit of the CPF and CNPJ rules: the digits weighted from the right
// 2, 3, ... up to PesoMaximo and again from 2; 11 minus the sum modulo 11, 0
// when that is 10 or 11.
int digitoVerificador(const QString& Digitos, int PesoMaximo) {
  int soma = 0;
  int peso = 2;
  for (qsizetype i = Digitos.size() - 1; i >= 0; --i) {
    soma += (Digitos.at(i).unicode() - u'0') * peso;
    peso = peso == PesoMaximo ? 2 : peso + 1;
  }
  const int digito = 11 - soma % 11;
  return digito >= 10 ? 0 : digito;
}

// Both check digits of a CPF or CNPJ: each over the digits before it.
bool digitosVerificadoresConferem(const QString& Digitos, int PesoMaximo) {
  const qsizetype n = Digitos.size();
  const int primeiro = digitoVerificador(Digitos.left(n - 2), PesoMaximo);
  const int segundo = digitoVerificador(Digitos.left(n - 1), PesoMaximo);
  return primeiro == Digitos.at(n - 2).unicode() - u'0' &&
         segundo == Digitos.at(n - 1).unicode() - u'0';
}

// The character of a hexadecimal character reference, or a null text when
// the digits name no character.
QString caractereDaReferencia(const QString& Hexadecimal) {
  if (Hexadecimal.isEmpty() || Hexadecimal.size() > 6 || !IsHexText(Hexadecimal))
    return QString();
  const char32_t codigo = Hexadecimal.toUInt(nullptr, 16);
  if (codigo == 0 || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF))
    return QString();
  return QString::fromUcs4(&codigo, 1);
}

[[noreturn]] void raiseFusoInvalido(const QString& Mensagem) {
  throw Exception(Mensagem + QStringLiteral(". Ex: -03:00"));
}

}  // namespace

// ---- States and dates ----

QString UFDoCodigo(int Codigo) {
  for (const TUFCodigo& linha : ufsPorCodigo) {
    if (linha.Codigo == Codigo)
      return QString::fromLatin1(linha.UF);
  }
  return QString();
}

int CodigoDaUF(const QString& UF) {
  for (size_t i = 0; i < quantidadeEstados; ++i) {
    if (UF == QLatin1String(ufsPorCodigo[i].UF))
      return ufsPorCodigo[i].Codigo;
  }
  return 0;
}

bool CodigoUFValido(int Codigo) {
  return !UFDoCodigo(Codigo).isEmpty();
}

bool UFValida(const QString& UF) {
  return CodigoDaUF(UF) != 0 || UF == QLatin1String("EX");
}

QString DataHoraISO(TDateTime DataHora) {
  TPartesData p;
  if (!decodificar(DataHora, p))
    return QString();
  return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", p.Ano, p.Mes, p.Dia, p.Hora, p.Minuto,
                           p.Segundo);
}

QString ZerosAEsquerda(qint64 Valor, int Tamanho) {
  if (Tamanho <= 0)
    return QString();
  return (QString(Tamanho, u'0') + QString::number(Valor)).right(Tamanho);
}

TDateTime DataDaPascoa(int Ano) {
  if (!anoValido(Ano))
    return 0;
  // The Gregorian computus (anonymous algorithm), valid for every year.
  const int a = Ano % 19;
  const int b = Ano / 100;
  const int c = Ano % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int mes = (h + l - 7 * m + 114) / 31;
  const int dia = (h + l - 7 * m + 114) % 31 + 1;
  return EncodeDate(Ano, mes, dia);
}

TDateTime DataDoCarnaval(int Ano) {
  if (!anoValido(Ano))
    return 0;
  return DataDaPascoa(Ano) - 47;
}

TDateTime PrimeiroDomingo(int Ano, int Mes) {
  TDateTime primeiroDia = 0;
  if (!TryEncodeDate(Ano, Mes, 1, primeiroDia))
    return 0;
  return primeiroDia + (8 - diaDaSemana(primeiroDia)) % 7;
}

TDateTime TerceiroDomingo(int Ano, int Mes) {
  const TDateTime primeiro = PrimeiroDomingo(Ano, Mes);
  return primeiro == 0 ? 0 : primeiro + 14;
}

TDateTime InicioHorarioDeVerao(int Ano) {
  if (!anoValido(Ano) || Ano >= 2019)
    return 0;
  if (Ano == 2018)
    return PrimeiroDomingo(Ano, 11);
  return TerceiroDomingo(Ano, 10);
}

TDateTime FimHorarioDeVerao(int Ano) {
  if (!anoValido(Ano) || Ano >= 2020)
    return 0;
  const TDateTime domingo = TerceiroDomingo(Ano, 2);
  const TDateTime domingoDeCarnaval = DataDoCarnaval(Ano) - 2;
  return domingo == domingoDeCarnaval ? domingo + 7 : domingo;
}

bool EmHorarioDeVerao(const QString& UF, TDateTime DataHora) {
  if (!ufNaLista(UF, ufsComHorarioDeVerao))
    return false;
  TPartesData p;
  if (!decodificar(DataHora, p))
    return false;

  // A season runs from October of one year to February of the next.
  const int anoDoInicio = p.Mes >= 10 ? p.Ano : p.Ano - 1;
  const TDateTime inicio = InicioHorarioDeVerao(anoDoInicio);
  const TDateTime fim = FimHorarioDeVerao(anoDoInicio + 1);

  // A start of 0 lies before every moment, an end of 0 before every moment
  // as well: without an end there is no season.
  if (fim == 0)
    return false;
  const double agora = instante(DataHora);
  return (inicio == 0 || agora >= instante(inicio)) && agora <= instante(fim);
}

QString FusoHorarioDoSistema() {
  const int deslocamento = QDateTime::currentDateTime().offsetFromUtc();
  const int minutos = std::abs(deslocamento) / 60;
  return QString::asprintf("%c%02d:%02d", deslocamento < 0 ? '-' : '+', minutos / 60,
                           minutos % 60);
}

QString FusoHorarioDaUF(const QString& UF, TDateTime DataHora) {
  TTimeZoneModoDeteccao modo = tzSistema;
  QString texto;
  ConfiguracaoFusoHorario().Ler(modo, texto);

  switch (modo) {
    case tzSistema:
      return FusoHorarioDoSistema();
    case tzManual:
      return texto;
    case tzUF:
      break;
  }

  const bool distritoFederal =
      UF.isEmpty() || UF == QLatin1String("90") || UF == QLatin1String("91");
  const QString uf = distritoFederal ? QStringLiteral("DF") : UF;
  const bool verao = EmHorarioDeVerao(uf, DataHora);
  if (ufNaLista(uf, ufsMenos4))
    return verao ? QStringLiteral("-03:00") : QStringLiteral("-04:00");
  if (ufNaLista(uf, ufsMenos3))
    return verao ? QStringLiteral("-02:00") : QStringLiteral("-03:00");
  if (ufNaLista(uf, ufsMenos5))
    return QStringLiteral("-05:00");
  return QStringLiteral("-03:00");
}

// ---- Time-zone setting ----

TTimeZoneModoDeteccao TTimeZoneConf::ModoDeteccao() const {
  const std::lock_guard<std::mutex> trava(fLock);
  return FModoDeteccao;
}

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao Value) {
  const std::lock_guard<std::mutex> trava(fLock);
  if (Value == FModoDeteccao)
    return;
  FModoDeteccao = Value;
  if (Value != tzManual)
    FTimeZoneStr.clear();
  else if (FTimeZoneStr.isEmpty())
    FTimeZoneStr = FusoHorarioDoSistema();
}

QString TTimeZoneConf::TimeZoneStr() const {
  const std::lock_guard<std::mutex> trava(fLock);
  return FTimeZoneStr;
}

void TTimeZoneConf::SetTimeZoneStr(const QString& Value) {
  const std::lock_guard<std::mutex> trava(fLock);
  if (Value == FTimeZoneStr)
    return;
  if (FModoDeteccao != tzManual) {
    FTimeZoneStr.clear();
    return;
  }
  if (Value.trimmed().isEmpty()) {
    FTimeZoneStr = FusoHorarioDoSistema();
    return;
  }

  if (Value.size() != 6)
    raiseFusoInvalido(QStringLiteral("Tamanho de TimeZone deve ser 6"));
  if (Value.at(0) != u'+' && Value.at(0) != u'-')
    raiseFusoInvalido(QStringLiteral("Primeiro caractere deve ser \"+,-\""));
  if (Value.at(3) != u':')
    raiseFusoInvalido(QStringLiteral("Quarto caractere deve ser \":\""));
  const int horas = inteiroDoTrecho(Value, 2, 2, -99);
  if (horas < -11 || horas > 14)
    raiseFusoInvalido(QStringLiteral("Hora deve estar entre -11 a +14"));
  const int minutos = inteiroDoTrecho(Value, 5, 2, -99);
  if (minutos < 0 || minutos > 59)
    raiseFusoInvalido(QStringLiteral("Minuto deve estar entre 0 a 59"));
  FTimeZoneStr = Value;
}

void TTimeZoneConf::Assign(const TTimeZoneConf& Source) {
  if (&Source == this)
    return;
  TTimeZoneModoDeteccao modo = tzSistema;
  QString texto;
  Source.Ler(modo, texto);
  const std::lock_guard<std::mutex> trava(fLock);
  FModoDeteccao = modo;
  FTimeZoneStr = texto;
}

void TTimeZoneConf::Ler(TTimeZoneModoDeteccao& Modo, QString& Texto) const {
  const std::lock_guard<std::mutex> trava(fLock);
  Modo = FModoDeteccao;
  Texto = FTimeZoneStr;
}

TTimeZoneConf& ConfiguracaoFusoHorario() {
  // Created on first use; the language makes that initialisation
  // thread-safe, and the object lives until the program ends.
  static TTimeZoneConf configuracao;
  return configuracao;
}

// ---- Access key ----

int DigitoModulo11(const QString& Digitos) {
  return digitoVerificador(Digitos, 9);
}

bool DigitoDaChave(int& Digito, const QString& Chave) {
  Digito = 0;
  const QString digitos = KeepDigits(Chave);
  if (digitos.size() != 43)
    return false;
  Digito = DigitoModulo11(digitos);
  return true;
}

bool ChaveValida(const QString& Chave) {
  const QString digitos = KeepDigits(Chave);
  if (digitos.size() != 44)
    return false;
  int digito = 0;
  if (!DigitoDaChave(digito, digitos.left(43)) || digito != digitoNaPosicao(digitos, 44))
    return false;
  if (!CodigoUFValido(inteiroDoTrecho(digitos, 1, 2, 0)))
    return false;
  if (!AnoMesValido(digitos.mid(2, 4)))
    return false;
  const QString documento = DocumentoDaChave(digitos);
  return documento.size() == 11 ? CPFValido(documento) : CNPJValido(documento);
}

QString ChaveAcessoEmBlocos(const QString& Chave) {
  const QString digitos = KeepDigits(Chave);
  QStringList blocos;
  for (qsizetype i = 0; i < digitos.size(); i += 4)
    blocos.append(digitos.mid(i, 4));
  return blocos.join(u' ');
}

QString ModeloDaChave(const QString& Chave) {
  return Chave.mid(20, 2);
}

int UFDaChave(const QString& Chave) {
  return inteiroDoTrecho(Chave, 1, 2, 0);
}

int SerieDaChave(const QString& Chave) {
  const bool sat = ModeloDaChave(Chave) == QLatin1String("59");
  return inteiroDoTrecho(Chave, 23, sat ? 9 : 3, 0);
}

int CodigoNumericoDaChave(const QString& Chave) {
  if (ModeloDaChave(Chave) == QLatin1String("59"))
    return inteiroDoTrecho(Chave, 38, 6, 0);
  return inteiroDoTrecho(Chave, 36, 8, 0);
}

int TipoEmissaoDaChave(const QString& Chave) {
  if (ModeloDaChave(Chave) == QLatin1String("59"))
    return 0;
  return std::max(digitoNaPosicao(Chave, 35), 0);
}

int DigitoFinalDaChave(const QString& Chave) {
  return std::max(digitoNaPosicao(Chave, static_cast<int>(Chave.size())), 0);
}

QString DocumentoDaChave(const QString& Chave) {
  const QString modelo = ModeloDaChave(Chave);
  const int serie = SerieDaChave(Chave);
  const QString cnpj = Chave.mid(6, 14);
  const QString cpf = Chave.mid(9, 11);
  if (modelo == QLatin1String("55") || modelo == QLatin1String("65"))
    return serie >= 910 && serie <= 969 ? cpf : cnpj;
  if (modelo == QLatin1String("58"))
    return serie < 920 || serie >= 970 ? cnpj : cpf;
  return KeepDigits(Chave).mid(6, 14);
}

QString MontarChaveAcesso(int cUF, TDateTime Data, const QString& CNPJ, int Serie, int Numero,
                          int tpEmis, int Codigo, int Modelo) {
  TPartesData p;
  if (!decodificar(Data, p))
    return QString();

  int codigo = Codigo;
  if (codigo == 0 || codigo == -1)
    codigo = GerarCodigoNumerico(Numero);
  else if (codigo < -1)
    codigo = 0;

  const QString chave = ZerosAEsquerda(cUF, 2) + ZerosAEsquerda(p.Ano % 100, 2) +
                        ZerosAEsquerda(p.Mes, 2) + FillLeft(KeepDigits(CNPJ), 14, u'0') +
                        ZerosAEsquerda(Modelo, 2) + ZerosAEsquerda(Serie, 3) +
                        ZerosAEsquerda(Numero, 9) + ZerosAEsquerda(tpEmis, 1) +
                        ZerosAEsquerda(codigo, 8);
  return chave + QString::number(DigitoModulo11(chave));
}

int GerarCodigoNumerico(int Numero) {
  int codigo = 0;
  do {
    codigo = static_cast<int>(QRandomGenerator::global()->bounded(99999999));
  } while (!CodigoNumericoValido(codigo, Numero));
  return codigo;
}

bool CodigoNumericoValido(int Codigo, int Numero) {
  if (Codigo == Numero)
    return false;
  for (const int proibido : codigosNumericosProibidos) {
    if (Codigo == proibido)
      return false;
  }
  return true;
}

// ---- Document checks ----

bool AnoMesValido(const QString& Texto) {
  if (Texto.size() != 4 || !IsDigitText(Texto))
    return false;
  const int mes = inteiroDoTrecho(Texto, 3, 2, 0);
  return mes >= 1 && mes <= 12;
}

bool CPFValido(const QString& CPF) {
  const QString digitos = KeepDigits(CPF);
  if (digitos.size() != 11 || todosIguais(digitos))
    return false;
  return digitosVerificadoresConferem(digitos, 11);
}

bool CNPJValido(const QString& CNPJ) {
  const QString digitos = KeepDigits(CNPJ);
  if (digitos.size() != 14 || todosIguais(digitos))
    return false;
  return digitosVerificadoresConferem(digitos, 9);
}

// ---- Text ----

QString DecodificarTextoXML(const QString& Texto) {
  const QString inicioCDATA = QStringLiteral("<![CDATA[");
  QString resultado = Texto;
  if (!resultado.contains(inicioCDATA)) {
    resultado.replace(QLatin1String("&amp;"), QLatin1String("&"));
    resultado.replace(QLatin1String("&lt;"), QLatin1String("<"));
    resultado.replace(QLatin1String("&gt;"), QLatin1String(">"));
    resultado.replace(QLatin1String("&quot;"), QLatin1String("\""));
    resultado.replace(QLatin1String("&#39;"), QLatin1String("'"));

    // Each pass replaces an entity by a shorter text, so the loop ends.
    const QString inicioReferencia = QStringLiteral("&#x");
    qsizetype p = resultado.indexOf(inicioReferencia);
    while (p >= 0) {
      const qsizetype fim = resultado.indexOf(u';', p);
      const QString entidade = fim < 0 ? resultado.mid(p) : resultado.mid(p, fim - p + 1);
      QString hexadecimal = entidade.mid(inicioReferencia.size());
      if (hexadecimal.endsWith(u';'))
        hexadecimal.chop(1);
      const QString caractere = caractereDaReferencia(hexadecimal);
      resultado.replace(entidade, caractere.isNull() ? hexadecimal : caractere);
      p = resultado.indexOf(inicioReferencia);
    }
  } else {
    resultado.remove(resultado.indexOf(inicioCDATA), inicioCDATA.size());
    const qsizetype fim = resultado.indexOf(QLatin1String("]]>"));
    if (fim >= 0)
      resultado.remove(fim, 3);
  }
  return resultado.trimmed();
}

int PosAPartirDe(const QString& SubStr, const QString& S, int Inicio) {
  if (SubStr.isEmpty())
    return 0;
  const qsizetype desde = std::max(Inicio, 1) - 1;
  if (desde > S.size() - SubStr.size())
    return 0;
  return static_cast<int>(S.indexOf(SubStr, desde) + 1);
}
