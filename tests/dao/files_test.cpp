/*
 * Exercises how the engine opens, creates, locks, re-keys, compacts and replaces database files,
 * and how workspaces and handles share and drop connections. Each test starts from the DaoTest
 * fixture, which leaves Data.db open as db_ under engine_, so tests that need the file free close
 * db_ and call closeAll first. Failures are checked through codeOf, which both requires a failure
 * and yields its ErrorCode. File contents are compared through bytesOf. NoDescriptorLeft uses up
 * the process's file descriptors for one scope, to show how opens and writes report running out.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "dao/open_or_create.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

// Adds nothing to DaoTest; it only gives these tests their own suite name.
class DaoFiles : public DaoTest {};

// An unreadable or missing file yields an empty array, so comparing it with an earlier read fails
// the test rather than throwing.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening must not create: the file still does not exist afterwards, and the error carries both
// the FileNotFound code and the number 3024.
TEST_F(DaoFiles, MissingFileIsNotFoundAndNotCreated) {
  Result<Database> db = engine_->defaultWorkspace().openDatabase(file("Missing.db"), OpenMode::Shared, "pw");
  EXPECT_EQ(codeOf(db), ErrorCode::FileNotFound);
  EXPECT_EQ(db.error().number, 3024);
  EXPECT_FALSE(QFileInfo::exists(file("Missing.db")));
}

// db_ is closed and the engine's connections dropped before the bytes are read, so the snapshot is
// of the file at rest and the refusal cannot come from a lock.
TEST_F(DaoFiles, CreatingOverAnExistingFileLeavesItUnchanged) {
  makeItems(db_);
  db_.close();
  engine_->closeAll();
  const QByteArray before = bytesOf(file("Data.db"));
  Result<Database> again = engine_->defaultWorkspace().createDatabase(file("Data.db"), kLocale, "other");
  EXPECT_EQ(codeOf(again), ErrorCode::FileExists);
  EXPECT_EQ(bytesOf(file("Data.db")), before);
  // No temporary file is left beside it (an empty journal is the normal state of a closed file).
  QStringList entries = QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden);
  // The journal is removed from the listing before the comparison, so any other leftover beside
  // Data.db makes the lists differ.
  entries.removeAll("Data.db-journal");
  EXPECT_EQ(entries, QStringList{"Data.db"});
}

// A missing parent folder is reported as FileNotFound, the same code as a missing file.
TEST_F(DaoFiles, CreateInAMissingFolderFails) {
  Result<Database> db = engine_->defaultWorkspace().createDatabase(file("NoSuchFolder/X.db"), kLocale, "");
  EXPECT_EQ(codeOf(db), ErrorCode::FileNotFound);
}

// A file holding plain text must be told apart both from a missing file and from an I/O failure.
TEST_F(DaoFiles, NotADatabase) {
  QFile junk(file("junk.db"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a database file, just some text that is long enough to matter");
  junk.close();
  EXPECT_EQ(codeOf(engine_->defaultWorkspace().openDatabase(file("junk.db"), OpenMode::Shared, "")),
            ErrorCode::NotADatabase);
}

// Every descriptor of the process taken (the limit lowered first, so few are needed), and given back.
class NoDescriptorLeft {
 public:
  // Saves the limit, counts the descriptors already open by listing /proc/self/fd, and lowers the
  // soft limit to that count plus 16, keeping the hard limit. For example, 10 open gives a limit
  // of 26. /dev/null is then opened until open fails, so every remaining slot is held. The
  // setrlimit result is ignored; if it fails, the loop simply runs up to the old limit.
  NoDescriptorLeft() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const auto open =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size();
    const rlimit low{static_cast<rlim_t>(open + 16), saved_.rlim_max};
    (void)::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  // Gives back every descriptor taken and then restores the saved limit, so later tests run with
  // the original budget.
  ~NoDescriptorLeft() {
    for (int fd : taken_) ::close(fd);
    (void)::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  // The limit as it was before the constructor lowered it.
  rlimit saved_{};
  // Descriptors opened on /dev/null, each closed in the destructor.
  std::vector<int> taken_;
};

// Other.db is created and every connection closed first, so opening it later needs new
// descriptors. Data.db is reopened and written to before the descriptors run out, so its
// connection already exists.
TEST_F(DaoFiles, AFileThatCannotBeOpenedForWantOfDescriptorsSaysSoNotThatItIsMissing) {
  makeItems(db_);
  Database other = create("Other.db");
  other.close();
  engine_->closeAll();
  db_ = open("Data.db");
  ASSERT_TRUE(db_.isOpen());
  addItem(db_, "Items", "A", 1, 1);
  QString openError;
  QString writeError;
  {
    // No descriptor can be opened while `full` lives. The errors are copied out so they can be
    // checked after it is destroyed.
    NoDescriptorLeft full;
    Result<Database> opened =
        engine_->defaultWorkspace().openDatabase(file("Other.db"), OpenMode::Shared, "pw");
    if (!opened.ok()) openError = opened.error().description;
    // A write needs its journal.
    Status written = db_.execute("DELETE * FROM Items");
    if (!written.ok()) writeError = written.error().description;
  }
  // Both messages must give the system's reason and the open's message must name the file, instead
  // of claiming the file is missing.
  EXPECT_TRUE(openError.contains("Too many open files")) << openError.toStdString();
  EXPECT_TRUE(openError.contains("Other.db")) << openError.toStdString();
  EXPECT_TRUE(writeError.contains("Too many open files")) << writeError.toStdString();
  // The refused delete left the one row in place.
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{"A"});
}

// The file is made under mixed-case names and reopened by a path that differs in case and uses a
// backslash. The table made through the first handle shows that both paths reach one file.
TEST_F(DaoFiles, PathsIgnoreCaseAndBackslashes) {
  ASSERT_TRUE(QDir(folder_.path()).mkdir("SvrSI"));
  Database trn = create("SvrSI/SvTrnSI2005.ABC");
  makeItems(trn);
  Database other = open("svrsi\\SVTRNSI2005.abc");
  ASSERT_TRUE(other.isOpen());
  EXPECT_EQ(*other.tableNames(), QStringList{"Items"});
}

// Passwords are compared with case: "PW" is refused for a file keyed "pw". The code, the number
// and the exact message text are all checked.
TEST_F(DaoFiles, WrongPasswordIsRefusedAndReKeyChangesIt) {
  db_.close();
  Result<Database> wrong = engine_->defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "PW");
  EXPECT_EQ(codeOf(wrong), ErrorCode::InvalidPassword);
  EXPECT_EQ(wrong.error().number, 3031);
  EXPECT_EQ(wrong.error().description, QStringLiteral("Not a valid password."));

  Database shared = open("Data.db");
  // Changing the password needs an exclusive open; a shared handle gets ExclusiveRequired even
  // with the right old password.
  EXPECT_EQ(codeOf(shared.newPassword("pw", "new")), ErrorCode::ExclusiveRequired);
  shared.close();

  Database exclusive = open("Data.db", OpenMode::Exclusive);
  EXPECT_EQ(codeOf(exclusive.newPassword("wrong", "new")), ErrorCode::InvalidPassword);
  DAO_ASSERT_OK(exclusive.newPassword("pw", "new"));
  exclusive.close();

  // After re-keying, the old password fails and the new one opens, in this engine and in a
  // separate Engine.
  EXPECT_EQ(codeOf(engine_->defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw")),
            ErrorCode::InvalidPassword);
  EXPECT_TRUE(open("Data.db", OpenMode::Shared, "new").isOpen());
  // A second engine (a restart) sees the new key as well.
  Engine restarted;
  EXPECT_TRUE(restarted.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "new").ok());
}

// A file created with an empty password opens whatever password is given.
TEST_F(DaoFiles, FileWithoutPasswordOpensWithAny) {
  create("Open.db", "");
  EXPECT_TRUE(open("Open.db", OpenMode::Shared, "anything").isOpen());
}

// db_ already holds Data.db shared from SetUp, so an exclusive open fails with FileInUse until db_
// closes. The exclusive handle then blocks a shared open in turn.
TEST_F(DaoFiles, ExclusiveAndSharedExcludeEachOther) {
  Result<Database> exclusive =
      engine_->defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Exclusive, "pw");
  EXPECT_EQ(codeOf(exclusive), ErrorCode::FileInUse);
  db_.close();
  Database only = open("Data.db", OpenMode::Exclusive);
  ASSERT_TRUE(only.isOpen());
  Result<Database> shared = engine_->defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  EXPECT_EQ(codeOf(shared), ErrorCode::FileInUse);
  EXPECT_EQ(shared.error().number, 3356);
  only.close();
  EXPECT_TRUE(open("Data.db").isOpen());
}

// A read-only handle refuses SQL writes, recordset edits and re-keys with ReadOnly, but still
// reads. After a writable handle adds B, the read-only handle sees both rows and still refuses a
// drop.
TEST_F(DaoFiles, ReadOnlyOpenRefusesWritesAndReKeys) {
  makeItems(db_);
  addItem(db_, "Items", "A", 1, 1);
  db_.close();
  engine_->closeAll();
  Database ro = open("Data.db", OpenMode::ReadOnly);
  EXPECT_EQ(codeOf(ro.execute("DROP TABLE Items")), ErrorCode::ReadOnly);
  Result<Recordset> rs = ro.openRecordset("Items");
  DAO_ASSERT_OK(rs);
  EXPECT_EQ(codeOf(rs->edit()), ErrorCode::ReadOnly);
  EXPECT_EQ(codeOf(ro.newPassword("pw", "x")), ErrorCode::ReadOnly);
  // A writer opening later gets a writable connection; the read-only handle stays read-only.
  Database rw = open("Data.db");
  addItem(rw, "Items", "B", 2, 2);
  EXPECT_EQ(codesOf(ro, "Items"), (QStringList{"A", "B"}));
  EXPECT_EQ(codeOf(ro.dropTable("Items")), ErrorCode::ReadOnly);
}

// Two handles on one file see each other's writes at once, and closing one leaves the other open.
TEST_F(DaoFiles, HandlesShareOneConnection) {
  makeItems(db_);
  Database second = open("Data.db");
  addItem(second, "Items", "A", 1, 1);
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{"A"});
  second.close();
  EXPECT_TRUE(db_.isOpen());
  EXPECT_FALSE(second.isOpen());
}

// probeFormat must report the current format whether the file is closed, open, inside its own
// transaction, or attached to another file's transaction. A missing file gives FileNotFound.
TEST_F(DaoFiles, FormatProbe) {
  EXPECT_EQ(*engine_->probeFormat(file("Data.db")), Engine::currentFormat());
  EXPECT_EQ(codeOf(engine_->probeFormat(file("None.db"))), ErrorCode::FileNotFound);
  // A file open here: on its own, inside its transaction and inside another file's transaction it is
  // attached to; then closed.
  Database other = create("Other.db");
  makeItems(db_);
  // Returns the error description in place of the format on failure, so a mismatch shows its
  // reason in the test output.
  const auto probe = [this] {
    Result<QString> format = engine_->probeFormat(file("Data.db"));
    return format ? *format : format.error().description;
  };
  EXPECT_EQ(probe(), Engine::currentFormat());
  {
    Transaction own = std::move(db_.beginTransaction()).value();
    addItem(db_, "Items", "A", 1, 1);
    EXPECT_EQ(probe(), Engine::currentFormat());
    DAO_ASSERT_OK(own.commit());
  }
  {
    // The transaction is begun on Other.db with db_ in its list, so Data.db is written under
    // Other's transaction while the probe runs.
    Transaction joint = std::move(other.beginTransaction({db_})).value();
    addItem(db_, "Items", "B", 1, 1);
    EXPECT_EQ(probe(), Engine::currentFormat());
    DAO_ASSERT_OK(joint.commit());
  }
  db_.close();
  EXPECT_EQ(probe(), Engine::currentFormat());
  Database reopened = open("Data.db");
  // Rows committed under both kinds of transaction survive a close and a reopen.
  EXPECT_EQ(codesOf(reopened, "Items"), (QStringList{"A", "B"}));
}

// The wrong password is refused first. The file is then compacted into a $$$-prefixed sibling,
// which is moved over the original. The reopened file keeps all 20 rows and still refuses a
// different password.
TEST_F(DaoFiles, CompactionKeepsDataAndPassword) {
  makeItems(db_);
  for (int i = 0; i < 20; ++i) addItem(db_, "Items", QString::number(i), i, i);
  db_.close();
  EXPECT_EQ(codeOf(engine_->compactDatabase(file("Data.db"), file("$$$Data.db"), "wrong")),
            ErrorCode::InvalidPassword);
  DAO_ASSERT_OK(engine_->compactDatabase(file("Data.db"), file("$$$Data.db"), "pw"));
  DAO_ASSERT_OK(engine_->replaceFile(file("$$$Data.db"), file("Data.db")));
  EXPECT_FALSE(QFileInfo::exists(file("$$$Data.db")));
  Database reopened = open("Data.db");
  EXPECT_EQ(codesOf(reopened, "Items").size(), 20);
  EXPECT_EQ(codeOf(engine_->defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "x")),
            ErrorCode::InvalidPassword);
}

// db_ keeps Data.db open, so both compacting it and replacing it with another file fail with
// FileInUse.
TEST_F(DaoFiles, CompactionAndReplaceRefuseOpenFiles) {
  EXPECT_EQ(codeOf(engine_->compactDatabase(file("Data.db"), file("$$$Data.db"), "pw")),
            ErrorCode::FileInUse);
  create("Other.db");
  EXPECT_EQ(codeOf(engine_->replaceFile(file("Other.db"), file("Data.db"))), ErrorCode::FileInUse);
}

// db_ is emptied and engine_ replaced so that the rename hook, which always returns -1, is in
// force. replaceFile must then fail with IoError and leave the original byte-identical and
// readable.
TEST_F(DaoFiles, FailedRenameInCompactionLeavesTheOriginal) {
  makeItems(db_);
  addItem(db_, "Items", "KEEP", 1, 1);
  db_ = Database();
  EngineOptions options;
  options.renameFile = [](const QByteArray&, const QByteArray&) { return -1; };
  engine_ = std::make_unique<Engine>(options);
  const QByteArray before = bytesOf(file("Data.db"));
  DAO_ASSERT_OK(engine_->compactDatabase(file("Data.db"), file("$$$Data.db"), "pw"));
  EXPECT_EQ(codeOf(engine_->replaceFile(file("$$$Data.db"), file("Data.db"))), ErrorCode::IoError);
  EXPECT_EQ(bytesOf(file("Data.db")), before);
  Database reopened = open("Data.db");
  EXPECT_EQ(codesOf(reopened, "Items"), QStringList{"KEEP"});
}

// closeAll closes db_ and also the recordset opened from it; calls on either report ObjectClosed,
// the recordset with number 3420. Afterwards the file is free to be compacted.
TEST_F(DaoFiles, CloseAllClosesEveryHandle) {
  makeItems(db_);
  Result<Recordset> rs = db_.openRecordset("Items");
  DAO_ASSERT_OK(rs);
  engine_->closeAll();
  EXPECT_FALSE(db_.isOpen());
  EXPECT_EQ(codeOf(db_.tableNames()), ErrorCode::ObjectClosed);
  EXPECT_EQ(codeOf(rs->addNew()), ErrorCode::ObjectClosed);
  EXPECT_EQ(rs->addNew().error().number, 3420);
  // The file is free again: it can be replaced, then reopened.
  DAO_ASSERT_OK(engine_->compactDatabase(file("Data.db"), file("copy.db"), "pw"));
  EXPECT_TRUE(open("Data.db").isOpen());
}

// The default workspace is index 0 and the only one at the start. A workspace from createWorkspace
// counts only after appendWorkspace, and findWorkspace matches names with case.
TEST_F(DaoFiles, Workspaces) {
  ASSERT_EQ(engine_->workspaceCount(), 1);
  EXPECT_EQ(&engine_->workspace(0), &engine_->defaultWorkspace());
  auto current = engine_->createWorkspace("DatabaseCurrent");
  EXPECT_EQ(engine_->workspaceCount(), 1) << "not part of the collection until appended";
  engine_->appendWorkspace(current);
  ASSERT_EQ(engine_->workspaceCount(), 2);
  EXPECT_EQ(engine_->workspace(1).name(), QStringLiteral("DatabaseCurrent"));
  EXPECT_EQ(engine_->findWorkspace("DatabaseCurrent"), current.get());
  EXPECT_EQ(engine_->findWorkspace("databasecurrent"), nullptr) << "names match exactly";

  // A private workspace outside the collection still opens files; closing it closes only its own.
  auto test = engine_->createWorkspace("Test");
  Result<Database> viaTest = test->openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  DAO_ASSERT_OK(viaTest);
  // Closing a workspace closes only the handles it opened; db_, opened through the default
  // workspace, stays open.
  test->close();
  EXPECT_FALSE(viaTest->isOpen());
  EXPECT_TRUE(db_.isOpen());

  // Closing the default workspace does nothing.
  engine_->defaultWorkspace().close();
  EXPECT_TRUE(db_.isOpen());

  Result<Database> viaCurrent = current->openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  DAO_ASSERT_OK(viaCurrent);
  // Closing an appended workspace also takes it out of the collection, and later opens through it
  // fail with ObjectClosed.
  current->close();
  EXPECT_EQ(engine_->workspaceCount(), 1);
  EXPECT_FALSE(viaCurrent->isOpen());
  EXPECT_EQ(codeOf(current->openDatabase(file("Data.db"), OpenMode::Shared, "pw")), ErrorCode::ObjectClosed);
}

// The creator runs only when the table is missing: the first call creates Log, and the second
// finds it and does not create again.
TEST_F(DaoFiles, OpenOrCreateCreatesOnlyOnceAndOnlyForAMissingTable) {
  int created = 0;
  QString lastError;
  auto creator = [&] {
    ++created;
    return db_.execute("CREATE TABLE Log (Msg Text(20))");
  };
  Result<Recordset> rs = openOrCreate(db_, "Log", creator, &lastError);
  DAO_ASSERT_OK(rs);
  EXPECT_EQ(created, 1);
  DAO_ASSERT_OK(openOrCreate(db_, "Log", creator, &lastError));
  EXPECT_EQ(created, 1);

  // A creator that does not create: one attempt, then the open's error.
  int attempts = 0;
  // A creator that reports success without making the table is called once. The open's NoSuchTable
  // error then comes back, and lastError names the table.
  Result<Recordset> none = openOrCreate(
      db_, "Other",
      [&] {
        ++attempts;
        return Status();
      },
      &lastError);
  EXPECT_EQ(codeOf(none), ErrorCode::NoSuchTable);
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(lastError.contains("'Other'"));

  // Any other failure is returned without creating.
  db_.close();
  // With db_ closed the open fails for another reason, so the creator is not called and attempts
  // stays 1.
  Result<Recordset> closed = openOrCreate(
      db_, "Log2",
      [&] {
        ++attempts;
        return Status();
      },
      &lastError);
  EXPECT_EQ(codeOf(closed), ErrorCode::ObjectClosed);
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace dao::test
