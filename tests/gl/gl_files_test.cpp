/*
 * Tests how the GL server's files are found and opened: the folder taken from the registered
 * program path, the paths built from it, read-only opening that leaves the files as they were, and
 * one distinct failure for each missing piece. Each case writes a GL folder with the test writer,
 * snapshots it and registers it in the settings. Afterwards it checks that the files are unchanged
 * and that the library saw as many closes as opens.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/workspace.h"
#include "gl/gl_server_files.h"
#include "platform/settings_store.h"
#include "support/database_fixture.h"
#include "support/gl_files_writer.h"

namespace si::gl {
namespace {

using test::GLFilesWriter;

TEST(GLFolder, IsTheProgramFilesFolder) {
  struct Case {
    const char* value;
    const char* folder;
  };
  // The folder is the value up to its last backslash or slash, a trailing separator is dropped,
  // and a bare file name or an empty value gives an empty folder.
  const Case cases[] = {{"D:\\Ledger\\LedgerServer.exe", "D:\\Ledger"},
                        {"D:\\Ledger\\", "D:\\Ledger"},
                        {"/srv/gl/GLServer", "/srv/gl"},
                        {"GLServer.exe", ""},
                        {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(database::SiblingServerFolder(QLatin1String(c.value)), QLatin1String(c.folder)) << c.value;
  }
  // The summary and the yearly history sit in the SvrGL subfolder, while the local settings file
  // sits in the folder itself.
  const GLFilePaths paths{QStringLiteral("D:/Ledger"), QStringLiteral("ABC")};
  EXPECT_EQ(paths.summary(), QStringLiteral("D:/Ledger/SvrGL/SvrSumGL.ABC"));
  EXPECT_EQ(paths.localSettings(), QStringLiteral("D:/Ledger/MainlocalGLSV.ABC"));
  EXPECT_EQ(paths.history(QStringLiteral("2026")), QStringLiteral("D:/Ledger/SvrGL/SvTrnGL2026.ABC"));
}

struct GLFilesTest : ::testing::Test {
  test::DatabaseFixture f;
  platform::SettingsStore settings{f.folder.path()};
  test::TempProgramFolder glDir;
};

TEST_F(GLFilesTest, OpenReadOnlyAndAreNeverRekeyedWhateverTheGuardWasLeftWith) {
  // The GL summary keyed like a shared file of this suite's previous generation: one the guard would
  // re-key if these files went through it as shared files.
  GLFilesWriter::Options options;
  options.login = f.passwords.loginPassword;
  options.piece = platform::PasswordPieces::Build().oldCreationMidPiece;
  GLFilesWriter writer(glDir.path(), options);
  writer.snapshot();
  GLFilesWriter::Register(settings, writer.programFile());
  // The piece stored in the settings is the same one the writer keyed the summary with.
  ASSERT_TRUE(settings.writeString(kGLPieceSection, QString(), kGLPieceValue, options.piece));
  // The last opener left a shared file mode behind.
  ASSERT_TRUE(f.protocol->Open(database::DataFile{QString(), QStringLiteral("MainSI"), database::FileMode::Shared})
                  .ok());

  GLServerFiles files = OpenGLServerFiles(*f.protocol, settings, QStringLiteral("2026"));
  ASSERT_TRUE(files.ok()) << GLOpenFailureText(files.failure, files.detail).toStdString();
  EXPECT_TRUE(files.summary.isReadOnly());
  EXPECT_TRUE(files.history.isReadOnly());
  // A DROP on the read-only summary has to fail.
  EXPECT_FALSE(files.summary.execute(QStringLiteral("DROP TABLE COAMappingFileABC")).ok());
  files.close();
  EXPECT_TRUE(writer.unchanged());
  // The summary still opens with the shared password made from the writer's login and piece, so it
  // was not re-keyed.
  auto old = f.engine.defaultWorkspace().openDatabase(
      writer.paths().summary(), dao::OpenMode::ReadOnly, GLSharedPassword(options.login, options.piece));
  EXPECT_TRUE(old.ok()) << "still keyed as the GL server keyed it";
  EXPECT_EQ(f.library.openCount(), f.library.closeCount());
}

TEST_F(GLFilesTest, EachMissingPieceIsItsOwnFailure) {
  struct Case {
    const char* name;
    GLFilesWriter::Options options;
    bool registered;
    QString piece;
    GLOpenFailure failure;
  };
  // Starts from the default options and applies one change, so each case removes a single piece.
  auto with = [](auto change) {
    GLFilesWriter::Options o;
    change(o);
    return o;
  };
  // Each case lacks one piece: no registered location, a missing summary, settings or history
  // file, no login row, a three-character piece the summary refuses, or a two-character piece.
  const Case cases[] = {
      {"no location", {}, false, {}, GLOpenFailure::NoFolder},
      {"no summary", with([](auto& o) { o.summaryFile = false; }), true, {}, GLOpenFailure::MissingFiles},
      {"no settings", with([](auto& o) { o.localFile = false; }), true, {}, GLOpenFailure::MissingFiles},
      {"no login", with([](auto& o) { o.loginRow = false; }), true, {}, GLOpenFailure::NoLoginRow},
      {"wrong piece", {}, true, QStringLiteral("zzz"), GLOpenFailure::SummaryRefused},
      {"short piece", {}, true, QStringLiteral("zz"), GLOpenFailure::BadPiece},
      {"no history", with([](auto& o) { o.historyFile = false; }), true, {}, GLOpenFailure::HistoryRefused},
  };
  for (const Case& c : cases) {
    // A fresh folder per case keeps one case's files out of the next.
    test::TempProgramFolder dir;
    GLFilesWriter writer(dir.path(), c.options);
    writer.snapshot();
    GLFilesWriter::Register(settings, c.registered ? writer.programFile() : QString());
    // An empty piece removes the settings value instead of writing an empty one.
    if (c.piece.isEmpty()) {
      settings.removeValue(kGLPieceSection, QString(), kGLPieceValue);
    } else {
      settings.writeString(kGLPieceSection, QString(), kGLPieceValue, c.piece);
    }
    GLServerFiles files = OpenGLServerFiles(*f.protocol, settings, QStringLiteral("2026"));
    EXPECT_EQ(files.failure, c.failure) << c.name;
    // No failure leaves the summary open.
    EXPECT_FALSE(files.summary.isOpen()) << c.name;
    EXPECT_TRUE(writer.unchanged()) << c.name;
  }
  EXPECT_EQ(f.library.openCount(), f.library.closeCount());
}

}  // namespace
}  // namespace si::gl
