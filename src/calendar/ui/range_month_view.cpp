/*
 * Holds a highlighted range of days in first_ and last_. A plain click chooses one day and a Shift
 * click stretches the range from the kept first day. Each change unpaints the old range, orders
 * the two ends, repaints them and selects the first day.
 */
#include "calendar/ui/range_month_view.h"

#include <QGuiApplication>
#include <QTextCharFormat>

namespace si::calendar::ui {

RangeMonthView::RangeMonthView(QWidget* parent) : QCalendarWidget(parent) {
  setFirstDayOfWeek(Qt::Sunday);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);  // its week numbers are ISO, not the calendar's
  setGridVisible(true);
  connect(this, &QCalendarWidget::clicked, this, &RangeMonthView::dayClicked);
}

// The old days are cleared while first_ and last_ still name them; otherwise they would keep their
// highlight.
void RangeMonthView::chooseRange(const QDate& first, const QDate& last) {
  paintRange(false);
  first_ = std::min(first, last);
  last_ = std::max(first, last);
  paintRange(true);
  setSelectedDate(first_);
}

void RangeMonthView::dayClicked(const QDate& day) {
  if ((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && first_.isValid()) {
    chooseRange(first_, day);
  } else {
    chooseRange(day, day);
  }
}

void RangeMonthView::paintRange(bool on) {
  if (!first_.isValid()) return;
  QTextCharFormat format;
  if (on) {
    format.setBackground(palette().highlight());
    format.setForeground(palette().highlightedText());
  }
  for (QDate d = first_; d <= last_; d = d.addDays(1)) setDateTextFormat(d, format);
}

}  // namespace si::calendar::ui
