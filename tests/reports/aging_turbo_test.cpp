/*
 * Checks the turbo aging report end to end, along with its aging pieces called directly. It covers
 * how a card row's days past due and amounts land in the seven buckets, how a walk over the card
 * table agrees with a query per outlet, how keys compare, and how replies are cut into batches of
 * 690-byte records. Tests seed summary and card rows, send a request built from token, group,
 * type, lookup flag and selection, and collect replies to the end token while AckAll answers
 * batches with the count they carry. Bounds come from the store, written by storeBounds or by an
 * aging-parameter message, and each run keeps the bounds of its own header.
 */
#include <gtest/gtest.h>

#include <map>

#include "dao/query.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/table_layout.h"
#include "report_world.h"
#include "reports/aging_bounds.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kTurbo = "@@GetAll-ARReportAgingTurbo@@";
const QByteArray kTurboNew = "@@GetAll-ARReportAgingTurboNew@@";
const QByteArray kHeader = "@@SendingARReportHeaderAging@@";
const QByteArray kPrepare = "@@SendingARReportAgingPrepareForHeader@@";
const QByteArray kPrepareAllSalesman = "@@SendingARReportAgingPrepareForHeaderAllSalesman@@";
const QByteArray kBatch = "@@ARReportAllAging-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportAgingTurbo@@";
const QByteArray kAck = "@@ARReportSendingAccepted@@";

// These are the bounds the header shows when the tests have stored none.
const QByteArray kDefaultHeader = kHeader + PadBytes("30") + PadBytes("60") + PadBytes("90") +
                                  PadBytes("120") + PadBytes("150") + PadBytes("180") + PadBytes("180");

// Here the lookup flag is a parameter: the tests expect '1' to fill each record's customer block
// from served look-ups and '0' to give the not-available block.
QByteArray Request(const QByteArray& token, const QString& group, char lookup, const QString& selection,
                   const QString& type = "") {
  return token + (Pad(group) + Pad(type) + QChar::fromLatin1(lookup) + selection).toLatin1();
}

// Acknowledges the header and the prepare message, and every batch with the count it carries.
void AckAll(test::WireClient& client, const QByteArray& reply) {
  // The 20 characters after the batch token are a count such as " 25", echoed back trimmed.
  if (reply.startsWith(kBatch))
    client.ack(kAck, reply.mid(kBatch.size(), 20).trimmed());
  else
    client.ack(kAck);
}

// Seven bucket fields with amount in bucket k (none when k < 0).
QString Buckets(int k, const QString& amount) {
  QString fields;
  for (int b = 0; b < 7; ++b) fields += Pad(b == k ? amount : QStringLiteral("0"));
  return fields;
}

// The records a reply carries after its head.
std::vector<QByteArray> Records(const QByteArray& reply, int head) {
  std::vector<QByteArray> records;
  // Cuts at a 690-byte stride from head; mid returns a short last piece as it is rather than
  // dropping it.
  for (int at = head; at < reply.size(); at += 690) records.push_back(reply.mid(at, 690));
  return records;
}

class AgingTurboTest : public ReportWorld {
 protected:
  // An invoice of the outlet, daysPastDue past its due date on the working date.
  void addInvoice(const QString& outlet, const QString& group, int daysPastDue, double sales, double tax = 0,
                  double payments = 0, double creditNotes = 0, double debitNotes = 0, int type = 9) {
    // The invoice number is "I-" plus the outlet. Type defaults to 9, and passing 12 makes the
    // card a credit note, which the tests expect to stay out of the buckets.
    addCard({outlet, "I-" + outlet, group, type, workingDate - 30 - daysPastDue, 30, sales, tax, payments,
             creditNotes, debitNotes});
  }
  // Writes the seven bounds for this site and fails the test if the store does not succeed; later
  // runs read them for their header.
  void storeBounds(std::array<qint16, 7> days) {
    dao::Database db = summary();
    AgingBounds bounds;
    bounds.days = days;
    ASSERT_TRUE(StoreAgingBounds(db, siteCode, bounds).ok());
  }
};

