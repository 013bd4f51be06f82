#include "VelSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <pwd.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable (unsets it for a null value) while it lives.
class EnvironmentGuard {
public:
  EnvironmentGuard(const char* Name, const QByteArray& Value)
      : FName(Name), FOld(qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name))
                                                          : std::nullopt) {
    if (Value.isNull())
      qunsetenv(Name);
    else
      qputenv(Name, Value);
  }
  ~EnvironmentGuard() {
    if (FOld)
      qputenv(FName, *FOld);
    else
      qunsetenv(FName);
  }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
  const char* FName;
  std::optional<QByteArray> FOld;
};

// An id that no user and no group of the machine has.
uid_t unusedUserId() {
  for (uid_t id = 1'700'000'000; id < 1'700'001'000; ++id)
    if (!::getpwuid(id) && !::getgrgid(id))
      return id;
  return 0;
}

// Another local user, in a process of its own, that makes folders, links
// and lock files and holds its locks until the object ends.
class OtherUser {
public:
  struct TStep {
    enum { Folder, Link, HeldLock } Kind;
    QString Path;
    // The folder's mode, or the link's target.
    mode_t Mode = 0700;
    QString Target = {};
  };

  // Why no other user can be had (only root may change user), or empty.
  static QString Unavailable() {
    if (::geteuid() != 0)
      return "acting as another user takes root";
    if (unusedUserId() == 0)
      return "no user id is free";
    return {};
  }

  explicit OtherUser(const std::vector<TStep>& Steps) : FId(unusedUserId()) {
    std::vector<QByteArray> paths;
    std::vector<QByteArray> targets;
    for (const TStep& step : Steps) {
      paths.push_back(QFile::encodeName(step.Path));
      targets.push_back(QFile::encodeName(step.Target));
    }
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(FHold) != 0 || (FPid = ::fork()) < 0) {
      ADD_FAILURE() << "no process for the other user";
      return;
    }
    if (FPid == 0) {
      // Only calls that are safe after a fork from here on.
      ::close(ready[0]);
      ::close(FHold[1]);
      bool done = ::setgroups(0, nullptr) == 0 && ::setresgid(FId, FId, FId) == 0 &&
                  ::setresuid(FId, FId, FId) == 0;
      for (size_t i = 0; done && i < Steps.size(); ++i) {
        const char* path = paths[i].constData();
        switch (Steps[i].Kind) {
        case TStep::Folder:
          done = ::mkdir(path, 0700) == 0 && ::chmod(path, Steps[i].Mode) == 0;
          break;
        case TStep::Link:
          done = ::symlink(targets[i].constData(), path) == 0;
          break;
        case TStep::HeldLock: {
          const int fd = ::open(path, O_RDWR | O_CREAT, 0644);
          done = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
          break;
        }
        }
      }
      const char said = done ? 'y' : 'n';
      (void)::write(ready[1], &said, 1);
      char none;
      while (::read(FHold[0], &none, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(FHold[0]);
    char said = 'n';
    EXPECT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    FDone = said == 'y';
  }
  ~OtherUser() {
    if (FPid <= 0)
      return;
    ::close(FHold[1]);
    int status = 0;
    ::waitpid(FPid, &status, 0);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  // Whether it did all its steps.
  bool Done() const { return FDone; }

private:
  uid_t FId;
  bool FDone = false;
  pid_t FPid = -1;
  int FHold[2] = {-1, -1};
};

// A temporary folder that every user may make files in, as /tmp: each may
// remove only its own.
class SharedTemporaryFolder {
public:
  SharedTemporaryFolder() {
    EXPECT_TRUE(FFolder.isValid());
    EXPECT_EQ(::chmod(QFile::encodeName(FFolder.path()).constData(), 01777), 0);
  }
  QString path() const { return FFolder.path(); }
  QString filePath(const QString& Name) const { return FFolder.filePath(Name); }

private:
  QTemporaryDir FFolder;
};

const QString Name = QStringLiteral("ZO.DUROVU");

} // namespace

TEST(VelSingleInstance, TheSecondHolderOfANameFindsTheFirstUntilItEnds) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EnvironmentGuard runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));

  auto first = std::make_unique<TVelSingleInstance>("ZO.DUROVU");
  EXPECT_FALSE(first->AlreadyExists());
  EXPECT_EQ(first->LockFileName(), QDir(folder.path()).filePath("ZO.DUROVU.lock"));
  EXPECT_TRUE(QFileInfo::exists(first->LockFileName()));

  EXPECT_TRUE(TVelSingleInstance("ZO.DUROVU").AlreadyExists());
  EXPECT_FALSE(TVelSingleInstance("OUTRO.NOME").AlreadyExists());

  first.reset();
  EXPECT_FALSE(TVelSingleInstance("ZO.DUROVU").AlreadyExists());
}

