/*
 * Exercises recordsets opened on a test database file: table, dynaset and snapshot types,
 * navigation at both ends, the edit buffer, locks held by another connection, and in-place
 * additions of amounts to Double fields. Each DaoRecordsets test starts from table Items, which
 * fill() rebuilds. Tests that loop over types call fill() again so the next pass also sees A..E.
 * Writes through a second Database or Engine on Data.db show what a recordset sees of changes made
 * elsewhere. DaoAdditions builds table Sums with rows X and Y, and checks addToFields and
 * addToFirstRow against sums worked out in the same order in the test.
 */
#include <sqlite3.h>
#include <cmath>
#include <functional>
#include <limits>

#include "dao/resume.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

// Five rows A..E in table Items.
class DaoRecordsets : public DaoTest {
 protected:
  // The base set-up runs first, so whatever it prepares is in place before fill() writes through
  // db_.
  void SetUp() override {
    DaoTest::SetUp();
    fill();
  }

  // Items with rows A..E, Amount 10..50, Qty 1..5 (dropped first when it exists).
  void fill() {
    (void)db_.dropTable("Items");
    makeItems(db_);
    int qty = 1;
    // qty runs 1..5 alongside the codes, so A gets Amount 10.0 and Qty 1, B gets 20.0 and 2, and
    // so on up to E with 50.0 and 5. The comma operator bumps qty after each addItem.
    for (const char* code : {"A", "B", "C", "D", "E"}) addItem(db_, "Items", code, qty * 10.0, qty), ++qty;
  }

  // Opens Items as a dynaset, filtered by where. A failed open is reported through EXPECT_TRUE and
  // a default Recordset is returned, so the test goes on instead of dereferencing an error.
  Recordset dynaset(SqlFragment where, std::vector<Value> params = {}) {
    Result<Recordset> rs =
        db_.openRecordset(Query("Items").where(where, std::move(params)), RecordsetType::Dynaset);
    EXPECT_TRUE(rs.ok());
    return rs.ok() ? *rs : Recordset();
  }
};

// A table-type recordset is not a fixed selection. After B is deleted through it and F is added
// through db_, a walk from the first row shows the table as stored now. recordCount stays 5: five,
// minus B, plus F.
TEST_F(DaoRecordsets, TableTypeKeepsStoredOrderThroughDeleteAndInsert) {
  Result<Recordset> rs = db_.openRecordset("Items");
  DAO_ASSERT_OK(rs);
  EXPECT_EQ(*rs->value("Code"), Value(QString("A"))) << "the first row is current on open";
  EXPECT_EQ(*rs->recordCount(), 5);
  DAO_ASSERT_OK(rs->moveNext());
  // moveNext made B current, so B is the row deleted.
  DAO_ASSERT_OK(rs->deleteRow());
  addItem(db_, "Items", "F", 60, 6);
  DAO_ASSERT_OK(rs->moveFirst());
  EXPECT_EQ(codes(*rs), (QStringList{"A", "C", "D", "E", "F"}));
  EXPECT_EQ(*rs->recordCount(), 5);
}

// Changes made through a second Database on the same file show up in rs without any requery.
TEST_F(DaoRecordsets, TableTypeSeesOtherHandlesInsertsAndDeletes) {
  Result<Recordset> rs = db_.openRecordset("Items");
  Database other = open("Data.db");
  Result<Recordset> writer = other.openRecordset("Items");
  // The writer opens on A, so one moveNext makes B current.
  DAO_ASSERT_OK(writer->moveNext());
  DAO_ASSERT_OK(writer->deleteRow());  // B
  addItem(other, "Items", "F", 60, 6);
  EXPECT_EQ(codes(*rs), (QStringList{"A", "C", "D", "E", "F"}));
  EXPECT_EQ(*rs->recordCount(), 5);
}

TEST_F(DaoRecordsets, DynasetKeepsRowsEditedOutOfItsConditionAndSkipsDeletedOnes) {
  // Qty < 4 selects A, B and C, giving a count of 3. A is current and is edited to Qty 99, which
  // no longer matches, yet it stays in the set. C, deleted by another handle, drops out. That
  // leaves A and B, a count of 2, and B as the last row.
  Recordset rs = dynaset("Qty < 4");
  EXPECT_EQ(*rs.recordCount(), 3);
  DAO_ASSERT_OK(rs.edit());
  DAO_ASSERT_OK(rs.setValue("Qty", 99));
  DAO_ASSERT_OK(rs.update());
  EXPECT_EQ(*rs.value("Qty"), Value::integer(99)) << "Update leaves the current row where it was";
  // Another handle deletes C.
  Database other = open("Data.db");
  Recordset c =
      *other.openRecordset(Query("Items").where("Code = ?", {QString("C")}), RecordsetType::Dynaset);
  DAO_ASSERT_OK(c.deleteRow());
  DAO_ASSERT_OK(rs.moveFirst());
  EXPECT_EQ(codes(rs), (QStringList{"A", "B"}));
  EXPECT_EQ(*rs.recordCount(), 2);
  DAO_ASSERT_OK(rs.moveLast());
  EXPECT_EQ(*rs.value("Code"), Value(QString("B")));
}

