#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "net/command_dispatcher.h"
#include "net/command_match.h"
#include "net/listener_set.h"
#include "net/operation_bindings.h"
#include "net/service_identity.h"

// The report socket's dispatcher: the first row of its table whose token begins the command text
// handles it. The rows' cut rules, the acknowledgements, the close-and-refresh command and the
// hidden-mode switch are the dispatcher's; every other row hands its request, cut, to the serving
// operation bound to it by name. A row whose operation is not bound answers nothing, as an unknown
// command does.
namespace si::net {

// A report request as the dispatcher has cut it. Text fields are characters of the command text
// (one byte a character).
struct ReportRequest {
  ConnRef conn;
  int row = 0;
  QString operation;
  QString command;             // the command text (from character 41 of the body)
  QString receiveBuffer;       // what the row leaves in ReceiveBuffer: the rest after a cut, else the command
  QString argument;            // the row's text argument (see the table)
  QString itemCode;            // "@@SendingNewCOGSForItem@@": characters 26-45, trimmed
  double newCost = 0;          //   and the number in characters 46-65
  QString groupProductFilter;  // per request, so overlapping reports never change each other's filter
  QString lastErrorText;       // the Turbo summary and Turbo detail requests' text after the group field
  qint16 lookupOption = 0;
  QString outletTypeFilter;
  QString reportSelection;
  QString detailCustomerCode;
};

using ReportOperation = std::function<QCoro::Task<>(ReportRequest)>;

enum class ReportPrep {
  CloseAndRefresh,
  Cut,             // ReceiveBuffer := rest
  RestTrimmed,     // argument := rest, trimmed
  CutFirst20,      // cut; argument := first 20 characters of the rest, trimmed
  CutRestTrimmed,  // cut; argument := the whole rest, trimmed
  ItemCost,
  AckSA,
  AckAR,
  AckAging,
  AckSummary,
  AckDetail,
  HiddenSwitch,
  Turbo,
  TurboWithCopy,  // and the text after the group field into lastErrorText
  Detail,
  TurboDetail,
};

struct ReportRow {
  int number;
  QByteArrayView token;
  TokenCompare compare;  // Prefix or LowerPrefix
  ReportPrep prep;
  const char* operation;          // nullptr: the dispatcher's own row
  const char* customerOperation;  // rows 31 and 33: the report of one customer
  bool refreshWorkspacesAfter;
  static constexpr int position = 1;
};

// What ends the process on the close-and-refresh command, wired by the application.
struct ProcessHooks {
  std::function<void(const QString& caption)> prepareExit;  // disable the main window, show the caption
  std::function<void()> endProcess;                         // at once, without the window's closing steps
};

inline constexpr char kExitCaption[] = "Preparing to EXIT...and save all your databases in safety-mode.";

class ReportDispatcher : public CommandDispatcher {
 public:
  // rows: the table in test order, alive as long as the dispatcher.
  ReportDispatcher(const std::vector<ReportRow>& rows, ServiceIdentity& identity, ListenerSet& listeners,
                   ProcessHooks process = {});

  // Binds the serving operation of that name (as the table names it); false for an unknown name.
  bool connectOperation(const QString& name, ReportOperation operation);
  // Operation names of the table that have no serving operation yet, in table order.
  QStringList unconnectedOperations() const { return operations_.unbound(); }
  const std::vector<ReportRow>& rows() const { return rows_; }

  std::optional<Request> route(const ConnRef& conn, const QByteArray& command) override;
  bool immediate(const QByteArray& command) const override;

 private:
  void closeAndRefresh(const ConnRef& conn, const QString& rest);

  const std::vector<ReportRow>& rows_;
  ServiceIdentity& identity_;
  ListenerSet& listeners_;
  ProcessHooks process_;
  OperationBindings<ReportOperation> operations_;
};

}  // namespace si::net
