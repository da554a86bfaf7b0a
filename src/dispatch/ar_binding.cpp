#include "dispatch/ar_binding.h"

#include "schema/startup_upgrades.h"

namespace si::dispatch {

std::shared_ptr<ar::ARContext> MakeARContext(invoice::InvoiceContext& ctx) {
  return std::make_shared<ar::ARContext>(ar::ARContext{
      ctx.protocol, ctx.openers, ctx.currentPeriod, ctx.workingDate, ctx.siteCode, ctx.computerName,
      &schema::AddPaymentColumnsToARCard, &schema::AddPaymentColumnsToArchive, ctx.groupCommit});
}

}  // namespace si::dispatch
