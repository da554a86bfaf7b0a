/*
 * Drives the calendar window's non-widget steps. The constructor always builds the week editor,
 * and builds the setup editor and connection tests only when the context supplies settings or a
 * network environment. load prepares the year table and working copies before filling the setup
 * fields. saveExit runs the two calendar checks, a Yes/No question and one commit, then copies the
 * tables into the summary file and saves the setup. Every path ends in a CalendarWindowEnd, and
 * anything short of a confirmed save or exit returns StaysOpen.
 */
#include "calendar/calendar_window_logic.h"

#include "calendar/calendar_tables.h"
#include "calendar/calendar_validations.h"
#include "calendar/log.h"
#include "calendar/setup_handles.h"
#include "database/openers.h"
#include "platform/prompter.h"

namespace si::calendar {

// weeks_ is built from ctx_ after ctx has been moved into it; this works because ctx_ is declared
// before weeks_ in the class.
CalendarWindowLogic::CalendarWindowLogic(CalendarWindowContext ctx)
    : ctx_(std::move(ctx)), weeks_(ctx_.protocol, ctx_.prompter, ctx_.workingDate, ctx_.firstDayOfWeek) {
  if (ctx_.settings != nullptr) {
    setup_.emplace(ctx_.protocol, ctx_.prompter, *ctx_.settings, ctx_.firstInstallation);
  }
  if (ctx_.env != nullptr) tests_.emplace(*ctx_.env, ctx_.portOffset);
}

void CalendarWindowLogic::activate() {
  weeks_.loadYearCalendar();
  if (!setup_) return;
  // Role 1 writes the work-station choice again; any other value, 0 included, writes the server
  // role.
  if (setup_->boxes().role == 1) {
    setup_->chooseWorkStationRole();
  } else {
    setup_->chooseServerRole();
  }
}

QCoro::Task<CalendarWindowEnd> CalendarWindowLogic::load() {
  // These two steps run before the copies are made, so a load that ends Cancelled has already done
  // them.
  weeks_.findLastAssignedWeekEnd();
  weeks_.ensureYearTable();
  const CopiesOutcome copies = co_await MakeCalendarCopies(ctx_.protocol, ctx_.prompter);
  if (copies == CopiesOutcome::Cancelled) co_return CalendarWindowEnd::Cancelled;
  if (setup_) {
    setup_->loadFields();
    // The hidden weekly-closing box is ticked at every load.
    if (!setup_->boxes().weeklyClosing) setup_->setWeeklyClosing(true);
    setup_->loadRegisteredStations();
    setup_->loadModuleMap();
  }
  // The month view starts on today's period month, taken from the context.
  weeks_.setPeriodMonth(ctx_.period.LocalPeriodMonth);
  co_return CalendarWindowEnd::StaysOpen;
}

void CalendarWindowLogic::periodNumberDoubleClicked() {
  if (ctx_.hiddenMaintenanceMode && ctx_.forceRecalculation) ctx_.forceRecalculation();
}

QCoro::Task<CalendarWindowEnd> CalendarWindowLogic::saveExit() {
  auto handles = OpenMasterComputerSetup(ctx_.protocol, ctx_.prompter);
  // When the master setup does not open, the window stays open; the setup handle is closed at
  // once, and only handles->mainSI is used below.
  if (!handles) co_return CalendarWindowEnd::StaysOpen;
  handles->setup.close();
  if (!ValidateClosingWeeks(handles->mainSI, ctx_.prompter)) co_return CalendarWindowEnd::StaysOpen;
  if (!ValidateWeeksPerPeriod(handles->mainSI)) {
    platform::Prompt prompt;
    prompt.text = QStringLiteral("You must assign at least 4 (four) weeks for each Period-Month.");
    ctx_.prompter.notify(prompt);
    co_return CalendarWindowEnd::StaysOpen;
  }
  platform::Prompt question;
  question.text = QStringLiteral("Do you want to save this Local-Calender changes ?");
  question.icon = platform::Icon::Question;
  question.buttons = platform::Button::Yes | platform::Button::No;
  question.preselected = platform::Button::No;
  // Any answer but Yes keeps the window open and leaves the working copies unsaved.
  if (co_await ctx_.prompter.ask(question) != platform::Button::Yes) co_return CalendarWindowEnd::StaysOpen;

  // The commit is one transaction: a failure leaves every year table and working copy as it was.
  if (dao::Status committed = CommitCalendarCopies(ctx_.protocol); !committed) {
    qCCritical(lcCalendar) << "the calendar was not saved:" << committed.error().description;
    platform::Prompt failed;
    failed.text = QStringLiteral("The Local-Calender was not saved: ") + committed.error().description;
    failed.icon = platform::Icon::Critical;
    ctx_.prompter.notify(failed);
    co_return CalendarWindowEnd::StaysOpen;
  }
  // The summary file, made when missing, receives the years it lacks.
  auto summary = ctx_.protocol.Open(database::FileOpeners::SvrSumSI());
  // The summary handle is only opened and closed; a failure is logged, not shown, and the table
  // copy below is still tried.
  if (summary) {
    summary->close();
  } else {
    qCWarning(lcCalendar) << "SvrSumSI does not open:" << summary.error().description;
  }
  (void)CopyCalendarTables(ctx_.protocol, database::FileOpeners::MainSI(), database::FileOpeners::SvrSumSI());
  // A set saveSetup replaces the setup editor's own save; with neither, only the calendar is
  // saved.
  if (saveSetup) {
    saveSetup();
  } else if (setup_) {
    setup_->save();
  }
  co_return CalendarWindowEnd::Saved;
}

QCoro::Task<CalendarWindowEnd> CalendarWindowLogic::exit() {
  platform::Prompt question;
  question.text = QStringLiteral("Are you sure want to Exit ?");
  question.icon = platform::Icon::Question;
  question.buttons = platform::Button::Ok | platform::Button::Cancel;
  question.preselected = platform::Button::Cancel;
  if (co_await ctx_.prompter.ask(question) != platform::Button::Ok) co_return CalendarWindowEnd::StaysOpen;
  co_return CalendarWindowEnd::Left;
}

}  // namespace si::calendar