TEST_F(DaoRecordsets, AddNewOnAFilteredDynaset) {
  // No row has Code Z, so the set opens empty with both bof and eof true. The row added through it
  // still joins the set and counts 1, and Items gains Z after E.
  Recordset rs = dynaset("Code = ?", {QString("Z")});
  EXPECT_TRUE(rs.eof());
  EXPECT_TRUE(rs.bof());
  EXPECT_EQ(*rs.recordCount(), 0);
  DAO_ASSERT_OK(rs.addNew());
  DAO_ASSERT_OK(rs.setValue("Code", QString("Z")));
  DAO_ASSERT_OK(rs.update());
  EXPECT_EQ(*rs.recordCount(), 1);
  DAO_ASSERT_OK(rs.moveFirst());
  EXPECT_EQ(*rs.value("Code"), Value(QString("Z")));
  EXPECT_TRUE(rs.value("Qty")->isNull()) << "an unwritten field stays Null";
  EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"A", "B", "C", "D", "E", "Z"}));
}

TEST_F(DaoRecordsets, SnapshotIgnoresLaterEditsInMemoryAndSpilled) {
  // Runs twice, with budget 8 << 20 (8388608) and with 0, the in-memory and spilled cases of the
  // test name. fill() at the end of each pass restores A..E for the next one.
  for (std::size_t budget : {std::size_t{8} << 20, std::size_t{0}}) {
    SCOPED_TRACE(budget);
    useSnapshotBudget(budget);
    // The snapshot is sorted Code DESC and opened before any change. It must go on showing E, D,
    // C, B, A with count 5 while writer renames A to AA, deletes E via moveLast, and F (Qty 1,
    // which matches the condition) is added.
    Result<Recordset> snap = db_.openRecordset(Query("Items").where("Qty >= ?", {1}).orderBy("Code DESC"),
                                               RecordsetType::Snapshot);
    DAO_ASSERT_OK(snap);
    Recordset writer = *db_.openRecordset("Items");
    DAO_ASSERT_OK(writer.edit());
    DAO_ASSERT_OK(writer.setValue("Code", QString("AA")));
    DAO_ASSERT_OK(writer.update());
    DAO_ASSERT_OK(writer.moveLast());
    DAO_ASSERT_OK(writer.deleteRow());
    addItem(db_, "Items", "F", 1, 1);
    EXPECT_EQ(*snap->recordCount(), 5);
    EXPECT_EQ(codes(*snap), (QStringList{"E", "D", "C", "B", "A"}));
    // movePrevious reaches A, the last row in Code DESC order, and reads the Amount 10.0 that fill
    // gave it.
    DAO_ASSERT_OK(snap->movePrevious());
    EXPECT_EQ(*snap->value("Amount"), Value::dbl(10));
    // A snapshot refuses each of the three write calls with ReadOnly.
    EXPECT_EQ(codeOf(snap->edit()), ErrorCode::ReadOnly);
    EXPECT_EQ(codeOf(snap->addNew()), ErrorCode::ReadOnly);
    EXPECT_EQ(codeOf(snap->deleteRow()), ErrorCode::ReadOnly);
    fill();
  }
}

TEST_F(DaoRecordsets, ASpilledSnapshotReadsTheSameRowsInEveryDirection) {
  // With budget 0 the snapshot is read in both directions. From A the moves give next B, next C,
  // previous B, next C, last E, previous D, first A and next B, which is the expected list.
  useSnapshotBudget(0);
  Result<Recordset> snap = db_.openRecordset(Query("Items").orderBy("Code"), RecordsetType::Snapshot);
  DAO_ASSERT_OK(snap);
  QStringList seen{snap->value("Code")->toTextOr()};
  // A list of member-function pointers drives the moves, so one loop records the current Code
  // after each move.
  for (Status (Recordset::*move)() : {&Recordset::moveNext, &Recordset::moveNext, &Recordset::movePrevious,
                                      &Recordset::moveNext, &Recordset::moveLast, &Recordset::movePrevious,
                                      &Recordset::moveFirst, &Recordset::moveNext}) {
    DAO_ASSERT_OK(((*snap).*move)());
    seen << snap->value("Code")->toTextOr();
  }
  EXPECT_EQ(seen, (QStringList{"A", "B", "C", "B", "C", "E", "D", "A", "B"}));
}

