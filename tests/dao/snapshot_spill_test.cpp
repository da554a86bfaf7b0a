/*
 * Checks that a snapshot recordset past its memory budget (spilled) gives the same rows, values
 * and moves as one held in memory. useSnapshotBudget is called before each snapshot is opened: 8
 * MiB keeps these few rows in memory, and 0 spills every snapshot. The fixture fills Items with
 * mixed-case codes, a code with a slash and an all-Null row. Further tests cover readRows into a
 * RowBlock, a writer on a second engine, a folder with unusual characters, rollback of an open
 * transaction, and temporary files counted through /proc/self/fd.
 */
#include <QDir>

#include <filesystem>

#include "dao/resume.h"
#include "dao/row_block.h"
#include "dao/transaction.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

// Snapshots past their memory budget (0 here: every snapshot spills) against the same snapshots held
// in memory.
class DaoSnapshotSpill : public DaoTest {
 protected:
  // Rows b, A, c, E, d get qty 1 to 5, with 10.5 times qty as the other number, so b is 10.5 and d
  // is 52.5. Because the codes mix case, ordering and comparison that ignore case give results
  // that differ from a byte order.
  void SetUp() override {
    DaoTest::SetUp();
    makeItems(db_);
    int qty = 1;
    // The comma expression bumps qty after each addItem, keeping it in step with the code.
    for (const char* code : {"b", "A", "c", "E", "d"}) addItem(db_, "Items", code, qty * 10.5, qty), ++qty;
    addItem(db_, "Items", "F/C", -1, 0);
    // Row G sets only Code, so every other field reads as Null.
    Recordset nulls = *db_.openRecordset("Items");
    DAO_ASSERT_OK(nulls.addNew());
    DAO_ASSERT_OK(nulls.setValue("Code", QString("G")));
    DAO_ASSERT_OK(nulls.update());
  }

  // Every field of every row from the current one to EOF, and the count.
  static QStringList rowsOf(Recordset& rs) {
    // The first entry is the record count, so two sets differing only in count still compare
    // unequal.
    QStringList out{QString::number(*rs.recordCount())};
    while (!rs.eof()) {
      QStringList row;
      for (const Field& f : rs.fields()) {
        Result<Value> v = rs.value(f.name);
        // A failed read becomes "error" and Null becomes "Null", so neither can pass for empty
        // text.
        row << (!v ? QString("error") : v->isNull() ? QString("Null") : v->toTextOr());
      }
      out << row.join('|');
      // Stops on a failed move so the loop cannot spin on a row it cannot leave.
      if (!rs.moveNext().ok()) break;
    }
    return out;
  }
};

