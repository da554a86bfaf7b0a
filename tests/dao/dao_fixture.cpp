/*
 * DaoTest gives each test a new Engine and a freshly created Data.db inside a temporary folder,
 * held in db_ and engine_. create and open resolve paths under that folder through file(), record
 * a test failure with the error text, and return a default Database when they fail. makeItems
 * builds the three-field table shape many tests depend on, while addItem, codes and codesOf write
 * and read rows.
 */
#include "dao_fixture.h"

namespace dao::test {

void DaoTest::SetUp() {
  ASSERT_TRUE(folder_.valid());
  engine_ = std::make_unique<Engine>();
  db_ = create(QStringLiteral("Data.db"));
  ASSERT_TRUE(db_.isOpen());
}

// The old database is released before its engine is replaced; the file is then reopened rather
// than created, so existing tables survive under the new snapshot budget.
void DaoTest::useSnapshotBudget(std::size_t budget) {
  db_ = Database();
  EngineOptions options;
  options.snapshotMemoryBudget = budget;
  engine_ = std::make_unique<Engine>(options);
  db_ = open(QStringLiteral("Data.db"));
}

void DaoTest::TearDown() {
  // The database is released before the engine, and only then is the open-transaction count
  // checked.
  db_ = Database();
  engine_.reset();
  EXPECT_EQ(openTransactionCount(), 0);
}

Database DaoTest::create(const QString& relative, const QString& password) {
  Result<Database> db = engine_->defaultWorkspace().createDatabase(file(relative), kLocale, password);
  // The description is read only on failure, because error() is not used on a successful result.
  EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().description.toStdString());
  return db.ok() ? *db : Database();
}

Database DaoTest::open(const QString& relative, OpenMode mode, const QString& password) {
  Result<Database> db = engine_->defaultWorkspace().openDatabase(file(relative), mode, password);
  EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().description.toStdString());
  return db.ok() ? *db : Database();
}

// The field order Code, Amount, Qty is relied on by tests that index fields by position.
void DaoTest::makeItems(Database& database, const QString& name) {
  TableDef def = database.createTableDef(name);
  def.createField(QStringLiteral("Code"), FieldType::Text, 10);
  def.createField(QStringLiteral("Amount"), FieldType::Double);
  def.createField(QStringLiteral("Qty"), FieldType::Integer);
  DAO_ASSERT_OK(def.append());
}

void DaoTest::addItem(Database& database, const QString& table, const QString& code, double amount, int qty) {
  Result<Recordset> rs = database.openRecordset(table);
  DAO_ASSERT_OK(rs);
  DAO_ASSERT_OK(rs->addNew());
  DAO_ASSERT_OK(rs->setValue(QStringLiteral("Code"), code));
  DAO_ASSERT_OK(rs->setValue(QStringLiteral("Amount"), amount));
  DAO_ASSERT_OK(rs->setValue(QStringLiteral("Qty"), qty));
  DAO_ASSERT_OK(rs->update());
}

// Reads from the current position to EOF, writing "<null>" for a null value and "<error>" for a
// failed read. It stops if moveNext fails, so the loop cannot spin.
QStringList DaoTest::codes(Recordset& rs, const QString& field) {
  QStringList out;
  while (!rs.eof()) {
    Result<Value> v = rs.value(field);
    out << (v.ok() ? v->toTextOr(QStringLiteral("<null>")) : QStringLiteral("<error>"));
    if (!rs.moveNext().ok()) break;
  }
  return out;
}

QStringList DaoTest::codesOf(Database& database, const QString& table) {
  Result<Recordset> rs = database.openRecordset(table);
  // An open failure returns its description in angle brackets, so a list comparison fails with a
  // readable message.
  if (!rs.ok()) return {QStringLiteral("<") + rs.error().description + u'>'};
  return codes(*rs);
}

}  // namespace dao::test
