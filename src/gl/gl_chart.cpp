/*
 * Loads the GL summary's account mapping and chart of accounts into memory so the audit can look
 * them up without queries. Load reads the mapping rows in stored order, checks their two 16-bit
 * columns and hands each row to addMapping, which keeps the trimmed slots in rows_ and records in
 * first_ the index of the first row per key. It then fills accounts_ with account and department
 * pairs. find and hasAccount rebuild the same keys, so writing and reading must normalise codes
 * alike.
 */
#include "gl/gl_chart.h"

#include <cstdint>
#include <optional>

#include "dao/recordset.h"
#include "gl/gl_codes.h"
#include "gl/gl_server_files.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::gl {

namespace {

// Two-digit slot column name: "Account" with slot 3 gives "Account03".
QString SlotName(const char* word, int slot) {
  return QLatin1String(word) + QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
}

// A failed read and a Null field both give an empty text, so such a slot reads blank.
QString TextOf(const dao::Recordset& rs, const QString& field) {
  auto value = rs.value(field);
  return value.ok() ? value->toTextOr(QString()) : QString();
}

}  // namespace

bool MappingSlots::usable() const {
  for (const QString& code : account) {
    if (!code.isEmpty()) return true;
  }
  return false;
}

QString GLChart::Key(qint16 type, const QString& warehouse, MappingLevel level, const QString& code) {
  // At the General level the code is left out, so rows with any PGPCode share one key; at other
  // levels the trimmed code is compared with its ASCII letters in one case.
  const QString levelCode = level == MappingLevel::General ? QString() : CompareKey(text::Trim(code));
  // The separators keep the parts apart: without them type 1 with warehouse "2X" and type 12 with
  // warehouse "X" would both begin "12X".
  return QString::number(type) + QChar(0x1f) + CompareKey(text::Trim(warehouse)) + QChar(0x1f) +
         QString::number(static_cast<int>(level)) + QChar(0x1f) + levelCode;
}

void GLChart::addMapping(const MappingRow& row) {
  MappingSlots slots;
  for (int i = 0; i < kMappingSlots; ++i) {
    slots.account[i] = text::Trim(row.account[i]);
    slots.dept[i] = text::Trim(row.dept[i]);
    slots.journal[i] = text::Trim(row.journal[i]);
  }
  rows_.push_back(slots);
  // The first row stored answers every later look-up of the same key.
  const QString key = Key(row.type, row.warehouse, static_cast<MappingLevel>(row.level), row.code);
  // Later rows with the same key are still appended to rows_ but are never returned by find.
  if (!first_.contains(key)) first_.insert(key, static_cast<int>(rows_.size()) - 1);
}

void GLChart::addChartAccount(const QString& account, const QString& department) {
  // Both codes are right-aligned before the case is folded, so " 1100" and "1100" give the same
  // entry, exactly as hasAccount builds it.
  accounts_.insert(CompareKey(RightAligned8(account)) + QChar(0x1f) + CompareKey(RightAligned8(department)));
}

const MappingSlots* GLChart::find(qint16 type, const QString& warehouse, MappingLevel level,
                                  const QString& code) const {
  const auto it = first_.constFind(Key(type, warehouse, level, code));
  // The pointer points into rows_ and stays valid only while no further addMapping grows the
  // vector.
  return it == first_.constEnd() ? nullptr : &rows_[static_cast<size_t>(*it)];
}

bool GLChart::hasAccount(const QString& account, const QString& department) const {
  return accounts_.contains(CompareKey(RightAligned8(account)) + QChar(0x1f) +
                            CompareKey(RightAligned8(department)));
}

dao::Result<GLChart> GLChart::Load(dao::Database& summary, const QString& site) {
  GLChart chart;
  auto mapping = summary.openRecordset(MappingTable(site));
  if (!mapping.ok()) return mapping.error();
  for (; !mapping->eof(); (void)mapping->moveNext()) {
    MappingRow row;
    auto type = mapping->value(QStringLiteral("TypeOfTransaction"));
    auto level = mapping->value(QStringLiteral("PGPSelection"));
    if (!type.ok()) return type.error();
    if (!level.ok()) return level.error();
    // 16-bit columns; a GL server's file of another layout may hold any number there.
    const std::optional<std::int16_t> type16 = text::ToInt16(type->toDoubleOr(0));
    const std::optional<std::int16_t> level16 = text::ToInt16(level->toDoubleOr(0));
    // One value outside the 16-bit range stops the whole load with NumericOverflow; a Null column
    // reads 0 and passes.
    if (!type16 || !level16) {
      return dao::describedError(
          dao::ErrorCode::NumericOverflow,
          QStringLiteral("A mapping row holds the TypeOfTransaction %1 and the PGPSelection %2; "
                         "each is a 16-bit number.")
              .arg(text::NumberTextTrimmed(type->toDoubleOr(0)),
                   text::NumberTextTrimmed(level->toDoubleOr(0))));
    }
    row.type = *type16;
    row.level = *level16;
    row.warehouse = TextOf(*mapping, QStringLiteral("WareHouseCode"));
    row.code = TextOf(*mapping, QStringLiteral("PGPCode"));
    for (int i = 0; i < kMappingSlots; ++i) {
      row.account[i] = TextOf(*mapping, SlotName("Account", i + 1));
      row.dept[i] = TextOf(*mapping, SlotName("Dept", i + 1));
      row.journal[i] = TextOf(*mapping, SlotName("Journal", i + 1));
    }
    chart.addMapping(row);
  }
  mapping->close();
  // If the chart does not open, the mappings already read are dropped and only the error is
  // returned.
  auto accounts = summary.openRecordset(ChartTable(site));
  if (!accounts.ok()) return accounts.error();
  for (; !accounts->eof(); (void)accounts->moveNext()) {
    chart.addChartAccount(TextOf(*accounts, QStringLiteral("AccountCode")),
                          TextOf(*accounts, QStringLiteral("DepartmentCode")));
  }
  accounts->close();
  return chart;
}

}  // namespace si::gl
