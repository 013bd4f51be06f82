// The single-instance guard of the program: a named lock that one process
// holds for as long as it lives, so that a second copy can tell that the
// first one runs.
#pragma once

#include <QString>

// Holds the lock of a name for its lifetime: an flock on the file
// "<Name>.lock" in a folder of the user's own, which no other user can
// create a file in, so that nobody else can hold the lock and keep the
// program from running. The folder is the first of these that is the
// user's own: a folder, not a link to one, owned by the user, its mode giving
// neither the group nor others the right to write in it:
//   1. $XDG_RUNTIME_DIR (the user's session folder), when set;
//   2. "velorim-<uid>" in the temporary folder ($TMPDIR, else /tmp), made
//      when missing (mode 0700): it is the machine's own, where a home
//      folder may be shared by the user's sessions on other machines, whose
//      copies must not keep this one from running;
//   3. ".cache/velorim" in the user's home folder ($HOME), made with its
//      parents when missing, for when another user has taken the name of 2.
// The lock goes with the process, so a copy that crashed never blocks the
// next one.
class TVelSingleInstance {
public:
  explicit TVelSingleInstance(const QString& Name);
  ~TVelSingleInstance();
  TVelSingleInstance(const TVelSingleInstance&) = delete;
  TVelSingleInstance& operator=(const TVelSingleInstance&) = delete;

  // True when another process of the user held the lock when this object
  // was made. When no folder of the user's own can be had, or the lock file
  // in it cannot be opened or is another user's, the guard cannot tell, and
  // the program runs (false), as it does where the platform offers no lock.
  bool AlreadyExists() const { return FAlreadyExists; }

  // The lock file's full name; empty when there is none.
  const QString& LockFileName() const { return FLockFileName; }

private:
  QString FLockFileName;
  int FFd = -1;
  bool FAlreadyExists = false;
};
