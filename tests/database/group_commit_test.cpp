// A posting that throws inside its group fails the group as a failed commit does: every waiter is
// told, every slot value put back, no number used, and the committer goes on serving.

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/confirm_numbers.h"
#include "database/group_commit.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::database {
namespace {

const QString kSite = QStringLiteral("ABC");

struct GroupCommitTest : ::testing::Test {
  test::DatabaseFixture f;
  CurrentPeriod period;
  FileOpeners openers{*f.protocol, period};
  dao::Database summary = *openers.OpenFileInvoice();
  // The gathering turn and the resumptions run when the test says so.
  std::deque<std::function<void()>> queued;
  GroupCommit group{[this](std::function<void()> step) { queued.push_back(std::move(step)); },
                    [this](std::function<void()> step) { queued.push_back(std::move(step)); }};

  // A station's posting: it takes a number and keeps it on the station (its slot value), which the
  // undo puts back; `throws` makes it throw once it has its number.
  struct Station {
    int number = 0;
    bool throws = false;
    std::optional<dao::Status> end;  // set when its wait has ended
  };

  GroupPosting postingOf(Station& station) {
    return {summary,
            {},
            [this, &station]() -> dao::Status {
              dao::Result<int> number = NextConfirmNumber(summary, kSite, 46000);
              if (!number) return number.error();
              station.number = *number;
              if (station.throws) throw std::runtime_error("posting broke");
              return {};
            },
            [&station] { station.number = 0; }};
  }

  static QCoro::Task<> Post(GroupCommit& group, GroupPosting posting, Station& station) {
    station.end = co_await group.join(std::move(posting));
  }

  void runQueued() {
    while (!queued.empty()) {
      std::function<void()> step = std::move(queued.front());
      queued.pop_front();
      step();
    }
  }

  double storedNumber() {
    auto rs = summary.openRecordset(QStringLiteral("ConfirmNumberTRNABC"));
    return rs.ok() ? rs->value(QStringLiteral("ConfirmNumber"))->toDoubleOr(-1) : -1;
  }
};

TEST_F(GroupCommitTest, APostingThatThrowsFailsItsWholeGroupAndEveryWaiterHearsIt) {
  ASSERT_TRUE(NextConfirmNumber(summary, kSite, 46000).ok());
  std::vector<Station> stations(3);
  stations[1].throws = true;
  std::vector<QCoro::Task<>> waits;
  for (Station& station : stations) waits.push_back(Post(group, postingOf(station), station));

  EXPECT_NO_THROW(runQueued());
  for (std::size_t k = 0; k < stations.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(stations[k].end.has_value()) << "the waiter was never resumed";
    EXPECT_FALSE(stations[k].end->ok());
    EXPECT_EQ(stations[k].number, 0) << "a slot value was not put back";
  }
  EXPECT_TRUE(stations[0].end->error().description.contains(QStringLiteral("posting broke")));
  EXPECT_EQ(storedNumber(), 1) << "the failed group used a number";
  EXPECT_EQ(dao::openTransactionCount(), 0);

  // The committer goes on: the next group commits and takes the next number.
  Station next;
  QCoro::Task<> wait = Post(group, postingOf(next), next);
  runQueued();
  ASSERT_TRUE(next.end.has_value());
  EXPECT_TRUE(next.end->ok());
  EXPECT_EQ(next.number, 2);
  EXPECT_EQ(storedNumber(), 2);
}

// A fault that escapes a group's run (here an undo that throws while its group is failed) leaves the
// groups after it unrun: their waiters are still resumed, and none of them may read a success.
TEST_F(GroupCommitTest, AWaiterWhoseGroupNeverRanReadsAFailure) {
  Station breaking;
  breaking.throws = true;
  GroupPosting first = postingOf(breaking);
  first.undo = [] { throw std::runtime_error("undo broke"); };
  Station later;
  // On another file: a group of its own, after the first.
  dao::Database other = *openers.OpenMainFile();
  bool laterRan = false;
  GroupPosting second{other,
                      {},
                      [&laterRan]() -> dao::Status {
                        laterRan = true;
                        return {};
                      },
                      {}};
  QCoro::Task<> waitFirst = Post(group, std::move(first), breaking);
  QCoro::Task<> waitLater = Post(group, std::move(second), later);

  ASSERT_EQ(queued.size(), 1u);
  std::function<void()> gathering = std::move(queued.front());
  queued.pop_front();
  EXPECT_THROW(gathering(), std::runtime_error);
  runQueued();
  EXPECT_FALSE(laterRan);
  ASSERT_TRUE(later.end.has_value()) << "the waiter was never resumed";
  EXPECT_FALSE(later.end->ok()) << "a posting that never ran reads a success";
  ASSERT_TRUE(breaking.end.has_value());
  EXPECT_FALSE(breaking.end->ok());
  EXPECT_EQ(dao::openTransactionCount(), 0);
}

}  // namespace
}  // namespace si::database
