#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "dao/recordset.h"
#include "report_world.h"

namespace si::reports::testing {

using Columns = std::vector<std::pair<QString, dao::Value>>;

inline dao::Value T(const char* s) {
  return dao::Value::text(QString::fromLatin1(s));
}
inline dao::Value D(double v) {
  return dao::Value::dbl(v);
}

// The report world with the yearly history files that the period and sales queries read.
class HistoryWorld : public ReportWorld {
 protected:
  using Creator = std::function<dao::Status(dao::Database&, const QString&)>;

  // The history file of a year (made when missing).
  dao::Database history(const QString& year = QStringLiteral("2024")) {
    (void)summary();  // makes the data folder
    database::OpenOptions options;
    options.workspace = QStringLiteral("DatabaseHistory");
    auto opened = f.protocol->Open(database::FileOpeners::SvTrnSI(year), options);
    EXPECT_TRUE(opened.ok());
    return *opened;
  }
  // One row of a table of the 2024 file, the table made by create on first use.
  void addRow(const QString& table, const Columns& columns, const Creator& create) {
    dao::Database db = history();
    if (!*db.tableExists(table)) { ASSERT_TRUE(create(db, table).ok()) << table.toStdString(); }
    auto rs = db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    for (const auto& [name, value] : columns)
      ASSERT_TRUE(rs->setValue(name, value).ok()) << name.toStdString();
    ASSERT_TRUE(rs->update().ok());
    rs->close();
  }
};

}  // namespace si::reports::testing
