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

const std::vector<ReportRow>& ReportRows() {
  static const std::vector<ReportRow> rows = {
      {1, "@@CloseAndRefreshAllDatabasesNow@@", false, P::CloseAndRefresh, nullptr, nullptr, false},
      {2, "@@FindARInServer@@", false, P::Cut, "SendCreditPosition", nullptr, false},
      {3, "@@findperformancedata@@", true, P::Cut, "SendPerformanceSalesData", nullptr, false},
      {4, "@@FindDivisionCodeInAR@@", false, P::RestTrimmed, "CheckDivisionCodeInAR", nullptr, false},
      {5, "@@GetPaymentCNCustomer@@", false, P::Cut, "SendPaymentCNCustomer", nullptr, false},
      {6, "@@SendingNewCOGSForItem@@", false, P::ItemCost, "SaveNewCOGSForItem", nullptr, true},
      {7, "@@GetARReportSummaryOutlet@@", false, P::RestTrimmed, "SendARRecordSummaryOutlet", nullptr, false},
      {8, "@@GetSIDetailItemFromServerLogPeriod@@", false, P::Cut, "SendSIDetailItemFromServerLog", nullptr,
       false},
      {9, "@@GetDetailsInvoiceFromServerLogPeriod@@", false, P::Cut, "SendDetailsInvoiceLogFromServer",
       nullptr, false},
      {10, "@@VerifyARDetailsToSummaryOutlets@@", false, P::CutFirst20, "VerifyARDetailsToSummaryOutlets",
       nullptr, false},
      {11, "@@RecalculateAR@@", false, P::CutFirst20, "RecalculateAR", nullptr, false},
      {12, "@@GetARDirectFromServerLogPeriod@@", false, P::Cut, "SendARDirectLogFromServer", nullptr, false},
      {13, "@@GetCNDirectFromServerLogPeriod@@", false, P::Cut, "SendDirectCreditNoteLog", nullptr, false},
      {14, "@@GetARPaymentFromServerLogPeriod@@", false, P::Cut, "SendARPaymentLogFromServer", nullptr,
       false},
      {15, "@@SAReportSendingAccepted@@", false, P::AckSA, nullptr, nullptr, false},
      {16, "@@GetInvoiceFromServerLogPeriod@@", false, P::Cut, "SendInvoiceLogFromServer", nullptr, false},
      {17, "@@ARReportSendingAccepted@@", false, P::AckAR, nullptr, nullptr, false},
      {18, "@@GetSASalesData@@", false, P::Cut, "SendSASalesData", nullptr, false},
      {19, "@@GetSASalesDataByProductItem@@", false, P::Cut, "SendSASalesDataByProductItem", nullptr, false},
      {20, "@@ARMonitoring:@@", false, P::CutRestTrimmed, "SendARMonitor", nullptr, false},
      {21, "@@SendingARAgingParameter@@", false, P::Cut, "SaveARAgingParameter", nullptr, true},
      {22, "@@GetARAgingParameter@@", false, P::HiddenSwitch, "SendARAgingParameter", nullptr, false},
      {23, "@@GetAll-ARReportAging@@", false, P::RestTrimmed, "SendARReportAging", nullptr, false},
      {24, "@@GetAll-ARReportAgingTurboNew@@", false, P::Turbo, "SendARReportAgingTurboNew", nullptr, false},
      {25, "@@GetAll-ARReportAgingTurbo@@", false, P::Turbo, "SendARReportAgingTurbo", nullptr, false},
      {26, "@@ARReportAging-Accepted@@", false, P::AckAging, nullptr, nullptr, false},
      {27, "@@ARReportSummary-Accepted@@", false, P::AckSummary, nullptr, nullptr, false},
      {28, "@@GetAll-ARReportSummary@@", false, P::RestTrimmed, "SendARReportSummary", nullptr, false},
      {29, "@@GetAll-ARReportSummaryTurbo@@", false, P::TurboWithCopy, "SendARReportSummaryTurbo", nullptr,
       false},
      {30, "@@ARReportDetail-Accepted@@", false, P::AckDetail, nullptr, nullptr, false},
      {31, "@@GetAll-ARReportDetails@@", false, P::Detail, "SendARReportDetailAll",
       "SendARReportDetailCustomer", false},
      {32, "@@GetAll-ARReportDetailsPending@@", false, P::Cut, "SendPendingARDetailReport", nullptr, false},
      {33, "@@GetAll-ARReportDetailsTurbo@@", false, P::TurboDetail, "SendARReportDetailTurboAll",
       "SendARReportDetailTurboCustomer", false},
  };
  return rows;
}