// A copy that begins its stop lets the lock go: a copy started then holds
// it, and waits until the stopping copy has ended before it serves, while a
// copy started beside it still finds the lock held.
TEST(VelSingleInstance, ACopyStartedWhileAnotherStopsRunsOnceThatOneHasEnded) {
  using namespace std::chrono_literals;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EnvironmentGuard runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));

  auto first = std::make_unique<TVelSingleInstance>(Name);
  ASSERT_FALSE(first->AlreadyExists());
  EXPECT_TRUE(TVelSingleInstance(Name).AlreadyExists()) << "a running copy let its lock go";
  EXPECT_TRUE(first->BeginStop());
  EXPECT_TRUE(first->BeginStop());

  TVelSingleInstance second(Name);
  EXPECT_FALSE(second.AlreadyExists());
  EXPECT_FALSE(second.WaitForStoppingCopy(300ms)) << "the stopping copy was not waited for";
  EXPECT_TRUE(TVelSingleInstance(Name).AlreadyExists()) << "a third copy beside the second";
  std::thread ends([&] {
    std::this_thread::sleep_for(300ms);
    first.reset();
  });
  EXPECT_TRUE(second.WaitForStoppingCopy(30s));
  ends.join();

  // The second's own stop lets the next one run in its turn.
  EXPECT_TRUE(second.BeginStop());
  TVelSingleInstance third(Name);
  EXPECT_FALSE(third.AlreadyExists());
  EXPECT_FALSE(third.WaitForStoppingCopy(100ms));
  // A copy that never held the lock has no stop to begin.
  EXPECT_FALSE(TVelSingleInstance(Name).BeginStop());
}

