/*
 * Keeps the state of the two tips windows and moves it to and from the tips file. WordsMaintenance
 * holds the record-number box and the six word boxes: Load and AddNew propose the number count +
 * 1, Find fills the boxes from the tip the box names and marks it Found, and Save appends a New
 * row or edits the Found one, then proposes the next number. TipOfTheDay keeps the current tip
 * number: Load lets select advance the single DateCounter row when a day or a week has passed,
 * then reads that tip, while Next steps on without writing the counter.
 */
#include "tools/tips_windows_logic.h"

#include <QLoggingCategory>

#include <cmath>

#include "dao/query.h"
#include "dao/recordset.h"
#include "text/day_serial.h"
#include "text/number_text.h"

namespace si::tools {

namespace {

Q_LOGGING_CATEGORY(lcTips, "si.tools.tips")

const char* const kWordFields[6] = {"WordOriginal",    "WordSourceOriginal", "WordLocal",
                                    "WordSourceLocal", "WordCompany",        "WordSourceCompany"};

// Writes the six texts into kWordFields in the same order, each trimmed and a blank one as a
// single space; the first failing field stops the loop and its error is returned.
dao::Status SetWords(dao::Recordset& row, const TipWords& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const QString text = words[i].trimmed();
    const dao::Value value = dao::Value::text(text.isEmpty() ? QStringLiteral(" ") : text);
    if (dao::Status s = row.setValue(QString::fromLatin1(kWordFields[i]), value); !s) return s;
  }
  return {};
}

}  // namespace

WordsMaintenance::WordsMaintenance(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                   const double& workingDate)
    : protocol_(protocol), prompter_(prompter), workingDate_(workingDate) {}

// Truncates the parsed box toward zero and clamps it to -32768..32767: "12.9" gives 12, "-3.5"
// gives -3, "40000" gives 32767.
int WordsMaintenance::boxNumber() const {
  const double number = std::trunc(text::ParseNumber(recordNumber));
  return number > 32767 ? 32767 : number < -32768 ? -32768 : static_cast<int>(number);
}

// db_ is cleared first and set only once the tables exist, so a failure leaves no file held;
// tables made here take the current working date and daily flag.
dao::Status WordsMaintenance::open() {
  db_.reset();
  dao::Result<dao::Database> db = OpenTipsFile(protocol_);
  if (!db) return db.error();
  dao::Result<bool> exists = db->tableExists(kTipsTable);
  if (!exists) return exists.error();
  if (!*exists) {
    if (dao::Status s = CreateTipsTables(*db, workingDate_, daily); !s) return s;
  }
  db_ = *db;
  return {};
}

// Five tips in an open file give "6"; with no file or no readable count the proposal is "1".
void WordsMaintenance::clearForNewRecord() {
  const dao::Result<qint64> count = db_ ? TipCount(*db_) : dao::Result<qint64>(qint64(0));
  recordNumber = QString::number(count.ok() ? *count + 1 : 1);
  words = {};
}

dao::Status WordsMaintenance::Load() {
  if (dao::Status s = open(); !s) return s;
  clearForNewRecord();
  pending_ = Pending::New;
  return {};
}

void WordsMaintenance::AddNew() {
  if (!db_ && !open()) return;
  clearForNewRecord();
  pending_ = Pending::New;
}

void WordsMaintenance::noRecords() {
  prompter_.notify({QStringLiteral("No Records Found."),
                    {},
                    platform::Icon::NoIcon,
                    platform::Button::Ok,
                    platform::Button::Ok});
}

void WordsMaintenance::Find() {
  pending_ = Pending::None;
  if (dao::Status s = open(); !s) {
    qCWarning(lcTips) << "the tips file does not open:" << s.error().description;
    noRecords();
    return;
  }
  const dao::Result<qint64> count = TipCount(*db_);
  // A number past the last tip wraps to the first: with 10 tips, "15" becomes "1" and finds tip 1.
  // With no tips, any positive box becomes "1" and the check below still answers "No Records
  // Found.".
  if (count.ok() && boxNumber() > *count) recordNumber = QStringLiteral("1");
  const int number = boxNumber();
  if (!count.ok() || number < 1 || number > *count) {
    noRecords();
    return;
  }
  const dao::Result<std::optional<TipWords>> tip = TipWithNumber(*db_, number);
  if (!tip || !tip->has_value()) {
    noRecords();
    return;
  }
  words = **tip;
  // Save edits the row with this number even if the box changes later, and writes the box's number
  // into NoUrut, so editing the box renumbers that row.
  foundNumber_ = number;
  pending_ = Pending::Found;
}

void WordsMaintenance::Next() {
  recordNumber = QString::number(boxNumber() + 1);
  Find();
}

void WordsMaintenance::Previous() {
  const int number = boxNumber() - 1;
  recordNumber = QString::number(number < 1 ? 1 : number);
  Find();
}

