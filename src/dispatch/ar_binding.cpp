/*
 * Builds the AR operations' context from the invoice context's protocol, openers, period, working
 * date, site and computer. MakeARContext wraps that value on the heap and then sets the commit
 * group, so an import context keeps ARContext's own groupCommit default.
 */
#include "dispatch/ar_binding.h"


namespace si::dispatch {

std::shared_ptr<ar::ARContext> MakeARContext(invoice::InvoiceContext& ctx) {
  auto bound = std::make_shared<ar::ARContext>(MakeImportARContext(
      ctx.protocol, ctx.openers, ctx.currentPeriod, ctx.workingDate, ctx.siteCode, ctx.computerName));
  bound->groupCommit = ctx.groupCommit;
  return bound;
}

ar::ARContext MakeImportARContext(database::OpenProtocol& protocol, database::FileOpeners& openers,
                                  const database::CurrentPeriod& currentPeriod, const double& workingDate,
                                  const QString& siteCode, const QString& computerName) {
  return ar::ARContext{protocol, openers, currentPeriod, workingDate, siteCode, computerName};
}

}  // namespace si::dispatch
