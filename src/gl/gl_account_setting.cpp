/*
 * Keeps one row per principal in the site's GL account table and lets the window show and edit
 * each principal's four account codes. OpenGLAccountSetting opens the server summary file and
 * reads the principals ordered by code. LoadPrincipalGLAccounts then creates the table if it is
 * missing, adds a row for each principal that has none, and caches every row in principals_. The
 * name, date, code and chooser accessors read the cache through chosen_. SaveGLAccountCodes writes
 * to the stored row and refreshes the cache. Until a load succeeds, chosen_ is -1 and a save does
 * nothing.
 */
#include "gl/gl_account_setting.h"

#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/layouts/table_layout.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "platform/prompter.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"

namespace si::gl {

namespace {

// This order is the order of the code boxes and of the entries in CodeTexts, by index.
const char* const kCodeFields[kCodeBoxes] = {"DebetCode", "CreditCode", "TaxDebetCode", "TaxCreditCode"};

const database::TableLayout& GLAccountLayout() {
  using namespace database::fields;
  // The layout is built once. It indexes both NoUrut and ItemCodeGL, and ItemCodeGL is the field
  // RowOf looks up.
  static const database::TableLayout layout{
      {{QStringLiteral("NoUrut"), dao::FieldType::Long, 0}, Text(QStringLiteral("ItemCodeGL"), 20),
       Text(QStringLiteral("DebetCode"), 30), Text(QStringLiteral("CreditCode"), 30),
       Text(QStringLiteral("TaxDebetCode"), 30), Text(QStringLiteral("TaxCreditCode"), 30),
       Date(QStringLiteral("DateUpdate"))},
      {{QStringLiteral("Ndex"), QStringLiteral("NoUrut")}, {QStringLiteral("Ndex1"), QStringLiteral("ItemCodeGL")}}};
  return layout;
}

QString TextField(const dao::Recordset& rs, const QString& name) {
  auto value = rs.value(name);
  // A field that cannot be read gives an empty text instead of an error.
  return value.ok() ? value->toTextOr(QString()) : QString();
}

// A stored text is never empty: one blank stands for no value.
dao::Value Stored(const QString& text) {
  // ReadRow trims on reading, which turns the stored blank back into an empty code.
  return dao::Value::text(text.isEmpty() ? QStringLiteral(" ") : text);
}

void ReadRow(const dao::Recordset& rs, PrincipalCodes& p) {
  p.code = text::Trim(TextField(rs, QStringLiteral("ItemCodeGL")));
  for (int k = 0; k < kCodeBoxes; ++k) p.codes[k] = text::Trim(TextField(rs, QLatin1String(kCodeFields[k])));
  auto date = rs.value(QStringLiteral("DateUpdate"));
  // A Null or unconvertible date becomes an invalid QDate, which lastUpdateText shows as no date.
  p.dateUpdate = date.ok() && !date->isNull() ? text::DateFromDayNumber(date->toDoubleOr(0)).value_or(QDate())
                                              : QDate();
}

dao::Result<dao::Recordset> RowOf(dao::Database& db, const QString& table, const QString& code) {
  dao::Query query(table);
  // The code is stored the same way it is written, so an empty code matches a row saved as one
  // blank.
  query.where("ItemCodeGL = ?", {Stored(text::Trim(code))});
  // A dynaset is opened because the caller may add or edit the row through it.
  return db.openRecordset(query, dao::RecordsetType::Dynaset);
}

}  // namespace

dao::Status CreateGLAccountTable(dao::Database& db, const QString& table) {
  return database::CreateTable(db, table, GLAccountLayout());
}

GLAccountSettingLogic::GLAccountSettingLogic(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                             QDate workingDate)
    : protocol_(protocol), prompter_(prompter), workingDate_(workingDate) {}

GLAccountLoad GLAccountSettingLogic::OpenGLAccountSetting() {
  auto fail = [this](const QString& text) {
    platform::Prompt prompt;
    prompt.text = text;
    prompter_.notify(prompt);
    return GLAccountLoad::Failed;
  };
  database::DataFile file = database::FileOpeners::SvrSumSI();
  file.makeFolder = true;
  database::OpenOptions options;
  options.workspace = QStringLiteral("DatabaseCurrent");
  auto opened = protocol_.Open(file, options);
  // An open failure shows the DAO description and ends the load with Failed.
  if (!opened.ok()) return fail(opened.error().description);
  db_ = *opened;
  const QString site = protocol_.siteSuffix();

  dao::Query principals(QStringLiteral("ServerMasterPrincipal") + site);
  principals.select({QStringLiteral("Code"), QStringLiteral("Name")}).orderBy("Code");
  auto rs = db_.openRecordset(principals, dao::RecordsetType::Snapshot);
  if (!rs.ok()) return fail(rs.error().description);
  std::vector<std::pair<QString, QString>> list;
  for (; !rs->eof(); (void)rs->moveNext()) list.emplace_back(TextField(*rs, QStringLiteral("Code")), TextField(*rs, QStringLiteral("Name")));
  rs->close();
  // With no principals the table is neither opened nor created.
  if (list.empty()) {
    platform::Prompt prompt;
    prompt.text = QStringLiteral("No Principals found");
    prompter_.notify(prompt);
    return GLAccountLoad::NoPrincipals;
  }
  table_ = QStringLiteral("ServerPrincipalGLAccount") + site;
  if (dao::Status loaded = LoadPrincipalGLAccounts(list); !loaded.ok()) return fail(loaded.error().description);
  return GLAccountLoad::Loaded;
}

dao::Status GLAccountSettingLogic::LoadPrincipalGLAccounts(const std::vector<std::pair<QString, QString>>& list) {
  // The cache is cleared before any step can fail, so a failed load leaves nothing chosen.
  principals_.clear();
  chosen_ = -1;
  auto table = dao::openOrCreate(db_, table_, [this] { return CreateGLAccountTable(db_, table_); });
  if (!table.ok()) return table.error();
  for (const auto& [code, name] : list) {
    auto row = RowOf(db_, table_, code);
    if (!row.ok()) return row.error();
    if (row->eof()) {
      // NoUrut is the table's record count plus one: a table holding 4 rows gives 5.
      auto count = table->recordCount();
      if (!count.ok()) return count.error();
      dao::Status added = row->addNew();
      // After the first failure the later sets are skipped, so the first error is the one
      // returned.
      auto set = [&](const char* field, const dao::Value& value) {
        if (added.ok()) added = row->setValue(QLatin1String(field), value);
      };
      set("NoUrut", dao::Value::lng(*count + 1));
      set("ItemCodeGL", Stored(text::Trim(code)));
      // All four code fields start as one blank each.
      for (const char* field : kCodeFields) set(field, Stored(QString()));
      set("DateUpdate", dao::Value::date(text::DayNumber(workingDate_)));
      if (added.ok()) added = row->update();
      if (!added.ok()) return added;
      // The row is queried again so the cache reads it as stored.
      row = RowOf(db_, table_, code);
      if (!row.ok()) return row.error();
    }
    PrincipalCodes p;
    ReadRow(*row, p);
    p.name = name;
    principals_.push_back(p);
    row->close();
  }
  table->close();
  // choose ignores index 0 when the list is empty.
  choose(0);
  return {};
}

QStringList GLAccountSettingLogic::chooserEntries() const {
  QStringList entries;
  for (const PrincipalCodes& p : principals_) entries << p.code;
  return entries;
}

void GLAccountSettingLogic::choose(int index) {
  // An out-of-range index keeps the previous choice.
  if (index >= 0 && index < static_cast<int>(principals_.size())) chosen_ = index;
}

QString GLAccountSettingLogic::nameText() const {
  return chosen_ < 0 ? QString() : text::Trim(principals_[chosen_].name);
}

QString GLAccountSettingLogic::lastUpdateText() const {
  if (chosen_ < 0) return {};
  const QDate date = principals_[chosen_].dateUpdate;
  // An invalid date still gives the "Last Update on " prefix, with nothing after it.
  return QStringLiteral("Last Update on ") + (date.isValid() ? text::DayLongMonthYearText(date) : QString());
}

CodeTexts GLAccountSettingLogic::shownCodes() const {
  return chosen_ < 0 ? CodeTexts{} : principals_[chosen_].codes;
}

dao::Status GLAccountSettingLogic::SaveGLAccountCodes(const CodeTexts& boxes) {
  // With no principal chosen or no open file, success is returned and nothing is stored.
  if (chosen_ < 0 || !db_.isOpen()) return {};
  PrincipalCodes& p = principals_[chosen_];
  auto row = RowOf(db_, table_, p.code);
  if (!row.ok()) return row.error();
  // If the row has gone since the load, the result is NoCurrentRecord naming the code.
  if (row->eof()) return dao::makeError(dao::ErrorCode::NoCurrentRecord, p.code);
  dao::Status saved = row->edit();
  for (int k = 0; k < kCodeBoxes; ++k) {
    const QString code = text::Trim(boxes[k]);
    // An empty box leaves its stored code as it is, so a save never blanks a code.
    if (!code.isEmpty() && saved.ok()) saved = row->setValue(QLatin1String(kCodeFields[k]), Stored(code));
  }
  // The date is stored even when every box was empty.
  if (saved.ok()) saved = row->setValue(QStringLiteral("DateUpdate"), dao::Value::date(text::DayNumber(workingDate_)));
  if (saved.ok()) saved = row->update();
  if (saved.ok()) {
    // The window shows what is stored; the date shown stays the load's.
    const QDate shownDate = p.dateUpdate;
    ReadRow(*row, p);
    // The cache keeps the codes just read but restores the load's date.
    p.dateUpdate = shownDate;
  }
  row->close();
  // A failure is shown as a warning and also returned to the caller.
  if (!saved.ok()) {
    platform::Prompt prompt;
    prompt.text = saved.error().description;
    prompt.icon = platform::Icon::Warning;
    prompter_.notify(prompt);
  }
  return saved;
}

int GLAccountSettingLogic::boxAfterEnter(int box) {
  // Enter from the last code box (3) gives -1, meaning no next box. Box 1 gives 2.
  return box >= kCodeBoxes - 1 ? -1 : box + 1;
}

int GLAccountSettingLogic::boxAfterUp(int box) {
  // Up leads only from box 1 to box 0 and gives -1 for every other box.
  return box == 1 ? 0 : -1;
}

int GLAccountSettingLogic::boxAfterDown(int box) {
  // Down leads only from box 0 to box 1 and gives -1 for every other box.
  return box == 0 ? 1 : -1;
}

}  // namespace si::gl