// With default bounds the cases show bucket 0 for rows not yet past due (-5 and 0 days), bucket 1
// from 1 to 60 days, then 61-90, 91-120, 121-150 and 151-180, with everything past 180 in bucket
// 6. AMT gives 1000 + 100 tax - 300 paid - 50 credit + 20 debit = 770, and OVER goes negative at
// -50.5. ZERO and NEG have no positive sales and add nothing.
TEST_F(AgingTurboTest, EachRowIsAgedIntoTheBucketsOfTheBounds) {
  struct Case {
    QString outlet;
    int days;
    double sales, tax, payments, creditNotes, debitNotes;
    int bucket;
    QString amount;
  } cases[] = {
      {"A-5", -5, 100, 0, 0, 0, 0, 0, "100"},        {"A000", 0, 100, 0, 0, 0, 0, 0, "100"},
      {"A001", 1, 100, 0, 0, 0, 0, 1, "100"},        {"A060", 60, 100, 0, 0, 0, 0, 1, "100"},
      {"A061", 61, 100, 0, 0, 0, 0, 2, "100"},       {"A090", 90, 100, 0, 0, 0, 0, 2, "100"},
      {"A091", 91, 100, 0, 0, 0, 0, 3, "100"},       {"A121", 121, 100, 0, 0, 0, 0, 4, "100"},
      {"A151", 151, 100, 0, 0, 0, 0, 5, "100"},      {"A180", 180, 100, 0, 0, 0, 0, 5, "100"},
      {"A181", 181, 100, 0, 0, 0, 0, 6, "100"},      {"A40000", 40000, 100, 0, 0, 0, 0, 6, "100"},
      {"AMT", 10, 1000, 100, 300, 50, 20, 1, "770"}, {"OVER", 10, 100, 0, 150.5, 0, 0, 1, "-50.5"},
      {"ZERO", 10, 0, 0, 0, 0, 20, -1, ""},          {"NEG", 10, -100, 0, 0, 0, 0, -1, ""},
  };
  for (const Case& c : cases) {
    addSummary({c.outlet, "SR", "SM", "G1", 1, 1});
    addInvoice(c.outlet, "G1", c.days, c.sales, c.tax, c.payments, c.creditNotes, c.debitNotes);
  }
  // Not aged by the G1 row: another group, a credit note, an outlet without a summary row.
  addInvoice("A000", "G2", 10, 5);
  addCard({"A000", "CN", "G1", 12, workingDate - 40, 30, 7});
  addInvoice("NOROW", "G1", 10, 5);
  // EMPTY has a summary row but no card, so it is still reported with every bucket 0; hence one
  // record more than the cases.
  addSummary({"EMPTY", "SR", "SM", "G1", 1, 0});

  auto client = reportClient();
  client->send(Request(kTurbo, "", '0', ""));
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], kDefaultHeader);
  EXPECT_EQ(replies[1], kPrepare);
  std::map<QString, QByteArray> byOutlet;
  // Keyed by the trimmed 20-byte outlet field, so record order does not matter here.
  for (const QByteArray& r : Records(replies[2], kEnd.size()))
    byOutlet[QString::fromLatin1(r.left(20)).trimmed()] = r;
  ASSERT_EQ(byOutlet.size(), std::size(cases) + 1);
  for (const Case& c : cases) {
    const QString expected = Pad(c.outlet) + Buckets(c.bucket, c.amount) + NotAvailableBlock("SM", "SR");
    EXPECT_EQ(byOutlet[c.outlet], expected.toLatin1()) << c.outlet.toStdString();
  }
  EXPECT_EQ(byOutlet["EMPTY"], (Pad("EMPTY") + Buckets(-1, "") + NotAvailableBlock("SM", "SR")).toLatin1());
}

