#include <sqlite3.h>

#include <QDir>

#include <functional>
#include <optional>

#include "dao/internal/database_state.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

// What the layer keeps between calls (statement texts, prepared statements, rows read, attached files,
// planner statistics) and the changes that must make it let go.
class DaoCaches : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    makeItems(db_);
    int qty = 1;
    for (const char* code : {"A", "B", "C", "D", "E"}) addItem(db_, "Items", code, qty * 10.0, qty), ++qty;
  }

  Recordset dynaset(Database& db, const Query& query) {
    Result<Recordset> rs = db.openRecordset(query, RecordsetType::Dynaset);
    EXPECT_TRUE(rs.ok()) << (rs.ok() ? "" : rs.error().description.toStdString());
    return rs.ok() ? *rs : Recordset();
  }

  // The value of `field` in the row of `code`, read through a recordset of its own.
  Value stored(Database& db, const QString& code, const QString& field) {
    Recordset rs = dynaset(db, Query("Items").where("Code = ?", {code}));
    Result<Value> v = rs.value(field);
    return v.ok() ? *v : Value(QString("<error>"));
  }

  // Column `column` of every row `sql` gives on a file, read through a connection of its own; the error
  // message when it does not run.
  static QStringList raw(const QString& path, const std::string& sql, int column = 0) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    } else {
      out << QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }
  static QString planOf(const QString& path, const char* select) {
    return raw(path, std::string("EXPLAIN QUERY PLAN ") + select, 3).join(u'\n');
  }
};

TEST_F(DaoCaches, QueriesFollowAColumnAddedThroughTheLayer) {
  const auto query = [] { return Query("Items").where("Qty >= ?", {1}).orderBy("Code DESC"); };
  for (RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    Result<Recordset> rs = db_.openRecordset(query(), type);
    DAO_ASSERT_OK(rs);
    EXPECT_EQ(rs->fieldCount(), 3);
  }
  EXPECT_EQ(
      codeOf(db_.openRecordset(Query("Items").where("Note = ?", {QString("x")}), RecordsetType::Dynaset)),
      ErrorCode::NoSuchField);
  Recordset before = dynaset(db_, query());

  DAO_ASSERT_OK(db_.execute("ALTER TABLE Items ADD COLUMN Note Text(20)"));
  for (RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    SCOPED_TRACE(static_cast<int>(type));
    Result<Recordset> rs = db_.openRecordset(query(), type);
    DAO_ASSERT_OK(rs);
    EXPECT_EQ(rs->fieldCount(), 4);
    EXPECT_EQ(*rs->value("Code"), Value(QString("E")));
    EXPECT_TRUE(rs->value("Note")->isNull());
  }
  Recordset e = dynaset(db_, query());
  DAO_ASSERT_OK(e.edit());
  DAO_ASSERT_OK(e.setValue("Note", QString("x")));
  DAO_ASSERT_OK(e.update());
  Recordset noted = dynaset(db_, Query("Items").where("Note = ?", {QString("x")}));
  EXPECT_EQ(codes(noted), QStringList{"E"});

  // A recordset opened before the change goes on with the fields it had.
  EXPECT_EQ(before.fieldCount(), 3);
  DAO_ASSERT_OK(before.moveNext());
  DAO_ASSERT_OK(before.edit());
  DAO_ASSERT_OK(before.setValue("Amount", 4.5));
  DAO_ASSERT_OK(before.update());
  EXPECT_EQ(stored(db_, "D", "Amount"), Value::dbl(4.5));
}

