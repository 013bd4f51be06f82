// Exceptions of the invoice and receipt layers.
#pragma once

#include "VelBase.h"

#include <QString>

// Misuse of the fiscal document components; one message text.
class EVelDFeException : public EVelException {
public:
  // Keeps the message unchanged.
  explicit EVelDFeException(const QString& Msg);
  // Keeps the message; Dummy is ignored.
  EVelDFeException(const QString& Msg, int Dummy);
};

// Misuse of the NF-e component, its invoice list and its receipt printers.
class EVelNFeException : public EVelDFeException {
public:
  using EVelDFeException::EVelDFeException;
};
