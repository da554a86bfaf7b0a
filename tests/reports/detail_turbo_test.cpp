/*
 * Drives the detail turbo report over the wire against a seeded report world, and checks both the
 * bytes sent and how the per-outlet summary table is rewritten. Each test seeds summary and card
 * rows and sends a Request built from a group, a lookup character and a customer. It then reads
 * replies through collect until the end tag, acknowledging each one with AckAll. For all customers
 * the report sends a header, then a batch message for every 25 records of 970 bytes, then an end
 * message holding the remainder. summaryOf reads the summary row back to show what the report
 * rewrote, kept or removed, including when the client disconnects or another posting lands while a
 * batch waits.
 */
#include <gtest/gtest.h>

#include "dao/query.h"
#include "report_world.h"
#include "reports/ar_reports.h"

namespace si::reports::testing {
namespace {

const QByteArray kTurbo = "@@GetAll-ARReportDetailsTurbo@@";
const QByteArray kHeader = "@@SendingARReportHeaderAging@@";
// A batch message is this tag followed by a 20-character field with the running count of records
// sent, such as " 25" plus 17 blanks, and then its records.
const QByteArray kBatch = "@@ARAgingDetailInvoice-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportDetailTurbo@@";
const QByteArray kAck = "@@ARReportSendingAccepted@@";

// Layout: tag, padded group, one padded blank field, the lookup character, the customer's length
// as two digits, the customer and an optional selection. For example, customer "AllCustomers"
// gives "12AllCustomers", and "C1" gives "02C1".
QByteArray Request(const QString& group, char lookup, const QString& customer, const QString& selection = "") {
  return kTurbo + (Pad(group) + Pad("") + QChar::fromLatin1(lookup) +
                   QString::number(customer.size()).rightJustified(2, '0') + customer + selection)
                      .toLatin1();
}

// Acknowledges the header, and every batch with the count it carries.
void AckAll(test::WireClient& client, const QByteArray& reply) {
  // A batch is acknowledged with the count it carries, trimmed from its 20-character field, so "
  // 25" plus 17 blanks is answered with "25". The header and any other reply get the bare
  // acknowledgement.
  if (reply.startsWith(kBatch))
    client.ack(kAck, reply.mid(kBatch.size(), 20).trimmed());
  else
    client.ack(kAck);
}

struct Summary {
  int invoices;
  double sales, payments, creditNotes, debitNotes, tax;
  // The defaulted comparison checks all six fields exactly, doubles included, so expected sums
  // must be exactly representable totals such as 97.5.
  bool operator==(const Summary&) const = default;
};

class DetailTurboTest : public ReportWorld {
 protected:
  // The summary row of the outlet and group, or nullopt when there is none.
  std::optional<Summary> summaryOf(const QString& outlet, const QString& group) {
    // The summary table is named from the trimmed site code. A failed open is reported by the
    // EXPECT and then treated like a missing row.
    dao::Query q(ARSummaryTable(siteCode.trimmed()));
    q.where("OutletCode = ? And GroupProductCode = ?", {KeyValue(outlet), KeyValue(group)});
    auto rs = summary().openRecordset(q, dao::RecordsetType::Snapshot);
    EXPECT_TRUE(rs.ok());
    if (!rs.ok() || rs->eof()) return std::nullopt;
    return Summary{static_cast<int>(NumberOf(*rs, "NumberOfInvoice")), NumberOf(*rs, "SalesAmount"),
                   NumberOf(*rs, "PaymentAmount"),   NumberOf(*rs, "CreditNoteAmount"),
                   NumberOf(*rs, "DebetNoteAmount"), NumberOf(*rs, "TaxAmount")};
  }
  // n invoices of 10 each for the outlet in G.
  void addInvoices(const QString& outlet, int n) {
    // Invoice numbers run I000, I001, … and dates run 45300 + k, so rows stay distinct. Each adds
    // 10 to sales, so 26 invoices give sales 260.
    for (int k = 0; k < n; ++k) addCard({outlet, QStringLiteral("I%1").arg(k, 3, 10, QChar('0')), "G", 9, 45300.0 + k, 30, 10});
  }
};

TEST_F(DetailTurboTest, RecordCarriesHeadInvoiceAndGiroFields) {
  // The summary row supplies the outlet's lookup codes, which appear in the head of each record as
  // a FoundBlock.
  addSummary({"O1", "SR1", "S1", "G1", 9, 0});
  CardRow giro{"O1", "INV1", "G1", 16, 45300, 30, 100.5, 10, 20, 5, 1, "GR-7", 50};
  giro.reference = "REF1";
  giro.giroDueDate = 45400;
  giro.confirmNumber = 1234567;
  addCard(giro);
  addCard({"O1", "INV2", "G1", 9, 45301, 14, -3});  // negative sales, no giro
  addCard({"O1", "INV3", "G1", 9, 45302, 14, 0});   // no sales
  // Only INV1, INV2 and INV3 reach the wire. INV4 sits in another group and PAY1 has a non-invoice
  // type.
  addCard({"O1", "PAY1", "G1", 13, 45302, 14, 0});  // a payment row: not an invoice
  addCard({"O1", "INV4", "G2", 9, 45302, 14, 7});   // another group
  serveLookups(1);
  auto client = reportClient();
  client->send(Request("G1", '1', "AllCustomers"));
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].startsWith(kHeader));
  // Every record of O1 starts with the same head: the padded outlet, 140 blanks and the block
  // built from the summary row's codes.
  const QString head = Pad("O1") + QString(140, ' ') + FoundBlock("O1", "S1", "SR1");
  const QString first = head + Pad("45300") + Pad("INV1") + Pad("16", 4) + "$" + Pad("G1", 15) + Pad("REF1") +
                        Pad("100.5") + Pad("20") + Pad("5") + Pad("1") + Pad("10") + Pad("1234567") + Pad("30") +
                        Pad("GR-7") + Pad("50") + Pad("45400");
  const QString second = head + Pad("45301") + Pad("INV2") + Pad("9", 4) + "$" + Pad("G1", 15) + Pad("") +
                         Pad("-3") + Pad("0") + Pad("0") + Pad("0") + Pad("0") + Pad("1") + Pad("14") + Pad("") +
                         Pad("0") + Pad("45357");
  // 970 is the fixed record width, so the offsets below are multiples of it: record k starts at
  // kEnd.size() + 970 × k.
  ASSERT_EQ(first.size(), 970);
  // Three records fit in the end message because fewer than 25 were sent. The third, INV3 with
  // zero sales, is not compared byte for byte.
  ASSERT_EQ(replies[1].size(), kEnd.size() + 3 * 970);
  EXPECT_EQ(replies[1].mid(kEnd.size(), 970), first.toLatin1());
  EXPECT_EQ(replies[1].mid(kEnd.size() + 970, 970), second.toLatin1());
  // Every invoice row counted, zero and negative sales too.
  EXPECT_EQ(summaryOf("O1", "G1"), (Summary{3, 97.5, 20, 5, 1, 10}));
}