TEST_F(DaoCaches, QueriesAndUpdatesFollowATableMadeAgainElsewhere) {
  // The same texts run on the first layout, so whatever is kept for them is kept now.
  const auto byQty = [] { return Query("Items").where("Qty < ?", {3}); };
  Recordset old = dynaset(db_, byQty());
  EXPECT_EQ(codes(old), (QStringList{"A", "B"}));
  Recordset a = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
  DAO_ASSERT_OK(a.edit());
  DAO_ASSERT_OK(a.setValue("Amount", 11.0));  // the second field
  DAO_ASSERT_OK(a.update());

  // Another connection drops the table and makes one of the same name, Price now the second field.
  {
    Engine other;
    Database db = *other.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
    DAO_ASSERT_OK(db.dropTable("Items"));
    DAO_ASSERT_OK(db.execute("CREATE TABLE Items (Code Text(10), Price Double, Amount Double)"));
    Result<Recordset> rs = db.openRecordset("Items");
    DAO_ASSERT_OK(rs->addNew());
    DAO_ASSERT_OK(rs->setValue("Code", QString("A")));
    DAO_ASSERT_OK(rs->setValue("Amount", 1.0));
    DAO_ASSERT_OK(rs->update());
  }

  EXPECT_EQ(codeOf(db_.openRecordset(byQty(), RecordsetType::Dynaset)), ErrorCode::NoSuchField);
  Recordset fresh = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
  EXPECT_EQ(fresh.fieldCount(), 3);
  DAO_ASSERT_OK(fresh.edit());
  DAO_ASSERT_OK(fresh.setValue("Price", 5.0));  // the second field again
  DAO_ASSERT_OK(fresh.update());
  EXPECT_EQ(stored(db_, "A", "Price"), Value::dbl(5));
  EXPECT_EQ(stored(db_, "A", "Amount"), Value::dbl(1));
}

class DaoEditRereads;

