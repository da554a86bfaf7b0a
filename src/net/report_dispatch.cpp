/*
 * Turns each command of a report connection into either an immediate state change or a queued
 * Request. route() finds the command's first matching row, applies acknowledgements and the
 * close-and-exit command at once, picks the bound operation, where a detail row's customer may
 * choose a second one, and returns a Request whose start function cuts the command into a
 * ReportRequest and runs the operation. immediate() names the same acknowledgement rows that
 * route() never queues. The bindable names are collected from every row at construction, so
 * connectOperation accepts only names a row carries.
 */
#include "net/report_dispatch.h"

#include "net/connection.h"
#include "net/log.h"
#include "net/report_requests.h"
#include "net/request_checks.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::net {

using P = ReportPrep;

namespace {

// Both names of each row, in row order with null names skipped; OperationBindings drops the
// repeats.
QStringList OperationNames(const std::vector<ReportRow>& rows) {
  QStringList names;
  for (const ReportRow& row : rows) {
    for (const char* op : {row.operation, row.customerOperation}) {
      if (op) names << QLatin1String(op);
    }
  }
  return names;
}

}  // namespace

ReportDispatcher::ReportDispatcher(const std::vector<ReportRow>& rows, ServiceIdentity& identity,
                                   ListenerSet& listeners, ProcessHooks process)
    : rows_(rows),
      identity_(identity),
      listeners_(listeners),
      process_(std::move(process)),
      operations_(OperationNames(rows)) {}

bool ReportDispatcher::connectOperation(const QString& name, ReportOperation operation) {
  return operations_.bind(name, std::move(operation));
}

namespace {

QCoro::Task<> RunReportOperation(ReportOperation operation, ReportRequest request,
                                 std::function<void()> refreshAfter) {
  // The slot state's ReceiveBuffer is set from the cut request, in wire bytes, before the
  // operation runs.
  request.conn.state().ReceiveBuffer = text::ToWire(request.receiveBuffer);
  try {
    co_await operation(request);
  } catch (...) {
    if (refreshAfter) refreshAfter();
    throw;
  }
  if (refreshAfter) refreshAfter();
}

// A detail row's customer, and whether it asks for all customers.
std::pair<QString, bool> DetailCustomerOf(ReportPrep prep, const QString& command) {
  // Only Detail parses the plain layout; any other prep, as TurboDetail, the turbo one.
  if (prep == P::Detail) {
    const DetailRequest detail = ParseDetailRequest(command);
    return {detail.customerCode, detail.allCustomers};
  }
  const TurboDetailRequest detail = ParseTurboDetailRequest(command);
  return {detail.customerCode, detail.allCustomers};
}

// The request as its row cuts the command.
ReportRequest CutRequest(const ReportRow& row, const QByteArray& commandBytes, ConnRef conn, QString operation) {
  ReportRequest request;
  request.conn = std::move(conn);
  request.row = row.number;
  request.operation = std::move(operation);
  request.command = text::FromWire(commandBytes);
  // rest is what follows the row's token in the command bytes.
  const QString rest = text::FromWire(QByteArrayView(commandBytes).sliced(row.token.size()));
  // By default the operation sees the whole command; the preps below narrow it.
  request.receiveBuffer = request.command;

  switch (row.prep) {
    case P::Cut:
      request.receiveBuffer = rest;
      break;
    case P::RestTrimmed:
      request.argument = text::Trim(rest);
      break;
    case P::CutFirst20:
      request.receiveBuffer = rest;
      // The whole rest stays the buffer, but only a 20-character field of it, trimmed, becomes the
      // argument.
      request.argument = text::Trim(text::Mid(rest, 1, 20));
      break;
    case P::CutRestTrimmed:
      request.receiveBuffer = rest;
      request.argument = text::Trim(rest);
      break;
    case P::ItemCost:
      // Two adjacent 20-character fields of the whole command, not of the rest: the item code at
      // 26 and the cost at 46, that is 26 + 20.
      request.itemCode = text::Trim(text::Mid(request.command, 26, 20));
      request.newCost = text::ParseNumber(text::Trim(text::Mid(request.command, 46, 20)));
      break;
    case P::Turbo:
    case P::TurboWithCopy: {
      const TurboRequest turbo = ParseTurboRequest(request.command, static_cast<int>(row.token.size()));
      request.receiveBuffer = turbo.commandText;
      request.groupProductFilter = turbo.groupProductFilter;
      // Only TurboWithCopy passes on the text after the group field, and only when the group field
      // was present.
      if (row.prep == P::TurboWithCopy && turbo.hadGroupField) request.lastErrorText = turbo.groupFieldRest;
      request.lookupOption = turbo.lookupOption;
      request.outletTypeFilter = turbo.outletTypeFilter;
      request.reportSelection = turbo.reportSelection;
      break;
    }
    case P::Detail: {
      const DetailRequest detail = ParseDetailRequest(request.command);
      request.receiveBuffer = detail.commandText;
      request.groupProductFilter = detail.groupProductFilter;
      request.detailCustomerCode = detail.customerCode;
      request.reportSelection = detail.reportSelection;
      break;
    }
    case P::TurboDetail: {
      const TurboDetailRequest detail = ParseTurboDetailRequest(request.command);
      request.receiveBuffer = detail.turbo.commandText;
      request.groupProductFilter = detail.turbo.groupProductFilter;
      if (detail.turbo.hadGroupField) request.lastErrorText = detail.turbo.groupFieldRest;
      request.detailCustomerCode = detail.customerCode;
      request.lookupOption = detail.lookupOption;
      request.outletTypeFilter = detail.outletTypeFilter;
      request.reportSelection = detail.reportSelection;
      break;
    }
    // Any other prep keeps the whole command as buffer and sets nothing more.
    default:
      break;
  }
  return request;
}

}  // namespace

