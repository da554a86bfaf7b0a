#pragma once

#include <deque>

#include "dao/database.h"

namespace si::database {

// The database handles each connection family keeps per connection slot. A handle holds the file its
// last opener put there until the next opener for the same slot replaces it.
struct ReportHandles {
  int WorkspaceIndexReport = 0;
  dao::Database ReportCurrentDb;  // SvrSumSI
  dao::Database ReportHistoryDb;  // a yearly history file
};

struct InvoiceHandles {
  int WorkspaceIndexInvoice = 0;
  dao::Database InvoiceWorkDb;     // SvrSumSI, or the current week's history file
  dao::Database InvoiceHistoryDb;  // the current week's history file
};

struct TrnHandles {
  int WorkspaceIndexTRN = 0;
  dao::Database TrnCurrentDb;  // SvrSumSI
  dao::Database TrnWorkDb;     // SvrSumSI, or the current week's history file
  dao::Database TrnHistoryDb;  // a yearly history file
};

// Per-slot storage of one family: grows on demand and never shrinks, and an element never moves, so a
// reference taken by one operation stays valid while other slots are added. Slot numbers start at 0.
template <class Handles>
class HandleTable {
 public:
  Handles& operator[](int slot) {
    if (slot >= static_cast<int>(slots_.size())) slots_.resize(slot + 1);
    return slots_[slot];
  }
  int size() const { return static_cast<int>(slots_.size()); }
  // Closes every handle (the close-all paths); the elements stay.
  void closeAll();

 private:
  std::deque<Handles> slots_;
};

}  // namespace si::database
