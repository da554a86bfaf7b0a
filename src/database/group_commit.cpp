#include "database/group_commit.h"

#include "dao/transaction.h"

namespace si::database {

namespace {

bool SameFiles(const GroupPosting& a, const GroupPosting& b) {
  auto same = [](const dao::Database& x, const dao::Database& y) {
    return x.path().compare(y.path(), Qt::CaseInsensitive) == 0;
  };
  if (!same(a.primary, b.primary) || a.attached.size() != b.attached.size()) return false;
  for (std::size_t i = 0; i < a.attached.size(); ++i) {
    if (!same(a.attached[i], b.attached[i])) return false;
  }
  return true;
}

void Undo(GroupCommit::Waiter& waiter) {
  if (waiter.posting.undo) waiter.posting.undo();
}

}  // namespace

GroupCommit::GroupCommit(Step afterPendingEvents, Step resume)
    : afterPendingEvents_(std::move(afterPendingEvents)), resume_(std::move(resume)) {}

bool GroupCommit::Joining::await_ready() {
  if (owner_.gathers()) return false;
  owner_.commitGroup({&waiter_});
  return true;
}

void GroupCommit::Joining::await_suspend(std::coroutine_handle<> handle) {
  waiter_.handle = handle;
  owner_.enqueue(&waiter_);
}

void GroupCommit::enqueue(Waiter* waiter) {
  // Nothing may be open while the loop goes round: another connection's writes would join it.
  dao::assertNoOpenTransaction();
  pending_.push_back(waiter);
  if (gathering_) return;
  gathering_ = true;
  afterPendingEvents_([this] { runPending(); });
}

void GroupCommit::runPending() {
  gathering_ = false;
  std::vector<Waiter*> taken;
  taken.swap(pending_);
  std::size_t first = 0;
  while (first < taken.size()) {
    std::vector<Waiter*> group{taken[first]};
    std::size_t next = first + 1;
    while (next < taken.size() && SameFiles(taken[first]->posting, taken[next]->posting)) {
      group.push_back(taken[next++]);
    }
    commitGroup(group);
    first = next;
  }
  for (Waiter* waiter : taken) resume_([handle = waiter->handle] { handle.resume(); });
}

void GroupCommit::commitGroup(const std::vector<Waiter*>& group) {
  ++commits_;
  postings_ += static_cast<qint64>(group.size());
  auto failAll = [&](const dao::Error& error) {
    for (Waiter* waiter : group) {
      if (!waiter->result) continue;
      Undo(*waiter);
      waiter->result = error;
    }
  };
  const GroupPosting& lead = group.front()->posting;
  dao::Result<dao::Transaction> tx = dao::Database(lead.primary).beginTransaction(lead.attached);
  if (!tx) {
    failAll(tx.error());
    return;
  }
  for (Waiter* waiter : group) {
    GroupPosting& posting = waiter->posting;
    dao::Result<dao::Transaction> savepoint = posting.primary.beginTransaction(posting.attached);
    if (!savepoint) {
      // SQLite has rolled the transaction back by itself: what the earlier postings wrote is gone.
      tx->rollback();
      failAll(savepoint.error());
      return;
    }
    dao::Status posted = posting.post();
    if (posted) posted = savepoint->commit();
    if (!posted) {
      savepoint->rollback();
      Undo(*waiter);
      waiter->result = posted;
    }
  }
  if (dao::Status committed = tx->commit(); !committed) {
    tx->rollback();
    failAll(committed.error());
  }
}

}  // namespace si::database
