// The written forms of Brazilian document numbers: CPF, CNPJ, CAEPF, state
// registration, postcode, phone, vehicle plate, cheque and PIS numbers.
//
// A mask is a text in which every "*" is a cell for one character of the
// value and every other character is copied. Every routine is free of state
// and may be called from any thread.
#pragma once

#include <QString>

// Fills the mask from the right: each "*" takes the next character of the
// trimmed value counted from its end, or "0" once the value is used up; any
// other mask character is copied. Surplus leading characters of the value
// are dropped. An empty mask gives an empty text.
QString AplicarMascara(const QString& Valor, const QString& Mascara);

// The phone number's written form from its digits (leading zeros dropped):
// 9 digits "*****-****"; 10 "(**)****-****", or "****-***-****" for a
// number written with a leading "0" whose digits 2-3 are "00" (0800, 0300);
// 11 "(**)*****-****"; 12 "+**(**)****-****"; fewer than 9 "****-****";
// more than 12 "+**(**)*****-****" after dropping the zeros that follow the
// country code. A number of up to 9 digits gets the first two characters of
// DDDPadrao in front when it is not empty. No digits, or only zeros, give an
// empty text.
QString MascararFone(const QString& Telefone, const QString& DDDPadrao = QString());

// The digits, left-filled with "0" to 11 (a longer run keeps its first 11),
// as "000.000.000-00".
QString MascararCPF(const QString& Texto);
// The digits, left-filled with "0" to 14 (a longer run keeps its first 14),
// as "00.000.000/0000-00".
QString MascararCNPJ(const QString& Texto);
// The CNPJ form for exactly 14 digits, the CPF form for any other count; an
// empty text when the text holds no digit.
QString MascararCNPJouCPF(const QString& Texto);
// The digits, left-filled with "0" to 14, as "000.000.000/000-00".
QString MascararCAEPF(const QString& Texto);

// The state registration: the text unchanged when it reads "ISENTO" (trimmed,
// any letter case); otherwise its ASCII letters and digits in MascaraIE.
QString MascararIE(const QString& IE, const QString& UF);
// The state's mask for a registration (UF in any letter case); N times "*"
// (N the length of the unfiltered text) for a state without its own mask.
QString MascaraIE(const QString& IE, const QString& UF);

// The postcode "00000-000" from the digits: fewer than 5 are left-filled to
// 5, exactly 5 gain "000" on the right, any other count is left-filled to 8
// (a longer run keeps its first 8).
QString MascararCEP(const QString& Texto);
// MascararCEP of the number's decimal text: a postcode that lost its leading
// zero as a number gets it back.
QString MascararCEPNumero(qint64 Valor);

// The trimmed, upper-case text as characters 1-3 "-" characters 4-7 (not
// filled when shorter).
QString MascararPlaca(const QString& Texto);
// The trimmed text, left-filled with "0" to 7 (a longer one keeps its first
// 7), as "000000-0".
QString MascararCheque(const QString& Texto);
// The trimmed text, left-filled with "0" to 11 (a longer one keeps its first
// 11), as "00.00000.000.0".
QString MascararPIS(const QString& Texto);
// The SUFRAMA registration, unchanged.
QString MascararSuframa(const QString& Texto);
