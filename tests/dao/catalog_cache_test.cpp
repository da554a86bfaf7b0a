#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>

#include "dao/internal/catalog.h"
#include "dao/internal/database_state.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

// The catalog as the public calls give it: each table, then its fields and indexes, one line each.
QStringList describe(Database& db) {
  Result<QStringList> names = db.tableNames();
  if (!names) return {QStringLiteral("<%1>").arg(names.error().description)};
  QStringList out;
  for (const QString& name : *names) {
    Result<TableDef> def = db.tableDef(name);
    if (!def) {
      out << QStringLiteral("%1 <%2>").arg(name, def.error().description);
      continue;
    }
    out << def->name();
    for (const Field& f : def->fields()) {
      out << QStringLiteral("  %1 %2(%3)%4%5")
                 .arg(f.name, fieldTypeName(f.type))
                 .arg(f.size)
                 .arg(f.allowZeroLength ? " zero-length" : "", f.autoIncrement ? " counter" : "");
    }
    for (const Index& index : def->indexes()) {
      QString line = QStringLiteral("  index ") + index.name + (index.primary ? " primary" : "") +
                     (index.unique ? " unique" : "") + " on";
      for (const IndexField& f : index.fields) line += u' ' + f.name + (f.descending ? " desc" : "");
      out << line;
    }
  }
  return out;
}

// A row added to every table, through a table-type recordset: what a caller does next with the
// tables the catalog lists. A counter field must be numbered.
Status addRowToEveryTable(Database& db) {
  Result<QStringList> names = db.tableNames();
  if (!names) return names.error();
  for (const QString& name : *names) {
    Result<Recordset> rs = db.openRecordset(name);
    if (!rs) return rs.error();
    if (Status s = rs->addNew(); !s) return s;
    if (Status s = rs->update(); !s) return s;
    if (Status s = rs->moveLast(); !s) return s;
    for (const Field& field : rs->fields()) {
      if (!field.autoIncrement) continue;
      Result<Value> number = rs->value(field.name);
      if (!number) return number.error();
      if (number->isNull()) return makeError(ErrorCode::InvalidUseOfNull, name + u'.' + field.name);
    }
  }
  return {};
}

// Data.db holds Items (indexed on Code) and Other, each with a row; Year/History.db holds Log.
class DaoCatalogCache : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    makeItems(db_);
    addItem(db_, "Items", "A", 1, 1);
    DAO_ASSERT_OK(db_.execute("CREATE INDEX Ndex ON Items (Code)"));
    makeItems(db_, "Other");
    addItem(db_, "Other", "O", 1, 1);
    ASSERT_TRUE(QDir(folder_.path()).mkdir("Year"));
    history_ = create("Year/History.db", "local");
    makeItems(history_, "Log");
    addItem(history_, "Log", "H", 1, 1);
  }

  // The catalog of Data.db as a connection of its own reads it from the file.
  QStringList fromTheFile() {
    Engine other;
    Result<Database> db = other.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
    if (!db) return {QStringLiteral("<%1>").arg(db.error().description)};
    return describe(*db);
  }

  // The schema version of a file as a connection of its own reads it.
  int versionOfTheFile(const QString& relative = QStringLiteral("Data.db")) {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(file(relative).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const int version = opened == SQLITE_OK ? versionOf(raw, "main") : -1;
    sqlite3_close(raw);
    return version;
  }
  // The schema version of a handle's file where its statements run now (inside a transaction: as the
  // transaction has left it).
  static int versionSeenBy(Database& db) {
    Result<internal::Target> target = internal::targetOf(db, false);
    return target ? versionOf(target->exec->db(), target->schema) : -1;
  }
  static int versionOf(sqlite3* db, const std::string& schema) {
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, ("PRAGMA \"" + schema + "\".schema_version").c_str(), -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
  }

  // What the layer keeps about `table` of Data.db.
  std::shared_ptr<const internal::TableInfo> cached(const QString& table) {
    Result<internal::Target> target = internal::targetOf(db_, false);
    if (!target) return nullptr;
    Result<std::shared_ptr<const internal::TableInfo>> info = internal::findTable(*target, table);
    return info ? *info : nullptr;
  }

  Database history_;
};