// Outlet and group match without case, so O1 G1 sums 100 at 10 days into bucket 1 and 200 + 20 tax
// at 70 days into bucket 2. "O2 " with its trailing blank stays apart from O2, é1 does not match
// É1, and O0 and O9 lie before and after every card and get zeros.
TEST_F(AgingTurboTest, TheCardWalkOfEveryOutletAgreesWithTheQueryPerOutlet) {
  addInvoice("o1", "G1", 10, 100);
  addInvoice("O1", "g1", 70, 200, 20);
  addInvoice("O1", "G2", 10, 300);
  addInvoice("O1", "G1", 200, 400, 0, 0, 0, 0, 12);  // a credit note: not aged
  addInvoice("O2", "G1", 0, 500);
  addInvoice("O2 ", "G1", 0, 600);      // a trailing blank counts
  addInvoice("O3", "G1", 5, 0);         // no sales
  addInvoice("O4", "\u00E91", 5, 700);  // a group whose letter only Unicode folds: the engine tells it apart
  struct Case {
    QString outlet, group;
    std::array<double, 7> sums;
  } cases[] = {{"O1", "G1", {0, 100, 220, 0, 0, 0, 0}},
               {"o1", "G2", {0, 300, 0, 0, 0, 0, 0}},
               {"O2", "G1", {500, 0, 0, 0, 0, 0, 0}},
               {"O0", "G1", {}},  // behind the walk: asked on its own
               {"O1", "G1", {0, 100, 220, 0, 0, 0, 0}},
               {"O3", "G1", {}},
               {"O4", "\u00C91", {}},
               {"O9", "G1", {}}};
  const QString site = siteCode.trimmed();
  AgingBounds bounds;
  dao::Database db = summary();
  // Chunks of one and two rows cut inside an outlet's rows and at its end.
  for (int chunkRows : {1, 2, CardWalk::kChunkRows}) {
    // A fresh walk for each chunk size serves every case. The cases go out of key order (O0 after
    // O2, then O1 again), so the walk must also answer keys it has already passed.
    CardWalk walk = AgingCardWalk(summary(), site, chunkRows);
    for (const Case& c : cases) {
      const auto walked = AgeOutletGroup(walk, db, site, c.outlet, c.group, bounds, workingDate,
                                         SalesRule::PositiveSalesOnly);
      const auto single =
          AgeOutletGroup(db, site, c.outlet, c.group, bounds, workingDate, SalesRule::PositiveSalesOnly);
      ASSERT_TRUE(walked.ok() && single.ok());
      EXPECT_EQ(walked->sums, c.sums)
          << chunkRows << " " << c.outlet.toStdString() << " " << c.group.toStdString();
      EXPECT_EQ(single->sums, c.sums) << c.outlet.toStdString() << " " << c.group.toStdString();
    }
  }
}

// Keys in the engine's order: ASCII letters without case, everything else by its code.
TEST(CompareKeysTest, OrdersAsTheEngineComparesKeyTexts) {
  struct Case {
    QString a, b;
    int sign;
  } cases[] = {{"O-12", "o-12", 0}, {"abc", "ABD", -1},      {"B", "a", 1},     {"_", "A", -1},
               {"_", "a", -1},      {"[", "a", -1},          {"ab", "ABC", -1}, {"", "", 0},
               {"Z", "z ", -1},     {"\u00E9", "\u00C9", 1}, {"O1", "O1", 0}};
  // Letters compare as lower case, so '_' (95) sorts before "A" read as 'a' (97), and '[' (91)
  // before 'a'. A key that is a prefix sorts first ("Z" before "z "), and é (0xE9) sorts after É
  // (0xC9).
  for (const Case& c : cases) {
    EXPECT_EQ(CompareKeys(c.a, c.b), c.sign) << c.a.toStdString() << " " << c.b.toStdString();
    // Checking each pair both ways demands an exact sign flip.
    EXPECT_EQ(CompareKeys(c.b, c.a), -c.sign) << c.b.toStdString() << " " << c.a.toStdString();
  }
}

// With bounds {30, 10, 20, 30, 40, 150, 180}, the fifth value 150 ends bucket 5, and 151 days or
// more go to bucket 6 even though the sixth value reads 180. The header echoes the stored bounds,
// starting 30 then 10.
TEST_F(AgingTurboTest, DaysBeyondTheFifthBoundGoToTheLastBucketWhateverTheSixth) {
  storeBounds({30, 10, 20, 30, 40, 150, 180});
  struct Case {
    QString outlet;
    int days;
    int bucket;
  } cases[] = {{"B150", 150, 5}, {"B151", 151, 6}, {"B160", 160, 6}, {"B180", 180, 6}, {"B181", 181, 6}};
  for (const Case& c : cases) {
    addSummary({c.outlet, "SR", "SM", "G1", 1, 1});
    addInvoice(c.outlet, "G1", c.days, 10);
  }
  auto client = reportClient();
  client->send(Request(kTurbo, "G1", '0', ""));
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies[0].startsWith(kHeader + PadBytes("30") + PadBytes("10")));
  const auto records = Records(replies[2], kEnd.size());
  ASSERT_EQ(records.size(), std::size(cases));
  // Records come in outlet key order, B150 to B181, the same order as the cases.
  for (size_t k = 0; k < records.size(); ++k)
    EXPECT_EQ(records[k].left(160), (Pad(cases[k].outlet) + Buckets(cases[k].bucket, "10")).toLatin1())
        << cases[k].days;
}