TEST_F(DaoRecordsets, FirstRowsTakesTheFirstRowsInTheQuerysOrder) {
  // For both types, firstRows(n) cuts the ordered, filtered result. Code >= 'b' passes B..E here,
  // and the first two in Code order are B and C. A limit of 99, above the five rows, returns all
  // of them.
  for (RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    SCOPED_TRACE(static_cast<int>(type));
    Result<Recordset> rs =
        db_.openRecordset(Query("Items").where("Code >= ?", {QString("b")}).orderBy("Code").firstRows(2), type);
    DAO_ASSERT_OK(rs);
    EXPECT_EQ(codes(*rs), (QStringList{"B", "C"}));
    Result<Recordset> all = db_.openRecordset(Query("Items").orderBy("Code").firstRows(99), type);
    DAO_ASSERT_OK(all);
    EXPECT_EQ(codes(*all), (QStringList{"A", "B", "C", "D", "E"}));
  }
}

TEST_F(DaoRecordsets, NavigationEdges) {
  // The first row is current on open. movePrevious from A goes to bof, where a read and a second
  // movePrevious fail with NoCurrentRecord (number 3021), and moveNext returns to A. In the same
  // way, moveNext from E goes to eof, a second moveNext fails, and movePrevious comes back to E.
  for (RecordsetType type : {RecordsetType::Table, RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    SCOPED_TRACE(static_cast<int>(type));
    Result<Recordset> rs = db_.openRecordset(Query("Items"), type);
    DAO_ASSERT_OK(rs);
    EXPECT_FALSE(rs->bof());
    DAO_ASSERT_OK(rs->movePrevious());
    EXPECT_TRUE(rs->bof());
    EXPECT_FALSE(rs->eof());
    Result<Value> v = rs->value("Code");
    EXPECT_EQ(codeOf(v), ErrorCode::NoCurrentRecord);
    EXPECT_EQ(v.error().number, 3021);
    EXPECT_EQ(codeOf(rs->movePrevious()), ErrorCode::NoCurrentRecord);
    DAO_ASSERT_OK(rs->moveNext());
    EXPECT_EQ(*rs->value("Code"), Value(QString("A")));
    DAO_ASSERT_OK(rs->moveLast());
    EXPECT_EQ(*rs->value("Code"), Value(QString("E")));
    DAO_ASSERT_OK(rs->moveNext());
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(codeOf(rs->moveNext()), ErrorCode::NoCurrentRecord);
    DAO_ASSERT_OK(rs->movePrevious());
    EXPECT_EQ(*rs->value("Code"), Value(QString("E")));
  }
}

TEST_F(DaoRecordsets, EmptySetIsAtBothEnds) {
  for (RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    // Qty > 100 matches none of the five rows, so the set is at bof and eof together, and both
    // moveFirst and a read by index fail.
    Result<Recordset> rs = db_.openRecordset(Query("Items").where("Qty > ?", {100}), type);
    DAO_ASSERT_OK(rs);
    EXPECT_TRUE(rs->eof());
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(codeOf(rs->moveFirst()), ErrorCode::NoCurrentRecord);
    EXPECT_EQ(codeOf(rs->value(0)), ErrorCode::NoCurrentRecord);
  }
}

TEST_F(DaoRecordsets, DeletingEveryOtherRowWhileWalking) {
  // Walking A..E and deleting whenever remove is set deletes A, C and E and skips B and D, so two
  // rows remain. Right after a delete, reading Code gives error number 3167 until the next move.
  // Snapshot is left out because it refuses deletes.
  for (RecordsetType type : {RecordsetType::Table, RecordsetType::Dynaset}) {
    SCOPED_TRACE(static_cast<int>(type));
    Result<Recordset> rs = db_.openRecordset(Query("Items"), type);
    DAO_ASSERT_OK(rs);
    bool remove = true;
    while (!rs->eof()) {
      if (remove) {
        DAO_ASSERT_OK(rs->deleteRow());
        EXPECT_EQ(rs->value("Code").error().number, 3167);
      }
      remove = !remove;
      DAO_ASSERT_OK(rs->moveNext());
    }
    EXPECT_EQ(*rs->recordCount(), 2);
    EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"B", "D"}));
    fill();
  }
}