TEST_F(DetailTurboTest, EveryBatchHoldsTwentyFiveRecordsAndTheCountOfRecordsSent) {
  // Counts chosen around the batch size of 25: none, one short, exact, one over and two full
  // batches. Each count gets its own salesman and outlet so one selection picks it out.
  const int sizes[] = {0, 24, 25, 26, 50};
  for (int n : sizes) {
    const QString salesman = QStringLiteral("S%1").arg(n);
    addSummary({"O" + salesman, "R", salesman, "G", 1, 1});
    addInvoices("O" + salesman, n);
  }
  struct Case {
    int rows;
    std::vector<std::pair<QByteArray, int>> messages;  // head, records
  } cases[] = {
      {0, {{kEnd, 0}}},
      {24, {{kEnd, 24}}},
      {25, {{kBatch + " 25" + QByteArray(17, ' '), 25}, {kEnd, 0}}},
      {26, {{kBatch + " 25" + QByteArray(17, ' '), 25}, {kEnd, 1}}},
      {50, {{kBatch + " 25" + QByteArray(17, ' '), 25}, {kBatch + " 50" + QByteArray(17, ' '), 25}, {kEnd, 0}}},
  };
  // For each case the selection "@@BySalesman@@S<n>" limits the report to one salesman. The
  // expected messages show the batch count is cumulative (25, then 50), and that an exact multiple
  // of 25 still ends with an empty end message.
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(Request("", '0', "AllCustomers", QStringLiteral("@@BySalesman@@S%1").arg(c.rows)));
    auto replies = collect(*client, kEnd, AckAll);
    ASSERT_FALSE(replies.empty());
    replies.erase(replies.begin());  // the header
    ASSERT_EQ(replies.size(), c.messages.size()) << c.rows;
    for (size_t m = 0; m < replies.size(); ++m) {
      const auto& [head, records] = c.messages[m];
      EXPECT_TRUE(replies[m].startsWith(head)) << c.rows << " message " << m;
      EXPECT_EQ(replies[m].size(), head.size() + 970 * records) << c.rows << " message " << m;
    }
  }
  // No card row: the summary row is gone; the others hold their card rows.
  EXPECT_FALSE(summaryOf("OS0", "G"));
  // Rewritten from the card rows: 26 invoices of 10 give 26 and 260, and the seeded 1 and 1 are
  // replaced.
  EXPECT_EQ(summaryOf("OS26", "G"), (Summary{26, 260, 0, 0, 0, 0}));
}

