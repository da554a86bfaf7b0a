#pragma once

#include <QString>

#include "database/inventory_link.h"
#include "integrity/integrity_context.h"
#include "invoice/invoice_context.h"
#include "reports/report_context.h"

// What the serving operations of the three command tables reach; owned by the application, alive as
// long as the tables.
namespace si::dispatch {

// The texts an info-server check carries to end the program or to switch the hidden maintenance mode
// on: two dollar signs, letters, two dollar signs; found in any letter case. Settings of the server
// ([Server] InfoServerShutdownMarker and InfoServerMaintenanceMarker).
struct InfoServerMarkers {
  QString shutdown = QStringLiteral("$$CLOSEINFOSERVER$$");
  QString maintenance = QStringLiteral("$$HIDDENMODE$$");
};

struct ServingContext {
  invoice::InvoiceContext& invoice;
  reports::ReportContext* reports = nullptr;  // the AR reports; wired by the application
  // The inventory server's files (item units); none where no operation of the tables reads them.
  database::InventoryLink* inventory = nullptr;
  // The recalculation and the verifications; wired by the application.
  integrity::IntegrityContext* integrity = nullptr;
  InfoServerMarkers infoServer{};
};

}  // namespace si::dispatch
