// A small disk of the test's own: a tmpfs mounted on a folder, in a mount
// namespace of the calling thread whose mounts never reach the machine's.
// The thread's later threads and the programs it starts share it. It can be
// filled up to its last block, or to a given room, by a file of its own.
// Mounting takes root: without it, Error() says why and the test skips.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class TinyDisk {
public:
  // Mounts a tmpfs of Bytes (rounded up to whole pages) on Folder, made
  // when missing.
  TinyDisk(const QString& Folder, qint64 Bytes) : FFolder(Folder) {
    if (::geteuid() != 0) {
      FError = QStringLiteral("mounting a small disk takes root");
      return;
    }
    FError = privateMounts();
    if (!FError.isEmpty())
      return;
    const QByteArray options = "size=" + QByteArray::number(Bytes) + ",mode=0755";
    if (!QDir().mkpath(Folder) ||
        ::mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
      FError = QStringLiteral("cannot mount a tmpfs on ") + Folder;
      return;
    }
    FMounted = true;
  }
  ~TinyDisk() {
    if (FMounted)
      ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
  }
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;

  // Why the disk could not be mounted; empty once it is.
  const QString& Error() const { return FError; }

  // The bytes the disk has free.
  qint64 FreeBytes() const {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(FFolder).constData(), &status) != 0)
      return -1;
    return static_cast<qint64>(status.f_bavail) * static_cast<qint64>(status.f_bsize);
  }

  // Fills the disk with the file "enchimento" until Room bytes are left
  // (none: not one free block); true when it is so.
  bool LeaveFree(qint64 Room) {
    const QByteArray name = QFile::encodeName(FFolder + QStringLiteral("/enchimento"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
      return false;
    const QByteArray block(4096, 'e');
    bool full = false;
    while (!full && FreeBytes() > Room) {
      const qint64 want = std::min<qint64>(block.size(), FreeBytes() - Room);
      full = ::write(fd, block.constData(), static_cast<size_t>(want)) < 0 && errno == ENOSPC;
    }
    ::close(fd);
    return FreeBytes() == Room;
  }

private:
  // Gives the calling thread mounts of its own, once for the process.
  static QString privateMounts() {
    static std::once_flag once;
    static QString error;
    std::call_once(once, [] {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        error = QStringLiteral("no mount namespace of our own");
    });
    return error;
  }

  QString FFolder;
  QString FError;
  bool FMounted = false;
};
