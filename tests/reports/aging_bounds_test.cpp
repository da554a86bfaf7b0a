/*
 * Checks how the report server stores and sends the aging bounds, seven 16-bit day values carried
 * as a block of padded fields. ReadAgingBoundsBlock and AgingBoundsBlock convert between that
 * block and AgingBounds. A Get creates the per-site parameter table with a default row when needed
 * and replies with the stored block. A Save stores the fields after clamping and is acknowledged.
 * An aging report sends the stored block in its header and resends it after each time-out until it
 * is acknowledged.
 */
#include <gtest/gtest.h>

#include "report_world.h"
#include "reports/aging_bounds.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kGet = "@@GetARAgingParameter@@";
const QByteArray kSave = "@@SendingARAgingParameter@@";
const QByteArray kIs = "@@AgingARParameterIs@@";
const QByteArray kAccepted = "@@SendingARAgingParameter-Accepted@@";

// Joins the fields in the order given, each padded by PadBytes.
QByteArray Block(std::initializer_list<const char*> fields) {
  QByteArray block;
  for (const char* f : fields) block += PadBytes(f);
  return block;
}

// An aging report that selects nothing: its header, its prepare message and its end.
const QByteArray kNothingTurbo =
    "@@GetAll-ARReportAgingTurbo@@" + PadBytes("") + PadBytes("") + "0@@Nothing@@";

const QByteArray kDefaultBlock = Block({"30", "60", "90", "120", "150", "180", "180"});

class AgingBoundsTest : public ReportWorld {
 protected:
  // A failed lookup counts as no table.
  bool tableExists() {
    auto exists = summary().tableExists(AgingParameterTable(siteCode));
    return exists.ok() && *exists;
  }
};

TEST(AgingBoundsBlockTest, FieldsReadAsTheWireReadsNumbers) {
  struct Case {
    const char* field;
    qint16 value;
  } cases[] = {{"  75", 75},       {"", 0},          {"45", 45},    {"1 2", 12}, {"12abc", 12},
               {"abc", 0},         {"-5", -5},       {"2.5", 2},    {"3.5", 4},  {"70000", 32767},
               {"-40000", -32768}, {"32767", 32767}, {"1E9", 32767}};
  // Fields are read leniently: spaces are skipped ("1 2" gives 12), reading stops at the first
  // other character, halves round to even (2.5 gives 2, 3.5 gives 4), and values beyond 16 bits
  // clamp to 32767 or -32768.
  for (const Case& c : cases) {
    const QString block = Pad(c.field) + Pad("1") + Pad("2") + Pad("3") + Pad("4") + Pad("5") + Pad("6");
    const AgingBounds read = ReadAgingBoundsBlock(block);
    EXPECT_EQ(read.days[0], c.value) << c.field;
    // The last field checks that a bad first field does not shift the others.
    EXPECT_EQ(read.days[6], 6) << c.field;
  }
  AgingBounds b;
  b.days = {-1, 0, 7, 32767, -32768, 10, 9};
  // Writing pads each value exactly as it is, negatives and limits included, with no reordering.
  EXPECT_EQ(AgingBoundsBlock(b),
            Pad("-1") + Pad("0") + Pad("7") + Pad("32767") + Pad("-32768") + Pad("10") + Pad("9"));
}

TEST_F(AgingBoundsTest, GetOnAFreshFileMakesTheTableOnceWithTheDefaultRow) {
  summary();
  ASSERT_FALSE(tableExists());
  auto client = reportClient();
  // Asking twice must not create the table or its default row a second time.
  for (int k = 0; k < 2; ++k) {
    client->send(kGet);
    const auto body = client->nextFrame();
    ASSERT_TRUE(body);
    // LengthField " 182": the version field, the token and seven fields of 20.
    EXPECT_EQ(body->size(), 182);
    EXPECT_EQ(body->mid(20), kIs + kDefaultBlock);
  }
  EXPECT_TRUE(tableExists());
  dao::Database db = summary();
  auto rows = db.openRecordset(AgingParameterTable(siteCode));
  ASSERT_TRUE(rows.ok());
  // Moves to the last row before counting, so that the count covers every row.
  ASSERT_TRUE(rows->moveLast().ok());
  EXPECT_EQ(*rows->recordCount(), 1);
}

TEST_F(AgingBoundsTest, ATableWithoutARowGetsTheDefaultRow) {
  dao::Database db = summary();
  // Loading creates the table with its default row, and the DELETE then empties it.
  ASSERT_TRUE(LoadAgingBounds(db, siteCode).ok());
  ASSERT_TRUE(db.execute("DELETE FROM " + AgingParameterTable(siteCode)).ok());
  auto client = reportClient();
  client->send(kGet);
  EXPECT_EQ(client->nextReply().value_or("<none>"), kIs + kDefaultBlock);
}

TEST_F(AgingBoundsTest, ASaveIsStoredAsItComesClampedAndAnsweredAndTheNextGetAndHeaderSendItBack) {
  auto client = reportClient();
  // Not increasing, a blank field, a blank-led number and one beyond 16 bits.
  client->send(kSave + Block({"  75", "", "45", "99999", "150", "120", "-3"}));
  // The Save is accepted even though the values are not increasing and one is out of range.
  EXPECT_EQ(client->nextReply().value_or("<none>"), kAccepted);
  // Each field is stored as sent apart from parsing: the blank becomes 0, the leading spaces go,
  // 99999 clamps to 32767 and -3 is kept.
  const QByteArray stored = Block({"75", "0", "45", "32767", "150", "120", "-3"});
  client->send(kGet);
  EXPECT_EQ(client->nextReply().value_or("<none>"), kIs + stored);
  client->send(kNothingTurbo);
  EXPECT_EQ(client->nextReply().value_or("<none>"), "@@SendingARReportHeaderAging@@" + stored);
}

TEST_F(AgingBoundsTest, TheHeaderIsSentAgainAfterEachTimeOutAndNotAfterTheAcknowledgement) {
  auto client = reportClient();
  client->send(kNothingTurbo);
  const QByteArray header = "@@SendingARReportHeaderAging@@" + kDefaultBlock;
  EXPECT_EQ(client->nextReply().value_or("<none>"), header);
  for (int k = 0; k < 2; ++k) {
    // Each 3701 ms step brings one more copy of the header while it stays unacknowledged.
    h.advance(3701ms);
    EXPECT_EQ(client->nextReply().value_or("<none>"), header);
  }
  // The first acknowledgement moves the report on to the prepare message, and the second to its
  // end.
  client->ack("@@ARReportSendingAccepted@@");
  EXPECT_EQ(client->nextReply().value_or("<none>"), "@@SendingARReportAgingPrepareForHeader@@");
  client->ack("@@ARReportSendingAccepted@@");
  EXPECT_EQ(client->nextReply().value_or("<none>"), "@@EOF-ARReportAgingTurbo@@");
}

TEST_F(AgingBoundsTest, AClientClosingDuringTheHeaderEndsTheReportWithNothingLeftArmed) {
  auto client = reportClient();
  client->send(kNothingTurbo);
  ASSERT_TRUE(client->nextReply());
  client->close();
  // After the close every registered item goes away, and advancing 10 s afterwards finds no timer
  // that brings one back.
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  h.advance(10s);
  EXPECT_EQ(h.registry.live(), 0);
}

}  // namespace
}  // namespace si::reports::testing
