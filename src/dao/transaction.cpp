#include "dao/transaction.h"

#include <QtGlobal>

#include <atomic>

#include "dao/internal/database_state.h"
#include "dao/internal/write_scope.h"

namespace dao {

namespace internal {

struct TransactionState {
  std::shared_ptr<Connection> exec;
  std::vector<std::shared_ptr<DatabaseState>> files;  // the primary and the attached ones, kept open
  std::string savepoint;                              // empty for the outer transaction
  bool active = true;
};

}  // namespace internal

namespace {

using internal::Activity;
using internal::Connection;
using internal::TransactionState;

// Counts open transactions for assertNoOpenTransaction(). A diagnostic only: nothing the program does
// depends on it.
std::atomic<int>& openCount() {
  static std::atomic<int> count{0};
  return count;
}

void finish(TransactionState& state, bool commit, Status* result) {
  if (!state.active) return;
  state.active = false;
  --openCount();
  Connection& exec = *state.exec;
  if (!exec.isOpen() || exec.txDepth == 0) return;
  const bool outer = state.savepoint.empty();
  if (commit) {
    Status s = exec.exec(outer ? std::string("COMMIT") : "RELEASE " + state.savepoint, Activity::Write);
    if (s) {
      if (outer) exec.noteCommitted();
      exec.endScope();
      if (outer) exec.endAttachments();
      return;
    }
    if (result) *result = s;
  }
  // An aborted transaction has nothing left to roll back: SQLite did it.
  if (!exec.aborted()) {
    if (outer) {
      (void)exec.exec("ROLLBACK", Activity::Write);
    } else {
      (void)exec.exec("ROLLBACK TO " + state.savepoint, Activity::Write);
      (void)exec.exec("RELEASE " + state.savepoint, Activity::Write);
    }
  }
  exec.endScope();
  exec.forgetCatalogsWithAttached();
  for (const auto& file : state.files)
    if (file->conn) internal::forgetCaches(*file->conn);
  if (outer) exec.endAttachments();
}

}  // namespace

Transaction::Transaction(std::unique_ptr<internal::TransactionState> state) : d_(std::move(state)) {
  ++openCount();
}
Transaction::Transaction(Transaction&& other) noexcept = default;
Transaction::~Transaction() {
  rollback();
}

bool Transaction::isActive() const {
  return d_ && d_->active && d_->exec->isOpen();
}

Status Transaction::commit() {
  if (!d_ || !d_->active) return makeError(ErrorCode::ObjectClosed);
  if (!d_->exec->isOpen() || d_->exec->txDepth == 0) {
    finish(*d_, false, nullptr);
    return makeError(ErrorCode::ObjectClosed);
  }
  Status result;
  finish(*d_, true, &result);
  return result;
}

void Transaction::rollback() {
  if (d_) finish(*d_, false, nullptr);
}

int openTransactionCount() {
  return openCount().load();
}

void assertNoOpenTransaction() {
  Q_ASSERT_X(openCount().load() == 0, "dao", "a wait inside a database transaction");
}

Result<Transaction> Database::beginTransaction(const std::vector<Database>& attached) {
  // The transaction runs where the primary file's SQL runs now: on its own connection, or on the
  // connection of a transaction it is attached to.
  Result<internal::Target> primary = internal::targetOf(*this, true);
  if (!primary) return primary.error();
  Connection& exec = *primary->exec;
  // A transaction SQLite has rolled back by itself takes no new savepoint: it would begin afresh.
  if (const Error* aborted = exec.aborted()) return *aborted;
  auto state = std::make_unique<TransactionState>();
  state->exec = exec.shared_from_this();
  state->files.push_back(state_);

  std::vector<std::shared_ptr<internal::DatabaseState>> toAttach;
  for (const Database& other : attached) {
    Result<internal::Target> t = internal::targetOf(other, true);
    if (!t) return t.error();
    const auto& otherState = internal::Access::state(other);
    state->files.push_back(otherState);
    if (t->exec == &exec) continue;
    // A file busy in a transaction of its own cannot join this one.
    if (t->exec->txDepth > 0) return makeError(ErrorCode::FileInUse, otherState->path);
    toAttach.push_back(otherState);
  }

  const bool outer = exec.txDepth == 0;
  if (outer) {
    std::vector<const Connection*> wanted;
    for (const auto& file : toAttach) wanted.push_back(file->conn.get());
    exec.detachUnwanted(wanted);
  }
  std::vector<std::string> aliases;  // of the files this transaction routes here
  for (const auto& file : toAttach) {
    if (const std::string* kept = exec.keptAlias(*file->conn)) {
      aliases.push_back(*kept);
      continue;
    }
    const std::string alias = exec.attachmentAlias("tx");
    const Status attachedOk = exec.attach(file->conn->path(), alias, Activity::Open, file->path);
    if (!attachedOk) {
      if (outer) exec.endAttachments();
      return attachedOk.error();
    }
    exec.attachments.push_back({alias, file->conn, true});
    aliases.push_back(alias);
  }
  if (outer) {
    std::vector<std::string> schemas{"main"};
    schemas.insert(schemas.end(), aliases.begin(), aliases.end());
    if (Status s = exec.beginWrite(schemas, Activity::Write); !s) {
      exec.endAttachments();
      return s.error();
    }
  } else {
    state->savepoint = "dao_t" + std::to_string(++exec.nextName);
    if (Status s = exec.exec("SAVEPOINT " + state->savepoint, Activity::Write); !s) return s.error();
  }
  ++exec.txDepth;
  for (std::size_t i = 0; i < toAttach.size(); ++i) {
    toAttach[i]->conn->host = &exec;
    toAttach[i]->conn->alias = aliases[i];
  }
  return Transaction(std::move(state));
}

}  // namespace dao
