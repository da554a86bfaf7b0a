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
#include "net/operation_bindings.h"

// A command table of the transaction and invoice sockets: rows tested in order, the first that matches
// handles the command. Acknowledgement rows work in the reading code, in frame order; every other row
// hands a request to the serving operation it names, which does the row's cutting, serving and
// replying. A follow-up row is tested in the reading code too: while a request of its connection runs,
// waits in the queue or is held back, that request's own reply is still to come, so the follow-up sends
// and changes nothing; otherwise it hands its request on like any other row. A row without an
// operation answers nothing, as an unknown command does.
namespace si::net {

enum class CommandRowKind {
  Operation,        // a request served by the named operation
  FollowUp,         // the same, on a connection that has no other request
  AckState1,        // AckState := 1
  AckInvoiceList,   // AckNumber := 0, AckState := 1
  AckInvoiceItems,  // AckState := the 16-bit number after the token (ignored when out of range)
};

struct CommandRow {
  int number;
  QByteArrayView token;
  TokenCompare compare;
  int position;  // for TokenCompare::At
  CommandRowKind kind;
  const char* operation;  // the serving operation's name (kind Operation)
};

// A request of a row: the whole command text (from character 41 of the body).
struct CommandRequest {
  ConnRef conn;
  int row = 0;
  QByteArray command;
};

using CommandOperation = std::function<QCoro::Task<>(CommandRequest)>;

class CommandTable : public CommandDispatcher {
 public:
  // rows: in test order, alive as long as the table. family: how the log names the socket.
  CommandTable(const std::vector<CommandRow>& rows, QString family);

  // Binds the serving operation of that name (as the table names it); false for an unknown name.
  bool connectOperation(const QString& name, CommandOperation operation);
  // Operation names of the table that have no serving operation yet, in table order.
  QStringList unconnectedOperations() const { return operations_.unbound(); }
  const std::vector<CommandRow>& rows() const { return rows_; }

  std::optional<Request> route(const ConnRef& conn, const QByteArray& command) override;
  bool immediate(const QByteArray& command) const override;

 private:
  const std::vector<CommandRow>& rows_;
  QString family_;
  OperationBindings<CommandOperation> operations_;
};

}  // namespace si::net
