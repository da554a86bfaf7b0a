/*
 * Checks that path resolution finds entries on disk whatever letter case and slash style the
 * caller uses. SetUp builds a fixed tree under a temporary program folder: SvrSI with a Sub folder
 * and one file inside it, plus one file at the root. Each test resolves spelled paths against that
 * tree with ResolveUnder or ResolvePath and compares the result with the spelling on disk.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/temp_program_folder.h"

namespace si::platform {
namespace {

class FileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("SvrSI/Sub")));
    touch(QStringLiteral("SvrSI/SvTrnSI2026.ABC"));
    touch(QStringLiteral("MainSI.ABC"));
  }
  // Creates an empty file by opening it for writing; the QFile closes it when it leaves scope, and
  // a failed open ends only this helper.
  void touch(const QString& relative) {
    QFile f(folder.file(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QString root() const { return folder.path(); }

  test::TempProgramFolder folder;
};

TEST_F(FileNamesTest, MatchesEachComponentIgnoringCase) {
  struct Case {
    const char* relative;
    const char* expected;
  };
  const Case cases[] = {
      {"SvrSI\\SvTrnSI2026.ABC", "SvrSI/SvTrnSI2026.ABC"},
      {"SVRSI\\svtrnsi2026.abc", "SvrSI/SvTrnSI2026.ABC"},
      {"svrsi/SvTRNSI2026.Abc", "SvrSI/SvTrnSI2026.ABC"},
      {"mainsi.abc", "MainSI.ABC"},
      {"SVRSI\\SUB", "SvrSI/Sub"},
      // Missing components are kept as spelled, after the ones that exist.
      {"svrsi\\SvrSumSI.ABC", "SvrSI/SvrSumSI.ABC"},
      {"SVRSI\\NewFolder\\File.x", "SvrSI/NewFolder/File.x"},
      {"NoSuch\\Sub\\x", "NoSuch/Sub/x"},
      {"SvrSI\\\\SvTrnSI2026.ABC", "SvrSI/SvTrnSI2026.ABC"},
  };
  for (const Case& c : cases) {
    // Backslashes and slashes both split components and a doubled separator counts as one, so
    // "SVRSI\\svtrnsi2026.abc" comes back as root/SvrSI/SvTrnSI2026.ABC, joined with forward
    // slashes.
    EXPECT_EQ(ResolveUnder(root(), QString::fromLatin1(c.relative)),
              root() + QLatin1Char('/') + QString::fromLatin1(c.expected))
        << c.relative;
  }
}

TEST_F(FileNamesTest, PrefersTheExactSpellingAndElseTheFirstSorted) {
  ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("data")));
  ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("DATA")));
  // Both spellings exist here, so an exact match wins; "Data" matches neither exactly and takes
  // the first in sorted order, which is "DATA" because capitals have lower codes than small
  // letters.
  EXPECT_EQ(ResolveUnder(root(), QStringLiteral("data")), root() + QStringLiteral("/data"));
  EXPECT_EQ(ResolveUnder(root(), QStringLiteral("DATA")), root() + QStringLiteral("/DATA"));
  EXPECT_EQ(ResolveUnder(root(), QStringLiteral("Data")), root() + QStringLiteral("/DATA"));
}

TEST_F(FileNamesTest, AcceptsBackslashesInAnAbsolutePath) {
  QString spelled = root() + QStringLiteral("\\svrsi\\SVTRNSI2026.abc");
  EXPECT_EQ(ResolvePath(spelled), root() + QStringLiteral("/SvrSI/SvTrnSI2026.ABC"));
  // The bare root has no components to match and comes back unchanged.
  EXPECT_EQ(ResolvePath(QStringLiteral("/")), QStringLiteral("/"));
}

}  // namespace
}  // namespace si::platform
