// The single-instance guard of the program: a named lock that one process
// holds for as long as it lives, so that a second copy can tell that the
// first one runs.
#pragma once

#include <QString>

// Holds the lock of a name for its lifetime. The lock is an flock on the file
// "<Name>.lock" in $XDG_RUNTIME_DIR (private to the user's session), else in
// /tmp with the user id in the file name. The lock goes with the process, so
// a copy that crashed never blocks the next one.
class TVelSingleInstance {
public:
  explicit TVelSingleInstance(const QString& Name);
  ~TVelSingleInstance();
  TVelSingleInstance(const TVelSingleInstance&) = delete;
  TVelSingleInstance& operator=(const TVelSingleInstance&) = delete;

  // True when another process held the lock when this object was made. When
  // the lock file cannot be opened at all the guard cannot tell, and the
  // program runs (false), as it does where the platform offers no lock.
  bool AlreadyExists() const { return FAlreadyExists; }

  // The lock file's full name.
  const QString& LockFileName() const { return FLockFileName; }

private:
  QString FLockFileName;
  int FFd = -1;
  bool FAlreadyExists = false;
};