// A card an older or foreign program wrote may hold a credit term or a date beyond every day: the row is
// aged by the days it gives, as far off as a count goes, never by a count wrapped or cut from them.
TEST_F(AgingTurboTest, ARowDueBeyondEveryDayIsAgedAsFarOffAsACountGoes) {
  // CreditTerm and DateTRN are retyped as Double and the card table is rebuilt, so values far
  // outside any day count can be stored.
  database::TableLayout layout = database::ARCardLayout();
  for (database::FieldDef& field : layout.fields) {
    if (field.name == QLatin1String("CreditTerm") || field.name == QLatin1String("DateTRN"))
      field.type = dao::FieldType::Double;
  }
  {
    dao::Database db = summary();
    (void)db.dropTable(ARCardTable(siteCode.trimmed()));
    ASSERT_TRUE(database::CreateTable(db, ARCardTable(siteCode.trimmed()), layout).ok());
  }
  // EARLY, dated 1e300, is not yet due (bucket 0), and LATE, at -1e300, is in the last bucket. A
  // 1e300 term puts LONG in bucket 0 and a -1e300 term puts SHORT in bucket 6. NEAR, 100 days back
  // with a 30-day term, is 70 days past due and lands in bucket 2.
  struct Case {
    QString outlet;
    double date;
    double term;
    int bucket;
  } cases[] = {{"EARLY", 1e300, 30, 0},
               {"LATE", -1e300, 30, 6},
               {"LONG", workingDate - 100, 1e300, 0},
               {"NEAR", workingDate - 100, 30, 2},
               {"SHORT", workingDate - 100, -1e300, 6}};
  for (const Case& c : cases) {
    addSummary({c.outlet, "SR", "SM", "G1", 1, 1});
    // addCard writes a 30-day term, and the edit below replaces it with the case's term.
    addCard({c.outlet, "I-" + c.outlet, "G1", 9, c.date, 30, 10});
    dao::Database db = summary();
    dao::Query row(ARCardTable(siteCode.trimmed()));
    row.where("CustomerCode = ?", {dao::Value::text(c.outlet)});
    auto rs = db.openRecordset(row, dao::RecordsetType::Dynaset);
    ASSERT_TRUE(rs.ok() && rs->edit().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("CreditTerm"), dao::Value::dbl(c.term)).ok() &&
                rs->update().ok());
  }
  auto client = reportClient();
  client->send(Request(kTurbo, "G1", '0', ""));
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 3u);
  const auto records = Records(replies[2], kEnd.size());
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t k = 0; k < records.size(); ++k)
    EXPECT_EQ(records[k].left(160), (Pad(cases[k].outlet) + Buckets(cases[k].bucket, "10")).toLatin1())
        << cases[k].outlet.toStdString();
}

// Salesman Nn gets n outlets, so selecting Nn yields exactly n rows and N0 yields none. A batch
// head is the token plus a 20-character count: the batch counted 25 holds 24 records and the one
// counted 50 the next 25, so with 50 rows the end message keeps the last one.
TEST_F(AgingTurboTest, BatchesOfTwentyFiveWithTheCountOneAhead) {
  for (int n : {24, 25, 50}) {
    for (int k = 0; k < n; ++k)
      addSummary({QStringLiteral("N%1-%2").arg(n).arg(k, 2, 10, QChar('0')), "R",
                  QStringLiteral("N%1").arg(n), "G", 1, 1});
  }
  struct Case {
    int salesman;
    std::vector<std::pair<QByteArray, int>> messages;  // head (token and count field), records
  } cases[] = {
      {0, {{kEnd, 0}}},
      {24, {{kEnd, 24}}},
      {25, {{kBatch + " 25" + QByteArray(17, ' '), 24}, {kEnd, 1}}},
      {50,
       {{kBatch + " 25" + QByteArray(17, ' '), 24}, {kBatch + " 50" + QByteArray(17, ' '), 25}, {kEnd, 1}}},
  };
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(Request(kTurbo, "", '0', QStringLiteral("@@BySalesman@@N%1").arg(c.salesman)));
    const auto replies = collect(*client, kEnd, AckAll);
    ASSERT_EQ(replies.size(), c.messages.size() + 2) << c.salesman;
    EXPECT_EQ(replies[0], kDefaultHeader);
    EXPECT_EQ(replies[1], kPrepare);
    for (size_t m = 0; m < c.messages.size(); ++m) {
      const auto& [head, records] = c.messages[m];
      EXPECT_TRUE(replies[m + 2].startsWith(head)) << c.salesman << " message " << m;
      EXPECT_EQ(replies[m + 2].size(), head.size() + 690 * records) << c.salesman << " message " << m;
    }
  }
}

