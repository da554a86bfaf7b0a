#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "dao/query.h"
#include "report_world.h"
#include "reports/ar_reports.h"

// An AR-direct entry that came with its own paid and credited amounts, or one of tax alone (sales 0),
// settled by each road that archives an invoice: what the archive and the card-history reply say of it
// afterwards.
namespace si::reports::testing {
namespace {

struct Field {
  int position;
  QString text;
  int width = 20;
};

// A fixed-width record: each field at its 1-based position, blank-padded; the record to `length`.
QByteArray Record(int length, const std::vector<Field>& fields) {
  QString record(length, QLatin1Char(' '));
  for (const Field& f : fields) record.replace(f.position - 1, f.width, Pad(f.text, f.width));
  return record.left(length).toLatin1();
}

// Customer C2's entry AD1 in group G2, as it comes: gross (tax included), tax, and what is paid and
// credited already.
struct Entry {
  QString gross, tax, paid, credited;
  // What is left of it to settle.
  QString open() const { return QString::number(gross.toDouble() - paid.toDouble() - credited.toDouble()); }
};

QByteArray DirectEntry(const Entry& e) {
  return "@@SendingARDirectToARCard@@Direct" +
         Record(500, {{1, "45357"},  {21, "AD1"},       {41, "DUAL1"}, {61, "C2"},     {101, "RETAIL"},
                      {121, "SR2"},  {141, "30"},       {161, "2500"}, {181, "S02"},   {201, "HX", 100},
                      {301, "1"},    {321, "1"},        {341, "30"},   {361, e.gross}, {381, "0"},
                      {401, e.paid}, {421, e.credited}, {441, e.tax},  {461, "0"},     {481, "G2"}});
}

// The roads, each of what is left of the entry (confirmation number 1).
QByteArray Payment(const Entry& e) {
  return "@@SendingARPayment@@xxxxx" + Record(480, {{1, "PAY1"},
                                                    {21, "45357"},
                                                    {41, "45357"},
                                                    {61, "REF9"},
                                                    {81, "COLL"},
                                                    {201, "C2"},
                                                    {221, "5000"},
                                                    {241, "AD1"},
                                                    {261, e.gross},
                                                    {281, "0"},
                                                    {301, e.open()},
                                                    {321, "1"},
                                                    {341, "DOCN"},
                                                    {361, "NOTE"},
                                                    {381, "RETAIL"},
                                                    {401, "9000"},
                                                    {421, "0"},
                                                    {441, "45357"},
                                                    {461, "G2"}});
}
QByteArray CreditNoteRecord(const Entry& e) {
  return Record(1560, {{1, "45357"},
                       {21, "CN1"},
                       {41, "C2"},
                       {61, "RETAIL"},
                       {81, "5000"},
                       {101, "S02"},
                       {121, "AD1"},
                       {161, "SR2"},
                       {281, "1"},
                       {301, e.open()},
                       {321, "0"},
                       {341, e.open()},
                       {361, e.gross},
                       {401, "DOCCN"},
                       {1441, "9000"},
                       {1521, "G2"}});
}
QByteArray DirectNoteRecord(const Entry& e, const QString& reference) {
  return Record(400, {{1, "C2"},     {21, reference}, {41, "1"},       {61, e.open()}, {81, "DCN1"},
                      {101, "REFD"}, {121, "45357"},  {141, "RETAIL"}, {161, "SR2"},   {181, "30"},
                      {201, "100"},  {221, "S02"},    {241, "COLL"},   {261, "2"},     {281, "9000"},
                      {301, "AD1"},  {321, e.gross},  {341, e.open()}, {361, "0"},     {381, "G2"}});
}

const QByteArray kAccepted[] = {"(ARPaymentTransactionAccepted)", "@@CNToPayInvoiceNumber-Accepted@@",
                                "@@CNToPayInvoiceNumberAfterPending-Accepted@@"};

bool Accepted(const std::optional<QByteArray>& reply) {
  if (!reply) return false;
  for (const QByteArray& token : kAccepted)
    if (reply->startsWith(token)) return true;
  return false;
}

// The rows of one entry share its date and number: their order is none to rely on.
std::vector<std::array<double, 5>> Sorted(std::vector<std::array<double, 5>> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

enum class Road { Payment, NoteToInvoice, DirectNote, PendingApply, DetailReport };

struct RoadCase {
  const char* name;
  Road road;
  Entry entry;
  // The archived invoice row repeats what its entries carry (the payment road keeps all five on it), so
  // it alone tells what was paid; otherwise the rows add up.
  bool invoiceRowRepeats;
  // Sales, tax, payment, credit note and debit note of each archived row, in order.
  std::vector<std::array<double, 5>> archived;
};

class SettledDirectEntryTest : public ReportWorld, public ::testing::WithParamInterface<RoadCase> {
 protected:
  void settle(Road road, const Entry& e) {
    switch (road) {
      case Road::Payment: {
        auto client = transactionClient();
        client->send(Payment(e));
        EXPECT_TRUE(Accepted(client->nextReply()));
        return;
      }
      case Road::NoteToInvoice: {
        auto client = invoiceClient();
        client->send("@@SendCNToPayInvoiceNumber@@" + CreditNoteRecord(e));
        EXPECT_TRUE(Accepted(client->nextReply()));
        return;
      }
      case Road::DirectNote: {
        auto client = invoiceClient();
        client->send("@@SendCNDirectToUpdateAR@@" + DirectNoteRecord(e, "G2"));
        EXPECT_TRUE(Accepted(client->nextReply()));
        return;
      }
      case Road::PendingApply: {
        auto client = invoiceClient();
        client->send("@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@" + CreditNoteRecord(e));
        EXPECT_TRUE(Accepted(client->nextReply()));
        client->send("@@SendCNToUpdateAR@@" + DirectNoteRecord(e, "CN1"));
        EXPECT_TRUE(Accepted(client->nextReply()));
        return;
      }
      case Road::DetailReport: {
        serveLookups(1);
        auto client = reportClient();
        client->send("@@GetAll-ARReportDetails@@" + (Pad("") + "02" + Pad("C2")).toLatin1());
        collect(*client, "@@EOF-ARReportDetail@@", [](test::WireClient& c, const QByteArray& reply) {
          if (reply.startsWith("@@SendingARReportDetail@@"))
            c.ack("@@ARReportDetail-Accepted@@", reply.mid(25 + 710, 20).trimmed());
          else
            c.ack("@@ARReportSendingAccepted@@");
        });
        return;
      }
    }
  }

  std::vector<std::array<double, 5>> archiveRows() {
    std::vector<std::array<double, 5>> rows;
    auto history = openers.OpenFileHistoryOfYear(QStringLiteral("2024"), database::YearFilePurpose::Read);
    if (!history.ok() || !*history) return rows;
    dao::Database db = **history;
    auto rs = db.openRecordset(dao::Query(ARCardArchiveTable(siteCode.trimmed(), "2024")),
                               dao::RecordsetType::Snapshot);
    for (; rs.ok() && !rs->eof(); (void)rs->moveNext()) {
      rows.push_back({NumberOf(*rs, "SalesAmount"), NumberOf(*rs, "TaxAmount"),
                      NumberOf(*rs, "PaymentAmount"), NumberOf(*rs, "CreditNoteAmount"),
                      NumberOf(*rs, "DebetNoteAmount")});
    }
    return Sorted(rows);
  }
  int cardRows() {
    auto rs =
        summary().openRecordset(dao::Query(ARCardTable(siteCode.trimmed())), dao::RecordsetType::Snapshot);
    int n = 0;
    for (; rs.ok() && !rs->eof(); (void)rs->moveNext()) ++n;
    return n;
  }
};

TEST_P(SettledDirectEntryTest, TheArchiveAndTheCardHistoryKeepWhatTheEntryCameWith) {
  const RoadCase& c = GetParam();
  {
    auto client = transactionClient();
    client->send(DirectEntry(c.entry));
    EXPECT_EQ(client->nextReply(), QByteArray("(ARDirectTransactionAccepted)C/SI/0000001"));
  }
  settle(c.road, c.entry);
  EXPECT_EQ(cardRows(), 0) << "settled: nothing of it left on the card";
  EXPECT_EQ(archiveRows(), Sorted(c.archived));

  // Read alone, the reply must say the entry is settled: sales + tax = payments + credit notes.
  auto client = transactionClient();
  client->send("@@GetARCardHistory@@" + (Pad("2024") + Pad("C2")).toLatin1());
  const auto replies =
      collect(*client, "@@EOF-ARCardHistory@@", [](test::WireClient& cl, const QByteArray& r) {
        if (r.startsWith("@@SendingARCardHistory@@")) cl.ack("@@ARCardHistory-Accepted@@");
      });
  ASSERT_EQ(replies.size(), c.archived.size() + 1);
  std::vector<std::array<double, 5>> sent;
  double owed = 0;
  for (std::size_t i = 0; i + 1 < replies.size(); ++i) {
    const QByteArray record = replies[i].mid(24);
    EXPECT_EQ(record.mid(60, 20).trimmed(), "AD1");
    std::array<double, 5> amounts{};
    for (std::size_t a = 0; a < 5; ++a) {
      amounts[a] = record.mid(100 + 20 * static_cast<qsizetype>(a), 20).trimmed().toDouble();
    }
    // The invoice row is the one that carries what was sold and its tax.
    if (amounts[0] != 0 || amounts[1] != 0 || !c.invoiceRowRepeats) {
      for (std::size_t a = 0; a < 5; ++a) owed += (a < 2 ? 1 : a < 4 ? -1 : 1) * amounts[a];
    }
    sent.push_back(amounts);
  }
  EXPECT_EQ(Sorted(sent), Sorted(c.archived));
  EXPECT_EQ(owed, 0);
}

const Entry kPartlySettled{"1100", "100", "200", "30"};
// Tax alone: sales 0, tax 100.
const Entry kTaxOnly{"100", "100", "0", "0"};

INSTANTIATE_TEST_SUITE_P(
    Roads, SettledDirectEntryTest,
    ::testing::Values(
        RoadCase{
            "Payment", Road::Payment, kPartlySettled, true, {{1000, 100, 1070, 30, 0}, {0, 0, 870, 0, 0}}},
        RoadCase{"NoteToTheInvoice",
                 Road::NoteToInvoice,
                 kPartlySettled,
                 false,
                 {{1000, 100, 200, 30, 0}, {0, 0, 0, 870, 0}}},
        RoadCase{"DirectNote",
                 Road::DirectNote,
                 kPartlySettled,
                 false,
                 {{1000, 100, 200, 30, 0}, {0, 0, 0, 870, 0}}},
        RoadCase{"PendingNoteApplied",
                 Road::PendingApply,
                 kPartlySettled,
                 false,
                 {{1000, 100, 200, 30, 0}, {0, 0, 0, 870, 0}}},
        // Came settled: the one-customer detail report clears it away.
        RoadCase{"DetailReport",
                 Road::DetailReport,
                 {"1100", "100", "200", "900"},
                 false,
                 {{1000, 100, 200, 900, 0}}},
        // Of tax alone: a payment or a note against it settles it. (A direct or pending note finds an
        // invoice by its sales above 0, and the detail report clears only such rows.)
        RoadCase{"TaxOnlyPayment", Road::Payment, kTaxOnly, true, {{0, 100, 100, 0, 0}, {0, 0, 100, 0, 0}}},
        RoadCase{"TaxOnlyNoteToTheInvoice",
                 Road::NoteToInvoice,
                 kTaxOnly,
                 false,
                 {{0, 100, 0, 0, 0}, {0, 0, 0, 100, 0}}}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace si::reports::testing