std::optional<Request> ReportDispatcher::route(const ConnRef& conn, const QByteArray& commandBytes) {
  const int index = FirstMatchingRow(rows_, commandBytes);
  // A command no row matches yields no request, so nothing is answered.
  if (index < 0) return std::nullopt;
  const ReportRow& row = rows_[index];
  const QByteArrayView restBytes = QByteArrayView(commandBytes).sliced(row.token.size());
  SlotState& state = conn.state();

  switch (row.prep) {
    // Acknowledgements change the slot state and call changed() at once and are never queued; SA
    // keeps both the number and the trimmed text of the rest, AR only the text.
    case P::AckSA:
      state.AckNumber = text::ParseNumber(text::FromWire(restBytes));
      state.AckText = TrimBlanks(restBytes).toByteArray();
      state.AckStateSA = 1;
      state.changed();
      return std::nullopt;
    case P::AckAR:
      state.AckText = TrimBlanks(restBytes).toByteArray();
      state.AckStateAR = 1;
      state.changed();
      return std::nullopt;
    case P::AckAging: {
      // A number outside 32 bits is a malformed acknowledgement: ignored.
      const auto code = text::ToInt32(text::ParseNumber(text::FromWire(restBytes)));
      if (!code) {
        qCInfo(lcNet) << "report slot" << conn.slot() << "ignores an aging acknowledgement out of range";
        return std::nullopt;
      }
      // Aging stores the parsed code itself as the report state, where summary and detail store 1.
      state.AckStateReport = *code;
      state.changed();
      return std::nullopt;
    }
    case P::AckSummary:
      state.AckNumber = text::ParseNumber(text::FromWire(restBytes));
      state.AckStateReport = 1;
      state.changed();
      return std::nullopt;
    case P::AckDetail:
      state.AckNumber = text::ParseNumber(text::FromWire(restBytes));
      state.AckText = TrimBlanks(restBytes).toByteArray();
      state.AckStateReport = 1;
      state.changed();
      return std::nullopt;
    case P::CloseAndRefresh:
      // Run in place rather than queued; it ends the process.
      closeAndRefresh(conn, text::FromWire(restBytes));
      return std::nullopt;
    default:
      break;
  }

  // What the row does on arrival: the hidden-mode switch, and a detail row's customer, which also
  // picks its operation.
  const char* operationName = row.operation;
  switch (row.prep) {
    case P::HiddenSwitch:
      // The switch receives whether the rest's number equals the access code; the row still goes
      // on below to its own operation.
      if (identity_.switchMaintenanceMode)
        identity_.switchMaintenanceMode(text::ParseNumber(text::FromWire(restBytes)) ==
                                        identity_.maintenanceAccessCode);
      break;
    case P::Detail:
    case P::TurboDetail: {
      const QString command = text::FromWire(commandBytes);
      const auto [customerCode, allCustomers] = DetailCustomerOf(row.prep, command);
      // The customer is stored on the slot at arrival, before any queueing; a command not for all
      // customers runs the row's customer operation instead.
      conn.as<ReportSlotState>().DetailCustomerCode = customerCode;
      if (!allCustomers) operationName = row.customerOperation;
      break;
    }
    default:
      break;
  }

  const QString name = QLatin1String(operationName);
  const ReportOperation* operation = operations_.find(name);
  // An unbound name is only logged at debug level, and nothing is queued.
  if (!operation) {
    qCDebug(lcNet) << "report slot" << conn.slot() << "row" << row.number << "has no serving operation yet";
    return std::nullopt;
  }
  std::function<void()> refresh;
  // Only marked rows refresh, with the hook copied as it stands now; an empty hook refreshes
  // nothing.
  if (row.refreshWorkspacesAfter) refresh = listeners_.hooks().refreshWorkspaces;
  // Queued, the request keeps the command's bytes alone; it is cut when it starts.
  return Request{name, [operation = *operation, row, commandBytes, name, refresh](ConnRef c) {
                   // Each start cuts the command afresh from the captured copies of the row and
                   // the bytes.
                   return RunReportOperation(operation, CutRequest(row, commandBytes, std::move(c), name), refresh);
                 }};
}