// For each selection, the turbo token and the longer one must give byte-identical replies with
// look-ups on. After that, the longer token with no group reports all three rows: O2, at 95 days,
// lands in bucket 3, and O3 has no card, so its buckets are zero.
TEST_F(AgingTurboTest, TheLongerTokenGivesTheSameMessagesWithTheRowsOwnCodesAndTheCustomersData) {
  addSummary({"O1", "SR1", "S1", "G1", 1, 1});
  addSummary({"O2", "SR2", "S1", "G1", 1, 1});
  addSummary({"O3", "SR2", "S2", "G2", 1, 1});
  addInvoice("O1", "G1", 5, 40);
  addInvoice("O2", "G1", 95, 60);
  const std::pair<QString, int> selections[] = {{"", 2}, {"@@BySalesman@@S1", 2}, {"@@BySubRoute@@SR2", 1}};
  for (const auto& [selection, lookups] : selections) {
    std::vector<QByteArray> answers[2];
    int k = 0;
    for (const QByteArray& token : {kTurbo, kTurboNew}) {
      // Look-ups are served again before each token's run, one per row the selection yields.
      serveLookups(lookups);
      auto client = reportClient();
      client->send(Request(token, "G1", '1', selection));
      answers[k++] = collect(*client, kEnd, AckAll);
    }
    EXPECT_EQ(answers[0], answers[1]) << selection.toStdString();
  }
  // Without a group every row is reported, the look-ups asking for the general division.
  serveLookups(3);
  auto client = reportClient();
  client->send(Request(kTurboNew, "", '1', ""));
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 3u);
  const QString o1 = Pad("O1") + Buckets(1, "40") + FoundBlock("O1", "S1", "SR1");
  const QString o2 = Pad("O2") + Buckets(3, "60") + FoundBlock("O2", "S1", "SR2");
  const QString o3 = Pad("O3") + Buckets(-1, "") + FoundBlock("O3", "S2", "SR2");
  EXPECT_EQ(replies[2], kEnd + (o1 + o2 + o3).toLatin1());
  // Only the last three look-ups belong to this run; the earlier ones come from the loop above.
  EXPECT_EQ(askedGroups().mid(askedGroups().size() - 3),
            (QStringList{"$General$", "$General$", "$General$"}));
}

// Unknown selections and texts with quotes or Or match no row but still send the header, the
// prepare message and a bare end. The combined selection reads a 20-character salesman field
// (blank for O2) followed by the sub-route.
TEST_F(AgingTurboTest, SelectionsThatMatchNothingGiveTheHeaderThePrepareMessageAndTheEndAlone) {
  addSummary({"O1", "SR1", "S1", "G1", 1, 1});
  addSummary({"O2", "SR2", "", "G1", 1, 1});
  struct Case {
    QString selection;
    QByteArray prepare;
    QStringList outlets;
  } cases[] = {
      {"@@Unknown@@", kPrepare, {}},
      {"@@BySalesman@@S1' Or '1'='1", kPrepare, {}},
      {"@@BySubRoute@@1 Or 1=1", kPrepare, {}},
      {"@@BySubRouteAndSalesman@@" + Pad("") + "SR2", kPrepare, {"O2"}},
      {"@@BySubRouteAndSalesman@@" + Pad("S1") + "SR1", kPrepare, {"O1"}},
  };
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(Request(kTurbo, "", '0', c.selection));
    const auto replies = collect(*client, kEnd, AckAll);
    ASSERT_EQ(replies.size(), 3u) << c.selection.toStdString();
    EXPECT_EQ(replies[1], c.prepare);
    QStringList outlets;
    for (const QByteArray& r : Records(replies[2], kEnd.size()))
      outlets << QString::fromLatin1(r.left(20)).trimmed();
    EXPECT_EQ(outlets, c.outlets) << c.selection.toStdString();
  }
}