TEST_F(DaoSnapshotSpill, ASpilledSnapshotHoldsTheRowsAndValuesOfOneHeldInMemory) {
  struct Case {
    const char* name;
    Query query;
  };
  const std::vector<Case> cases = {
      {"whole table", Query("Items")},
      {"order ignoring case, descending", Query("Items").orderBy("Code DESC")},
      {"bound number and LIKE", Query("Items").where("Qty >= ? And Code LIKE ?", {2, QString("[a-d]*")})},
      {"NOT LIKE with a wildcard text",
       Query("Items").where("Code NOT LIKE ?", {QString("*/C*")}).orderBy("Amount")},
      {"text compared ignoring case", Query("Items").where("Code = ?", {QString("a")})},
      {"no rows", Query("Items").where("Qty > ?", {99})},
      {"first rows", Query("Items").orderBy("Code").firstRows(3)},
      {"some fields", Query("Items").select({"Qty", "Code"}).orderBy("Qty DESC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 8 MiB (8 << 20) holds every case in memory, which gives the expected rows. A budget of 0
    // then spills the same query.
    useSnapshotBudget(std::size_t{8} << 20);
    Result<Recordset> held = db_.openRecordset(c.query, RecordsetType::Snapshot);
    DAO_ASSERT_OK(held);
    const QStringList expected = rowsOf(*held);
    useSnapshotBudget(0);
    Result<Recordset> spilled = db_.openRecordset(c.query, RecordsetType::Snapshot);
    DAO_ASSERT_OK(spilled);
    EXPECT_EQ(rowsOf(*spilled), expected);
  }
}

// Values of every field type, texts of several UTF-8 lengths among them, read back as written: in memory
// (where rows are kept in one block) and spilled, by value() and in place by view().
TEST_F(DaoSnapshotSpill, EveryKindOfValueReadsBackAsWrittenByValueAndInPlace) {
  // Fields are created in the order T, I, L, S, D, W, so indexes 0 to 5 in setValue and view
  // follow that order.
  TableDef def = db_.createTableDef("Kinds");
  def.createField("T", FieldType::Text, 50);
  def.createField("I", FieldType::Integer);
  def.createField("L", FieldType::Long);
  def.createField("S", FieldType::Single);
  def.createField("D", FieldType::Double);
  def.createField("W", FieldType::Date);
  DAO_ASSERT_OK(def.append());
  // The first row holds texts of 2-, 3- and 4-byte UTF-8 characters, the second is all Null, and
  // the third holds the Integer and Long extremes, 1e300 and date 0.
  const std::vector<std::vector<Value>> rows = {
      {Value::text(QString::fromUtf8("caf\u00e9 \u20ac \U0001D11E x")), Value::integer(-7), Value::lng(2147483647),
       Value::single(1.1), Value::dbl(-0.1), Value::date(45300.75)},
      {Value(), Value(), Value(), Value(), Value(), Value()},
      {Value::text(QString::fromUtf8("\xc3\xa9")), Value::integer(32767), Value::lng(-2147483647 - 1),
       Value::single(-3.5e10), Value::dbl(1e300), Value::date(0)},
      {Value::text(QStringLiteral("plain ASCII")), Value::integer(0), Value::lng(0), Value::single(0), Value::dbl(0),
       Value::date(-1.5)},
  };
  Recordset writer = *db_.openRecordset("Kinds");
  for (const std::vector<Value>& row : rows) {
    DAO_ASSERT_OK(writer.addNew());
    for (int i = 0; i < 6; ++i) DAO_ASSERT_OK(writer.setValue(i, row[static_cast<std::size_t>(i)]));
    DAO_ASSERT_OK(writer.update());
  }
  // The same checks run first on a snapshot held in memory, then on a spilled one.
  for (std::size_t budget : {std::size_t{8} << 20, std::size_t{0}}) {
    SCOPED_TRACE(budget);
    useSnapshotBudget(budget);
    Result<Recordset> snap = db_.openRecordset(Query("Kinds"), RecordsetType::Snapshot);
    DAO_ASSERT_OK(snap);
    for (const std::vector<Value>& row : rows) {
      ASSERT_FALSE(snap->eof());
      for (int i = 0; i < 6; ++i) {
        const Value& expected = row[static_cast<std::size_t>(i)];
        EXPECT_EQ(*snap->value(i), expected) << i;
        const ValueView view = snap->view(i);
        EXPECT_EQ(view.toValue(), expected) << i;
        // The lenient readers must agree with the value's own. On the Null row both return the
        // defaults -1 and "-".
        EXPECT_EQ(view.toDoubleOr(-1), expected.toDoubleOr(-1)) << i;
        EXPECT_EQ(view.toTextOr("-"), expected.toTextOr("-")) << i;
      }
      DAO_ASSERT_OK(snap->moveNext());
    }
    EXPECT_TRUE(snap->eof());
    // Past EOF, out of range and after close, view() gives Null rather than an error.
    EXPECT_TRUE(snap->view(0).isNull()) << "no current row";
    DAO_ASSERT_OK(snap->moveFirst());
    EXPECT_TRUE(snap->view(6).isNull()) << "no such field";
    snap->close();
    EXPECT_TRUE(snap->view(0).isNull()) << "closed";
  }
}

// readRows gives the rows a snapshot of the same query holds, as they are at the call, and keeps nothing
// open: another connection writes at once after it.
TEST_F(DaoSnapshotSpill, RowsReadIntoABlockAreTheSnapshotsRows) {
  const Query query = Query("Items").where("Qty >= ?", {2}).orderBy("Code DESC").select({"Qty", "Code"});
  Result<Recordset> snap = db_.openRecordset(query, RecordsetType::Snapshot);
  DAO_ASSERT_OK(snap);
  RowBlock rows(5);  // another width: made anew
  rows.appendNull();
  DAO_ASSERT_OK(db_.readRows(query, rows));
  ASSERT_EQ(rows.width(), 2);
  ASSERT_EQ(rows.rows(), *snap->recordCount());
  // The snapshot moves on with each r; its status is discarded, and the loop is bounded by the
  // block's row count.
  for (qint64 r = 0; r < rows.rows(); ++r, (void)snap->moveNext()) {
    EXPECT_EQ(rows.value(r, 0), *snap->value(0)) << r;
    EXPECT_EQ(rows.value(r, 1), *snap->value(1)) << r;
  }
  Engine otherEngine;
  Result<Database> other = otherEngine.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  DAO_ASSERT_OK(other);
  addItem(*other, "Items", "AA", 1, 9);
  // AA has qty 9, above every other row's, so Qty DESC with firstRows(1) shows whether the second
  // read sees that write.
  DAO_ASSERT_OK(db_.readRows(Query("Items").orderBy("Qty DESC").select({"Qty", "Code"}).firstRows(1), rows));
  ASSERT_EQ(rows.rows(), 1);
  EXPECT_EQ(rows.value(0, 1), Value::text("AA")) << "the row written since";
  // Failed reads report the missing table or field by code.
  EXPECT_EQ(codeOf(db_.readRows(Query("NoTable"), rows)), ErrorCode::NoSuchTable);
  EXPECT_EQ(codeOf(db_.readRows(Query("Items").select({"Nothing"}), rows)), ErrorCode::NoSuchField);
}

// The snapshot is spilled at open. The other engine then renames the first stored row b to Z,
// deletes the last (G) and adds AA, yet the snapshot keeps its seven original rows.
TEST_F(DaoSnapshotSpill, ASpilledSnapshotKeepsItsRowsWhileAnotherConnectionWrites) {
  useSnapshotBudget(0);
  Result<Recordset> snap = db_.openRecordset(Query("Items").orderBy("Code"), RecordsetType::Snapshot);
  DAO_ASSERT_OK(snap);
  {
    // Another engine: its own connection to the file, which must be free to write between the calls.
    Engine otherEngine;
    Result<Database> other =
        otherEngine.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
    DAO_ASSERT_OK(other);
    Recordset writer = *other->openRecordset("Items");
    DAO_ASSERT_OK(writer.edit());
    DAO_ASSERT_OK(writer.setValue("Code", QString("Z")));
    DAO_ASSERT_OK(writer.update());
    DAO_ASSERT_OK(writer.moveLast());
    DAO_ASSERT_OK(writer.deleteRow());
    addItem(*other, "Items", "AA", 1, 1);
  }
  EXPECT_EQ(*snap->recordCount(), 7);
  QStringList seen;
  DAO_ASSERT_OK(snap->moveLast());
  seen << snap->value("Code")->toTextOr();
  for (Status (Recordset::*move)() :
       {&Recordset::movePrevious, &Recordset::movePrevious, &Recordset::moveNext, &Recordset::moveFirst,
        &Recordset::moveNext, &Recordset::movePrevious}) {
    DAO_ASSERT_OK(((*snap).*move)());
    seen << snap->value("Code")->toTextOr();
  }
  // Code order ignores case, A b c d E F/C G: last is G, back twice to E, forward to F/C, first is
  // A, then b and back to A.
  EXPECT_EQ(seen, (QStringList{"G", "F/C", "E", "F/C", "A", "b", "A"}));
  DAO_ASSERT_OK(snap->movePrevious());
  // movePrevious from the first row succeeds and leaves the set at BOF, with no current record.
  EXPECT_TRUE(snap->bof());
  EXPECT_EQ(codeOf(snap->value("Code")), ErrorCode::NoCurrentRecord) << "nothing before the first row";
  // The table itself shows the other engine's edit, delete and insert.
  EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"Z", "A", "c", "E", "d", "F/C", "AA"}));
}

