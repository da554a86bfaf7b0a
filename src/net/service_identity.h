#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "net/slot_state.h"

// Process values the connection core reads and writes. The application owns them and hands them in by
// reference; nothing here is global.
namespace si::net {

// The access code "@@GetARAgingParameter@@" must carry to switch the hidden maintenance mode on.
inline constexpr double kDefaultMaintenanceAccessCode = 27041953;

struct ServiceIdentity {
  QByteArray versionField;        // this server's 20-character VersionField (wire bytes)
  QByteArray connectionPassword;  // the password of module 5 in the connection map (wire bytes)
  QString siteCode;
  QString currentPeriodYear;  // four digits: the year of the current PeriodCode
  // Switches the hidden maintenance mode; the switch itself is the one the data-file guard hands on
  // and the main window reads, so requests and the window never disagree about it.
  std::function<void(bool on)> switchMaintenanceMode;
  double maintenanceAccessCode = kDefaultMaintenanceAccessCode;
};

// The client counter panel of a family: caption and whether it shows the alert colour.
struct ClientPanel {
  QString caption = QStringLiteral("0");
  bool alert = false;
  bool listening = false;  // false while the listener cannot listen (it keeps retrying)
};

// Counters the status panels show. onChange runs after every change.
class Counters {
 public:
  // ReceivedTransactionCounter: the panel shows it with CountText; after 999,999,999 it starts
  // again at 0, so the panel never needs ten digits.
  static constexpr qint64 kReceivedLimit = 999999999;
  qint64 receivedTransactions() const { return received_; }
  static qint64 NextReceived(qint64 current) { return current >= kReceivedLimit ? 0 : current + 1; }
  void countReceived() {
    received_ = NextReceived(received_);
    if (onReceived) onReceived();
    notify();
  }
  // Sets the count as it stands (a count carried on from elsewhere); nothing is counted or notified.
  void setReceived(qint64 value) { received_ = value; }

  const ClientPanel& panel(Family family) const { return panels_[static_cast<int>(family)]; }
  void setPanel(Family family, ClientPanel panel) {
    panels_[static_cast<int>(family)] = std::move(panel);
    notify();
  }

  std::function<void()> onChange;
  // Runs after each counted arrival, before onChange.
  std::function<void()> onReceived;

 private:
  void notify() {
    if (onChange) onChange();
  }
  qint64 received_ = 0;
  ClientPanel panels_[3];
};

}  // namespace si::net