TEST_F(DaoRecordsets, SelectionStaysUsableWhileTheTableIsWrittenElsewhere) {
  // The reader's dynaset holds A..E. At each step another engine adds N1..N5 and rewrites Amount
  // on the first row its table recordset opens on. The reader still visits exactly A..E and counts
  // 5, while Items ends with 10 rows.
  Recordset rs = dynaset("Qty > ?", {0});
  // A second engine is another connection to the file; it writes between the reader's steps.
  Engine second;
  // Shared mode with password pw gives a second connection to the same file.
  Database other = *second.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  QStringList seen;
  while (!rs.eof()) {
    seen << rs.value("Code")->toTextOr();
    addItem(other, "Items", "N" + QString::number(seen.size()), 1, 1);
    Result<Recordset> writer = other.openRecordset("Items");
    DAO_ASSERT_OK(writer->edit());
    DAO_ASSERT_OK(writer->setValue("Amount", double(seen.size())));
    DAO_ASSERT_OK(writer->update());
    DAO_ASSERT_OK(rs.moveNext());
  }
  EXPECT_EQ(seen, (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(*rs.recordCount(), 5);
  EXPECT_EQ(codesOf(db_, "Items").size(), 10);
  // The schema change through the other connection is expected to succeed while rs is still open.
  DAO_EXPECT_OK(other.execute("ALTER TABLE Items ADD COLUMN Note Text(5)"));
}

TEST_F(DaoRecordsets, EditBufferRules) {
  Result<Recordset> rs = db_.openRecordset("Items");
  // Without edit or addNew, setValue and update fail with UpdateWithoutEdit (3020). An unknown
  // field name fails with NoSuchField (3265).
  Status noEdit = rs->setValue("Qty", 1);
  EXPECT_EQ(codeOf(noEdit), ErrorCode::UpdateWithoutEdit);
  EXPECT_EQ(noEdit.error().number, 3020);
  EXPECT_EQ(codeOf(rs->update()), ErrorCode::UpdateWithoutEdit);
  EXPECT_EQ(codeOf(rs->value("Nope")), ErrorCode::NoSuchField);
  EXPECT_EQ(rs->value("Nope").error().number, 3265);

  // A refused value fails at assignment and leaves the rest of the buffer.
  DAO_ASSERT_OK(rs->edit());
  DAO_ASSERT_OK(rs->setValue("Amount", 1.5));
  // Each refused setValue leaves the buffer as it was. update therefore writes only Amount 1.5,
  // and Code and Qty keep A and 1.
  EXPECT_EQ(codeOf(rs->setValue("Code", QString("TOO LONG CODE"))), ErrorCode::FieldTooSmall);
  EXPECT_EQ(codeOf(rs->setValue("Qty", 40000)), ErrorCode::NumericOverflow);
  EXPECT_EQ(*rs->value("Amount"), Value::dbl(1.5)) << "reads come from the buffer while editing";
  DAO_ASSERT_OK(rs->update());
  EXPECT_EQ(*rs->value("Code"), Value(QString("A")));
  EXPECT_EQ(*rs->value("Qty"), Value::integer(1));

  // A move drops a pending buffer.
  DAO_ASSERT_OK(rs->edit());
  DAO_ASSERT_OK(rs->setValue("Amount", 7.0));
  // moveNext with a pending edit discards it. Edit mode returns to None, and back on A, Amount is
  // still the 1.5 from the earlier update, not 7.0.
  DAO_ASSERT_OK(rs->moveNext());
  EXPECT_EQ(rs->editMode(), EditMode::None);
  DAO_ASSERT_OK(rs->moveFirst());
  EXPECT_EQ(*rs->value("Amount"), Value::dbl(1.5));

  // Null can be written and is neither 0 nor "".
  DAO_ASSERT_OK(rs->edit());
  DAO_ASSERT_OK(rs->setValue("Amount", Value()));
  DAO_ASSERT_OK(rs->update());
  Result<Value> amount = rs->value("Amount");
  EXPECT_TRUE(amount->isNull());
  EXPECT_EQ(codeOf(amount->toDouble()), ErrorCode::InvalidUseOfNull);
  EXPECT_EQ(amount->toDoubleOr(), 0.0);
}

TEST_F(DaoRecordsets, EditOfARowDeletedElsewhere) {
  // The writer opens on A and deletes it. rs, still on A, cannot start an edit (3167), but it
  // still reads the values it loaded and can move on to B.
  Result<Recordset> rs = db_.openRecordset("Items");
  Database other = open("Data.db");
  Result<Recordset> writer = other.openRecordset("Items");
  DAO_ASSERT_OK(writer->deleteRow());
  EXPECT_EQ(rs->edit().error().number, 3167);
  EXPECT_EQ(*rs->value("Code"), Value(QString("A"))) << "values stay as loaded";
  DAO_ASSERT_OK(rs->moveNext());
  EXPECT_EQ(*rs->value("Code"), Value(QString("B")));
}

TEST_F(DaoRecordsets, AutoNumberCountsFromOneInANewTable) {
  TableDef def = db_.createTableDef("Audit");
  Field& number = def.createField("AutoNumber", FieldType::Long);
  number.autoIncrement = true;
  def.createField("Seq", FieldType::Long);
  DAO_ASSERT_OK(def.append());
  // Two rounds of three inserts each, through a fresh recordset per insert. AutoNumber reads 1, 2,
  // 3 in both rounds because the table is dropped and defined again in between. Writing the
  // AutoNumber field is refused with ReadOnly.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i) {
      Result<Recordset> rs = db_.openRecordset("Audit");
      DAO_ASSERT_OK(rs->addNew());
      EXPECT_EQ(codeOf(rs->setValue("AutoNumber", 5)), ErrorCode::ReadOnly);
      DAO_ASSERT_OK(rs->setValue("Seq", i));
      DAO_ASSERT_OK(rs->update());
    }
    Result<Recordset> rs = db_.openRecordset("Audit");
    QStringList numbers = codes(*rs, "AutoNumber");
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3"}));
    DAO_ASSERT_OK(db_.dropTable("Audit"));
    TableDef again = db_.createTableDef("Audit");
    Field& n = again.createField("AutoNumber", FieldType::Long);
    n.autoIncrement = true;
    again.createField("Seq", FieldType::Long);
    DAO_ASSERT_OK(again.append());
  }
}

