#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace si::test {

// Collects the warnings logged while it lives, each as "category: message"; they still reach the
// handler installed before it.
class WarningLog {
 public:
  WarningLog() {
    current_ = this;
    previous_ = qInstallMessageHandler(&WarningLog::Handle);
  }
  ~WarningLog() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  WarningLog(const WarningLog&) = delete;
  WarningLog& operator=(const WarningLog&) = delete;

  // Whether one warning holds every one of the parts.
  bool holds(const QStringList& parts) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const QString& line) {
      return std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return line.contains(part); });
    });
  }
  const QStringList& lines() const { return lines_; }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (current_ && type == QtWarningMsg) {
      current_->lines_ << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    }
    if (current_ && current_->previous_) current_->previous_(type, context, message);
  }
  static inline WarningLog* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
};

}  // namespace si::test
