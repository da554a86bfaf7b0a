#pragma once

#include <QString>

#include <memory>

#include "ar/ar_context.h"
#include "invoice/invoice_context.h"

namespace si::dispatch {

// The AR operations' view of the process values, as the transaction and invoice tables bind them, with
// the server's commit group.
std::shared_ptr<ar::ARContext> MakeARContext(invoice::InvoiceContext& ctx);

// The same view for the AR import, whose bookings commit one by one outside any commit group.
ar::ARContext MakeImportARContext(database::OpenProtocol& protocol, database::FileOpeners& openers,
                                  const database::CurrentPeriod& currentPeriod, const double& workingDate,
                                  const QString& siteCode, const QString& computerName);

}  // namespace si::dispatch
