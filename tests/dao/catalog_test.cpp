/*
 * Tests check that the DAO layer's catalog of tables, fields and indexes stays consistent with the
 * SQLite file, whether changes come from DDL text or from TableDef and Index calls. Each test
 * starts from the fixture's fresh Data.db through db_. It builds tables with makeItems or
 * TableDef, then checks tableDef, tableNames, recordsets and error codes. Name lookups ignore
 * letter case but keep the stored spelling, a refused statement must leave the catalog as it was,
 * and internal tables stay hidden. A randomized test mangles the server DDL texts, then checks
 * that every listed table can still be opened, written, stripped of indexes and dropped.
 */
#include <sqlite3.h>

#include <QDir>
#include <QRandomGenerator>

#include "dao_fixture.h"

namespace dao::test {
namespace {

// Adds nothing to DaoTest and only gives these tests their own suite name.
class DaoCatalog : public DaoTest {};

// The DDL texts the server executes, verbatim (table names made concrete).
const char* const kServerDdl[] = {
    "CREATE TABLE ComputerSetup (ComputerSetupCalender Integer, MasterCalenderTCPIP TEXT(15), "
    "ClosingCalender "
    "Integer, RemoteTCPIPPassword Text(12), ModuleOfInfoCenter Integer, PasswordMainFile Text(24), "
    "ShowMasterServer "
    "Integer, PasswordLama Text(24), LocalComputerName Text(20), LocalLoginPassword Text(20), "
    "PasswordWorksheet "
    "Text(24), AutoLoginPassword Text(20), LocationName Text(20))",
    "CREATE INDEX ComputerSetup ON ComputerSetup (ComputerSetupCalender); ",
    "CREATE TABLE CurrentDateParameter (StartDate Date, EndDate Date, ClosingReport Integer, LocalPeriodWeek "
    "Integer, "
    "LocalPeriodMonth Integer, InternationalWeek Integer)",
    "CREATE TABLE ConnectionMapABC (TCPIP Text(15), TCPEncript TEXT(24), LinkNumber Integer)",
    "CREATE INDEX NDex ON ConnectionMapABC (LinkNumber); ",
    "CREATE TABLE ComputerRegistration (ComputerTCPIP Text(15), ComputerPassword Text(12))",
    "CREATE INDEX NDex ON ComputerRegistration (ComputerTCPIP);",
    "CREATE TABLE LastAccess (LastUpDate Text(25))",
    "CREATE TABLE ConfirmLog (DateGetConfirm datetime, ConfirmNumber Single) ",
    "CREATE TABLE Year2005 (WeekNumber Integer, StartDate datetime, EndDate datetime, InternationalWeek "
    "Integer)",
    "CREATE INDEX InternationalWeek ON Year2005 (InternationalWeek); ",
    "Alter Table ConfirmLog Add Column ReferenceNumber Text(20);",
    "Alter Table ConfirmLog Add Column PaymentDate datetime ;",
    "Alter Table ConfirmLog Add Column GiroAccepted Double ;",
    "Alter Table ConfirmLog Add Column BonusValue double;",
    "Alter Table ConfirmLog Add Column GiroDueDate DateTime ;",
    "Alter Table ConfirmLog Add Column Note text(50);",
    "Alter Table ComputerSetup Add Column Status Integer;",
    "Drop Table tmpYear2005",
    "Select * INTO tmpYear2005 FROM Year2005",
    "Select * INTO [Year2005Copy] FROM Year2005",
    "Drop table tmpYear2005",
};

// The texts run in order because later ones depend on earlier ones: the ALTERs need ConfirmLog,
// and the SELECT INTO statements need Year2005.
TEST_F(DaoCatalog, EveryServerDdlTextRuns) {
  // The first drop finds no table; every other statement must succeed.
  for (const char* text : kServerDdl) {
    // Attaches the statement text to any failure reported inside this iteration.
    SCOPED_TRACE(text);
    Status s = db_.execute(QString::fromLatin1(text));
    // The byte comparison is case-sensitive, so only the first drop ("Drop Table") may fail. The
    // last one ("Drop table") runs after SELECT INTO has made tmpYear2005 and must succeed.
    if (QByteArray(text) == "Drop Table tmpYear2005" && !s.ok()) {
      EXPECT_EQ(s.error().code, ErrorCode::NoSuchTable);
      EXPECT_EQ(s.error().number, 3078);
      continue;
    }
    DAO_EXPECT_OK(s);
  }
  // The lowercase lookup must find the table, while name() returns the spelling from the CREATE
  // TABLE text.
  Result<TableDef> setup = db_.tableDef("computersetup");
  DAO_ASSERT_OK(setup);
  EXPECT_EQ(setup->name(), QStringLiteral("ComputerSetup"));
  // The CREATE TABLE text gives 13 columns, and the ALTER adds Status as the 14th.
  EXPECT_EQ(setup->fields().size(), 14u);
  EXPECT_EQ(setup->field(0)->type, FieldType::Long) << "SQL Integer is 32-bit";
  // Field 1 is MasterCalenderTCPIP, declared as upper-case TEXT(15), so the size is parsed
  // whatever the type keyword's case.
  EXPECT_EQ(setup->field(1)->size, 15);
  EXPECT_EQ(setup->field("LocationName")->size, 20);
  // This index shares its table's name, and the lowercase lookup must still find it.
  EXPECT_TRUE(setup->index("computersetup").has_value());
  Result<TableDef> log = db_.tableDef("ConfirmLog");
  DAO_ASSERT_OK(log);
  EXPECT_EQ(log->field("DateGetConfirm")->type, FieldType::Date);
  EXPECT_EQ(log->field("ConfirmNumber")->type, FieldType::Single);
  // Columns added by ALTER are appended in statement order: the two original columns take slots 0
  // and 1, and the six added ones take slots 2 to 7, which puts Note last at 7.
  EXPECT_EQ(log->field(7)->name, QStringLiteral("Note"));
  // The expected list is alphabetical, not in creation order (ComputerSetup was made first).
  // tmpYear2005 is absent because it was dropped, and the bracketed INTO name appears without its
  // brackets.
  EXPECT_EQ(*db_.tableNames(),
            (QStringList{"ComputerRegistration", "ComputerSetup", "ConfirmLog", "ConnectionMapABC",
                         "CurrentDateParameter", "LastAccess", "Year2005", "Year2005Copy"}));
}

// Two tables each get an index with the same name, which must not clash across tables.
TEST_F(DaoCatalog, IndexNamesArePerTable) {
  for (const char* table : {"ARSum", "ARLog"}) {
    makeItems(db_, table);
    Result<TableDef> def = db_.tableDef(table);
    DAO_ASSERT_OK(def);
    // createIndex only builds an Index value; nothing is stored until appendIndex succeeds.
    Index index = def->createIndex("Ndex");
    index.addField("Code");
    DAO_ASSERT_OK(def->appendIndex(index));
  }
  for (const char* table : {"ARSum", "ARLog"}) {
    Result<TableDef> def = db_.tableDef(table);
    DAO_ASSERT_OK(def);
    // The lookup spelling "NDex" differs from the stored "Ndex", and the stored spelling must be
    // returned.
    std::optional<Index> found = def->index("NDex");
    ASSERT_TRUE(found.has_value()) << table;
    EXPECT_EQ(found->name, QStringLiteral("Ndex"));
    ASSERT_EQ(found->fields.size(), 1u);
    EXPECT_EQ(found->fields[0].name, QStringLiteral("Code"));
    // An index appended without setting primary must come back as not primary.
    EXPECT_FALSE(found->primary);
  }
}

TEST_F(DaoCatalog, DuplicatesFailAndChangeNothing) {
  makeItems(db_);
  Result<TableDef> def = db_.tableDef("Items");
  DAO_ASSERT_OK(def);
  Index index = def->createIndex("Ndex");
  index.addField("Code");
  DAO_ASSERT_OK(def->appendIndex(index));
  // Only the letter case changes, so the name still clashes with the stored "Ndex".
  index.name = "NDEX";
  EXPECT_EQ(codeOf(def->appendIndex(index)), ErrorCode::IndexExists);
  // The DDL route must apply the same case-insensitive clash check as appendIndex.
  EXPECT_EQ(codeOf(db_.execute("CREATE INDEX ndex ON Items (Qty)")), ErrorCode::IndexExists);

  TableDef again = db_.createTableDef("ITEMS");
  again.createField("Other", FieldType::Long);
  Status dup = again.append();
  EXPECT_EQ(codeOf(dup), ErrorCode::TableExists);
  EXPECT_EQ(dup.error().number, 3010);
  EXPECT_EQ(codeOf(db_.execute("CREATE TABLE items (X Integer)")), ErrorCode::TableExists);
  // The column already exists as "Code", so "code" counts as a duplicate.
  EXPECT_EQ(codeOf(db_.execute("Alter Table Items Add Column code Text(5)")), ErrorCode::FieldExists);

  Result<TableDef> now = db_.tableDef("Items");
  // Still the three fields from makeItems and the one index appended above, so none of the refused
  // attempts changed anything.
  EXPECT_EQ(now->fields().size(), 3u);
  EXPECT_EQ(now->indexes().size(), 1u);
}

// A table made in the file outside the layer, which the catalog does not list, is not made again
// over it, whichever way a table is made.
TEST_F(DaoCatalog, ATableTheCatalogDoesNotListIsNotMadeAgain) {
  makeItems(db_);
  {
    // Opens the same file directly through SQLite, bypassing db_, so the new table exists in the
    // file but not in the catalog.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file("Data.db").toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "CREATE TABLE Stray (X INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  // All three ways of making a table (DDL text, TableDef append and copyTable) must find the
  // unlisted table and refuse.
  EXPECT_EQ(codeOf(db_.execute("CREATE TABLE stray (Y Integer)")), ErrorCode::TableExists);
  TableDef def = db_.createTableDef("STRAY");
  def.createField("Y", FieldType::Long);
  EXPECT_EQ(codeOf(def.append()), ErrorCode::TableExists);
  EXPECT_EQ(codeOf(db_.copyTable("Items", db_, "Stray")), ErrorCode::TableExists);
  // The stray table stays unlisted, and making another table afterwards still works and lists
  // normally.
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
  makeItems(db_, "Other");
  EXPECT_EQ(*db_.tableNames(), (QStringList{"Items", "Other"}));
}

TEST_F(DaoCatalog, PrimaryFlagAndDeleteIndex) {
  makeItems(db_);
  Result<TableDef> def = db_.tableDef("Items");
  Index primary = def->createIndex("PrimaryKey");
  primary.primary = true;
  primary.addField("Code");
  DAO_ASSERT_OK(def->appendIndex(primary));
  EXPECT_TRUE(def->index("primarykey")->primary);
  // A second index flagged primary is refused as IndexExists even though its name is new, so a
  // table takes at most one primary index.
  Index second = def->createIndex("Other");
  second.primary = true;
  second.addField("Qty");
  Status refused = def->appendIndex(second);
  EXPECT_EQ(codeOf(refused), ErrorCode::IndexExists);
  // The numeric error is checked alongside the code.
  EXPECT_EQ(refused.error().number, 3283);

  // A primary index refuses duplicates.
  addItem(db_, "Items", "A", 1, 1);
  Result<Recordset> rs = db_.openRecordset("Items");
  DAO_ASSERT_OK(rs->addNew());
  DAO_ASSERT_OK(rs->setValue("Code", QString("a")));
  // "a" clashes with the stored "A", so key comparison under the primary index ignores case.
  EXPECT_EQ(codeOf(rs->update()), ErrorCode::DuplicateKey);

  // The index is deleted under an upper-case spelling; deleting it a second time reports
  // NoSuchIndex.
  DAO_ASSERT_OK(def->deleteIndex("PRIMARYKEY"));
  EXPECT_FALSE(def->index("PrimaryKey").has_value());
  EXPECT_EQ(codeOf(def->deleteIndex("PrimaryKey")), ErrorCode::NoSuchIndex);
  // With the index gone, the case-only duplicate "a" is accepted; addItem asserts each step.
  addItem(db_, "Items", "a", 1, 1);
}

TEST_F(DaoCatalog, UniqueIndexOverDuplicatesLeavesNothing) {
  makeItems(db_);
  addItem(db_, "Items", "A", 1, 1);
  addItem(db_, "Items", "A", 2, 2);
  // Two rows already share Code "A", so the unique index cannot be built.
  EXPECT_EQ(codeOf(db_.execute("CREATE UNIQUE INDEX U ON Items (Code)")), ErrorCode::DuplicateKey);
  // The failed build must leave no index behind.
  EXPECT_TRUE(db_.tableDef("Items")->indexes().empty());
}

TEST_F(DaoCatalog, DropRemovesTheTableAndItsIndexes) {
  makeItems(db_);
  DAO_ASSERT_OK(db_.execute("CREATE INDEX Ndex ON Items (Code)"));
  // The table name is given in lower case and the statement ends with a trailing semicolon; both
  // are accepted.
  DAO_ASSERT_OK(db_.execute("DROP TABLE items;"));
  EXPECT_EQ(codeOf(db_.tableDef("Items")), ErrorCode::NoSuchTable);
  EXPECT_EQ(codeOf(db_.execute("DROP TABLE Items")), ErrorCode::NoSuchTable);
  makeItems(db_);
  // A table recreated under the same name gets none of the dropped table's indexes, and the name
  // Ndex is free again.
  EXPECT_TRUE(db_.tableDef("Items")->indexes().empty());
  DAO_EXPECT_OK(db_.execute("CREATE INDEX Ndex ON Items (Code)"));
}

TEST_F(DaoCatalog, DeleteAllEmptiesOnlyThatTable) {
  makeItems(db_);
  addItem(db_, "Items", "a", 1, 1);
  addItem(db_, "Items", "b", 2, 2);
  // Both the "DELETE * FROM" form with a bracketed lowercase name and the plain "delete from" form
  // are accepted.
  DAO_ASSERT_OK(db_.execute("DELETE * FROM [items];"));
  EXPECT_EQ(*db_.openRecordset("Items")->recordCount(), 0);
  addItem(db_, "Items", "c", 3, 3);
  DAO_ASSERT_OK(db_.execute("delete from Items"));
  EXPECT_EQ(*db_.openRecordset("Items")->recordCount(), 0);
  EXPECT_EQ(codeOf(db_.execute("DELETE * FROM Missing")), ErrorCode::NoSuchTable);
}

TEST_F(DaoCatalog, InternalTablesAreHiddenAndReserved) {
  makeItems(db_);
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
  // Internal tables cannot be opened by name, as if they did not exist.
  EXPECT_EQ(codeOf(db_.openRecordset("_dao_tables")), ErrorCode::NoSuchTable);
  EXPECT_EQ(codeOf(db_.openRecordset("sqlite_sequence")), ErrorCode::NoSuchTable);
  // Each of these table names is refused as SyntaxError: reserved-looking prefixes, names with a
  // space or a hyphen, and the empty name.
  for (const char* name : {"_dao_x", "sqlite_x", "_ix1", "_rid", "bad name", "a-b", ""}) {
    SCOPED_TRACE(name);
    TableDef def = db_.createTableDef(name);
    def.createField("A", FieldType::Long);
    EXPECT_EQ(codeOf(def.append()), ErrorCode::SyntaxError);
  }
  TableDef def = db_.createTableDef("T");
  // A field name is refused the same way when it matches a reserved name.
  def.createField("_rid", FieldType::Long);
  EXPECT_EQ(codeOf(def.append()), ErrorCode::SyntaxError);
  // None of the refused appends added a table.
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
}

TEST_F(DaoCatalog, NamesKeepTheirStoredCase) {
  makeItems(db_, "ARSumABC");
  EXPECT_EQ(*db_.tableNames(), QStringList{"ARSumABC"});
  Result<Recordset> rs = db_.openRecordset("arsumabc");
  DAO_ASSERT_OK(rs);
  EXPECT_EQ(rs->fields()[0].name, QStringLiteral("Code"));
  // The fieldIndex lookup ignores case and returns the column position.
  EXPECT_EQ(rs->fieldIndex("CODE"), 0);
}

TEST_F(DaoCatalog, AddedColumnIsSeenAndAcceptsZeroLength) {
  makeItems(db_);
  addItem(db_, "Items", "A", 1, 1);
  // This recordset is opened before the ALTER so that it can be checked against the old shape
  // later.
  Result<Recordset> open = db_.openRecordset("Items");
  DAO_ASSERT_OK(db_.execute("ALTER TABLE Items ADD COLUMN Note Text(20)"));
  Result<TableDef> def = db_.tableDef("Items");
  ASSERT_EQ(def->fields().size(), 4u);
  EXPECT_EQ(def->field(3)->name, QStringLiteral("Note"));
  // A text column added by DDL accepts "", while Code, made through createField, does not.
  EXPECT_TRUE(def->field(3)->allowZeroLength);
  EXPECT_FALSE(def->field(0)->allowZeroLength);

  Result<Recordset> rs = db_.openRecordset("Items");
  // Edits the single row added above, which predates the new column.
  DAO_ASSERT_OK(rs->edit());
  // The row that existed before the ALTER reads Null in the new column.
  EXPECT_TRUE(rs->value("Note")->isNull());
  DAO_EXPECT_OK(rs->setValue("Note", QString("")));
  EXPECT_EQ(codeOf(rs->setValue("Code", QString(""))), ErrorCode::ZeroLengthNotAllowed);
  DAO_EXPECT_OK(rs->update());
  EXPECT_EQ(*rs->value("Note"), Value(QString("")));
  // A recordset opened before the change keeps working with the fields it had.
  EXPECT_EQ(open->fieldCount(), 3);
  // The old recordset can still be edited and updated through its original three fields.
  DAO_EXPECT_OK(open->edit());
  DAO_EXPECT_OK(open->setValue("Qty", 5));
  DAO_EXPECT_OK(open->update());
}

TEST_F(DaoCatalog, CopyToAFolderWithAnApostropheKeepsTypesAndOrderButNoIndexes) {
  // The five fields have distinct types, so the copy can be checked for each type in order.
  TableDef def = db_.createTableDef("Sales");
  def.createField("Code", FieldType::Text, 12);
  def.createField("Qty", FieldType::Integer);
  def.createField("Total", FieldType::Long);
  def.createField("Price", FieldType::Single);
  def.createField("Day", FieldType::Date);
  DAO_ASSERT_OK(def.append());
  DAO_ASSERT_OK(db_.execute("CREATE INDEX Ndex ON Sales (Code)"));
  // Codes go in as C, A, B (not sorted) so the copy can show it keeps row order rather than index
  // order.
  for (const char* code : {"C", "A", "B"}) {
    Result<Recordset> rs = db_.openRecordset("Sales");
    DAO_ASSERT_OK(rs->addNew());
    DAO_ASSERT_OK(rs->setValue("Code", QString(code)));
    // Price is a Single field, so 0.1 is stored at single precision; the check at 295 compares
    // against Value::single(0.1) for that reason.
    DAO_ASSERT_OK(rs->setValue("Price", 0.1));
    DAO_ASSERT_OK(rs->update());
  }
  // A folder name containing apostrophes tests the quoting of paths in the statement form.
  ASSERT_TRUE(QDir(folder_.path()).mkdir("O'Brien's"));
  Database other = create("O'Brien's/Other.db", "");

  // The source name is looked up ignoring case; the copy is named "Sales" in the other database.
  DAO_ASSERT_OK(db_.copyTable("sales", other, "Sales"));
  // "SALES" matches the existing "Sales" in the target, so the copy is refused.
  EXPECT_EQ(codeOf(db_.copyTable("Sales", other, "SALES")), ErrorCode::TableExists);
  // The statement form, with the apostrophe doubled in the quoted path.
  QString path = file("O'Brien's/Other.db");
  // Doubles each apostrophe, because the path goes inside a single-quoted literal.
  path.replace("'", "''");
  DAO_ASSERT_OK(db_.execute("Select * INTO [Sales2] IN '" + path + "' FROM Sales"));

  for (const char* name : {"Sales", "Sales2"}) {
    SCOPED_TRACE(name);
    Result<TableDef> copied = other.tableDef(name);
    DAO_ASSERT_OK(copied);
    ASSERT_EQ(copied->fields().size(), 5u);
    EXPECT_EQ(copied->field(0)->type, FieldType::Text);
    EXPECT_EQ(copied->field(0)->size, 12);
    EXPECT_EQ(copied->field(1)->type, FieldType::Integer);
    EXPECT_EQ(copied->field(2)->type, FieldType::Long);
    EXPECT_EQ(copied->field(3)->type, FieldType::Single);
    EXPECT_EQ(copied->field(4)->type, FieldType::Date);
    // The source had the index Ndex, but neither copy route carries indexes over.
    EXPECT_TRUE(copied->indexes().empty());
    // Rows come back in insertion order C, A, B.
    EXPECT_EQ(codesOf(other, name), (QStringList{"C", "A", "B"}));
    Result<Recordset> rs = other.openRecordset(name);
    EXPECT_EQ(*rs->value("Price"), Value::single(0.1));
    // Object-made text fields still refuse "" in the copy.
    DAO_ASSERT_OK(rs->edit());
    // The copy keeps the source field's refusal of "".
    EXPECT_EQ(codeOf(rs->setValue("Code", QString(""))), ErrorCode::ZeroLengthNotAllowed);
  }
}

TEST_F(DaoCatalog, CopyWithinAFileThenSwap) {
  makeItems(db_, "Year2004");
  addItem(db_, "Year2004", "W1", 1, 1);
  DAO_ASSERT_OK(db_.execute("Select * INTO tmpYear2004 FROM Year2004"));
  // A second SELECT INTO onto the same name is refused rather than overwriting the table.
  EXPECT_EQ(codeOf(db_.execute("Select * INTO tmpYear2004 FROM Year2004")), ErrorCode::TableExists);
  EXPECT_EQ(codeOf(db_.execute("Select * INTO X FROM Missing")), ErrorCode::NoSuchTable);
  DAO_ASSERT_OK(db_.dropTable("Year2004"));
  // The drop-then-rename swap leaves a single table under the old name, holding the copied row.
  DAO_ASSERT_OK(db_.renameTable("tmpYear2004", "Year2004"));
  EXPECT_EQ(*db_.tableNames(), QStringList{"Year2004"});
  EXPECT_EQ(codesOf(db_, "Year2004"), QStringList{"W1"});
  makeItems(db_, "Other");
  // The rename is refused because the new name matches an existing table once case is ignored.
  EXPECT_EQ(codeOf(db_.renameTable("Other", "YEAR2004")), ErrorCode::TableExists);
}

// A table renamed to its own name in other letters keeps its rows, fields and indexes under the new
// spelling.
TEST_F(DaoCatalog, RenameToTheSameNameInOtherLetters) {
  makeItems(db_, "year2004");
  addItem(db_, "year2004", "W1", 1, 1);
  {
    Result<TableDef> def = db_.tableDef("year2004");
    DAO_ASSERT_OK(def);
    Index index = def->createIndex("Ndex");
    index.unique = true;
    index.addField("Code");
    DAO_ASSERT_OK(def->appendIndex(index));
  }
  // The first rename changes only the case, the second repeats the current name, and the third
  // changes the case again. Each call uses the original lowercase name, which lookup must still
  // resolve.
  for (const char* to : {"Year2004", "Year2004", "YEAR2004"}) {
    SCOPED_TRACE(to);
    DAO_ASSERT_OK(db_.renameTable("year2004", to));
    EXPECT_EQ(*db_.tableNames(), QStringList{to});
    EXPECT_EQ(codesOf(db_, to), QStringList{"W1"});
    Result<TableDef> def = db_.tableDef("year2004");
    DAO_ASSERT_OK(def);
    EXPECT_EQ(def->fields().size(), 3u);
    std::optional<Index> index = def->index("NDEX");
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->fields.size(), 1u);
    EXPECT_EQ(index->fields[0].name, QStringLiteral("Code"));
    // The index still holds the table.
    Result<Recordset> rs = db_.openRecordset(to);
    DAO_ASSERT_OK(rs->addNew());
    DAO_ASSERT_OK(rs->setValue("Code", QString("W1")));
    // The unique index made before the renames must still refuse a second W1.
    EXPECT_EQ(codeOf(rs->update()), ErrorCode::DuplicateKey);
  }
  // A fresh connection reads the same catalog.
  engine_->closeAll();
  Database reopened = open("Data.db");
  // The last spelling of the name was persisted.
  EXPECT_EQ(*reopened.tableNames(), QStringList{"YEAR2004"});
  EXPECT_EQ(codesOf(reopened, "year2004"), QStringList{"W1"});
}

TEST_F(DaoCatalog, BadDdlNeverChangesAnything) {
  makeItems(db_);
  // Every statement here must be refused as a whole. This includes "CREATE TABLE X" followed by ";
  // DROP TABLE Items", sizes Text(0) and Text(256), a duplicate column name, and unsupported types
  // or clauses.
  const char* const bad[] = {
      "",
      "DELETE FROM Items WHERE Qty = 1",
      "DELETE Items",
      "DELETE * FROM Items, Other",
      "UPDATE Items SET Qty = 1",
      "CREATE TABLE X (A Memo)",
      "CREATE TABLE X (A Text(0))",
      "CREATE TABLE X (A Text(256))",
      "CREATE TABLE X (A Text(10)",
      "CREATE TABLE X (A Text(10), A Integer)",
      "CREATE TABLE X (A Text(10)); DROP TABLE Items",
      "CREATE TABLE X ()",
      "CREATE TABLE [X (A Integer)",
      "CREATE TABLE X (A Integer) junk",
      "CREATE INDEX I ON Items ()",
      "CREATE INDEX I ON Items (Missing)",
      "CREATE INDEX I ON Missing (Code)",
      "ALTER TABLE Items DROP COLUMN Code",
      "ALTER TABLE Items ADD COLUMN N Currency",
      "DROP TABLE Items Other",
      "DROP INDEX Ndex ON Items",
      "SELECT * FROM Items",
      "SELECT * INTO X IN FROM Items",
      "Select * INTO X FROM Items WHERE 1=1",
      "CREATE TABLE 'X' (A Integer)",
      "CREATE TABLE X (A Integer) \x01",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Status s = db_.execute(QString::fromLatin1(text));
    EXPECT_FALSE(s.ok());
  }
  // After all these refusals there is still no table X, Items keeps its three fields, and it still
  // has no index.
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
  Result<TableDef> def = db_.tableDef("Items");
  EXPECT_EQ(def->fields().size(), 3u);
  EXPECT_TRUE(def->indexes().empty());
}

TEST_F(DaoCatalog, MangledDdlNeverBreaksTheCatalog) {
  // Random cuts, repeats and replaced characters of the server's statements: whatever runs or fails,
  // the catalog must stay readable and in step with SQLite.
  QRandomGenerator random(20050101);
  const QString noise = QStringLiteral("()[],;'* \"0123456789abcXYZ_-");
  for (int round = 0; round < 400; ++round) {
    QString text = QString::fromLatin1(kServerDdl[random.bounded(int(std::size(kServerDdl)))]);
    // Each text gets one to three edits, and the loop stops early if a truncation has emptied the
    // text.
    const int edits = 1 + random.bounded(3);
    for (int e = 0; e < edits && !text.isEmpty(); ++e) {
      const int at = random.bounded(int(text.size()));
      // Case 0 cuts the text at a position. Case 1 inserts a copy of up to 7 characters taken from
      // elsewhere in the text. The default case replaces one character with a punctuation, digit
      // or letter from noise.
      switch (random.bounded(3)) {
        case 0:
          text.truncate(at);
          break;
        case 1:
          text.insert(at, text.mid(random.bounded(int(text.size())), random.bounded(8)));
          break;
        default:
          text[at] = noise[random.bounded(int(noise.size()))];
      }
    }
    (void)db_.execute(text);
  }
  Result<QStringList> names = db_.tableNames();
  DAO_ASSERT_OK(names);
  for (const QString& name : *names) {
    SCOPED_TRACE(name.toStdString());
    Result<TableDef> def = db_.tableDef(name);
    DAO_ASSERT_OK(def);
    Result<Recordset> rs = db_.openRecordset(name);
    DAO_ASSERT_OK(rs);
    // Each listed table must accept a row added with no values set.
    DAO_EXPECT_OK(rs->addNew());
    DAO_EXPECT_OK(rs->update());
    // Removes the indexes before dropping the table, so that deleteIndex is also exercised on each
    // index the mangled statements left behind.
    for (const Index& index : def->indexes()) DAO_EXPECT_OK(def->deleteIndex(index.name));
    DAO_EXPECT_OK(db_.dropTable(name));
  }
  // Dropping every listed table must empty the list, which shows tableNames and dropTable agree.
  EXPECT_TRUE(db_.tableNames()->isEmpty());
}

}  // namespace
}  // namespace dao::test