// A schema change of Data.db through `db`, a handle of it (History.db: `history`). Other is never
// touched.
struct SchemaChange {
  const char* name;
  std::function<Status(Database& db, Database& history)> run;
};

const SchemaChange kSchemaChanges[] = {
    {"CreateTable",
     [](Database& db, Database&) { return db.execute("CREATE TABLE Fresh (Code Text(10), Day Date)"); }},
    {"CreateTableAndIndexesByObjects",
     [](Database& db, Database&) -> Status {
       TableDef def = db.createTableDef("Fresh");
       def.createField("No", FieldType::Long).autoIncrement = true;
       def.createField("Code", FieldType::Text, 10).allowZeroLength = true;
       if (Status s = def.append(); !s) return s;
       Index primary = def.createIndex("PrimaryKey");
       primary.primary = true;
       primary.addField("No");
       if (Status s = def.appendIndex(primary); !s) return s;
       Index byCode = def.createIndex("Ndex");
       byCode.addField("Code", true);
       byCode.addField("No");
       return def.appendIndex(byCode);
     }},
    {"CreateIndex", [](Database& db, Database&) { return db.execute("CREATE INDEX Ndex1 ON Items (Qty)"); }},
    {"DeleteIndex",
     [](Database& db, Database&) -> Status {
       Result<TableDef> def = db.tableDef("Items");
       if (!def) return def.error();
       return def->deleteIndex("NDEX");
     }},
    {"IndexesMadeThenOneDeleted",
     [](Database& db, Database&) -> Status {
       if (Status s = db.execute("CREATE INDEX Ndex1 ON Items (Qty)"); !s) return s;
       if (Status s = db.execute("CREATE UNIQUE INDEX Ndex2 ON Items (Amount DESC, Code)"); !s) return s;
       Result<TableDef> def = db.tableDef("Items");
       if (!def) return def.error();
       return def->deleteIndex("Ndex1");
     }},
    {"AddColumn",
     [](Database& db, Database&) { return db.execute("ALTER TABLE Items ADD COLUMN Note Text(20)"); }},
    {"DropTable", [](Database& db, Database&) { return db.execute("DROP TABLE Items"); }},
    {"DropAndMakeAgain",
     [](Database& db, Database&) -> Status {
       if (Status s = db.dropTable("Items"); !s) return s;
       return db.execute("CREATE TABLE ITEMS (Price Double, Code Text(10))");
     }},
    {"Rename", [](Database& db, Database&) { return db.renameTable("Items", "Goods"); }},
    {"RenameInOtherLetters", [](Database& db, Database&) { return db.renameTable("items", "ITEMS"); }},
    {"CopyWithinTheFile",
     [](Database& db, Database&) { return db.execute("Select * INTO ItemsCopy FROM Items"); }},
    {"CopyThenSwap",
     [](Database& db, Database&) -> Status {
       if (Status s = db.copyTable("Items", db, "tmpItems"); !s) return s;
       if (Status s = db.dropTable("Items"); !s) return s;
       return db.renameTable("tmpItems", "Items");
     }},
    {"CopyFromAnotherFile",
     [](Database& db, Database& history) { return history.copyTable("Log", db, "Log"); }},
};

// How a change is made: on its own, inside a transaction, inside a savepoint of one (a nested
// transaction), through another handle of the file, or inside a transaction of another file that the
// file is attached to.
enum class Way {
  Alone,
  InATransaction,
  InASavepoint,
  ThroughAnotherHandle,
  AttachedToAnotherFilesTransaction
};

struct ChangeCase {
  SchemaChange change;
  Way way;
};

std::string caseName(const ChangeCase& c) {
  static const char* const kWays[] = {"Alone", "InATransaction", "InASavepoint", "ThroughAnotherHandle",
                                      "AttachedToAnotherFilesTransaction"};
  return std::string(c.change.name) + kWays[static_cast<int>(c.way)];
}

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << caseName(c);
}

std::vector<ChangeCase> changeCases(std::initializer_list<Way> ways) {
  std::vector<ChangeCase> cases;
  for (const SchemaChange& change : kSchemaChanges)
    for (Way way : ways) cases.push_back({change, way});
  return cases;
}

