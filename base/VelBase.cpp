/*
 * Implements the exception constructor, the list index error and the header lookups. Lookup by
 * name goes through GetHeaderIndex, and AddHeader uses the same prefix search, so a name that
 * begins another header's name finds that line.
 */
#include "VelBase.h"

// The UTF-8 copy is made once here, so the pointer what() returns stays valid as long as the
// exception lives.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

TVelComponent::TVelComponent(QObject* AOwner) : QObject(AOwner) {}

void RaiseListIndexError(int Index) {
  throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// An empty name finds nothing: every line would otherwise "begin with" it,
// and AddHeader would overwrite the first header.
int THttpHeader::GetHeaderIndex(const QString& AHeader) const {
  if (AHeader.isEmpty())
    return -1;
  for (int i = 0; i < size(); ++i)
    if (at(i).startsWith(AHeader, Qt::CaseSensitive))
      return i;
  return -1;
}

QString THttpHeader::GetHeaderValue(const QString& AHeader) const {
  return GetHeaderValue(GetHeaderIndex(AHeader));
}

QString THttpHeader::GetHeaderValue(int AIndex) const {
  if (AIndex < 0 || AIndex >= size())
    return QString();
  const QString& line = at(AIndex);
  const qsizetype colon = line.indexOf(u':');
  if (colon < 0)
    return QString();
  // Only the first colon splits, so for "Host: a:80" the value is "a:80".
  return line.mid(colon + 1).trimmed();
}

int THttpHeader::AddHeader(const QString& AHeader, const QString& AValue) {
  const QString line = AHeader + QStringLiteral(": ") + AValue;
  const int index = GetHeaderIndex(AHeader);
  if (index >= 0) {
    replace(index, line);
    return index;
  }
  append(line);
  return static_cast<int>(size()) - 1;
}
