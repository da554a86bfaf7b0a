/*
 * Tests the AR detail report stream. A client names a group and a customer, or "allcustomers".
 * Unless it sends the dcp marker, it gets a header, then one record per open invoice and pending
 * row, each acknowledged with its invoice number, then an end message. Each record starts with a
 * 690-character customer block, filled from lookups the call-cycle server answers, and the invoice
 * fields follow. While streaming, the server moves settled invoices into the year's archive and
 * takes them off their summary row. Fixture helpers read the card, archive and summary so the
 * tests can check what moved.
 */
#include <gtest/gtest.h>

#include "dao/query.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/table_layout.h"
#include "report_world.h"
#include "reports/ar_reports.h"
#include "support/warning_log.h"
#include "text/number_text.h"

namespace si::reports::testing {
namespace {

// The header and the records each have their own acknowledgement token.
const QByteArray kDetails = "@@GetAll-ARReportDetails@@";
const QByteArray kHeader = "@@SendingARReportHeaderAging@@";
const QByteArray kRecord = "@@SendingARReportDetail@@";
const QByteArray kEnd = "@@EOF-ARReportDetail@@";
const QByteArray kHeaderAck = "@@ARReportSendingAccepted@@";
const QByteArray kAck = "@@ARReportDetail-Accepted@@";

// The customer's length goes as two digits before it, so "C1" is sent as 02 and the padded code.
QByteArray Request(const QString& group, const QString& customer, const QString& rest = "") {
  return kDetails +
         (Pad(group) + QString::number(customer.size()).rightJustified(2, '0') + Pad(customer) + rest).toLatin1();
}

// Acknowledges the header, and every record with its invoice-number place.
void AckAll(test::WireClient& client, const QByteArray& reply) {
  // Past the token, the 690-character customer block and the 20-character date, offset 710 holds
  // the invoice number the acknowledgement echoes; every other reply gets the header
  // acknowledgement.
  if (reply.startsWith(kRecord))
    client.ack(kAck, reply.mid(kRecord.size() + 710, 20).trimmed());
  else
    client.ack(kHeaderAck);
}

// The records among the replies, without their token.
std::vector<QByteArray> Records(const std::vector<QByteArray>& replies) {
  std::vector<QByteArray> records;
  for (const QByteArray& reply : replies)
    if (reply.startsWith(kRecord)) records.push_back(reply.mid(kRecord.size()));
  return records;
}

// The call-cycle reply for a customer it does not know.
QByteArray NotFound(const QByteArray&) {
  return "@@NoFindCustomers@@";
}

class DetailStreamTest : public ReportWorld {
 protected:
  // The rows of the archive table of 2024, by NumberTRN.
  QStringList archived() {
    // A missing year file, or an open that returns none, leaves the list empty, as does a missing
    // archive table.
    auto history = openers.OpenFileHistoryOfYear(QStringLiteral("2024"), database::YearFilePurpose::Read);
    if (!history.ok() || !*history) return {};
    dao::Database db = **history;
    auto rs = db.openRecordset(dao::Query(ARCardArchiveTable(siteCode.trimmed(), "2024")),
                               dao::RecordsetType::Snapshot);
    if (!rs.ok()) return {};
    QStringList numbers;
    for (; !rs->eof(); (void)rs->moveNext()) numbers << TextOf(*rs, "NumberInv");
    return numbers;
  }
  // The NumberTRN of every row left on the AR card.
  QStringList card() {
    auto rs = summary().openRecordset(dao::Query(ARCardTable(siteCode.trimmed())), dao::RecordsetType::Snapshot);
    QStringList numbers;
    for (; rs.ok() && !rs->eof(); (void)rs->moveNext()) numbers << TextOf(*rs, "NumberTRN");
    return numbers;
  }
  // The invoice count and sales of one outlet's group row, or {-1, 0} when there is no such row.
  std::pair<int, double> summaryOf(const QString& outlet, const QString& group) {
    dao::Query q(ARSummaryTable(siteCode.trimmed()));
    q.where("OutletCode = ? And GroupProductCode = ?", {KeyValue(outlet), KeyValue(group)});
    auto rs = summary().openRecordset(q, dao::RecordsetType::Snapshot);
    if (!rs.ok() || rs->eof()) return {-1, 0};
    return {static_cast<int>(NumberOf(*rs, "NumberOfInvoice")), NumberOf(*rs, "SalesAmount")};
  }
};

TEST_F(DetailStreamTest, AllCustomersListEachSummaryRowsOwnGroupOnce) {
  addSummary({"O1", "R1", "S1", "G1", 1, 10});
  addSummary({"O1", "R1", "S1", "G2", 1, 20});
  addSummary({"O2", "R2", "S2", "G1", 1, 5});
  CardRow first{"O1", "INV1", "G1", 9, 45300, 30, 10, 1, 2, 3, 4};
  first.reference = "R-1";
  addCard(first);
  addCard({"O1", "INV2", "G2", 16, 45301, 30, 20});
  addCard({"O2", "INV3", "G1", 9, 45302, 30, 5});
  // Each readFrame answers one customer lookup, whose code starts at offset 131 of the frame body.
  callCycle.accept();
  callCycle.readFrame().answer([](const QByteArray& body) { return "@@FindCustomer@@" + CustomerRecord(body.mid(131).trimmed()); });
  callCycle.readFrame().answer([](const QByteArray& body) { return "@@FindCustomer@@" + CustomerRecord(body.mid(131).trimmed()); });
  callCycle.readFrame().answer(NotFound);  // O2 is unknown to the call-cycle server
  auto client = reportClient();
  client->send(Request("", "allcustomers"));
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_GE(replies.size(), 2u);
  EXPECT_TRUE(replies.front().startsWith(kHeader));
  EXPECT_EQ(replies.back(), kEnd);
  const auto records = Records(replies);
  ASSERT_EQ(records.size(), 3u);
  // The outlet, 140 blanks and the lookup's block make up the 690-character head of each record.
  const QString head = Pad("O1") + QString(140, ' ') + FoundBlock("O1", "O1-11", "O1-10");
  EXPECT_EQ(records[0], (head + Pad("45300") + Pad("INV1") + Pad("9") + Pad("R-1") + Pad("10") + Pad("2") + Pad("3") +
                         Pad("4") + Pad("1") + Pad("1") + Pad("30"))
                            .toLatin1());
  EXPECT_EQ(records[1].mid(710, 20).trimmed(), "INV2");
  // The unknown outlet is read under its own code and headed as not available.
  EXPECT_EQ(records[2].left(690), (Pad("N/A") + QString(140, ' ') + NotAvailableBlock("N/A", "N/A")).toLatin1());
  EXPECT_EQ(records[2].mid(710, 20).trimmed(), "INV3");
  // In the all-customers form each record stops after the term: 690 characters for the head plus
  // eleven 20-character fields.
  for (const QByteArray& r : records) EXPECT_EQ(r.size(), 910);
}

TEST_F(DetailStreamTest, OneCustomerSendsOpenInvoicesThenPendingRowsSwapped) {
  CardRow open{"C1", "INV1", "G1", 9, 45300, 30, 100, 0, 40, 0, 0, "GIRO1", 25};
  open.giroDueDate = 45320;
  open.reference = "REF1";
  open.salesman = "SM";
  open.personInCharge = "Pat";
  addCard(open);
  // With no sales the row is neither listed nor moved to the archive.
  addCard({"C1", "INV2", "G1", 9, 45301, 30, 0});  // no sales: neither sent nor cleared
  CardRow pending{"C1", "PND1", "G1", 12, 45305, 0, -5};
  pending.reference = "PREF";
  addPending(pending);
  addPending({"C2", "PND2", "G1", 12, 45305, 0, -5});
  // One customer, one lookup.
  serveLookups(1);
  auto client = reportClient();
  client->send(Request("G1", "C1"));
  const auto records = Records(collect(*client, kEnd, AckAll));
  ASSERT_EQ(records.size(), 2u);
  const QString head = Pad("C1") + QString(140, ' ') + FoundBlock("C1", "C1-11", "C1-10");
  // A one-customer record runs past the term with more fields, the person in charge padded to 50
  // rather than 20.
  EXPECT_EQ(records[0], (head + Pad("45300") + Pad("INV1") + Pad("9") + Pad("REF1") + Pad("100") + Pad("40") +
                         Pad("0") + Pad("0") + Pad("0") + Pad("1") + Pad("30") + Pad("25") + Pad("GIRO1") +
                         Pad("45320") + Pad("SM") + Pad("Pat", 50) + Pad("REF1") + Pad("G1"))
                            .toLatin1());
  // Pending: reference first, invoice number after the type; Nulls leave every later field in place.
  EXPECT_EQ(records[1].mid(690), (Pad("45305") + Pad("PREF") + Pad("12") + Pad("PND1") + Pad("-5") + Pad("0") +
                                  Pad("0") + Pad("0") + Pad("0") + Pad("1") + Pad("0") + Pad("0") + Pad("") +
                                  Pad("") + Pad("") + Pad("", 50) + Pad("PREF") + Pad("G1"))
                                     .toLatin1());
}

TEST_F(DetailStreamTest, AClientThatLeftMidStreamNeverCostsTheNextItsEndMessage) {
  addCard({"C1", "INV1", "G1", 9, 45300, 30, 10});
  addCard({"C1", "INV2", "G1", 9, 45301, 30, 10});
  {
    auto leaving = reportClient();
    // The request carries no group field, only the length, the customer and the marker.
    leaving->send(kDetails + "02" + Pad("C1").toLatin1() + "dcp");
    const auto first = leaving->nextReply();
    ASSERT_TRUE(first && first->startsWith(kRecord));
    leaving->close();
    // The first client leaves after one record and must be fully released before the next
    // connects.
    ASSERT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  }
  auto next = reportClient();
  next->send(kDetails + "02" + Pad("C9").toLatin1() + "dcp");
  const auto replies = collect(*next, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 1u);
  // C9 has no rows, and the end message still reaches the new client with nothing left from the
  // abandoned stream.
  EXPECT_EQ(replies[0], kEnd);
}

TEST_F(DetailStreamTest, ATimedOutRecordCountsAsDeliveredWhileNoNumberWasAcknowledged) {
  addSummary({"O1", "R", "S", "G1", 2, 20});
  addCard({"O1", "INV1", "G1", 9, 45300, 30, 10});
  addCard({"O1", "INV2", "G1", 9, 45301, 30, 10});
  serveLookups(1);
  auto client = reportClient();
  client->send(Request("", "allcustomers"));
  ASSERT_TRUE(client->nextReply());  // the header
  client->ack(kHeaderAck);
  // INV1 comes first and is left unacknowledged.
  std::vector<QByteArray> replies{client->nextReply().value_or("<none>")};
  h.advance(std::chrono::milliseconds(3701));
  replies.push_back(client->nextReply().value_or("<none>"));
  const auto records = Records(replies);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].mid(710, 20).trimmed(), "INV1");
  // After the time-out, INV2 follows instead of INV1 again.
  EXPECT_EQ(records[1].mid(710, 20).trimmed(), "INV2");
}