class DaoOwnSchemaChanges : public DaoCatalogCache, public ::testing::WithParamInterface<ChangeCase> {};

// The layer's own schema changes keep what it knows about the tables they do not touch, and leave the
// catalog as the file holds it.
TEST_P(DaoOwnSchemaChanges, KeepTheOtherTablesAndMatchTheFile) {
  const ChangeCase& c = GetParam();
  const QStringList before = describe(db_);
  ASSERT_EQ(before, fromTheFile());
  const std::shared_ptr<const internal::TableInfo> other = cached("Other");
  ASSERT_TRUE(other);
  switch (c.way) {
    case Way::Alone:
      DAO_ASSERT_OK(c.change.run(db_, history_));
      break;
    case Way::InATransaction: {
      Result<Transaction> tx = db_.beginTransaction();
      DAO_ASSERT_OK(tx);
      DAO_ASSERT_OK(c.change.run(db_, history_));
      EXPECT_NE(describe(db_), before) << "the change shows inside the transaction";
      DAO_ASSERT_OK(tx->commit());
      break;
    }
    case Way::InASavepoint: {
      Result<Transaction> outer = db_.beginTransaction();
      DAO_ASSERT_OK(outer);
      {
        Result<Transaction> inner = db_.beginTransaction();
        DAO_ASSERT_OK(inner);
        DAO_ASSERT_OK(c.change.run(db_, history_));
        DAO_ASSERT_OK(inner->commit());
      }
      EXPECT_NE(describe(db_), before) << "the change shows inside the outer transaction";
      DAO_ASSERT_OK(outer->commit());
      break;
    }
    case Way::ThroughAnotherHandle: {
      Database handle = open("Data.db");
      DAO_ASSERT_OK(c.change.run(handle, history_));
      break;
    }
    case Way::AttachedToAnotherFilesTransaction: {
      Result<Transaction> tx = history_.beginTransaction({db_});
      DAO_ASSERT_OK(tx);
      DAO_ASSERT_OK(c.change.run(db_, history_));
      DAO_ASSERT_OK(tx->commit());
      break;
    }
  }
  const QStringList after = describe(db_);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, fromTheFile());
  EXPECT_EQ(cached("Other").get(), other.get()) << "the untouched table's entry was read again";
  DAO_EXPECT_OK(addRowToEveryTable(db_));
  EXPECT_EQ(codesOf(db_, "Other"), (QStringList{"O", "<null>"}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DaoOwnSchemaChanges,
    ::testing::ValuesIn(changeCases({Way::Alone, Way::InATransaction, Way::InASavepoint,
                                     Way::ThroughAnotherHandle, Way::AttachedToAnotherFilesTransaction})),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return caseName(info.param); });

class DaoRolledBackSchemaChanges : public DaoCatalogCache,
                                   public ::testing::WithParamInterface<ChangeCase> {};

// A schema change rolled back leaves the catalog as the file holds it, also when another connection
// then brings the file to the schema version the change had reached; the same change then succeeds.
TEST_P(DaoRolledBackSchemaChanges, LeaveTheCatalogAsTheFileHoldsIt) {
  const ChangeCase& c = GetParam();
  const QStringList before = describe(db_);
  ASSERT_EQ(before, fromTheFile());
  int reached = -1;
  const auto change = [&](Database& db) {
    DAO_ASSERT_OK(c.change.run(db, history_));
    EXPECT_NE(describe(db), before);
    reached = versionSeenBy(db);
  };
  switch (c.way) {
    case Way::InASavepoint: {
      // The savepoint of an outer transaction that goes on and commits.
      Result<Transaction> outer = db_.beginTransaction();
      DAO_ASSERT_OK(outer);
      {
        Result<Transaction> inner = db_.beginTransaction();
        DAO_ASSERT_OK(inner);
        change(db_);
      }
      EXPECT_EQ(describe(db_), before);
      DAO_ASSERT_OK(outer->commit());
      break;
    }
    case Way::AttachedToAnotherFilesTransaction: {
      Result<Transaction> tx = history_.beginTransaction({db_});
      DAO_ASSERT_OK(tx);
      change(db_);
      break;
    }
    default: {
      Result<Transaction> tx = db_.beginTransaction();
      DAO_ASSERT_OK(tx);
      change(db_);
      break;
    }
  }
  ASSERT_EQ(fromTheFile(), before);
  {
    Engine second;
    Result<Database> other = second.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
    DAO_ASSERT_OK(other);
    for (int n = 1; versionOfTheFile() < reached; ++n)
      DAO_ASSERT_OK(other->execute(QStringLiteral("CREATE INDEX Filler%1 ON Other (Qty)").arg(n)));
  }
  ASSERT_EQ(versionOfTheFile(), reached);
  EXPECT_EQ(describe(db_), fromTheFile());
  DAO_EXPECT_OK(addRowToEveryTable(db_));

  DAO_ASSERT_OK(c.change.run(db_, history_));
  EXPECT_EQ(describe(db_), fromTheFile());
}