// Without a session folder the lock lives in a folder of the user's own in
// the temporary folder, made for it, which no other user may write in.
TEST(VelSingleInstance, WithoutARuntimeFolderTheLockIsInAFolderOfTheUsersOwnInTmp) {
  SharedTemporaryFolder tmp;
  QTemporaryDir home;
  EnvironmentGuard runtime("XDG_RUNTIME_DIR", QByteArray());
  EnvironmentGuard tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
  EnvironmentGuard homeDir("HOME", QFile::encodeName(home.path()));

  const QString folder = tmp.filePath(QStringLiteral("velorim-%1").arg(::getuid()));
  TVelSingleInstance guard(Name);
  EXPECT_EQ(guard.LockFileName(), QDir(folder).filePath(Name + ".lock"));
  EXPECT_FALSE(guard.AlreadyExists());
  EXPECT_TRUE(TVelSingleInstance(Name).AlreadyExists());

  struct stat status {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_uid, ::geteuid());
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// What another local user can make in the shared temporary folder, or where
// XDG_RUNTIME_DIR points, never makes the user's program step aside: the
// lock is taken in the first folder of the user's own, and there the user's
// own second copy still finds the first.
TEST(VelSingleInstance, AnotherUsersFilesAndFoldersNeverHoldTheLock) {
  if (const QString why = OtherUser::Unavailable(); !why.isEmpty())
    GTEST_SKIP() << why.toStdString();
  enum class TWhere { Runtime, Temporary, Home, None };
  struct TCase {
    const char* Name;
    // Where XDG_RUNTIME_DIR points, under the shared folder; empty: unset.
    QString Runtime;
    // What the other user makes, under the shared folder.
    std::vector<OtherUser::TStep> Steps;
    // Folders of the user's own made before, with their modes, and links.
    std::vector<std::pair<QString, mode_t>> OwnFolders;
    std::vector<std::pair<QString, QString>> OwnLinks;
    // A folder of the user's closed to others once the other user's steps
    // are done; empty: none.
    QString ClosedAfter;
    TWhere Where;
  };
  using S = OtherUser::TStep;
  const QString ours = QStringLiteral("velorim-%1").arg(::getuid());
  const QString oldPlace = QStringLiteral("%1-%2.lock").arg(Name).arg(::getuid());
  const std::vector<TCase> cases = {
      {"a held lock file where the lock once was", {}, {{S::HeldLock, oldPlace}}, {}, {}, {},
       TWhere::Temporary},
      {"the user's folder made by another, its lock held",
       {},
       {{S::Folder, ours, 0777}, {S::HeldLock, ours + "/" + Name + ".lock"}},
       {},
       {},
       {},
       TWhere::Home},
      {"the user's folder made by another, closed to others",
       {},
       {{S::Folder, ours, 0700}},
       {},
       {},
       {},
       TWhere::Home},
      {"the user's folder a link to another's folder",
       {},
       {{S::Folder, "other", 0777}, {S::HeldLock, "other/" + Name + ".lock"}, {S::Link, ours, 0, "other"}},
       {},
       {},
       {},
       TWhere::Home},
      {"a runtime folder of another user, its lock held",
       "run",
       {{S::Folder, "run", 0700}, {S::HeldLock, "run/" + Name + ".lock"}},
       {},
       {},
       {},
       TWhere::Temporary},
      {"a runtime folder of the user's that others may write in",
       "run",
       {{S::HeldLock, "run/" + Name + ".lock"}},
       {{"run", 0777}},
       {},
       {},
       TWhere::Temporary},
      {"a runtime folder of the user's, another's lock file made in it while it was open",
       "run",
       {{S::HeldLock, "run/" + Name + ".lock"}},
       {{"run", 0777}},
       {},
       "run",
       TWhere::None},
      {"a runtime folder that is a link to the user's own",
       "run",
       {},
       {{"mine", 0700}},
       {{"run", "mine"}},
       {},
       TWhere::Temporary},
      {"a runtime folder of the user's own", "run", {}, {{"run", 0700}}, {}, {}, TWhere::Runtime},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SharedTemporaryFolder tmp;
    QTemporaryDir home;
    for (const auto& [folder, mode] : c.OwnFolders) {
      const QByteArray path = QFile::encodeName(tmp.filePath(folder));
      ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
      ASSERT_EQ(::chmod(path.constData(), mode), 0);
    }
    for (const auto& [link, target] : c.OwnLinks)
      ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(tmp.filePath(link)).constData()),
                0);
    std::vector<S> steps = c.Steps;
    for (S& step : steps)
      step.Path = tmp.filePath(step.Path);
    const OtherUser other(steps);
    ASSERT_TRUE(other.Done()) << "the other user could not do its steps";
    if (!c.ClosedAfter.isEmpty()) {
      ASSERT_EQ(::chmod(QFile::encodeName(tmp.filePath(c.ClosedAfter)).constData(), 0700), 0);
    }

    EnvironmentGuard runtime("XDG_RUNTIME_DIR",
                             c.Runtime.isEmpty() ? QByteArray()
                                                 : QFile::encodeName(tmp.filePath(c.Runtime)));
    EnvironmentGuard tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    EnvironmentGuard homeDir("HOME", QFile::encodeName(home.path()));
    const QString folder = c.Where == TWhere::Runtime     ? tmp.filePath(c.Runtime)
                           : c.Where == TWhere::Temporary ? tmp.filePath(ours)
                                                          : home.filePath(".cache/velorim");

    TVelSingleInstance first(Name);
    EXPECT_FALSE(first.AlreadyExists());
    if (c.Where == TWhere::None) {
      // The guard cannot tell, and the program runs.
      EXPECT_EQ(first.LockFileName(), "");
      continue;
    }
    EXPECT_EQ(first.LockFileName(), QDir(folder).filePath(Name + ".lock"));
    EXPECT_TRUE(TVelSingleInstance(Name).AlreadyExists());
  }
}