TEST_F(DaoSnapshotSpill, AFileInAFolderOfAnyNameSpills) {
  // The name holds an apostrophe, %, #, ?, spaces and a non-ASCII letter, characters that need
  // quoting or escaping if a path goes into SQL text or a URI.
  const QString folder = QStringLiteral("it's 100%#?x é");
  ASSERT_TRUE(QDir(file(".")).mkpath(folder));
  {
    Database other = create(folder + "/Other.db");
    makeItems(other);
    addItem(other, "Items", "Q", 1, 1);
  }
  useSnapshotBudget(0);
  Database other = open(folder + "/Other.db");
  Result<Recordset> snap = other.openRecordset(Query("Items"), RecordsetType::Snapshot);
  DAO_ASSERT_OK(snap);
  EXPECT_EQ(codes(*snap), QStringList{"Q"});
}

TEST_F(DaoSnapshotSpill, ASnapshotSpilledInsideATransactionKeepsTheRowsTheTransactionSaw) {
  useSnapshotBudget(0);
  // The snapshot is opened inside the transaction and the transaction is rolled back before the
  // snapshot is read.
  Transaction tx = std::move(db_.beginTransaction()).value();
  addItem(db_, "Items", "H", 80, 8);
  Result<Recordset> snap =
      db_.openRecordset(Query("Items").where("Qty >= ?", {5}).orderBy("Code"), RecordsetType::Snapshot);
  DAO_ASSERT_OK(snap);
  tx.rollback();
  // Qty >= 5 matches d (5) and H (8), and H stays in the snapshot after the rollback.
  EXPECT_EQ(*snap->recordCount(), 2);
  EXPECT_EQ(codes(*snap), (QStringList{"d", "H"}));
}