TEST_F(DetailTurboTest, ADisconnectDuringABatchLeavesFinishedRowsWholeAndTheRestUntouched) {
  // The summary rows are seeded with values no card row would give. That way each check below
  // tells a rewritten row (A) apart from one left as it was (B and C).
  addSummary({"A", "R", "S", "G", 7, 1, 1, 1, 1, 1});
  addSummary({"B", "R", "S", "G", 7, 1, 1, 1, 1, 1});
  addSummary({"C", "R", "S", "G", 7, 1, 1, 1, 1, 1});
  addInvoices("A", 3);
  addInvoices("B", 30);  // the first batch goes out during B
  addInvoices("C", 2);
  auto client = reportClient();
  client->send(Request("", '0', "AllCustomers"));
  ASSERT_TRUE(client->nextReply());  // the header
  client->ack(kAck);
  const auto batch = client->nextReply();
  ASSERT_TRUE(batch && batch->startsWith(kBatch));
  client->close();
  // Waiting until no session is live ensures the server has finished reacting to the close before
  // the table is read.
  ASSERT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  EXPECT_EQ(summaryOf("A", "G"), (Summary{3, 30, 0, 0, 0, 0}));
  EXPECT_EQ(summaryOf("B", "G"), (Summary{7, 1, 1, 1, 1, 1}));
  EXPECT_EQ(summaryOf("C", "G"), (Summary{7, 1, 1, 1, 1, 1}));
}

TEST_F(DetailTurboTest, APostingMadeDuringABatchWaitIsKept) {
  addSummary({"A", "R", "S", "G", 25, 250});
  addInvoices("A", 25);
  auto client = reportClient();
  client->send(Request("", '0', "AllCustomers"));
  // The card is added while the first batch of 25 is unacknowledged, so the report is still
  // holding the outlet when the posting lands.
  const auto replies = collect(*client, kEnd, [&](test::WireClient& c, const QByteArray& reply) {
    // Another connection books an invoice while the batch waits for its acknowledgement.
    if (reply.startsWith(kBatch)) addCard({"A", "LATE", "G", 9, 45356, 30, 40});
    AckAll(c, reply);
  });
  ASSERT_EQ(replies.size(), 3u);
  // 25 + 1 invoices and 250 + 40 sales: the late card is counted in, not overwritten.
  EXPECT_EQ(summaryOf("A", "G"), (Summary{26, 290, 0, 0, 0, 0}));
}