INSTANTIATE_TEST_SUITE_P(Changes, DaoRolledBackSchemaChanges,
                         ::testing::ValuesIn(changeCases({Way::InATransaction, Way::InASavepoint,
                                                          Way::AttachedToAnotherFilesTransaction})),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                           return caseName(info.param);
                         });

// Two connections to one file (two engines) take turns at schema changes: each sees the other's.
TEST_F(DaoCatalogCache, TwoConnectionsTakingTurnsAtSchemaChangesSeeEachOthers) {
  Engine second;
  Result<Database> opened = second.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  DAO_ASSERT_OK(opened);
  Database other = *opened;
  struct Turn {
    const char* name;
    Database* db;
    std::function<Status(Database&)> change;
  };
  const Turn turns[] = {
      {"OtherAddsAColumn", &other,
       [](Database& db) { return db.execute("ALTER TABLE Items ADD COLUMN Note Text(20)"); }},
      {"ThisAddsAColumnAfterIt", &db_,
       [](Database& db) { return db.execute("ALTER TABLE Items ADD COLUMN Price Double"); }},
      {"ThisIndexesAnotherTable", &db_,
       [](Database& db) { return db.execute("CREATE INDEX Ndex ON Other (Qty)"); }},
      {"OtherMakesATableAgain", &other,
       [](Database& db) -> Status {
         if (Status s = db.dropTable("Other"); !s) return s;
         return db.execute("CREATE TABLE Other (X Integer, Y Text(5))");
       }},
      {"ThisRenamesIt", &db_, [](Database& db) { return db.renameTable("Other", "Renamed"); }},
      {"OtherIndexesTheRenamedTable", &other,
       [](Database& db) { return db.execute("CREATE INDEX NdexX ON Renamed (X)"); }},
      {"ThisSwapsACopyInATransaction", &db_,
       [](Database& db) -> Status {
         Result<Transaction> tx = db.beginTransaction();
         if (!tx) return tx.error();
         if (Status s = db.copyTable("Renamed", db, "tmpRenamed"); !s) return s;
         if (Status s = db.dropTable("Renamed"); !s) return s;
         if (Status s = db.renameTable("tmpRenamed", "Renamed"); !s) return s;
         return tx->commit();
       }},
      {"OtherDropsAColumnsTable", &other, [](Database& db) { return db.dropTable("Items"); }},
  };
  ASSERT_EQ(describe(db_), describe(other));
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.name);
    const QStringList before = describe(*turn.db);
    DAO_ASSERT_OK(turn.change(*turn.db));
    const QStringList file = fromTheFile();
    EXPECT_NE(file, before);
    EXPECT_EQ(describe(db_), file);
    EXPECT_EQ(describe(other), file);
    DAO_EXPECT_OK(addRowToEveryTable(db_));
    DAO_EXPECT_OK(addRowToEveryTable(other));
  }
}

