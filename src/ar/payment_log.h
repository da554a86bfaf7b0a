#pragma once

#include <QString>

#include "ar/request_record.h"
#include "dao/database.h"
#include "dao/result.h"

// The payment log ARServerLogPayment<PeriodCode><SiteCode> of the current week's history file: one row
// per payment and giro clearance the AR card accepted, written inside the booking's transaction after
// its confirmation number was taken. The week's table is created by its first row.
namespace si::ar {

struct PaymentLogValues {
  QString periodCode;    // the current week's
  QString siteSuffix;    // trimmed SiteCode
  QString computerName;  // the station's name: SIConfirmNumber is "<name>/SI/" + seven digits
  int confirmNumber = 0;
};

QString PaymentLogTableName(const QString& periodCode, const QString& siteSuffix);

// The row of a payment whose ARPaymentRecord is `record`.
dao::Status LogARPayment(dao::Database& historyDb, const PaymentLogValues& values,
                         const RequestRecord& record);
// The row of a giro clearance whose GiroClearanceRecord is `record`.
dao::Status LogGiroClearance(dao::Database& historyDb, const PaymentLogValues& values,
                             const RequestRecord& record);

}  // namespace si::ar