// How the stored row changes between the read that made it current and edit().
struct ChangeCase {
  const char* name;
  bool inTransaction;
  std::function<void(DaoEditRereads&)> change;
  double expected;  // Amount of row A at edit()
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class DaoEditRereads : public DaoCaches, public ::testing::WithParamInterface<ChangeCase> {
 public:
  // Sets Amount of row A through `db`.
  void set(Database& db, double amount) {
    Recordset rs = dynaset(db, Query("Items").where("Code = ?", {QString("A")}));
    DAO_ASSERT_OK(rs.edit());
    DAO_ASSERT_OK(rs.setValue("Amount", amount));
    DAO_ASSERT_OK(rs.update());
  }
  void throughAnotherHandle(double amount) {
    Database other = open("Data.db");
    set(other, amount);
  }
  void throughANestedTransaction(double amount) {
    Transaction inner = std::move(db_.beginTransaction()).value();
    set(db_, amount);
    DAO_ASSERT_OK(inner.commit());
  }
  void throughAnotherConnection(double amount) {
    Engine second;
    Database other = *second.defaultWorkspace().openDatabase(file("Data.db"), OpenMode::Shared, "pw");
    set(other, amount);
  }
};

TEST_P(DaoEditRereads, EditStartsFromTheStoredRow) {
  const ChangeCase& c = GetParam();
  std::optional<Transaction> tx;
  if (c.inTransaction) tx.emplace(std::move(db_.beginTransaction()).value());
  Recordset rs = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
  EXPECT_EQ(*rs.value("Amount"), Value::dbl(10));
  c.change(*this);
  DAO_ASSERT_OK(rs.edit());
  EXPECT_EQ(*rs.value("Amount"), Value::dbl(c.expected));
  DAO_ASSERT_OK(rs.setValue("Qty", 7));
  DAO_ASSERT_OK(rs.update());
  EXPECT_EQ(*rs.value("Amount"), Value::dbl(c.expected));
  if (tx) DAO_ASSERT_OK(tx->commit());
  EXPECT_EQ(stored(db_, "A", "Amount"), Value::dbl(c.expected));
  EXPECT_EQ(stored(db_, "A", "Qty"), Value::integer(7));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DaoEditRereads,
    ::testing::Values(
        ChangeCase{"UnchangedInATransaction", true, [](DaoEditRereads&) {}, 10},
        ChangeCase{"OtherHandle", false, [](DaoEditRereads& t) { t.throughAnotherHandle(21); }, 21},
        ChangeCase{"OtherHandleInTheTransaction", true, [](DaoEditRereads& t) { t.throughAnotherHandle(22); },
                   22},
        ChangeCase{"NestedTransaction", true, [](DaoEditRereads& t) { t.throughANestedTransaction(23); }, 23},
        ChangeCase{"AnotherConnection", false, [](DaoEditRereads& t) { t.throughAnotherConnection(24); },
                   24}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(DaoCaches, RowReadInsideASavepointThatIsRolledBackIsReadAgain) {
  Transaction outer = std::move(db_.beginTransaction()).value();
  Recordset rs;
  {
    Transaction inner = std::move(db_.beginTransaction()).value();
    Recordset writer = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
    DAO_ASSERT_OK(writer.edit());
    DAO_ASSERT_OK(writer.setValue("Amount", 99.0));
    DAO_ASSERT_OK(writer.update());
    rs = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
    EXPECT_EQ(*rs.value("Amount"), Value::dbl(99));
  }
  DAO_ASSERT_OK(rs.edit());
  EXPECT_EQ(*rs.value("Amount"), Value::dbl(10));
  DAO_ASSERT_OK(outer.commit());
}

TEST_F(DaoCaches, EditAfterUpdateSeesWhatOthersWroteSince) {
  Transaction tx = std::move(db_.beginTransaction()).value();
  Recordset rs = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
  DAO_ASSERT_OK(rs.edit());
  DAO_ASSERT_OK(rs.setValue("Qty", 7));
  DAO_ASSERT_OK(rs.update());
  DAO_ASSERT_OK(rs.edit());
  EXPECT_EQ(*rs.value("Qty"), Value::integer(7));
  rs.cancelUpdate();
  Database other = open("Data.db");
  Recordset writer = dynaset(other, Query("Items").where("Code = ?", {QString("A")}));
  DAO_ASSERT_OK(writer.edit());
  DAO_ASSERT_OK(writer.setValue("Amount", 55.0));
  DAO_ASSERT_OK(writer.update());
  DAO_ASSERT_OK(rs.edit());
  EXPECT_EQ(*rs.value("Amount"), Value::dbl(55));
  EXPECT_EQ(*rs.value("Qty"), Value::integer(7));
  DAO_ASSERT_OK(tx.commit());
}

TEST_F(DaoCaches, AFirstRowFoundBeforeIsNotKeptOnceAnEarlierRowMeetsTheCondition) {
  const auto firstFrom = [this](int qty) {
    Recordset rs = dynaset(db_, Query("Items").where("Qty >= ?", {qty}).select({"Code", "Qty"}).firstRow());
    Result<Value> code = rs.value("Code");
    return rs.eof() || !code.ok() ? QString("<none>") : code->toTextOr();
  };
  ASSERT_EQ(firstFrom(3), QString("C"));
  ASSERT_EQ(firstFrom(3), QString("C"));  // found again, now from what the layer remembers

  // An update of a condition field makes an earlier row the first.
  {
    Recordset a = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
    ASSERT_TRUE(a.edit().ok());
    ASSERT_TRUE(a.setValue("Qty", 9).ok());
    ASSERT_TRUE(a.update().ok());
  }
  EXPECT_EQ(firstFrom(3), QString("A"));

  // A rollback brings back a deleted earlier row.
  {
    Result<Transaction> tx = db_.beginTransaction();
    ASSERT_TRUE(tx.ok());
    Recordset a = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
    ASSERT_TRUE(a.deleteRow().ok());
    EXPECT_EQ(firstFrom(3), QString("C"));
  }
  EXPECT_EQ(firstFrom(3), QString("A"));

  // The remembered row no longer meeting the condition is not given.
  {
    Recordset a = dynaset(db_, Query("Items").where("Code = ?", {QString("A")}));
    ASSERT_TRUE(a.edit().ok());
    ASSERT_TRUE(a.setValue("Qty", 0).ok());
    ASSERT_TRUE(a.update().ok());
  }
  EXPECT_EQ(firstFrom(3), QString("C"));
  EXPECT_EQ(firstFrom(6), QString("<none>"));
}

// The same condition text over another client-chosen column is another condition: the first row
// found for one column is not given for the other. Another choice of fields reads the same rows.
TEST_F(DaoCaches, AFirstRowIsRememberedForTheColumnsItsConditionNamed) {
  const auto first = [this](const QString& column, std::vector<QString> fields = {}) {
    Query query("Items");
    query.column(column);
    Recordset rs = dynaset(db_, query.where("{0} >= ?", {3}).select(std::move(fields)).firstRow());
    Result<Value> code = rs.value("Code");
    return rs.eof() || !code.ok() ? QString("<none>") : code->toTextOr();
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);  // the second round finds what the first remembered
    EXPECT_EQ(first("Qty"), QString("C"));
    EXPECT_EQ(first("Amount"), QString("A"));
    EXPECT_EQ(first("Qty", {"Code", "Amount"}), QString("C"));
    EXPECT_EQ(first("Amount", {"Code", "Qty"}), QString("A"));
    EXPECT_EQ(first("Qty", {"Code"}), QString("C"));
  }
}

// A statement the layer holds through a call (a dynaset's select while its first row is read, a
// catalog insert while the field rows are written) is lent out by the cache: the cache clearing itself
// when full keeps it, and the same text asked for meanwhile gets a statement of its own.
TEST_F(DaoCaches, AHeldStatementIsNeitherDroppedNorSharedByTheCache) {
  using internal::Activity;
  using internal::Connection;
  const std::shared_ptr<Connection> kept = internal::Access::state(db_)->conn;
  Connection& conn = *kept;
  {
    Result<internal::Statement> held = conn.prepare(std::string_view("SELECT ?"), Activity::Read);
    Result<internal::Statement> again = conn.prepare(std::string_view("SELECT ?"), Activity::Read);
    ASSERT_TRUE(held.ok() && again.ok());
    held->bindInt64(0, 1);
    again->bindInt64(0, 2);
    for (std::size_t i = 0; i < 2 * Connection::kStatementCacheLimit; ++i)
      ASSERT_TRUE(conn.prepare("SELECT " + std::to_string(i), Activity::Read).ok());
    ASSERT_TRUE(held->step(Activity::Read).valueOr(false));
    EXPECT_EQ(held->int64(0), 1);
    ASSERT_TRUE(again->step(Activity::Read).valueOr(false));
    EXPECT_EQ(again->int64(0), 2);
  }

  // A table whose statements were never prepared, and a cache one short of its limit: the dynaset's
  // select fills it, and the statement that reads its first row finds it full.
  DAO_ASSERT_OK(db_.copyTable("Items", db_, "Fresh"));
  for (int i = 0; conn.cachedStatementCount() < Connection::kStatementCacheLimit - 1; ++i)
    ASSERT_TRUE(conn.prepare("CREATE TABLE T" + std::to_string(i) + " (X INTEGER)", Activity::Ddl).ok());
  Recordset rs = dynaset(db_, Query("Fresh"));
  EXPECT_EQ(codes(rs), (QStringList{"A", "B", "C", "D", "E"}));

  // The connection closing under a held statement leaves it to its borrower to finalize.
  Result<internal::Statement> held = conn.prepare(std::string_view("SELECT 1"), Activity::Read);
  ASSERT_TRUE(held.ok());
  engine_->closeAll();
  EXPECT_FALSE(db_.isOpen());
}

TEST_F(DaoCaches, FieldAndTableNamesIgnoreCaseAsQStringDoes) {
  DAO_ASSERT_OK(db_.execute("CREATE TABLE Kinds (Kind Text(5), KindCode Integer, Code Text(5))"));
  Result<Recordset> rs = db_.openRecordset("Kinds");
  DAO_ASSERT_OK(rs);
  // U+212A (Kelvin sign) folds to "k"; U+0130 and U+0131 do not fold to "i".
  const QString keys[] = {"Kind",
                          "kind",
                          "KIND",
                          "kINDcODE",
                          "code",
                          "Cod",
                          "Codes",
                          "",
                          "Kind ",
                          QString::fromUtf16(u"\u212Aind"),
                          QString::fromUtf16(u"K\u0130nd"),
                          QString::fromUtf16(u"K\u0131nd")};
  for (int round = 0; round < 2; ++round) {
    for (const QString& key : keys) {
      SCOPED_TRACE(key.toStdString());
      int expected = -1;
      for (int i = 0; i < rs->fieldCount() && expected < 0; ++i)
        if (rs->fields()[i].name.compare(key, Qt::CaseInsensitive) == 0) expected = i;
      EXPECT_EQ(rs->fieldIndex(key), expected);
      EXPECT_EQ(db_.openRecordset(key).ok(),
                key.compare(QStringLiteral("Kinds"), Qt::CaseInsensitive) == 0 ||
                    key.compare(QStringLiteral("Items"), Qt::CaseInsensitive) == 0);
    }
  }
  for (const QString& key :
       {QStringLiteral("kinds"), QStringLiteral("KINDS"), QString::fromUtf16(u"\u212Ainds")})
    EXPECT_TRUE(db_.openRecordset(key).ok()) << key.toStdString();
}

TEST_F(DaoCaches, AKeptAttachmentLocksNothingOutsideItsTransactions) {
  ASSERT_TRUE(QDir(folder_.path()).mkdir("Year"));
  Database history = create("Year/History.db", "local");
  makeItems(history, "Log");
  struct Step {
    const char* name;
    std::function<Status()> run;
  };
  const Step alone[] = {
      {"Tx",
       [&]() -> Status {
         Result<Transaction> tx = db_.beginTransaction();
         if (!tx) return tx.error();
         addItem(db_, "Items", "F", 1, 1);
         return tx->commit();
       }},
      {"Ddl", [&] { return db_.execute("CREATE TABLE Other (X Integer)"); }},
  };
  for (const Step& step : alone) {
    SCOPED_TRACE(step.name);
    {
      Transaction both = std::move(db_.beginTransaction({history})).value();
      addItem(history, "Log", step.name, 1, 1);
      DAO_ASSERT_OK(both.commit());
    }
    // The history file busy in a transaction of its own while this file goes on alone.
    Transaction own = std::move(history.beginTransaction()).value();
    addItem(history, "Log", "Y", 1, 1);
    DAO_EXPECT_OK(step.run());
    EXPECT_EQ(codeOf(db_.beginTransaction({history})), ErrorCode::FileInUse);
    DAO_ASSERT_OK(own.commit());
  }
  EXPECT_EQ(codesOf(history, "Log"), (QStringList{"Tx", "Y", "Ddl", "Y"}));
  EXPECT_EQ(codesOf(db_, "Items").size(), 6);
  EXPECT_EQ(*db_.tableNames(), (QStringList{"Items", "Other"}));
}

TEST_F(DaoCaches, ManyFilesJoiningTransactionsInTurnDoNotExhaustTheAttachments) {
  // SQLite attaches at most ten files to a connection.
  std::vector<Database> files;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    files.push_back(create(QStringLiteral("File%1.db").arg(i)));
    makeItems(files.back(), "Log");
    Result<Transaction> tx = db_.beginTransaction({files.back()});
    DAO_ASSERT_OK(tx);
    addItem(files.back(), "Log", QString::number(i), i, i);
    DAO_ASSERT_OK(tx->commit());
  }
  for (int i = 0; i < 12; ++i) {
    Result<Transaction> tx = db_.beginTransaction({files[i], files[(i + 5) % 12]});
    DAO_ASSERT_OK(tx);
    addItem(files[i], "Log", "again", 1, 1);
    DAO_ASSERT_OK(tx->commit());
    EXPECT_EQ(codesOf(files[i], "Log"), (QStringList{QString::number(i), "again"}));
  }
}

TEST_F(DaoCaches, AFileReplacedAfterItsTransactionIsAttachedAfresh) {
  ASSERT_TRUE(QDir(folder_.path()).mkdir("Year"));
  Database history = create("Year/History.db", "local");
  makeItems(history, "Log");
  {
    Transaction both = std::move(db_.beginTransaction({history})).value();
    addItem(history, "Log", "OLD", 1, 1);
    DAO_ASSERT_OK(both.commit());
  }
  history.close();
  {
    Database replacement = create("Year/New.db", "local");
    makeItems(replacement, "Log");
    addItem(replacement, "Log", "NEW", 1, 1);
  }
  DAO_ASSERT_OK(engine_->replaceFile(file("Year/New.db"), file("Year/History.db")));
  history = open("Year/History.db", OpenMode::Shared, "local");
  {
    Transaction both = std::move(db_.beginTransaction({history})).value();
    addItem(history, "Log", "AFTER", 1, 1);
    DAO_ASSERT_OK(both.commit());
  }
  EXPECT_EQ(codesOf(history, "Log"), (QStringList{"NEW", "AFTER"}));
  Engine other;
  Database check = *other.defaultWorkspace().openDatabase(file("Year/History.db"), OpenMode::Shared, "local");
  EXPECT_EQ(codesOf(check, "Log"), (QStringList{"NEW", "AFTER"}));
}

TEST_F(DaoCaches, QueriesInATransactionGiveThePlannerStatisticsAndReadsWriteNothing) {
  // Each key column has its own index; the last one made matches every row.
  TableDef def = db_.createTableDef("Stats");
  def.createField("Item", FieldType::Text, 12);
  def.createField("Wh", FieldType::Text, 12);
  def.createField("Qty", FieldType::Long);
  DAO_ASSERT_OK(def.append());
  for (const char* column : {"Item", "Wh"}) {
    Index index = def.createIndex(QStringLiteral("Ndex") + column);
    index.addField(column);
    DAO_ASSERT_OK(def.appendIndex(index));
  }
  const char* const plain =
      "SELECT \"_rid\" FROM \"Stats\" WHERE \"Item\" = 'I5' AND \"Wh\" = 'W1' ORDER BY \"_rid\"";
  const auto fill = [&](int from) {
    Result<Recordset> rs = db_.openRecordset("Stats");
    for (int i = from; i < from + 200; ++i) {
      DAO_ASSERT_OK(rs->addNew());
      DAO_ASSERT_OK(rs->setValue("Item", QStringLiteral("I%1").arg(i % 100)));
      DAO_ASSERT_OK(rs->setValue("Wh", QString("W1")));
      DAO_ASSERT_OK(rs->setValue("Qty", i));
      DAO_ASSERT_OK(rs->update());
    }
  };
  const auto find = [&] {
    Recordset rs = dynaset(db_, Query("Stats").where("Item = ? And Wh = ?", {QString("I5"), QString("W1")}));
    return codes(rs, "Qty");
  };

  fill(0);
  EXPECT_EQ(find(), (QStringList{"5", "105"}));
  EXPECT_FALSE(planOf(file("Data.db"), plain).contains("(Item=?)")) << "no statistics yet";
  const std::string statTables = "SELECT count(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'";
  EXPECT_EQ(raw(file("Data.db"), statTables), QStringList{"0"})
      << "reads outside a transaction write nothing";
  {
    Transaction tx = std::move(db_.beginTransaction()).value();
    fill(200);
    EXPECT_EQ(find(), (QStringList{"5", "105", "205", "305"}));
    DAO_ASSERT_OK(tx.commit());
  }
  EXPECT_TRUE(planOf(file("Data.db"), plain).contains("(Item=?)"))
      << planOf(file("Data.db"), plain).toStdString();
  EXPECT_EQ(*db_.tableNames(), (QStringList{"Items", "Stats"}));
  EXPECT_EQ(find(), (QStringList{"5", "105", "205", "305"}));
}

}  // namespace
}  // namespace dao::test
