/*
 * Hands out server confirmation numbers from a one-row counter table and formats them as text.
 * NextConfirmNumber opens the site's counter table, creating it when it is missing. It adds a row
 * holding 0 when the table is empty, then advances the first row through FollowingConfirmNumber
 * and writes the new number back with the working date. The text helpers pad a number to seven
 * digits.
 */
#include "database/confirm_numbers.h"

#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "database/layouts/settings_tables.h"
#include "text/number_text.h"

namespace si::database {

namespace {
// Pads with zeros to seven digits and keeps the last seven, so 42 gives "0000042" and 12345678
// gives "2345678".
QString SevenDigits(int number) { return QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0')).right(7); }
}  // namespace

dao::Result<int> NextConfirmNumber(dao::Database& summaryDb, const QString& siteSuffix, double workingDate) {
  const QString table = QStringLiteral("ConfirmNumberTRN") + siteSuffix;
  auto rs = dao::openOrCreate(summaryDb, table, [&] { return CreateConfirmNumberTable(summaryDb, table); });
  if (!rs.ok()) return rs.error();
  auto count = rs->recordCount();
  if (!count.ok()) return count.error();
  // An empty table gets its row first, so moveFirst below always finds one to advance; that row
  // holds 0, so the first number handed out is 1.
  if (*count == 0) {
    dao::Resume r;
    r(rs->addNew());
    r(rs->setValue(QStringLiteral("ConfirmNumber"), dao::Value::single(0)));
    r(rs->setValue(QStringLiteral("DateGetConfirm"), dao::Value::date(workingDate)));
    r(rs->update());
    if (r.failed()) return r.last();
  }
  if (auto moved = rs->moveFirst(); !moved.ok()) return moved.error();
  auto stored = rs->value(QStringLiteral("ConfirmNumber"));
  if (!stored.ok()) return stored.error();
  // A Null or damaged counter starts again from 0 rather than refusing every transaction; one beyond
  // every number the counter gives starts again as the counter does after its last.
  const double last = stored->toDoubleOr(0);
  // When ToInt32 gives no value, the counter is treated as at its last number, so the next one is
  // 1; a stored 41 gives 42.
  const int next = FollowingConfirmNumber(text::ToInt32(last).value_or(kLastConfirmNumber));
  dao::Resume r;
  r(rs->edit());
  r(rs->setValue(QStringLiteral("ConfirmNumber"), dao::Value::single(next)));
  r(rs->setValue(QStringLiteral("DateGetConfirm"), dao::Value::date(workingDate)));
  r(rs->update());
  // The recordset is closed before the steps' failure is checked, so a failed edit or update still
  // releases it.
  rs->close();
  if (r.failed()) return r.last();
  return next;
}

// Wraps to 1 at or past 999999 and for any negative number; the 0 of the first row gives 1.
int FollowingConfirmNumber(int number) {
  return number >= kLastConfirmNumber || number < 0 ? 1 : number + 1;
}

QString ConfirmNumberText(int number) { return QStringLiteral("C/SI/") + SevenDigits(number); }

QString StationConfirmNumberText(const QString& computerName, int number) {
  // right(20) keeps the tail, so a long station name loses its start while the digits survive:
  // "/SI/0000042" takes 11 characters, leaving 9 for the name.
  return (computerName + QStringLiteral("/SI/") + SevenDigits(number)).right(20);
}

}  // namespace si::database
