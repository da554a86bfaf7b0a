/*
 * Holds the audit window's state without its widgets: the three period box texts, the output a run
 * writes, and a pointer to the run under way. refresh builds an AuditRun inside its own coroutine
 * and keeps run_ pointing at it while it is awaited. This lets close ask it to stop and makes
 * print and a second refresh return early meanwhile. The run context is built once in the
 * constructor from the window context, and its progress callback is routed to changed. Box checks,
 * key filtering, resize places and cell copy are small helpers over that state.
 */
#include "gl/audit_window_logic.h"

#include "database/open_protocol.h"
#include "gl/audit_report.h"
#include "platform/key_filters.h"
#include "platform/prompter.h"
#include "text/display_format.h"
#include "text/fixed_width.h"

namespace si::gl {

namespace {

// The number at the start of a box's text: digits with "." as the decimal point, up to the first other
// character; 0 for an empty text or one that begins otherwise.
double LeadingNumber(const QString& text) {
  qsizetype end = 0;
  bool point = false;
  while (end < text.size() && (text[end].isDigit() || (!point && text[end] == QLatin1Char('.')))) {
    point = point || text[end] == QLatin1Char('.');
    ++end;
  }
  bool ok = false;
  const double value = text.left(end).toDouble(&ok);
  return ok ? value : 0;
}

QString TwoDigits(int value) {
  // 7 gives "007".right(2) = "07".
  return (QStringLiteral("00") + QString::number(value)).right(2);
}

}  // namespace

AuditWindowPlaces PlacesFor(int width, int height, int logoLeft) {
  // With height 6000 the grid height is 3930 and the counter top 5205. With the logo at 8760 the
  // period panel is 3480 wide. The progress width is width - 3825.
  constexpr int kGridTop = 1200, kGridLeft = 120, kPeriodLeft = 5160, kProgressLeft = 2040;
  AuditWindowPlaces p{};
  p.gridHeight = height - (kGridTop + 870);
  p.gridWidth = width - (kGridLeft + 225);
  p.periodPanelWidth = (logoLeft - 120) - kPeriodLeft;
  p.counterTop = height - 795;
  p.counterLeft = width - 1680;
  p.takenTop = p.counterTop;
  p.logoLeft = width - 2640;
  p.progressTop = p.counterTop;
  p.progressWidth = (p.counterLeft - 105) - kProgressLeft;
  return p;
}

AuditWindowLogic::AuditWindowLogic(AuditWindowContext ctx)
    : ctx_(std::move(ctx)),
      runContext_{ctx_.protocol, ctx_.settings, ctx_.prompter, ctx_.letEventsRun, ctx_.slice,
                  [this] { notifyChanged(); }} {
  // The boxes are filled before the window shows, so the first refresh has a period even if no box
  // was left.
  for (PeriodBox box : {PeriodBox::Year, PeriodBox::Month, PeriodBox::Week}) setBoxText(box, initialText(box));
}

QString AuditWindowLogic::initialText(PeriodBox box) const {
  switch (box) {
    case PeriodBox::Year: return ctx_.workingDate.toString(QStringLiteral("yyyy"));
    case PeriodBox::Month: return TwoDigits(ctx_.period.LocalPeriodMonth);
    case PeriodBox::Week: return TwoDigits(ctx_.period.LocalPeriodWeek);
  }
  return {};
}

bool AuditWindowLogic::leaveBox(PeriodBox box) {
  const QString text = text::Trim(boxText(box));
  const double v = LeadingNumber(text);
  bool accepted = false;
  int width = 2;
  switch (box) {
    case PeriodBox::Year:
      // The year needs only to start with a number of at least 2002, and it is padded to four
      // characters.
      accepted = v >= 2002;
      width = 4;
      break;
    case PeriodBox::Month: accepted = v >= 1 && v <= 12; break;
    case PeriodBox::Week: accepted = v >= 0 && v <= 5; break;
  }
  if (accepted) {
    // Padding keeps the rightmost characters: month "7" becomes "07" and week "0" becomes "00".
    setBoxText(box, (QString(width, QLatin1Char('0')) + text).right(width));
    return true;
  }
  platform::Prompt prompt;
  prompt.text = QStringLiteral("Invalid entry.");
  prompt.icon = platform::Icon::Warning;
  ctx_.prompter.notify(prompt);
  // A refused value goes back to the working date's year or the current period's month or week,
  // not to the last accepted text.
  setBoxText(box, initialText(box));
  return false;
}

PeriodBox AuditWindowLogic::nextBox(PeriodBox box) {
  // Year goes to Month, Month to Week, and Week wraps back to Year.
  return static_cast<PeriodBox>((static_cast<int>(box) + 1) % 3);
}

bool AuditWindowLogic::keyAccepted(int key) {
  // Keys outside 0..0x7fff are refused before the narrowing cast, so the value cannot wrap into
  // another key. A nonzero filter result means the key is taken.
  return key >= 0 && key <= 0x7fff && platform::FilterNumberKey(static_cast<std::int16_t>(key)) != 0;
}

QCoro::Task<std::optional<AuditEnd>> AuditWindowLogic::refresh() {
  // A run under way or a closed window refuses the refresh with nullopt, and the output is left
  // untouched.
  if (run_ || closed_) co_return std::nullopt;
  out_.review.clear();
  out_.countText.clear();
  out_.printEnabled = false;
  const AuditPeriod period{text::Trim(boxText(PeriodBox::Year)), text::Trim(boxText(PeriodBox::Month)),
                           text::Trim(boxText(PeriodBox::Week))};
  // The run lives in this coroutine frame. run_ points at it only while it is awaited and is
  // cleared before the frame ends.
  AuditRun run(runContext_, period, out_);
  run_ = &run;
  notifyChanged();
  const AuditEnd end = co_await run.CompareInvoiceLogWithGL();
  run_ = nullptr;
  notifyChanged();
  co_return end;
}

void AuditWindowLogic::close() {
  closed_ = true;
  changed = nullptr;
  // Dropping changed first means the run's last progress notices reach no window. The stop takes
  // effect at the run's next pass of events.
  if (run_) run_->requestStop();
}

std::optional<int> AuditWindowLogic::topRowFor(const QString& entry) {
  const std::optional<int> row = ReviewList::RowOf(entry);
  if (!row) return std::nullopt;
  // Row 10 gives 8. Rows near the top are held at kFirstDataRow.
  return std::max(*row - 2, kFirstDataRow);
}

std::optional<QString> AuditWindowLogic::copyText(int row, int column) const {
  if (row < 0 || row >= out_.grid.rows() || column < 0 || column >= kGridColumns) return std::nullopt;
  const QString& shown = out_.grid.text(row, column);
  // The document and item columns are copied exactly as shown, blanks included. Other blank cells
  // leave the clipboard alone.
  if (column == kDocumentColumn || column == kItemColumn) return shown;
  if (text::Trim(shown).isEmpty()) return std::nullopt;
  const std::optional<double> value = text::AmountValue(shown);
  // A cell that is no number is copied as it is shown.
  return value ? text::PlainAmountText(*value) : shown;
}

QCoro::Task<void> AuditWindowLogic::print() {
  // While a run is under way the grid is still growing, so printing is refused silently. The
  // question preselects Cancel.
  if (run_) co_return;
  platform::Prompt question;
  question.text = QStringLiteral("This function will print all Documents to review.\r\n\r\nDo you want to continue?");
  question.icon = platform::Icon::Question;
  question.buttons = platform::Button::Ok | platform::Button::Cancel;
  question.preselected = platform::Button::Cancel;
  const platform::Button answer = co_await ctx_.prompter.ask(question);
  if (answer != platform::Button::Ok) co_return;
  // The report is saved from the grid and the review list as they stand after the last run.
  const AuditReportSave save =
      SaveScreenAudit(ctx_.protocol.engine(), ctx_.protocol.programFolder(), out_.grid, out_.review);
  platform::Prompt done;
  done.text = save.ok() ? AuditReportSavedText() : AuditReportFailedText(save.failure);
  done.icon = save.ok() ? platform::Icon::Information : platform::Icon::Warning;
  ctx_.prompter.notify(done);
}

}  // namespace si::gl