TEST_F(DaoRecordsets, RecordLockedWhileAnotherConnectionHoldsTheFile) {
  // Two pending buffers, an edit on A and an addNew of N, meet a raw sqlite3 connection that holds
  // an exclusive transaction on the file.
  Result<Recordset> rs = db_.openRecordset("Items");
  DAO_ASSERT_OK(rs->edit());
  DAO_ASSERT_OK(rs->setValue("Qty", 7));
  Result<Recordset> adder = db_.openRecordset("Items");
  DAO_ASSERT_OK(adder->addNew());
  DAO_ASSERT_OK(adder->setValue("Code", QString("N")));

  // Another process's connection, holding the whole file.
  struct Raw {
    sqlite3* db = nullptr;
    ~Raw() { sqlite3_close(db); }
  } raw;
  ASSERT_EQ(sqlite3_open(file("Data.db").toUtf8().constData(), &raw.db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  // Both updates fail with RecordLocked, with a description starting 'could not update;' in any
  // case. The buffer is dropped, so once the lock is gone the edit must be made again.
  for (Recordset* r : {&*rs, &*adder}) {
    Status s = r->update();
    ASSERT_EQ(codeOf(s), ErrorCode::RecordLocked);
    EXPECT_EQ(s.error().description.left(17).toLower(), QStringLiteral("could not update;"));
    EXPECT_EQ(r->editMode(), EditMode::None) << "a failed update drops the buffer";
  }
  // While the lock is held, a schema change gives TableInUse. Opening Items, named here in lower
  // case, gives TableLocked (3261) with the table name quoted. A snapshot open fails the same way.
  EXPECT_EQ(codeOf(db_.execute("CREATE TABLE T2 (A Integer)")), ErrorCode::TableInUse);
  Result<Recordset> locked = db_.openRecordset("items");
  ASSERT_EQ(codeOf(locked), ErrorCode::TableLocked);
  EXPECT_EQ(locked.error().number, 3261);
  EXPECT_TRUE(locked.error().description.contains("'Items'", Qt::CaseInsensitive));
  EXPECT_EQ(codeOf(db_.openRecordset(Query("Items"), RecordsetType::Snapshot)), ErrorCode::TableLocked);

  // Rolling back ends the exclusive transaction. The repeated edit then goes through, and only
  // Items exists because T2 was never created.
  ASSERT_EQ(sqlite3_exec(raw.db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  DAO_ASSERT_OK(rs->edit());
  DAO_ASSERT_OK(rs->setValue("Qty", 7));
  DAO_EXPECT_OK(rs->update());
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
}

TEST_F(DaoRecordsets, ResumeKeepsTheLastError) {
  Result<Recordset> rs = db_.openRecordset("Items");
  // Resume collects each Status in turn. GiroAccepted is not a field of Items, so one call fails
  // with NoSuchField. edit, the Qty setValue and update still run and store 3.
  Resume r;
  r(rs->edit());
  r(rs->setValue("GiroAccepted", Value::dbl(0)));
  r(rs->setValue("Qty", 3));
  r(rs->update());
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.failures(), 1);
  EXPECT_EQ(r.last().code, ErrorCode::NoSuchField);
  EXPECT_EQ(*rs->value("Qty"), Value::integer(3)) << "the other statements ran";
}

TEST_F(DaoRecordsets, RecordsetSurvivesItsHandleBeingReplacedButNotAClose) {
  // A recordset depends on the open it came from, not on the Database variable. Reassigning handle
  // leaves rs working, but closing db_ makes the next move fail with ObjectClosed. handle, now a
  // separate open, stays open, and closing a copy of rs shows as closed on that copy.
  Database handle = db_;
  Result<Recordset> rs = handle.openRecordset("Items");
  handle = open("Data.db");
  DAO_ASSERT_OK(rs->moveNext());
  EXPECT_EQ(*rs->value("Code"), Value(QString("B")));
  db_.close();  // the open the recordset came from
  EXPECT_EQ(codeOf(rs->moveNext()), ErrorCode::ObjectClosed);
  EXPECT_TRUE(handle.isOpen());
  Recordset copy = *rs;
  copy.close();
  EXPECT_FALSE(copy.isOpen());
}

}  // namespace
}  // namespace dao::test

namespace dao::test {
namespace {

// Rows of Code, A and B (Doubles) and Qty (Integer) to add amounts to.
class DaoAdditions : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    // Sums gets Code (Text, 10), Doubles A and B, and Integer Qty. Rows X and Y are then added,
    // each through its own recordset, with B 5.0 and A left Null.
    TableDef def = db_.createTableDef(QStringLiteral("Sums"));
    def.createField(QStringLiteral("Code"), FieldType::Text, 10);
    def.createField(QStringLiteral("A"), FieldType::Double);
    def.createField(QStringLiteral("B"), FieldType::Double);
    def.createField(QStringLiteral("Qty"), FieldType::Integer);
    DAO_ASSERT_OK(def.append());
    for (const char* code : {"X", "Y"}) {
      Result<Recordset> rs = db_.openRecordset(QStringLiteral("Sums"));
      DAO_ASSERT_OK(rs->addNew());
      DAO_ASSERT_OK(rs->setValue(QStringLiteral("Code"), QString::fromLatin1(code)));
      DAO_ASSERT_OK(rs->setValue(QStringLiteral("B"), 5.0));
      DAO_ASSERT_OK(rs->update());
    }
  }

  // The row of `code`, found through a dynaset.
  Recordset row(const char* code) {
    Result<Recordset> rs = db_.openRecordset(
        Query(QStringLiteral("Sums")).where("Code = ?", {Value(QString::fromLatin1(code))}),
        RecordsetType::Dynaset);
    // An open error is reported here, and a default Recordset is returned instead of dereferencing
    // it.
    EXPECT_TRUE(rs.ok() && !rs->eof());
    return rs.ok() ? *rs : Recordset();
  }
  // Reads the field through a fresh dynaset, so it shows what is stored now. An error reads as the
  // text 'error', which no expected Double or Null equals.
  Value stored(const char* code, const char* field) {
    Recordset rs = row(code);
    Result<Value> value = rs.value(QString::fromLatin1(field));
    return value.ok() ? *value : Value(QStringLiteral("error"));
  }
};

TEST_F(DaoAdditions, AmountsLandInOrderOnTheCurrentRowANullCountingZero) {
  Recordset x = row("X");
  const int a = x.fieldIndex(QStringLiteral("A"));
  const int b = x.fieldIndex(QStringLiteral("B"));
  ASSERT_TRUE(stored("X", "A").isNull());
  // Sums that depend on the order of the additions: each is made in turn, as a loop of setValue would.
  const FieldAmount first[] = {{a, 0.1}, {b, 1e16}, {a, 0.2}, {b, 1.0}, {a, -0.3}, {b, -1e16}};
  DAO_ASSERT_OK(x.addToFields(first));
  EXPECT_EQ(stored("X", "A"), Value::dbl(((0.0 + 0.1) + 0.2) + -0.3));
  EXPECT_EQ(stored("X", "B"), Value::dbl(((5.0 + 1e16) + 1.0) + -1e16));
  const FieldAmount second[] = {{a, 0.7}};
  DAO_ASSERT_OK(x.addToFields(second));
  EXPECT_EQ(stored("X", "A"), Value::dbl((((0.0 + 0.1) + 0.2) + -0.3) + 0.7));
  EXPECT_EQ(stored("Y", "A"), Value()) << "other rows stay as they were";
  EXPECT_EQ(stored("Y", "B"), Value::dbl(5.0));

  // The recordset keeps what it read; an edit starts from what is stored now.
  EXPECT_TRUE(x.value(a)->isNull());
  DAO_ASSERT_OK(x.edit());
  EXPECT_EQ(*x.value(a), stored("X", "A"));
}

// An amount with places makes its sum stored rounded to them, half to even on the decimal value, as
// each sum is made; -0 is stored as 0. Either way in: on a recordset's row, or on a query's first row.
TEST_F(DaoAdditions, ASumWithPlacesIsStoredRoundedAsItIsMade) {
  // onRow adds through a freshly found dynaset row. onFirstRow goes through addToFirstRow and also
  // expects true, meaning the row of X was found.
  const auto onRow = [this](std::vector<FieldAmount> amounts) { return row("X").addToFields(amounts); };
  const auto onFirstRow = [this](std::vector<FieldAmount> amounts) {
    Result<bool> added = db_.addToFirstRow(
        Query(QStringLiteral("Sums")).where("Code = ?", {Value(QStringLiteral("X"))}).firstRow(), amounts);
    if (!added) return Status(added.error());
    EXPECT_TRUE(*added);
    return Status();
  };
  const std::function<Status(std::vector<FieldAmount>)> ways[] = {onRow, onFirstRow};
  for (const auto& add : ways) {
    Recordset x = row("X");
    const int a = x.fieldIndex(QStringLiteral("A"));
    const int b = x.fieldIndex(QStringLiteral("B"));
    // Before each way, A is reset to Null and B to 5.0, so both ways start from the same values.
    DAO_ASSERT_OK(x.edit());
    DAO_ASSERT_OK(x.setValue(a, Value()));
    DAO_ASSERT_OK(x.setValue(b, 5.0));
    DAO_ASSERT_OK(x.update());

    // At 2 places, 0 + 0.3 is 0.3, then 0.2 after -0.1, then 0 after -0.2, and that 0 is stored
    // without a negative sign.
    DAO_ASSERT_OK(add({{a, 0.3, 2}, {a, -0.1, 2}, {a, -0.2, 2}}));
    const Value zero = stored("X", "A");
    EXPECT_EQ(zero, Value::dbl(0));
    EXPECT_FALSE(std::signbit(zero.toDoubleOr(1))) << "not -0";
    // Ten additions of 0.1 at 6 places, each sum rounded, take B from 5.0 to exactly 6.
    std::vector<FieldAmount> tenths(10, FieldAmount{b, 0.1, 6});
    DAO_ASSERT_OK(add(tenths));
    EXPECT_EQ(stored("X", "B"), Value::dbl(6));
    // Each sum in turn: 6.0000004 + 0.0000004 is 6.000000 + 0.0000004, not 6.0000008.
    DAO_ASSERT_OK(add({{b, 0.0000004, 6}, {b, 0.0000004, 6}, {a, 0.125, 2}, {a, 0.0051, 2}}));
    EXPECT_EQ(stored("X", "B"), Value::dbl(6));
    EXPECT_EQ(stored("X", "A"), Value::dbl(0.13)) << "0.125 goes to 0.12, then 0.1251 to 0.13";
    // Without places the sum is stored as it is made.
    DAO_ASSERT_OK(add({{a, 0.1}, {a, 0.2}}));
    EXPECT_EQ(stored("X", "A"), Value::dbl((0.13 + 0.1) + 0.2));
  }
}

// A is first set to max. Each case then adds 1.0 to B and an amount to A. max + max and max + inf
// overflow, and NaN is refused as a conversion. The call fails with the case's code, and A stays
// max while B stays 5.0.
TEST_F(DaoAdditions, ASumThatIsNotFiniteIsRefusedAndChangesNothing) {
  const double max = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double toB;
    double toA;
    ErrorCode code;
  } cases[] = {
      {"overflow", 1.0, max, ErrorCode::NumericOverflow},
      {"infinity", 1.0, inf, ErrorCode::NumericOverflow},
      {"not a number", 1.0, nan, ErrorCode::DataTypeConversion},
  };
  {
    Recordset x = row("X");
    const FieldAmount start[] = {{x.fieldIndex(QStringLiteral("A")), max}};
    DAO_ASSERT_OK(x.addToFields(start));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recordset x = row("X");
    const FieldAmount amounts[] = {{x.fieldIndex(QStringLiteral("B")), c.toB},
                                   {x.fieldIndex(QStringLiteral("A")), c.toA}};
    EXPECT_EQ(codeOf(x.addToFields(amounts)), c.code);
    EXPECT_EQ(stored("X", "A"), Value::dbl(max));
    EXPECT_EQ(stored("X", "B"), Value::dbl(5.0)) << "the finite sum of the same row is not written either";
  }
}