TEST_F(DetailStreamTest, DcpSendsNoHeaderNoCustomerDataAndEveryGroup) {
  addCard({"C1", "INV1", "G1", 9, 45300, 30, 10});
  addCard({"C1", "INV2", "G2", 9, 45301, 30, 10});
  auto client = reportClient();
  // A client that sends the marker sends no group field.
  client->send(kDetails + "02" + Pad("C1").toLatin1() + "dcp");
  const auto replies = collect(*client, kEnd, AckAll);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies[0].startsWith(kRecord));
  // With the marker the customer block is all blanks.
  EXPECT_EQ(replies[0].mid(kRecord.size(), 690), QByteArray(690, ' '));
  // INV2 lies in G2, so every group is listed.
  EXPECT_EQ(replies[1].mid(kRecord.size() + 710, 20).trimmed(), "INV2");
  // No lookup reaches the call-cycle server.
  EXPECT_TRUE(callCycle.framesReceived().isEmpty());
}

TEST_F(DetailStreamTest, ASettledInvoiceMovesToTheYearsArchiveAndLeavesItsSummaryRow) {
  addSummary({"C1", "R", "S", "G1", 4, 350.014});
  addSummary({"C1", "R", "S", "G2", 1, 70});
  // The balances set the line: 100.004 - 100 leaves 0.004 and counts as settled, while 100.01 -
  // 100 leaves 0.01 and stays open.
  addCard({"C1", "PAID", "G1", 9, 45300, 30, 100.004, 0, 100});  // balance 0.004: settled
  addCard({"C1", "OVER", "G1", 16, 45300, 30, 50, 0, 60});       // overpaid: settled too
  addCard({"C1", "OPEN", "G1", 9, 45301, 30, 100.01, 0, 100});   // balance 0.01: stays
  addCard({"C1", "PAID", "G1", 13, 45300, 30, 0, 0, 100});       // its payment row moves along
  addCard({"C2", "LOST", "G1", 9, 45300, 30, 50, 0, 50});        // settled, no summary row
  // Every group, and the other customer under "Combine All": each invoice is cleared under its own group.
  for (const auto& [group, customer] : {std::pair<QString, QString>{"", "C1"}, {"Combine All", "C2"}}) {
    serveLookups(1);
    auto client = reportClient();
    client->send(Request(group, customer));
    const auto records = Records(collect(*client, kEnd, AckAll));
    // C1 gets only OPEN; C2's only invoice is settled, so it gets no record.
    ASSERT_EQ(records.size(), customer == "C1" ? 1u : 0u);
    if (customer == "C1") { EXPECT_EQ(records[0].mid(710, 20).trimmed(), "OPEN"); }
  }
  EXPECT_EQ(card(), (QStringList{"OPEN"}));
  // The archive takes both of PAID's rows, so a settled invoice's payment row leaves the card with
  // it.
  EXPECT_EQ(archived(), (QStringList{"OVER", "PAID", "PAID", "LOST"}));
  // The payment row's amounts count only through the invoice row; the other group's row is untouched.
  const auto [count, sales] = summaryOf("C1", "G1");
  // Four invoices minus PAID and OVER leaves 2, and 350.014 - 100.004 - 50 leaves 200.01 in sales;
  // the payment row changed neither.
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(sales, 200.01, 1e-9);
  EXPECT_EQ(summaryOf("C1", "G2"), (std::pair<int, double>{1, 70}));
}

