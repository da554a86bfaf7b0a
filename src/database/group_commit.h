#pragma once

#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"

// One commit for the postings whose requests are ready at the same moment. A posting that joins while
// no group is gathering starts one and lets the event loop go round once (what is already on the
// sockets is read, nothing is waited for); every posting that joins meanwhile comes along. Then, with
// no wait anywhere between BEGIN and COMMIT: one transaction over the group's files, each posting in a
// savepoint of its own (a failing posting rolls back only its own), one COMMIT. Postings run in the
// order they joined, so confirmation numbers follow it. A posting on other files than the one before
// it starts a group of its own (a file cannot be attached inside a transaction). When the transaction
// is aborted, COMMIT fails or a posting throws, every posting of the group fails with that error and
// the undo of each that ran puts the slot's values back; nothing is written and no number is used.
// Every waiter is resumed, whatever happened.
namespace si::database {

struct GroupPosting {
  dao::Database primary;                // the file the transaction runs on (SvrSumSI)
  std::vector<dao::Database> attached;  // the files attached to it (the year's history file)
  // The posting's writes; runs inside the group's transaction and never yields.
  std::function<dao::Status()> post;
  // Puts back the slot values post() changed, when its writes do not persist.
  std::function<void()> undo;
  // Asked when the posting's turn comes: false when what it was prepared from is gone (its slot
  // serves another connection, its request moved on). It then fails without running: nothing
  // written, no number taken, nothing put back. Empty: it always stands.
  std::function<bool()> stands = {};
};

class GroupCommit {
 public:
  using Step = std::function<void(std::function<void()>)>;
  // Gathers: afterPendingEvents runs a step once the event loop has handled what is ready now; resume
  // runs a step soon (the scheduler's queue).
  GroupCommit(Step afterPendingEvents, Step resume);
  // Commits every posting alone, at once: one commit per posting.
  GroupCommit() = default;
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  struct Waiter {
    GroupPosting posting;
    // A failure until the posting's group commits: a waiter resumed without its group having run
    // never reads a success.
    dao::Status result = NotRun();
    std::coroutine_handle<> handle = nullptr;
    bool undoDue = false;      // post() ran and what it changed is not put back yet
    bool failedAlone = false;  // its own posting failed or no longer stood: the group's end keeps that
  };

  // Awaits the posting's end: success once its writes are committed; else its own error or the
  // group's.
  class [[nodiscard]] Joining {
   public:
    Joining(GroupCommit& owner, GroupPosting posting) : owner_(owner), waiter_{std::move(posting)} {}
    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    dao::Status await_resume() { return std::move(waiter_.result); }

   private:
    GroupCommit& owner_;
    Waiter waiter_;
  };
  Joining join(GroupPosting posting) { return Joining(*this, std::move(posting)); }

  qint64 commits() const { return commits_; }    // transactions committed or tried
  qint64 postings() const { return postings_; }  // postings run

 private:
  static dao::Error NotRun();
  bool gathers() const { return static_cast<bool>(afterPendingEvents_); }
  void enqueue(Waiter* waiter);
  void runPending();
  void commitGroup(const std::vector<Waiter*>& group);
  void runGroup(const std::vector<Waiter*>& group);

  Step afterPendingEvents_;
  Step resume_;
  std::vector<Waiter*> pending_;
  bool gathering_ = false;
  qint64 commits_ = 0;
  qint64 postings_ = 0;
};

}  // namespace si::database
