// A backup of a program folder's database files (about 500 MB by default) into a dated folder, then the
// restore of that backup over the files, against the floor of the same bytes: each file copied out to a
// folder and copied back over itself, every copy synced as the restore syncs its copies.
// Goal: backup + restore at most 1.3 times the floor (the restore keeps the current files by a link, not
// by a third copy). Rounds alternate the two measurements; the ratio is the median of the rounds' ratios.
// Usage: backup_bench [megabytes in all] [rounds]

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tools/backup_restore.h"
#include "measure.h"

namespace {

using si::bench::Clock;
using si::bench::Median;
using si::bench::Seconds;
using si::tools::BackupPlace;

const char* const kFiles[] = {"MainSI.BEN", "MainLocalSI.BEN", "SvrSI/SvrSumSI.BEN", "SvrSI/SvTrnSI2025.BEN",
                              "SvrSI/SvTrnSI2026.BEN"};
const double kShares[] = {0.2, 0.02, 0.2, 0.3, 0.28};

void Fill(const QString& path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  std::mt19937_64 random(42);
  QByteArray chunk(1 << 20, '\0');
  for (qint64 written = 0; written < bytes; written += chunk.size()) {
    for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
      const quint64 v = random();
      std::memcpy(chunk.data() + i, &v, 8);
    }
    file.write(chunk.constData(), std::min<qint64>(chunk.size(), bytes - written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 500;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir program;
  QTemporaryDir location;
  QDir(program.path()).mkpath(QStringLiteral("SvrSI"));
  for (std::size_t i = 0; i < std::size(kFiles); ++i)
    Fill(program.filePath(QString::fromLatin1(kFiles[i])),
         static_cast<qint64>(kShares[i] * megabytes * (1 << 20)));
  const BackupPlace place{program.path(), QStringLiteral("BEN"), QStringLiteral("20260101")};
  const si::tools::FileSteps steps = si::tools::SystemFileSteps();

  std::vector<double> ours;
  std::vector<double> floor;
  std::vector<double> ratios;
  QDateTime at(QDate(2026, 1, 5), QTime(8, 0));
  for (int round = 0; round < rounds; ++round) {
    // Each side starts with nothing left to write back: the files just filled or deleted would
    // otherwise be flushed during whichever side runs next and be charged to it.
    ::sync();
    auto start = Clock::now();
    const auto backup = si::tools::BackUpDatabaseFiles(place, location.path(), at);
    const auto restore = si::tools::RestoreDatabaseFiles(place, backup.folderPath, at.addSecs(1));
    ours.push_back(Seconds(Clock::now() - start));
    if (!backup.ok || !restore.ok) {
      std::fprintf(stderr, "backup or restore failed: %s %s\n", qPrintable(backup.message),
                   qPrintable(restore.message));
      return 1;
    }
    QDir(backup.folderPath).removeRecursively();
    QDir(restore.keptCopy).removeRecursively();
    at = at.addSecs(60);

    const QString plain = location.filePath(QStringLiteral("plain"));
    QDir().mkpath(plain + QStringLiteral("/SvrSI"));
    ::sync();
    start = Clock::now();
    for (const char* file : kFiles) {
      if (!steps.copy(program.filePath(QString::fromLatin1(file)),
                      plain + QLatin1Char('/') + QString::fromLatin1(file)))
        return 1;
    }
    for (const char* file : kFiles) {
      if (!steps.copy(plain + QLatin1Char('/') + QString::fromLatin1(file),
                      program.filePath(QString::fromLatin1(file))))
        return 1;
    }
    floor.push_back(Seconds(Clock::now() - start));
    QDir(plain).removeRecursively();
    ratios.push_back(ours.back() / floor.back());
  }
  std::printf("%-40s %10s\n", "measure (median of rounds)", "seconds");
  std::printf("%-40s %10.3f\n", "backup + restore", Median(ours));
  std::printf("%-40s %10.3f\n", "floor: synced copy out and back", Median(floor));
  std::printf("ratio %.2f (goal at most 1.30), %lld MB, %d rounds\n", Median(ratios),
              static_cast<long long>(megabytes), rounds);
  return 0;
}