// A summary an older or foreign program wrote may count more invoices than its 16-bit column holds: the
// report that would take a settled invoice off that row ends there with the reason, and nothing moves.
TEST_F(DetailStreamTest, ASummaryCountBeyondItsColumnEndsTheReportAndMovesNothing) {
  // Making the count a Double lets the column hold values that the standard 16-bit column cannot.
  database::TableLayout layout = database::ARSummaryLayout();
  for (database::FieldDef& field : layout.fields) {
    if (field.name == QLatin1String("NumberOfInvoice")) field.type = dao::FieldType::Double;
  }
  const QString table = ARSummaryTable(siteCode.trimmed());
  {
    dao::Database db = summary();
    (void)db.dropTable(table);
    ASSERT_TRUE(database::CreateTable(db, table, layout).ok());
  }
  addSummary({"C1", "R", "S", "G1", 1, 100});
  addCard({"C1", "PAID", "G1", 9, 45300, 30, 100, 0, 100});
  // Both huge magnitudes and 40000, which is past the signed 16-bit maximum of 32767, must stop
  // the report.
  for (double count : {1e300, -1e300, 40000.0}) {
    SCOPED_TRACE(count);
    {
      auto rs = summary().openRecordset(table);
      ASSERT_TRUE(rs.ok() && rs->edit().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::dbl(count)).ok() &&
                  rs->update().ok());
    }
    serveLookups(1);
    auto client = reportClient();
    test::WarningLog warnings;
    client->send(Request("", "C1"));
    const auto header = client->nextReply();
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(header->startsWith(kHeader));
    client->ack(kHeaderAck);
    // After the header acknowledgement the server sends nothing more, not even the end message.
    EXPECT_TRUE(client->expectSilence());
    // The warning names the customer and the count as trimmed number text.
    EXPECT_TRUE(warnings.holds({QStringLiteral("C1"), text::NumberTextTrimmed(count)}))
        << warnings.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(card(), (QStringList{"PAID"}));
    EXPECT_TRUE(archived().isEmpty());
    auto rs = summary().openRecordset(table);
    ASSERT_TRUE(rs.ok());
    // The card, the archive and the oversized count are all left as they were.
    EXPECT_EQ(NumberOf(*rs, "NumberOfInvoice"), count);
  }
}

}  // namespace
}  // namespace si::reports::testing
