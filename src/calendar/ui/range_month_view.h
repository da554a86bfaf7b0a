#pragma once

#include <QCalendarWidget>
#include <QDate>

namespace si::calendar::ui {

// A month view in which the operator chooses a range of days: a click chooses one day, a click with
// Shift held extends the range from the first chosen day. The chosen days are highlighted.
class RangeMonthView : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit RangeMonthView(QWidget* parent = nullptr);

  QDate firstChosen() const { return first_; }
  QDate lastChosen() const { return last_; }
  void chooseRange(const QDate& first, const QDate& last);

 private:
  void dayClicked(const QDate& day);
  void paintRange(bool on);

  QDate first_;
  QDate last_;
};

}  // namespace si::calendar::ui
