/*
 * Checks that the program's version text is the project version, and that it can be read back from
 * the program's own file.
 */
#include "VelUtilFilesIO.h"
#include "VelVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersion, IsTheProjectVersion) {
  EXPECT_EQ(ProgramVersionText(), VELORIM_PROJECT_VERSION);
}

TEST(ProgramVersion, IsReadBackFromTheProgramFile) {
  // /proc/self/exe is the running test program, so the version read from its file must match.
  EXPECT_EQ(FileVersionText("/proc/self/exe"), ProgramVersionText());
}

} // namespace