bool ReportDispatcher::immediate(const QByteArray& command) const {
  const int index = FirstMatchingRow(rows_, command);
  if (index < 0) return false;
  // True for exactly the acknowledgement preps that route() applies at once; the two lists match.
  switch (rows_[index].prep) {
    case P::AckSA:
    case P::AckAR:
    case P::AckAging:
    case P::AckSummary:
    case P::AckDetail:
      return true;
    default:
      return false;
  }
}

void ReportDispatcher::closeAndRefresh(const ConnRef& conn, const QString& rest) {
  conn.state().ReceiveBuffer = text::ToWire(rest);
  // The exit preparation gets its caption before anything closes.
  if (process_.prepareExit) process_.prepareExit(QString::fromLatin1(kExitCaption));
  // Every listener, the server master's included, stops and the database close hook runs before
  // the compaction below.
  listeners_.CloseAllConnectionAndFiles();
  const FileHooks& hooks = listeners_.hooks();
  // With site code " X1 " the files in SvrSI are SvrSumSI.X1, compacted with mode 1, and SvTrnSI,
  // the period year, a dot and X1, compacted with mode 7.
  const QString folder = QStringLiteral("SvrSI");
  const QString site = identity_.siteCode.trimmed();
  if (hooks.compactDatabaseFile) {
    // A file that cannot be compacted stays as it was; the program ends all the same.
    if (!hooks.compactDatabaseFile(folder, QStringLiteral("SvrSumSI.") + site, 1)) {
      qCWarning(lcNet) << "the summary database could not be compacted";
    }
    if (!hooks.compactDatabaseFile(folder,
                                   QStringLiteral("SvTrnSI") + identity_.currentPeriodYear + '.' + site, 7)) {
      qCWarning(lcNet) << "the history database could not be compacted";
    }
  }
  // The process ends whether or not either compaction succeeded.
  if (process_.endProcess) process_.endProcess();
}

}  // namespace si::net