// A restore puts an earlier copy of the file in its place while every handle is closed. The copy was
// changed as often as the file since they parted, so both are at the same schema version with other
// tables: the file opened again has the catalog of the copy.
TEST_F(DaoCatalogCache, AFileReopenedAfterARestoreHasTheRestoredCatalog) {
  engine_->closeAll();
  ASSERT_TRUE(QFile::copy(file("Data.db"), file("Backup.db")));
  {
    Database backup = open("Backup.db");
    DAO_ASSERT_OK(backup.execute("CREATE INDEX Ndex1 ON Other (Qty)"));
    const QStringList restored = describe(backup);
    backup.close();

    db_ = open("Data.db");
    ASSERT_EQ(describe(db_), fromTheFile());
    DAO_ASSERT_OK(db_.execute("CREATE INDEX Ndex1 ON Items (Qty)"));
    ASSERT_EQ(describe(db_), fromTheFile());
    ASSERT_NE(describe(db_), restored);
    ASSERT_EQ(versionOfTheFile(), versionOfTheFile("Backup.db"));

    engine_->closeAll();
    DAO_ASSERT_OK(engine_->replaceFile(file("Backup.db"), file("Data.db")));
    db_ = open("Data.db");
    EXPECT_EQ(describe(db_), restored);
  }
  EXPECT_EQ(describe(db_), fromTheFile());
  DAO_EXPECT_OK(addRowToEveryTable(db_));
  DAO_ASSERT_OK(db_.execute("ALTER TABLE Other ADD COLUMN Note Text(20)"));
  EXPECT_EQ(describe(db_), fromTheFile());
}

// A table's stamp stays while nothing changes its definition, and moves with every way it can change.
TEST_F(DaoCatalogCache, ATablesStampMovesOnlyWhenItsDefinitionChanges) {
  Engine second;
  Result<Database> opened = second.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
  DAO_ASSERT_OK(opened);
  Database other = *opened;
  struct Step {
    const char* name;
    std::function<Status()> change;
    bool moves;
  };
  const Step steps[] = {
      {"RowsAdded", [&] { addItem(db_, QStringLiteral("Items"), QStringLiteral("A"), 1, 1); return Status(); },
       false},
      {"AnotherTableChanged", [&] { return db_.execute("ALTER TABLE Other ADD COLUMN Note Text(20)"); }, false},
      {"AnotherTableIndexed", [&] { return db_.execute("CREATE INDEX NdexStamp ON Other (Qty)"); }, false},
      {"AColumnAdded", [&] { return db_.execute("ALTER TABLE Items ADD COLUMN Note Text(20)"); }, true},
      {"AnIndexAdded", [&] { return db_.execute("CREATE INDEX NdexStamp ON Items (Qty)"); }, true},
      {"AColumnAddedAndRolledBack",
       [&]() -> Status {
         Result<Transaction> tx = db_.beginTransaction();
         if (!tx) return tx.error();
         if (Status s = db_.execute("ALTER TABLE Items ADD COLUMN Price Double"); !s) return s;
         tx->rollback();
         return {};
       },
       true},
      {"ChangedThroughAnotherConnection",
       [&] { return other.execute("ALTER TABLE Items ADD COLUMN Price Double"); }, true},
      {"SwappedForACopy",
       [&]() -> Status {
         if (Status s = db_.copyTable("Items", db_, "tmpItems"); !s) return s;
         if (Status s = db_.dropTable("Items"); !s) return s;
         return db_.renameTable("tmpItems", "Items");
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Result<TableStamp> before = db_.tableStamp(QStringLiteral("ITEMS"));
    DAO_ASSERT_OK(before);
    EXPECT_TRUE(before->exists());
    DAO_ASSERT_OK(step.change());
    Result<TableStamp> after = db_.tableStamp(QStringLiteral("Items"));
    DAO_ASSERT_OK(after);
    EXPECT_EQ(*before == *after, !step.moves);
  }
  // A missing table's stamp is equal to none, not even its own.
  Result<TableStamp> missing = db_.tableStamp(QStringLiteral("Missing"));
  DAO_ASSERT_OK(missing);
  EXPECT_FALSE(missing->exists());
  EXPECT_FALSE(*missing == *missing);
  // A stamp of a dropped table stays unequal to that of a new table of the same name.
  Result<TableStamp> old = db_.tableStamp(QStringLiteral("Other"));
  DAO_ASSERT_OK(old);
  DAO_ASSERT_OK(db_.dropTable(QStringLiteral("Other")));
  EXPECT_FALSE(old->exists());
  makeItems(db_, QStringLiteral("Other"));
  Result<TableStamp> remade = db_.tableStamp(QStringLiteral("Other"));
  DAO_ASSERT_OK(remade);
  EXPECT_FALSE(*old == *remade);
}

}  // namespace
}  // namespace dao::test
