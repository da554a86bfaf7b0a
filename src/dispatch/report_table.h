#pragma once

#include <vector>

#include "dispatch/serving_context.h"
#include "net/listener_set.h"
#include "net/report_dispatch.h"
#include "net/service_identity.h"

// The report socket's (21761) command table: 33 rows tested in order, each with its token, compare
// form, cut rule and serving operation, and the operations bound to the rows served so far.
namespace si::dispatch {

// The rows in test order.
const std::vector<net::ReportRow>& ReportRows();

class ReportTable : public net::ReportDispatcher {
 public:
  ReportTable(ServingContext& context, net::ServiceIdentity& identity, net::ListenerSet& listeners,
              net::ProcessHooks process = {});
};

}  // namespace si::dispatch