// Open files of this process that are SQLite's temporary files.
int temporaryFilesOpen() {
  // SQLite names its temporary files with the prefix etilqs_. The error_code overloads do not
  // throw; if /proc cannot be read, nothing is counted.
  int n = 0;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
    if (std::filesystem::read_symlink(fd.path(), error).string().find("etilqs_") != std::string::npos) ++n;
  return n;
}

TEST_F(DaoSnapshotSpill, ASpilledSnapshotsFileGoesAwayOnClose) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "open files cannot be listed here";
  // Rows enough (about 3 MB) that the spill leaves SQLite's page cache for its file.
  DAO_ASSERT_OK(db_.execute("CREATE TABLE Wide (A Text(255), B Text(255), C Text(255), D Text(255))"));
  {
    // 3000 rows of four 255-character texts, about 3 MB, written in one transaction. Resume
    // collects failures so they are checked once after the loop.
    Transaction tx = std::move(db_.beginTransaction()).value();
    Recordset wide = *db_.openRecordset("Wide");
    Resume r;
    for (int i = 0; i < 3000; ++i) {
      r(wide.addNew());
      for (const char* f : {"A", "B", "C", "D"})
        r(wide.setValue(f, QString::number(i).leftJustified(255, 'x')));
      r(wide.update());
    }
    ASSERT_FALSE(r.failed());
    DAO_ASSERT_OK(tx.commit());
  }
  useSnapshotBudget(0);
  const int before = temporaryFilesOpen();
  Result<Recordset> snap = db_.openRecordset(Query("Wide"), RecordsetType::Snapshot);
  DAO_ASSERT_OK(snap);
  // The spill opens at least one temporary file, and closing the snapshot must bring the count
  // back to where it was.
  EXPECT_GT(temporaryFilesOpen(), before);
  DAO_ASSERT_OK(snap->moveLast());
  // The last row is number 2999 padded with x to 255 characters, which shows the spilled file
  // holds every row.
  EXPECT_EQ(snap->value("A")->toTextOr(), QString("2999").leftJustified(255, 'x'));
  EXPECT_EQ(*snap->recordCount(), 3000);
  snap->close();
  EXPECT_EQ(temporaryFilesOpen(), before);
}

}  // namespace
}  // namespace dao::test
