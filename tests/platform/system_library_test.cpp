/*
 * Checks how SystemLibrary picks the site code and opens data files, the fixed password pieces it
 * hands out, and StationName. A SystemLibrary is built from a program folder, an optional site
 * code override and a probe that reports a file's format code, and Initialize runs before use.
 * OpenQOVData resolves the spelled path and fills LocalPassword, MidFilePassword and
 * MidFilePasswordOld from PasswordPieces. It takes DAO36Code from the probe for an existing file
 * or from CurrentFormatCode for a new one, and the library counts opens and closes.
 */
#include "platform/system_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "platform/station_identity.h"
#include "support/temp_program_folder.h"

#include <QSysInfo>

namespace si::platform {
namespace {

// Writes the content and lets QFile close on scope exit; a failed ASSERT here ends only this
// helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

TEST(PasswordPieces, HaveTheFixedLengthsAndPlainCharacters) {
  const PasswordPieces p = PasswordPieces::Build();
  const QString pieces[] = {p.localPassword,      p.midFilePassword,     p.localPasswordDao350,
                            p.oldFormatMidPiece,  p.localPasswordDao360, p.creationMidPiece,
                            p.oldCreationMidPiece};
  // Expected lengths, in the same order as the pieces above.
  const int lengths[] = {7, 1, 7, 1, 9, 3, 3};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(pieces[i].size(), lengths[i]) << i;
    for (QChar c : pieces[i]) {
      // They travel in ";pwd=" connect texts: printable, and never a separator of that text.
      EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << i;
      EXPECT_NE(c, QLatin1Char(';'));
      EXPECT_NE(c, QLatin1Char('='));
    }
  }
  // Each generation's middle piece differs from the others, or a re-key could not tell them apart.
  EXPECT_NE(p.creationMidPiece, p.oldCreationMidPiece);
  EXPECT_NE(p.localPassword, p.localPasswordDao350);
  // A second Build gives the same pieces, so every caller agrees on them.
  EXPECT_EQ(PasswordPieces::Build().localPasswordDao360, p.localPasswordDao360);
}

TEST(SystemLibrary, SiteCodeComesFromOverrideThenIniThenDefault) {
  test::TempProgramFolder folder;
  // The probe is not consulted in this test and reports no format.
  const auto probe = [](const QString&) { return QString(); };

  SystemLibrary none(folder.path(), QString(), probe);
  none.Initialize();
  EXPECT_EQ(none.SiteCode(), QStringLiteral("SI"));

  WriteFile(folder.file(QStringLiteral("systemlibrary.INI")), "SiteCode=ABC\n");
  SystemLibrary fromIni(folder.path(), QString(), probe);
  fromIni.Initialize();
  EXPECT_EQ(fromIni.SiteCode(), QStringLiteral("ABC"));

  SystemLibrary overridden(folder.path(), QStringLiteral("XYZ"), probe);
  overridden.Initialize();
  EXPECT_EQ(overridden.SiteCode(), QStringLiteral("XYZ"));

  // An empty SiteCode in the INI counts as absent, so the default SI applies.
  WriteFile(folder.file(QStringLiteral("systemlibrary.INI")), "SiteCode=\n");
  SystemLibrary empty(folder.path(), QString(), probe);
  empty.Initialize();
  EXPECT_EQ(empty.SiteCode(), QStringLiteral("SI"));
}

TEST(SystemLibrary, OpenHandsBackThePiecesAndTheFormatOfTheFile) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("SvrSI")));
  WriteFile(folder.file(QStringLiteral("SvrSI/SvrSumSI.ABC")), "old");
  QStringList probed;
  SystemLibrary library(folder.path(), QStringLiteral("ABC"), [&probed](const QString& path) {
    probed << path;
    return QStringLiteral("35");
  });
  library.Initialize();
  const PasswordPieces pieces = PasswordPieces::Build();

  library.LocalPassword = QStringLiteral("before");
  library.MidFilePassword = QStringLiteral("b");
  library.MidFilePasswordOld = QString();
  // Every output is preset to some other value, so the checks below prove that OpenQOVData wrote
  // each one.
  library.DAO36Code = QStringLiteral("??");
  qint16 fileMode = 1;
  // Spelled as the server spells it; the file on disk has other letter case.
  library.OpenQOVData(folder.path() + QStringLiteral("\\SVRSI\\svrsumsi.abc"), fileMode);
  // Files are created with the creation pieces; the guard hands those back for every open.
  EXPECT_EQ(library.LocalPassword, pieces.localPasswordDao360);
  EXPECT_EQ(library.MidFilePassword, pieces.creationMidPiece);
  EXPECT_EQ(library.MidFilePasswordOld, pieces.oldCreationMidPiece);
  EXPECT_EQ(library.DAO36Code, QStringLiteral("35"));
  // The probe received the spelling on disk, so path resolution ran before probing.
  EXPECT_EQ(probed, QStringList{folder.file(QStringLiteral("SvrSI/SvrSumSI.ABC"))});
  EXPECT_EQ(fileMode, 1);

  // A file about to be created is in the current format; nothing is probed.
  fileMode = 7;
  // SvTrnSI2026.ABC was never written, so this open is for a file that is about to be created.
  library.OpenQOVData(folder.file(QStringLiteral("SvrSI/SvTrnSI2026.ABC")), fileMode);
  EXPECT_EQ(library.DAO36Code, CurrentFormatCode());
  EXPECT_EQ(probed.size(), 1);
  EXPECT_EQ(fileMode, 7);

  library.CloseQOVData(folder.file(QStringLiteral("SvrSI/SvTrnSI2026.ABC")), fileMode);
  // The counts reflect calls, two opens and one close, whether or not the file exists.
  EXPECT_EQ(library.openCount(), 2);
  EXPECT_EQ(library.closeCount(), 1);
  // CurrentFormatCode is pinned to one fixed two-character value.
  EXPECT_EQ(CurrentFormatCode(), QString(QChar(228)) + QChar(195));
}

TEST(StationName, OverrideWinsOverTheHostName) {
  EXPECT_EQ(StationName(QStringLiteral("POS1")), QStringLiteral("POS1"));
  EXPECT_EQ(StationName(QStringLiteral("  LONG NAME  ")), QStringLiteral("  LONG NAME  "));
  // Without an override the name is the host name as Qt reports it; an override comes back
  // untouched, surrounding spaces included.
  EXPECT_EQ(StationName(), QSysInfo::machineHostName());
}

}  // namespace
}  // namespace si::platform
