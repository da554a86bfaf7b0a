#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "invoice/invoice_context.h"
#include "net/command_dispatcher.h"

// The transaction socket's (21766) command table: 38 rows tested in order; the first that matches
// handles the command. The acknowledgement rows work in the reading code; every other row hands a
// request to a serving operation, named in the table. The intake, the end of a re-send, the return
// booking and the station rows are connected here; the other rows are connected by the subsystems
// that serve them (connectOperation). A row without an operation answers nothing, as an unknown
// command does.
namespace si::net {

enum class TransactionCompare {
  Prefix,       // the command starts with the token (case counts)
  LowerPrefix,  // the command's first characters, lower-cased, equal the (lower-case) token
  At,           // the token stands at `position` (1-based)
  Exactly,      // the command is the token and nothing else
};

enum class TransactionRowKind {
  Operation,        // a request served by the named operation
  AckState1,        // AckState := 1
  AckInvoiceList,   // AckNumber := 0, AckState := 1
  AckInvoiceItems,  // AckState := the 16-bit number after the token (ignored when out of range)
};

struct TransactionRow {
  int number;
  QByteArrayView token;
  TransactionCompare compare;
  int position;  // for At
  TransactionRowKind kind;
  const char* operation;  // the serving operation's name (kind Operation)
};

// The rows in test order.
const std::vector<TransactionRow>& TransactionRows();
// Index into TransactionRows() of the row that handles the command, or -1.
int MatchTransactionRow(QByteArrayView command);

// A request of a row: the whole command text (from character 41 of the body); the operation does the
// row's cutting, serving and replying.
struct TransactionRequest {
  ConnRef conn;
  int row = 0;
  QByteArray command;
};

using TransactionOperation = std::function<QCoro::Task<>(TransactionRequest)>;

class TransactionDispatcher : public CommandDispatcher {
 public:
  explicit TransactionDispatcher(invoice::InvoiceContext& context);

  // Connects the serving operation of that name (as the table names it); false for an unknown name.
  bool connectOperation(const QString& name, TransactionOperation operation);
  // Operation names of the table that have no serving operation yet, in table order.
  QStringList unconnectedOperations() const;

  std::optional<Request> route(const ConnRef& conn, const QByteArray& command) override;

 private:
  invoice::InvoiceContext& context_;
  std::map<QString, TransactionOperation> operations_;
};

}  // namespace si::net