TEST_F(DaoAdditions, OnlyDoubleFieldsOfAnExistingRowTakeAmounts) {
  Recordset x = row("X");
  const FieldAmount toQty[] = {{x.fieldIndex(QStringLiteral("Qty")), 1.0}};
  // Qty is an Integer field, so adding to it fails with DataTypeConversion. Index -1 names no
  // field.
  EXPECT_EQ(codeOf(x.addToFields(toQty)), ErrorCode::DataTypeConversion);
  const FieldAmount toNothing[] = {{-1, 1.0}};
  EXPECT_EQ(codeOf(x.addToFields(toNothing)), ErrorCode::NoSuchField);

  Database other = open(QStringLiteral("Data.db"));
  // The other handle's table recordset opens on X and deletes it, so x's row is gone and the
  // addition reports 3167. A snapshot refuses additions with ReadOnly.
  Result<Recordset> writer = other.openRecordset(QStringLiteral("Sums"));
  DAO_ASSERT_OK(writer->deleteRow());
  const FieldAmount toA[] = {{x.fieldIndex(QStringLiteral("A")), 1.0}};
  EXPECT_EQ(x.addToFields(toA).error().number, 3167) << "a row deleted elsewhere";

  Result<Recordset> snapshot =
      db_.openRecordset(Query(QStringLiteral("Sums")), RecordsetType::Snapshot);
  EXPECT_EQ(codeOf(snapshot->addToFields(toA)), ErrorCode::ReadOnly);
}

