#pragma once

#include <memory>

#include "dao/result.h"

namespace dao {

namespace internal {
struct TransactionState;
}

// A transaction over one file and the files attached to it (Database::beginTransaction). It rolls back
// unless committed; nested ones are savepoints of the outer one. While it is open, every handle of an
// attached file works inside it, and one commit makes the writes to all the files durable together
// (rollback journals, committed atomically across the attached files).
// It must never stay open across a wait: the connection is shared by every handle of the file.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  bool isActive() const;
  Status commit();
  void rollback();

  explicit Transaction(std::unique_ptr<internal::TransactionState> state);

 private:
  std::unique_ptr<internal::TransactionState> d_;
};

// Open transactions of the process; a debugging aid for wait primitives, which must never suspend
// inside one.
int openTransactionCount();
// Asserts (in debug builds) that no transaction is open.
void assertNoOpenTransaction();

}  // namespace dao
