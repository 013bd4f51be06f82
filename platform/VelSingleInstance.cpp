#include "VelSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <thread>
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

// A descriptor of the lock file Name in the folder FolderFd, made when
// missing; -1 when it cannot be opened or is not the user's own: another
// user may have made the file while the folder was open to others.
int openLockFile(int FolderFd, const QString& Name) {
  const QByteArray file = QFile::encodeName(Name);
  int fd = ::openat(FolderFd, file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    fd = ::openat(FolderFd, file.constData(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid())) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// flock(Fd, Operation) tried again when a signal cuts it.
int lockFile(int Fd, int Operation) {
  int result;
  do {
    result = ::flock(Fd, Operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// How often a copy looks whether the stopping copy has ended, and how long
// a stop tries for its lock (whose only other holder is a copy looking).
constexpr std::chrono::milliseconds StopLockStep{50};
constexpr int StopLockTries = 20;

} // namespace

TVelSingleInstance::TVelSingleInstance(const QString& Name) {
  QString folder;
  const int folderFd = openLockFolder(folder);
  if (folderFd < 0)
    return;
  const QString fileName = Name + QStringLiteral(".lock");
  FFd = openLockFile(folderFd, fileName);
  if (FFd >= 0)
    FStopFd = openLockFile(folderFd, Name + QStringLiteral(".parada.lock"));
  ::close(folderFd);
  if (FFd < 0)
    return;
  FLockFileName = QDir(folder).filePath(fileName);
  FAlreadyExists = lockFile(FFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

TVelSingleInstance::~TVelSingleInstance() {
  if (FFd >= 0)
    ::close(FFd);
  if (FStopFd >= 0)
    ::close(FStopFd);
}

bool TVelSingleInstance::BeginStop() {
  std::lock_guard<std::mutex> guard(FStopLock);
  if (FStopping)
    return true;
  if (FFd < 0 || FStopFd < 0 || FAlreadyExists)
    return false;
  // A copy that looks whether a stop has ended holds the lock for an
  // instant: tried a few times.
  for (int tried = 0; lockFile(FStopFd, LOCK_EX | LOCK_NB) != 0; ++tried) {
    if (errno != EWOULDBLOCK || tried + 1 >= StopLockTries)
      return false;
    std::this_thread::sleep_for(StopLockStep);
  }
  // The stop lock is held until the process ends, whatever ends it.
  lockFile(FFd, LOCK_UN);
  FStopping = true;
  return true;
}

bool TVelSingleInstance::WaitForStoppingCopy(std::chrono::milliseconds Deadline) const {
  if (FStopFd < 0)
    return true;
  const auto end = std::chrono::steady_clock::now() + Deadline;
  for (;;) {
    if (lockFile(FStopFd, LOCK_EX | LOCK_NB) == 0) {
      lockFile(FStopFd, LOCK_UN);
      return true;
    }
    if (errno != EWOULDBLOCK)
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(StopLockStep);
  }
}
