#include "VelSingleInstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString lockFileName(const QString& Name) {
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtimeDir.isEmpty() && QDir(runtimeDir).exists())
    return QDir(runtimeDir).filePath(Name + QStringLiteral(".lock"));
  // /tmp is shared by every user: the user id keeps one user's copy from
  // blocking another's, as separate desktop sessions do not block each other.
  return QStringLiteral("/tmp/%1-%2.lock").arg(Name).arg(::getuid());
}

} // namespace

TVelSingleInstance::TVelSingleInstance(const QString& Name) : FLockFileName(lockFileName(Name)) {
  const QByteArray path = QFile::encodeName(FLockFileName);
  FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd < 0)
    FFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (FFd < 0)
    return;
  int result;
  do {
    result = ::flock(FFd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  FAlreadyExists = result != 0 && errno == EWOULDBLOCK;
}

TVelSingleInstance::~TVelSingleInstance() {
  if (FFd >= 0)
    ::close(FFd);
}
