#pragma once

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>

#include <vector>

#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/table_layout.h"
#include "database/openers.h"
#include "schema/members.h"
#include "schema/upgrade_routine.h"
#include "support/database_fixture.h"

// Files of an older installation: tables in the current layout less the columns and indexes of the
// members that upgrade them, with rows; and a comparable picture of a table (catalog and rows).
namespace si::schema::test {

struct SchemaFiles : si::test::DatabaseFixture {
  dao::Database summary() { return open(database::FileOpeners::SvrSumSI()); }
  dao::Database history(const QString& year = QStringLiteral("2026")) {
    database::DataFile file = database::FileOpeners::SvTrnSI(year);
    file.makeFolder = true;
    return open(file);
  }
  dao::Database open(const database::DataFile& file) {
    dao::Result<dao::Database> db = protocol->Open(file);
    EXPECT_TRUE(db.ok()) << (db.ok() ? QString() : db.error().description).toStdString();
    return db.ok() ? *db : dao::Database();
  }
};

// The layout without the members' columns and without any index on them or of their names.
inline database::TableLayout OldLayout(const database::TableLayout& current,
                                       const std::vector<const UpgradeMember*>& members,
                                       const QStringList& alsoWithout = {}) {
  QStringList dropped = alsoWithout;
  QStringList droppedIndexes;
  for (const UpgradeMember* member : members) {
    for (const MemberColumn& column : member->columns) dropped << column.name;
    for (const database::IndexDef& index : member->indexes) droppedIndexes << index.name;
  }
  database::TableLayout old;
  for (const database::FieldDef& f : current.fields) {
    if (!dropped.contains(f.name, Qt::CaseInsensitive)) old.fields.push_back(f);
  }
  for (const database::IndexDef& i : current.indexes) {
    if (!dropped.contains(i.column, Qt::CaseInsensitive) &&
        !droppedIndexes.contains(i.name, Qt::CaseInsensitive))
      old.indexes.push_back(i);
  }
  return old;
}

// The table `to` made in `layout`, holding the rows of `from` with what they hold of its columns but
// `leftEmpty`: the same rows as an older installation that made the table in that layout holds them.
inline void CopyIntoLayout(dao::Database& db, const QString& from, const QString& to,
                           const database::TableLayout& layout, const QStringList& leftEmpty = {}) {
  ASSERT_TRUE(database::CreateTable(db, to, layout).ok()) << to.toStdString();
  dao::Result<dao::Recordset> source = db.openRecordset(from);
  ASSERT_TRUE(source.ok()) << from.toStdString();
  dao::Result<dao::Recordset> copy = db.openRecordset(to);
  ASSERT_TRUE(copy.ok());
  while (!source->eof()) {
    ASSERT_TRUE(copy->addNew().ok());
    for (const database::FieldDef& f : layout.fields) {
      if (leftEmpty.contains(f.name, Qt::CaseInsensitive)) continue;
      const dao::Result<dao::Value> value = source->value(f.name);
      if (value.ok() && !value->isNull()) {
        ASSERT_TRUE(copy->setValue(f.name, *value).ok()) << f.name.toStdString();
      }
    }
    ASSERT_TRUE(copy->update().ok());
    ASSERT_TRUE(source->moveNext().ok());
  }
  copy->close();
  source->close();
}

// A value of a field's type, distinct per row.
inline dao::Value SampleValue(const dao::Field& field, int row) {
  switch (field.type) {
    case dao::FieldType::Text:
      return dao::Value::text(QStringLiteral("R%1").arg(row).left(field.size));
    case dao::FieldType::Date:
      return dao::Value::date(40000 + row);
    default:
      return dao::Value::dbl(row + 1);
  }
}

// Adds `count` rows with the first field set; each of `values` (field, value) is set on every row too.
inline void AddRows(dao::Database& db, const QString& table, int count,
                    const std::vector<std::pair<QString, dao::Value>>& values = {}) {
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  ASSERT_TRUE(rs.ok());
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(0, SampleValue(rs->fields().front(), i)).ok());
    for (const auto& [name, value] : values)
      ASSERT_TRUE(rs->setValue(name, value).ok()) << name.toStdString();
    ASSERT_TRUE(rs->update().ok());
  }
  rs->close();
}

// The members of a header log (true) or a detail log.
inline std::vector<const UpgradeMember*> LogMembers(bool header) {
  std::vector<const UpgradeMember*> members;
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation()) {
    if (m.header == header) members.push_back(&m.member);
  }
  if (header) {
    members.push_back(&SecondDateMember().member);
    members.push_back(&UserIdCallsByMember());
  }
  return members;
}

// Logs written by an older version: none of the columns the upgrades add.
inline database::TableLayout OldHeaderLog() {
  return OldLayout(database::InvoiceHeaderLayout(), LogMembers(true), {QStringLiteral("GrossSales")});
}
inline database::TableLayout OldDetailLog() {
  return OldLayout(database::InvoiceDetailLayout(), LogMembers(false));
}

inline QString ValueText(const dao::Value& v) {
  if (v.isNull()) return QStringLiteral("Null");
  return QString::number(static_cast<int>(v.kind())) + QLatin1Char(':') + v.toTextOr();
}

// The catalog and the rows of a table, comparable as a whole.
struct TableShape {
  QStringList fields;
  QStringList indexes;
  QStringList rows;
  friend bool operator==(const TableShape&, const TableShape&) = default;
};

inline TableShape ShapeOf(dao::Database& db, const QString& table) {
  TableShape shape;
  dao::Result<dao::TableDef> def = db.tableDef(table);
  if (!def) return shape;
  for (const dao::Field& f : def->fields())
    shape.fields << QStringLiteral("%1 %2 %3").arg(f.name, dao::fieldTypeName(f.type)).arg(f.size);
  for (const dao::Index& i : def->indexes())
    shape.indexes << i.name + QLatin1Char(' ') + (i.fields.empty() ? QString() : i.fields.front().name);
  shape.indexes.sort(Qt::CaseInsensitive);
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  if (!rs) return shape;
  while (!rs->eof()) {
    QStringList row;
    for (int i = 0; i < rs->fieldCount(); ++i)
      row << ValueText(rs->value(i).ok() ? *rs->value(i) : dao::Value());
    shape.rows << row.join(QLatin1Char('|'));
    (void)rs->moveNext();
  }
  rs->close();
  return shape;
}

// Every value of one column, in stored order.
inline std::vector<dao::Value> ColumnValues(dao::Database& db, const QString& table, const QString& column) {
  std::vector<dao::Value> values;
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  if (!rs) return values;
  while (!rs->eof()) {
    dao::Result<dao::Value> v = rs->value(column);
    values.push_back(v.ok() ? *v : dao::Value::text(QStringLiteral("<no such column>")));
    (void)rs->moveNext();
  }
  rs->close();
  return values;
}

// The field type a member's statement declares: "Text(n)", "Double", "Integer" (32-bit), "Date".
inline std::pair<dao::FieldType, int> DeclaredType(const QString& statement) {
  const QString type = statement.section(QLatin1Char(' '), 4, 4).remove(QLatin1Char(';')).toLower();
  if (type.startsWith(QLatin1String("text("))) return {dao::FieldType::Text, type.mid(5).chopped(1).toInt()};
  if (type == QLatin1String("double")) return {dao::FieldType::Double, 8};
  if (type == QLatin1String("integer")) return {dao::FieldType::Long, 4};
  return {dao::FieldType::Date, 8};
}

}  // namespace si::schema::test