int MatchReportRow(QByteArrayView command) {
  const auto& rows = ReportRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    if (command.size() < row.token.size()) continue;
    const QByteArrayView head = command.first(row.token.size());
    if (row.lowerCase ? head.toByteArray().toLower() == row.token : head == row.token) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

ReportDispatcher::ReportDispatcher(ServiceIdentity& identity, ListenerSet& listeners, ProcessHooks process)
    : identity_(identity), listeners_(listeners), process_(std::move(process)) {}

bool ReportDispatcher::connectOperation(const QString& name, ReportOperation operation) {
  for (const ReportRow& row : ReportRows()) {
    if ((row.operation && name == QLatin1String(row.operation)) ||
        (row.customerOperation && name == QLatin1String(row.customerOperation))) {
      operations_[name] = std::move(operation);
      return true;
    }
  }
  return false;
}

QStringList ReportDispatcher::unconnectedOperations() const {
  QStringList names;
  for (const ReportRow& row : ReportRows()) {
    for (const char* op : {row.operation, row.customerOperation}) {
      if (op && !operations_.count(QLatin1String(op))) names << QLatin1String(op);
    }
  }
  return names;
}

namespace {

QCoro::Task<> RunReportOperation(ReportOperation operation, ReportRequest request,
                                 std::function<void()> refreshAfter) {
  request.conn.state().ReceiveBuffer = text::ToWire(request.receiveBuffer);
  try {
    co_await operation(request);
  } catch (...) {
    if (refreshAfter) refreshAfter();
    throw;
  }
  if (refreshAfter) refreshAfter();
}

}  // namespace

std::optional<Request> ReportDispatcher::route(const ConnRef& conn, const QByteArray& commandBytes) {
  const int index = MatchReportRow(commandBytes);
  if (index < 0) return std::nullopt;
  const ReportRow& row = ReportRows()[index];
  const QByteArrayView restBytes = QByteArrayView(commandBytes).sliced(row.token.size());
  SlotState& state = conn.state();

  switch (row.prep) {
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
      closeAndRefresh(conn, text::FromWire(restBytes));
      return std::nullopt;
    default:
      break;
  }

  ReportRequest request;
  request.conn = conn;
  request.row = row.number;
  request.command = text::FromWire(commandBytes);
  const QString rest = text::FromWire(restBytes);
  request.receiveBuffer = request.command;
  const char* operationName = row.operation;

  switch (row.prep) {
    case P::Cut:
      request.receiveBuffer = rest;
      break;
    case P::RestTrimmed:
      request.argument = text::Trim(rest);
      break;
    case P::CutFirst20:
      request.receiveBuffer = rest;
      request.argument = text::Trim(text::Mid(rest, 1, 20));
      break;
    case P::CutRestTrimmed:
      request.receiveBuffer = rest;
      request.argument = text::Trim(rest);
      break;
    case P::ItemCost:
      request.itemCode = text::Trim(text::Mid(request.command, 26, 20));
      request.newCost = text::ParseNumber(text::Trim(text::Mid(request.command, 46, 20)));
      break;
    case P::HiddenSwitch:
      if (identity_.switchMaintenanceMode)
        identity_.switchMaintenanceMode(text::ParseNumber(rest) == identity_.maintenanceAccessCode);
      break;
    case P::Turbo:
    case P::TurboWithCopy: {
      const TurboRequest turbo = ParseTurboRequest(request.command, static_cast<int>(row.token.size()));
      request.receiveBuffer = turbo.commandText;
      request.groupProductFilter = turbo.groupProductFilter;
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
      conn.as<ReportSlotState>().DetailCustomerCode = detail.customerCode;
      if (!detail.allCustomers) operationName = row.customerOperation;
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
      conn.as<ReportSlotState>().DetailCustomerCode = detail.customerCode;
      if (!detail.allCustomers) operationName = row.customerOperation;
      break;
    }
    default:
      break;
  }

  request.operation = QLatin1String(operationName);
  const auto found = operations_.find(request.operation);
  if (found == operations_.end()) {
    qCDebug(lcNet) << "report slot" << conn.slot() << "row" << row.number << "has no serving operation yet";
    return std::nullopt;
  }
  std::function<void()> refresh;
  if (row.refreshWorkspacesAfter) refresh = listeners_.hooks().refreshWorkspaces;
  return Request{request.operation, [operation = found->second, request, refresh](ConnRef) {
                   return RunReportOperation(operation, request, refresh);
                 }};
}

void ReportDispatcher::closeAndRefresh(const ConnRef& conn, const QString& rest) {
  conn.state().ReceiveBuffer = text::ToWire(rest);
  if (process_.prepareExit) process_.prepareExit(QString::fromLatin1(kExitCaption));
  listeners_.CloseAllConnectionAndFiles();
  const FileHooks& hooks = listeners_.hooks();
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
  if (process_.endProcess) process_.endProcess();
}

}  // namespace si::net