// A run keeps the bounds of its own header even when they change mid-run. Here 26 outlets at 30
// days force a batch, and while the slow client holds it, new bounds are stored and another
// report's header shows them.
TEST_F(AgingTurboTest, TheBoundsOfARunAreThoseOfItsOwnHeader) {
  for (int k = 0; k < 26; ++k) {
    const QString outlet = QStringLiteral("O%1").arg(k, 2, 10, QChar('0'));
    addSummary({outlet, "R", "S", "G", 1, 1});
    addInvoice(outlet, "G", 30, 10);
  }
  auto slow = reportClient();
  slow->send(Request(kTurbo, "", '0', ""));
  EXPECT_EQ(slow->nextReply().value_or("<none>"), kDefaultHeader);
  slow->ack(kAck);
  EXPECT_EQ(slow->nextReply().value_or("<none>"), kPrepare);
  slow->ack(kAck);
  const auto batch = slow->nextReply();
  ASSERT_TRUE(batch && batch->startsWith(kBatch));

  // While it waits: another station stores new bounds and another report sends them as its header.
  auto other = reportClient();
  other->send("@@SendingARAgingParameter@@" + PadBytes("30") + PadBytes("10") + PadBytes("20") +
              PadBytes("40") + PadBytes("50") + PadBytes("60") + PadBytes("70"));
  EXPECT_EQ(other->nextReply().value_or("<none>"), "@@SendingARAgingParameter-Accepted@@");
  // A selection that matches nothing is enough to get that report's header.
  other->send(Request(kTurbo, "", '0', "@@Nothing@@"));
  const auto otherReplies = collect(*other, kEnd, AckAll);
  ASSERT_FALSE(otherReplies.empty());
  EXPECT_TRUE(otherReplies[0].startsWith(kHeader + PadBytes("30") + PadBytes("10")));

  // Acknowledging with the batch's count releases the end message with the last two of the 26
  // rows, still in bucket 1 as under the default bounds.
  slow->ack(kAck, " 25");
  const auto end = slow->nextReply();
  ASSERT_TRUE(end && end->startsWith(kEnd));
  const auto records = Records(*end, kEnd.size());
  ASSERT_EQ(records.size(), 2u);
  for (const QByteArray& r : records)
    EXPECT_EQ(r.mid(20, 140), Buckets(1, "10").toLatin1()) << r.left(20).data();
}

// Sixty outlets make the first reply after the prepare message a batch. Closing then must empty
// the registry and keep it empty ten seconds on, with no end message awaited.
TEST_F(AgingTurboTest, AClientClosingDuringABatchEndsTheReportWithoutTheEndMessage) {
  for (int k = 0; k < 60; ++k)
    addSummary({QStringLiteral("O%1").arg(k, 2, 10, QChar('0')), "R", "S", "G", 1, 1});
  auto client = reportClient();
  client->send(Request(kTurboNew, "", '0', ""));
  ASSERT_TRUE(client->nextReply());
  client->ack(kAck);
  ASSERT_TRUE(client->nextReply());
  client->ack(kAck);
  const auto batch = client->nextReply();
  ASSERT_TRUE(batch && batch->startsWith(kBatch));
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  h.advance(10s);
  EXPECT_EQ(h.registry.live(), 0);
}

// The turbo prepare message is sent again after 3701 ms without an acknowledgement; with no rows
// seeded, acknowledging it brings the bare end message.
TEST_F(AgingTurboTest, APrepareMessageWithoutAnswerIsSentAgain) {
  auto client = reportClient();
  client->send(Request(kTurbo, "", '0', ""));
  ASSERT_EQ(client->nextReply().value_or("<none>"), kDefaultHeader);
  client->ack(kAck);
  ASSERT_EQ(client->nextReply().value_or("<none>"), kPrepare);
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), kPrepare);
  client->ack(kAck);
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
}

}  // namespace
}  // namespace si::reports::testing
