// What /proc tells of another process (the agent under test): its memory
// and its CPU time, for the whole-program tests and the benchmarks that
// measure what one request costs it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <thread>

#include <unistd.h>

// A value of /proc/<Pid>/status in bytes ("VmHWM", the peak resident
// memory so far; "VmRSS", the present one); -1 when it cannot be read (the
// process is gone).
inline qint64 VelProcessMemory(qint64 Pid, const char* Field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray key = QByteArray(Field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Sets the peak of the process (VmHWM) back to its present resident memory.
inline bool VelResetProcessPeak(qint64 Pid) {
  QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(Pid));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The resting memory of the process: once it has rested for Settle, its
// peak (VmHWM) is set back to its present resident memory, which is
// returned; -1 when the peak cannot be set back or read.
inline qint64 VelRestingMemory(qint64 Pid, std::chrono::milliseconds Settle) {
  std::this_thread::sleep_for(Settle);
  if (!VelResetProcessPeak(Pid))
    return -1;
  const qint64 peak = VelProcessMemory(Pid, "VmHWM");
  return peak > 0 ? peak : -1;
}

// The CPU seconds the process has taken so far (user and system); -1 when
// they cannot be read.
inline double VelProcessCpuSeconds(qint64 Pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!stat.open(QIODevice::ReadOnly))
    return -1;
  // The fields after the command's name, which may hold blanks and ends with
  // the last ')': the state first, then utime and stime as the 12th and 13th.
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13)
    return -1;
  return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}