TEST_F(DetailTurboTest, ASummaryRowRemovedDuringABatchWaitStaysRemovedAndTheReportGoesOn) {
  addSummary({"A", "R", "S", "G", 25, 250});
  addSummary({"B", "R", "S", "G", 9, 9});
  addInvoices("A", 25);
  addInvoices("B", 1);
  auto client = reportClient();
  client->send(Request("", '0', "AllCustomers"));
  const auto replies = collect(*client, kEnd, [&](test::WireClient& c, const QByteArray& reply) {
    if (reply.startsWith(kBatch)) {
      // A posting of another connection takes A's summary row away meanwhile.
      dao::Query q(ARSummaryTable(siteCode.trimmed()));
      q.where("OutletCode = ?", {KeyValue("A")});
      auto rs = summary().openRecordset(q, dao::RecordsetType::Dynaset);
      ASSERT_TRUE(rs.ok() && !rs->eof());
      ASSERT_TRUE(rs->deleteRow().ok());
    }
    AckAll(c, reply);
  });
  ASSERT_EQ(replies.size(), 3u);
  // After A's 25 records went out in the batch, the end message carries exactly B's one record.
  EXPECT_EQ(replies[2].size(), kEnd.size() + 970);
  EXPECT_FALSE(summaryOf("A", "G"));
  EXPECT_EQ(summaryOf("B", "G"), (Summary{1, 10, 0, 0, 0, 0}));
}

TEST_F(DetailTurboTest, OneCustomerComesInOneMessageWithoutZeroSales) {
  CardRow giro{"C1", "INV1", "G1", 9, 45300, 30, 10, 0, 0, 0, 0, "  GR", 5};
  giro.giroDueDate = 45500;
  addCard(giro);
  addCard({"C1", "INV2", "G1", 9, 45301, 30, 0});
  addCard({"C1", "INV3", "G2", 16, 45302, 30, -4});
  addCard({"C2", "INV4", "G1", 9, 45302, 30, 4});
  struct Case {
    QString group;
    int records;
  } cases[] = {{"", 2}, {"Combine All", 2}, {"G2", 1}, {"G9", 0}};
  // A blank group and "Combine All" both cover every group, giving INV1 and INV3 but not INV2,
  // whose sales are zero. G2 gives only INV3, and the unknown G9 gives none. C2's invoice is never
  // included.
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(Request(c.group, '0', "C1"));
    const auto replies = collect(*client, kEnd, AckAll);
    ASSERT_EQ(replies.size(), 2u);
    // 27 is the length of kEnd. The one-customer report sends the header and then everything in
    // the end message, with no batches.
    ASSERT_EQ(replies[1].size(), 27 + 970 * c.records) << c.group.toStdString();
  }
  auto client = reportClient();
  client->send(Request("G1", '0', "C1"));
  const auto replies = collect(*client, kEnd, AckAll);
  // The one-customer record uses a not-available block in place of the lookup block. The type sits
  // in a full 20-wide field with no group after it, and the giro number keeps its leading blanks.
  const QString record = Pad("C1") + QString(140, ' ') + NotAvailableBlock("N/A", "N/A") + Pad("45300") +
                         Pad("INV1") + Pad("9") + Pad("") + Pad("10") + Pad("0") + Pad("0") + Pad("0") + Pad("0") +
                         Pad("1") + Pad("30") + Pad("  GR") + Pad("5") + Pad("45500");
  EXPECT_EQ(replies.back(), kEnd + record.toLatin1());
  // The one-customer report writes nothing.
  EXPECT_FALSE(summaryOf("C1", "G1"));
}

}  // namespace
}  // namespace si::reports::testing
