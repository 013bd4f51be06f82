// Writes the benchmark invoices as files for the outside generator:
// FOLDER/nfce-<items>.xml for each measured item count.
#include "VelBenchNFCe.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <iostream>

int main(int argc, char** argv) {
  // A wrong argument count exits with status 2; failures to create or write exit with status 1.
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    std::cerr << "cannot create " << argv[1] << '\n';
    return 1;
  }
  for (const int items : kVelBenchItemCounts) {
    QFile file(QStringLiteral("%1/nfce-%2.xml").arg(folder).arg(items));
    // Any failure to open, write or flush stops the loop, and files already written stay on disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(VelBenchNFCe(items)) < 0 ||
        !file.flush()) {
      std::cerr << "cannot write " << file.fileName().toStdString() << '\n';
      return 1;
    }
    std::cout << file.fileName().toStdString() << '\n';
  }
  return 0;
}
