#include "VelSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the user's lock files in the temporary folder, and the one
// in the home folder when another user holds that name.
constexpr char TemporaryFolderPrefix[] = "velorim-";
constexpr char HomeFolder[] = ".cache/velorim";

// Whether the descriptor Fd is of a folder of the user's own that no one
// else may write in.
bool isOwnFolder(int Fd) {
  struct stat status {};
  return ::fstat(Fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A descriptor of Folder when it is a folder of the user's own (isOwnFolder);
// -1 otherwise. A link is never followed to it, so the folder checked is the
// one the lock file is made in. Create makes it first when missing (mode
// 0700), and its missing parents.
int openOwnFolder(const QString& Folder, bool Create) {
  if (Folder.isEmpty())
    return -1;
  // A trailing "/" would have a link to a folder followed.
  const QString clean = QDir::cleanPath(Folder);
  const QByteArray path = QFile::encodeName(clean);
  if (Create && ::mkdir(path.constData(), 0700) != 0 && errno == ENOENT &&
      QDir().mkpath(QFileInfo(clean).path()))
    ::mkdir(path.constData(), 0700);
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && !isOwnFolder(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A descriptor of the first folder of the user's own among those the lock
// may live in (TVelSingleInstance), and its name; -1 when there is none.
int openLockFolder(QString& Folder) {
  const QString candidates[] = {
      qEnvironmentVariable("XDG_RUNTIME_DIR"),
      QDir(QDir::tempPath()).filePath(TemporaryFolderPrefix + QString::number(::getuid())),
      QDir(QDir::homePath()).filePath(HomeFolder),
  };
  for (size_t i = 0; i < std::size(candidates); ++i) {
    const int fd = openOwnFolder(candidates[i], i > 0);
    if (fd >= 0) {
      Folder = QDir::cleanPath(candidates[i]);
      return fd;
    }
  }
  return -1;
}

} // namespace

TVelSingleInstance::TVelSingleInstance(const QString& Name) {
  QString folder;
  const int folderFd = openLockFolder(folder);
  if (folderFd < 0)
    return;
  const QString fileName = Name + QStringLiteral(".lock");
  const QByteArray file = QFile::encodeName(fileName);
  FFd = ::openat(folderFd, file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd < 0)
    FFd = ::openat(folderFd, file.constData(), O_RDONLY | O_CLOEXEC);
  ::close(folderFd);
  // Another user may have made the file while the folder was open to
  // others: a lock file that is not the user's own is not taken.
  struct stat status {};
  if (FFd >= 0 && (::fstat(FFd, &status) != 0 || status.st_uid != ::geteuid())) {
    ::close(FFd);
    FFd = -1;
  }
  if (FFd < 0)
    return;
  FLockFileName = QDir(folder).filePath(fileName);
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
