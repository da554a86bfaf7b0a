#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "net/conn_ref.h"

namespace si::net {

// A request to serve: runs after the connection's earlier requests have ended, one at a time, with
// its own copy of the command text. While it waits it keeps that one copy, as the wire's bytes, and
// nothing larger: the connection counts the command's bytes against its bound.
struct Request {
  QString what;  // for the log
  std::function<QCoro::Task<>(ConnRef)> run;
  qint64 bytes = 0;  // the command's bytes it keeps while queued
};

// A socket's command table.
class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  // Runs in the reading code, in frame order, for every command that passed the checks. Rows that
  // never wait (acknowledgements) do their work here; a row that answers returns its request.
  virtual std::optional<Request> route(const ConnRef& conn, const QByteArray& command) = 0;
  // Whether the command's row never waits and only writes the slot's acknowledgement values, or tests
  // a follow-up: it is routed at once even while requests are held, ahead of the frames held before it.
  virtual bool immediate(const QByteArray& command) const = 0;
};

}  // namespace si::net
