#include "database/group_commit.h"

#include <QScopeGuard>

#include <exception>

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

// Puts back what the waiter's posting changed, once, and only when it ran.
void Undo(GroupCommit::Waiter& waiter) {
  if (!waiter.undoDue) return;
  waiter.undoDue = false;
  if (waiter.posting.undo) waiter.posting.undo();
}

// Every posting of the group fails with `error`: nothing it wrote persists.
void FailAll(const std::vector<GroupCommit::Waiter*>& group, const dao::Error& error) {
  for (GroupCommit::Waiter* waiter : group) {
    Undo(*waiter);
    if (!waiter->failedAlone) waiter->result = error;
  }
}

void FailAlone(GroupCommit::Waiter& waiter, dao::Status error) {
  waiter.result = std::move(error);
  waiter.failedAlone = true;
}

dao::Error Withdrawn() {
  return dao::makeError(dao::ErrorCode::ObjectClosed, 3420,
                        QStringLiteral("The request was no longer current when its posting came to run."));
}

dao::Error Thrown(const QString& what) {
  return dao::makeError(dao::ErrorCode::IoError, 3043, QStringLiteral("The posting failed: ") + what);
}

}  // namespace

dao::Error GroupCommit::NotRun() {
  return dao::makeError(dao::ErrorCode::ObjectClosed, 3420,
                        QStringLiteral("The posting did not run: its group ended before its turn."));
}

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
  // Every waiter hears how its posting ended, whatever happens below.
  const auto resumeAll = qScopeGuard([&] {
    for (Waiter* waiter : taken) resume_([handle = waiter->handle] { handle.resume(); });
  });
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
}

void GroupCommit::commitGroup(const std::vector<Waiter*>& group) {
  ++commits_;
  postings_ += static_cast<qint64>(group.size());
  // A posting that throws leaves the transaction to roll back as it unwinds: nothing of the group is
  // written, so none of its postings may keep a success.
  try {
    runGroup(group);
  } catch (const std::exception& e) {
    FailAll(group, Thrown(QString::fromLocal8Bit(e.what())));
  } catch (...) {
    FailAll(group, Thrown(QStringLiteral("unknown error")));
  }
}

void GroupCommit::runGroup(const std::vector<Waiter*>& group) {
  const GroupPosting& lead = group.front()->posting;
  dao::Result<dao::Transaction> tx = dao::Database(lead.primary).beginTransaction(lead.attached);
  if (!tx) {
    FailAll(group, tx.error());
    return;
  }
  for (Waiter* waiter : group) {
    GroupPosting& posting = waiter->posting;
    if (posting.stands && !posting.stands()) {
      FailAlone(*waiter, Withdrawn());
      continue;
    }
    dao::Result<dao::Transaction> savepoint = posting.primary.beginTransaction(posting.attached);
    if (!savepoint) {
      // SQLite has rolled the transaction back by itself: what the earlier postings wrote is gone.
      tx->rollback();
      FailAll(group, savepoint.error());
      return;
    }
    waiter->undoDue = true;
    dao::Status posted = posting.post();
    if (posted) posted = savepoint->commit();
    if (!posted) {
      savepoint->rollback();
      Undo(*waiter);
      FailAlone(*waiter, std::move(posted));
    }
  }
  if (dao::Status committed = tx->commit(); !committed) {
    tx->rollback();
    FailAll(group, committed.error());
    return;
  }
  for (Waiter* waiter : group) {
    if (!waiter->failedAlone) waiter->result = {};
  }
}

}  // namespace si::database
