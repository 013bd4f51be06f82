#include "VelSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Points XDG_RUNTIME_DIR at a folder of the test while it lives.
class RuntimeDirGuard {
public:
  explicit RuntimeDirGuard(const QByteArray& Folder) : FOld(qgetenv("XDG_RUNTIME_DIR")) {
    qputenv("XDG_RUNTIME_DIR", Folder);
  }
  ~RuntimeDirGuard() { qputenv("XDG_RUNTIME_DIR", FOld); }

private:
  QByteArray FOld;
};

} // namespace

TEST(VelSingleInstance, TheSecondHolderOfANameFindsTheFirstUntilItEnds) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  RuntimeDirGuard runtime(QFile::encodeName(folder.path()));

  auto first = std::make_unique<TVelSingleInstance>("ZO.DUROVU");
  EXPECT_FALSE(first->AlreadyExists());
  EXPECT_EQ(first->LockFileName(), QDir(folder.path()).filePath("ZO.DUROVU.lock"));
  EXPECT_TRUE(QFileInfo::exists(first->LockFileName()));

  EXPECT_TRUE(TVelSingleInstance("ZO.DUROVU").AlreadyExists());
  EXPECT_FALSE(TVelSingleInstance("OUTRO.NOME").AlreadyExists());

  first.reset();
  EXPECT_FALSE(TVelSingleInstance("ZO.DUROVU").AlreadyExists());
}

TEST(VelSingleInstance, WithoutARuntimeFolderTheLockIsPerUserInTmp) {
  RuntimeDirGuard runtime("/nonexistent-runtime-folder");
  const QString name = QStringLiteral("VELTEST.%1").arg(::getpid());
  TVelSingleInstance guard(name);
  EXPECT_EQ(guard.LockFileName(), QStringLiteral("/tmp/%1-%2.lock").arg(name).arg(::getuid()));
  EXPECT_FALSE(guard.AlreadyExists());
  EXPECT_TRUE(TVelSingleInstance(name).AlreadyExists());
  QFile::remove(guard.LockFileName());
}
