/*
 * Both constructors hand the message to EVelException after converting it to the native string
 * type.
 */
#include "VelDFeException.h"

#include "VelUtilStrings.h"

EVelDFeException::EVelDFeException(const QString& Msg) : EVelException(AsNativeString(Msg)) {}

EVelDFeException::EVelDFeException(const QString& Msg, [[maybe_unused]] int Dummy)
    : EVelException(AsNativeString(Msg)) {}