// The first row of a query takes the amounts as addToFields on a first-row dynaset of it would: fields
// numbered as in that dynaset, found again from what the layer remembers, checked against the
// condition when another connection may have changed the row since.
TEST_F(DaoAdditions, TheFirstRowOfAQueryTakesAmountsAsItsDynasetRowWould) {
  // select(B, A) numbers the amounts' fields as 0 = B and 1 = A.
  const auto sums = [](const char* code) {
    return Query(QStringLiteral("Sums"))
        .where("Code = ?", {Value(QString::fromLatin1(code))})
        .select({QStringLiteral("B"), QStringLiteral("A")})
        .firstRow();
  };
  const auto addTo = [this](const Query& query, std::vector<FieldAmount> amounts) {
    return db_.addToFirstRow(query, amounts);
  };
  // Looked up as 'x' in lower case, the row of X is still found and added to. The second call
  // completes the same sums that the first DaoAdditions test makes.
  Result<bool> added = addTo(sums("x"), {{1, 0.1}, {0, 1e16}, {1, 0.2}, {0, 1.0}});
  ASSERT_TRUE(added.ok() && *added);
  added = addTo(sums("X"), {{1, -0.3}, {0, -1e16}});  // the row remembered
  ASSERT_TRUE(added.ok() && *added);
  EXPECT_EQ(stored("X", "A"), Value::dbl(((0.0 + 0.1) + 0.2) + -0.3));
  EXPECT_EQ(stored("X", "B"), Value::dbl(((5.0 + 1e16) + 1.0) + -1e16));
  EXPECT_EQ(stored("Y", "B"), Value::dbl(5.0)) << "other rows stay as they were";

  // Z has no row, so the result is ok but false. With no amounts on Y the result is true and
  // nothing is written.
  added = addTo(sums("Z"), {{0, 1.0}});
  ASSERT_TRUE(added.ok());
  EXPECT_FALSE(*added) << "no row: nothing written";
  added = addTo(sums("Y"), {});
  EXPECT_TRUE(added.ok() && *added) << "no amounts: only whether there is a row";
  EXPECT_EQ(stored("Y", "B"), Value::dbl(5.0));

  // Another process renames the remembered row: it is no longer the row of X, and a row added there
  // since is.
  {
    // A separate engine renames X to W. Afterwards no row matches X, so the call returns false,
    // and W keeps the sums written before.
    Engine other;
    Result<Database> elsewhere = other.defaultWorkspace().openDatabase(
        file(QStringLiteral("Data.db")), OpenMode::Shared, QStringLiteral("pw"));
    ASSERT_TRUE(elsewhere.ok());
    const Query x = Query(QStringLiteral("Sums")).where("Code = ?", {Value(QStringLiteral("X"))});
    Result<Recordset> rs = elsewhere->openRecordset(x, RecordsetType::Dynaset);
    DAO_ASSERT_OK(rs->edit());
    DAO_ASSERT_OK(rs->setValue(QStringLiteral("Code"), QStringLiteral("W")));
    DAO_ASSERT_OK(rs->update());
  }
  added = addTo(sums("X"), {{0, 1.0}});
  ASSERT_TRUE(added.ok());
  EXPECT_FALSE(*added);
  EXPECT_EQ(stored("W", "B"), Value::dbl(((5.0 + 1e16) + 1.0) + -1e16)) << "the renamed row is not written";

  // Errors as addToFields gives them, and a query that cannot be opened as its dynaset would not open.
  const double max = std::numeric_limits<double>::max();
  // This makes Y's A equal to max. Next, B + 1.0 is finite but A + max overflows, so the whole
  // call fails and B stays 5.0. Index 2 lies beyond the two selected fields.
  ASSERT_TRUE(addTo(sums("Y"), {{1, max}}).ok());
  EXPECT_EQ(codeOf(addTo(sums("Y"), {{0, 1.0}, {1, max}})), ErrorCode::NumericOverflow);
  EXPECT_EQ(stored("Y", "B"), Value::dbl(5.0)) << "the finite sum of the same row is not written either";
  EXPECT_EQ(codeOf(addTo(sums("Y"), {{2, 1.0}})), ErrorCode::NoSuchField);
  // Without select, the fields follow Sums as defined: Code, A, B, Qty, so index 3 is the Integer
  // Qty. Selecting C, which is not a field of Sums, fails with NoSuchField.
  const Query qty = Query(QStringLiteral("Sums")).where("Code = ?", {Value(QStringLiteral("Y"))}).firstRow();
  EXPECT_EQ(codeOf(addTo(qty, {{3, 1.0}})), ErrorCode::DataTypeConversion);
  const Query missing = Query(QStringLiteral("Sums")).select({QStringLiteral("C")}).firstRow();
  EXPECT_EQ(codeOf(addTo(missing, {{0, 1.0}})), ErrorCode::NoSuchField);
}

}  // namespace
}  // namespace dao::test
