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

// ---- Document checks ----
//
// Each Validar routine returns the reason a document number is refused, or
// an empty text when it is valid.

// The modulo-11 check digit of a digit text: the digits weighted from the
// right PesoInicial, PesoInicial + 1, ... up to PesoFinal and again from
// PesoInicial; 11 minus the sum modulo 11, 0 when that gives 10 or 11.
int DigitoModulo11Pesos(const QString& Digitos, int PesoInicial, int PesoFinal);

// The digits of the text (punctuation ignored) form a CPF: 11 digits, not
// all alike, with both check digits right.
QString ValidarCPF(const QString& CPF);
// The digits of the text form a CNPJ: 14 digits, not all alike, with both
// check digits right.
QString ValidarCNPJ(const QString& CNPJ);
// ValidarCNPJ for 14 digits, ValidarCPF for 11; any other count is refused.
QString ValidarCNPJouCPF(const QString& Documento);

// A GTIN-8, GTIN-12, GTIN-13 or GTIN-14 of digits only whose last digit is
// its check digit (the other digits weighted 3, 1, 3, ... from the right).
QString ValidarGTIN(const QString& GTIN);
// The GS1 prefix of a GTIN of 8, 12, 13 or 14 digits is one that GS1
// assigns to products in open trade: the first three digits of the GTIN-13
// form (a GTIN-12 gains a "0" in front, a GTIN-14 loses its indicator
// digit), or of a GTIN-8. Prefixes kept for restricted circulation, coupons
// and refund receipts are refused.
QString ValidarPrefixoGTIN(const QString& GTIN);

// The state registration of a state (UF in any letter case): "ISENTO" in any
// letter case and with blanks anywhere is valid for every state; otherwise
// ".", "-", "/" and surrounding blanks are ignored and the digits must
// follow the state's published length and check-digit rules (São Paulo also
// takes the rural producer form "P" followed by 12 digits). An unknown UF is
// refused.
QString ValidarIE(const QString& IE, const QString& UF);
