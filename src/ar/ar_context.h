#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "ar/settled_invoice_archive.h"
#include "dao/database.h"
#include "dao/error.h"
#include "database/current_period.h"
#include "database/group_commit.h"
#include "database/open_protocol.h"
#include "database/openers.h"

// What the payment, giro and AR-direct operations reach, and what they leave for the reply.
namespace si::ar {

// The process values the operations read, owned elsewhere and held by reference, so a change made by
// the server-master handshake is seen by the next request.
struct ARContext {
  database::OpenProtocol& protocol;              // for the import's own handles
  // Per-slot handles of the transaction family; the AR tables they hand out are at the current layout.
  database::FileOpeners& openers;
  const database::CurrentPeriod& currentPeriod;  // LocalPeriodWeek 0: no current week
  const double& workingDate;                     // day serial of the business date
  const QString& siteCode;                       // as handed out; table names use it trimmed
  const QString& computerName;                   // this station's name, first part of the log's numbers
  // Where postings ready together commit together; none: each commits alone.
  database::GroupCommit* groupCommit = nullptr;

  QString siteSuffix() const { return siteCode.trimmed(); }
};

// The outcome of one payment, giro event, AR-direct entry, credit note or re-sent AR line, which the
// dispatcher turns into the slot's TransactionResult, TransactionErrorCode and CurrentConfirmNumber (a
// re-sent line into its reply alone).
struct AROutcome {
  enum class Kind {
    Applied,  // committed; confirmNumber is the number it took (0 where none is taken)
    Refused,  // a check refused the request: nothing written, no number; errorCode 0, 300 or 400
    Failed,   // a database step failed: everything rolled back, no number; error says why
  };
  Kind kind = Kind::Refused;
  qint16 errorCode = 0;
  int confirmNumber = 0;
  dao::Error error{};

  bool applied() const { return kind == Kind::Applied; }
  static AROutcome Applied(int number) { return {Kind::Applied, 0, number, {}}; }
  static AROutcome Refused(qint16 code = 0) { return {Kind::Refused, code, 0, {}}; }
  static AROutcome Failed(dao::Error error) { return {Kind::Failed, 0, 0, std::move(error)}; }
};

// A posting made ready outside any transaction: the outcome when it ended before its booking (a
// refusal or a file that would not open), else the files its booking writes and the booking, which
// returns Applied to be committed and anything else to be rolled back.
struct ARBooking {
  std::optional<AROutcome> ended;
  dao::Database summaryDb;
  std::vector<dao::Database> attached;
  std::function<dao::Result<AROutcome>()> book;

  static ARBooking Ended(AROutcome outcome) {
    ARBooking booking;
    booking.ended = std::move(outcome);
    return booking;
  }
};

// The error codes beside a refusal.
inline constexpr qint16 kDateDiffers = 300;
inline constexpr qint16 kGiroRegistered = 400;

}  // namespace si::ar
