// The single-instance guard of the program: a named lock that one process
// holds for as long as it lives, so that a second copy can tell that the
// first one runs.
#pragma once

#include <QString>

#include <chrono>
#include <mutex>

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
//
// A copy that stops lets a new copy run: it takes a second lock,
// "<Name>.parada.lock" in the same folder, and then lets the first one go
// (BeginStop). A copy that takes the first lock waits, before it serves,
// until no copy holds the second (WaitForStoppingCopy), so that it serves
// once the stopping copy has ended. A copy started beside a running one
// still finds the first lock held.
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

  // The program's stop has begun: takes the stop lock, then lets the
  // instance lock go. False, holding the instance lock still (a copy started
  // now exits), when the stop lock cannot be had; true once done. Any
  // thread may call it; later calls change nothing.
  bool BeginStop();

  // Waits until no other copy holds the stop lock (a copy that began its
  // stop has ended), at most Deadline. True when none holds it (or there is
  // no stop lock to wait on).
  bool WaitForStoppingCopy(std::chrono::milliseconds Deadline) const;

private:
  QString FLockFileName;
  int FFd = -1;
  // The stop lock's file; -1 when it could not be opened.
  int FStopFd = -1;
  bool FAlreadyExists = false;
  std::mutex FStopLock;
  bool FStopping = false;
};
