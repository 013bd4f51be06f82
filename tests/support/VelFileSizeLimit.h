// A full disk without root: while a FileSizeLimit lives, no file this process
// writes grows past a given size. A write that would cross it is cut short
// there and the next one fails (EFBIG), as a write fails when a disk fills up
// in its middle. The limit is the process's, for every thread and every
// file: a test keeps its other files (a label port, a picture) off the file
// system meanwhile, and checks what happened once the limit is gone (the
// test's own report may be going to a file too).
#pragma once

#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

class FileSizeLimit {
public:
  // Files may grow to Bytes bytes; the signal a write past the limit raises
  // is ignored, so that the write fails instead of ending the process.
  explicit FileSizeLimit(qint64 Bytes) {
    FSignal = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &FBefore), 0);
    rlimit limit = FBefore;
    limit.rlim_cur = static_cast<rlim_t>(Bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  // The limit and the signal as they were.
  ~FileSizeLimit() {
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &FBefore), 0);
    std::signal(SIGXFSZ, FSignal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit FBefore{};
  void (*FSignal)(int) = nullptr;
};