dao::Status WordsMaintenance::Save() {
  if (pending_ == Pending::None || !db_) return {};
  // A new record opens the whole table to append to; a found one opens only the first row whose
  // NoUrut is foundNumber_, as a dynaset so it can be edited.
  dao::Result<dao::Recordset> row =
      pending_ == Pending::New
          ? db_->openRecordset(kTipsTable)
          : db_->openRecordset(
                dao::Query(kTipsTable).where("NoUrut = ?", {dao::Value::integer(foundNumber_)}).firstRow(),
                dao::RecordsetType::Dynaset);
  if (!row) return row.error();
  // The found row is gone: nothing is written, success is returned and the record stays pending.
  if (pending_ == Pending::Found && row->eof()) return {};
  if (dao::Status s = pending_ == Pending::New ? row->addNew() : row->edit(); !s) return s;
  if (dao::Status s = SetWords(*row, words); !s) return s;
  for (const auto& [field, value] : {std::pair{"LastUpdate", dao::Value::date(workingDate_)},
                                     std::pair{"ChangeMethod", dao::Value::integer(daily ? 1 : 0)},
                                     std::pair{"FirstDisplayDate", dao::Value::date(workingDate_ - 1)},
                                     std::pair{"NoUrut", dao::Value::integer(boxNumber())}}) {
    if (dao::Status s = row->setValue(QString::fromLatin1(field), value); !s) return s;
  }
  if (dao::Status s = row->update(); !s) return s;
  pending_ = Pending::None;
  clearForNewRecord();
  return {};
}

TipOfTheDay::TipOfTheDay(database::OpenProtocol& protocol, platform::Prompter& prompter)
    : protocol_(protocol), prompter_(prompter) {}

// Without a date it only checks that the file opens, which Next relies on. With a date an empty
// DateCounter table means tip 0. Any failure warns, shows the message and answers false.
bool TipOfTheDay::select(const std::optional<QDate>& today) {
  const auto unavailable = [this](const dao::Error& error) {
    qCWarning(lcTips) << "tips of the day:" << error.description;
    prompter_.notify({QStringLiteral("Unable to Show Tips Of The Day. Your File Extention is not matched."),
                      {},
                      platform::Icon::Information,
                      platform::Button::Ok,
                      platform::Button::Ok});
    return false;
  };
  dao::Result<dao::Database> db = OpenTipsFile(protocol_);
  if (!db) return unavailable(db.error());
  if (today) {
    dao::Result<dao::Recordset> tips = db->openRecordset(kTipsTable);
    if (!tips) return unavailable(tips.error());
    dao::Result<qint64> count = tips->recordCount();
    if (!count) return unavailable(count.error());
    dao::Result<dao::Recordset> counter = db->openRecordset(kDateCounterTable);
    if (!counter) return unavailable(counter.error());
    if (counter->eof()) {
      current_ = 0;
      return true;
    }
    const int last = counter->value(QStringLiteral("LastRecNo")).valueOr(dao::Value()).toLongOr(0);
    const double shown = counter->value(QStringLiteral("LastDisplay")).valueOr(dao::Value()).toDoubleOr(0);
    const int interval = counter->value(QStringLiteral("IntervalMethod")).valueOr(dao::Value()).toLongOr(0);
    current_ = last;
    const double days = text::DayNumber(*today) - std::floor(shown);
    // Only IntervalMethod 1 means daily; any other value waits seven days. Example: LastRecNo 10
    // of 10 tips, interval 1, last shown yesterday: days is 1, the tip becomes 1 and today's day
    // number is written back.
    if (days >= (interval == 1 ? 1 : 7)) {
      current_ = last + 1 > *count ? 1 : last + 1;
      dao::Status s = counter->edit();
      if (s) s = counter->setValue(QStringLiteral("LastRecNo"), dao::Value::integer(current_));
      if (s) s = counter->setValue(QStringLiteral("LastDisplay"), dao::Value::date(text::DayNumber(*today)));
      if (s) s = counter->update();
      if (!s) return unavailable(s.error());
    }
  }
  return true;
}

std::optional<TipWords> TipOfTheDay::Load(const QDate& today) {
  if (!select(today)) return std::nullopt;
  dao::Result<dao::Database> db = OpenTipsFile(protocol_);
  if (!db) return std::nullopt;
  dao::Result<std::optional<TipWords>> tip = TipWithNumber(*db, current_);
  return tip.ok() ? *tip : std::nullopt;
}

// Past the last number the lookup fails, current_ becomes 0 and the next pass tries 1: with tips 1
// to 10 and current 10, the first pass looks for 11 and the second returns tip 1. When even tip 1
// is missing the loop ends with nullopt instead of cycling.
std::optional<TipWords> TipOfTheDay::Next() {
  for (;;) {
    ++current_;
    if (!select(std::nullopt)) return std::nullopt;
    dao::Result<dao::Database> db = OpenTipsFile(protocol_);
    if (!db) return std::nullopt;
    dao::Result<std::optional<TipWords>> tip = TipWithNumber(*db, current_);
    if (tip.ok() && tip->has_value()) return *tip;
    if (current_ == 1) return std::nullopt;
    current_ = 0;
  }
}

}  // namespace si::tools
