/*
 * Tests the card-history request, where a client asks for one customer's archived AR card rows of
 * one year. The server sends each row as a record, waits for the client to acknowledge it, and
 * ends with an end message. The fixture opens the year's history file (creating it if needed),
 * creates the archive table and adds rows through a recordset. Rows skip any column the table
 * lacks, so older layouts can be filled the same way. The tests check field layout and order, that
 * the file is only read, that malformed years and customers get the end message alone, and how a
 * timed-out record is sent again.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/ar_layouts.h"
#include "report_world.h"
#include "reports/ar_reports.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

// Each record starts with kRecord, the stream closes with kEnd, and the client answers each record
// with kAck.
const QByteArray kRecord = "@@SendingARCardHistory@@";
const QByteArray kEnd = "@@EOF-ARCardHistory@@";
const QByteArray kAck = "@@ARCardHistory-Accepted@@";

// Passed to collect so each record is acknowledged; the end message gets no acknowledgement.
void AckRecords(test::WireClient& client, const QByteArray& reply) {
  if (reply.startsWith(kRecord)) client.ack(kAck);
}

// The year comes first, then the customer, each padded to its field by Pad.
QByteArray Request(const QString& year, const QString& customer) {
  return "@@GetARCardHistory@@" + (Pad(year) + Pad(customer)).toLatin1();
}

// One archive row in the order the tests write it; addArchive maps each field onto its column.
struct ArchiveRow {
  QString customer;
  double confirm;
  double toDay;
  double dateInv;
  QString number;
  int term;
  double sales, tax, payments, creditNotes, debitNotes;
  QString reference, documentName, documentNote;  // "" stays Null
  double paymentDate;                             // 0 stays Null
};

class CardHistoryTest : public ReportWorld {
 protected:
  // The history file of a year (made when missing).
  dao::Database history(const QString& year) {
    (void)summary();  // makes the data folder
    database::OpenOptions options;
    options.workspace = QStringLiteral("DatabaseHistory");
    auto opened = f.protocol->Open(database::FileOpeners::SvTrnSI(year), options);
    EXPECT_TRUE(opened.ok());
    return *opened;
  }
  // The table is passed by name, so the same helper fills both the current layout and a hand-made
  // older one.
  void addArchive(dao::Database db, const QString& table, const ArchiveRow& r) {
    auto rs = db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    auto set = [&](const char* name, const dao::Value& v) {
      // A column the table lacks is skipped, which lets the eleven-column older archive be filled
      // from the same ArchiveRow.
      if (rs->fieldIndex(name) < 0) return;
      ASSERT_TRUE(rs->setValue(name, v).ok()) << name;
    };
    set("CustomerCode", dao::Value::text(r.customer));
    set("ServerConfirmNumber", dao::Value::single(r.confirm));
    set("ToDayDate", dao::Value::date(r.toDay));
    set("DateInv", dao::Value::date(r.dateInv));
    set("NumberInv", dao::Value::text(r.number));
    set("CreditTerm", dao::Value::integer(r.term));
    set("SalesAmount", dao::Value::dbl(r.sales));
    set("TaxAmount", dao::Value::dbl(r.tax));
    set("PaymentAmount", dao::Value::dbl(r.payments));
    set("CreditNoteAmount", dao::Value::dbl(r.creditNotes));
    set("DebetNoteAmount", dao::Value::dbl(r.debitNotes));
    // Leaving these unset is how the tests make the Null references and dates that the report must
    // send as blank or default fields.
    if (!r.reference.isEmpty()) set("ReferenceNumber", dao::Value::text(r.reference));
    if (!r.documentName.isEmpty()) set("DocumentName", dao::Value::text(r.documentName));
    if (!r.documentNote.isEmpty()) set("DocumentNote", dao::Value::text(r.documentNote));
    if (r.paymentDate != 0) set("PaymentDate", dao::Value::date(r.paymentDate));
    ASSERT_TRUE(rs->update().ok());
    rs->close();
  }
  // The table name is built from the trimmed site code and the year.
  QString archiveName(const QString& year) const { return ARCardArchiveTable(siteCode.trimmed(), year); }
  // Used to check that asking about a year never creates its file.
  QString historyPath(const QString& year) const {
    return f.protocol->PathOf(database::FileOpeners::SvTrnSI(year));
  }
  // Uses a fresh transaction connection per request and gathers replies up to the end message,
  // acknowledging each record.
  std::vector<QByteArray> ask(const QByteArray& request) {
    auto client = transactionClient();
    client->send(request);
    return collect(*client, kEnd, AckRecords);
  }
};

// C1's rows come ordered by invoice number, so INV-A leads although it was added later, and C2's
// row is left out.
TEST_F(CardHistoryTest, SettledInvoicesOfTheYearInInvoiceOrder) {
  dao::Database db = history("2023");
  ASSERT_TRUE(database::CreateARCardArchiveTable(db, archiveName("2023")).ok());
  addArchive(db, archiveName("2023"),
             {"C1", 1234567, 45100.5, 45000, "INV-B", 30, 100.5, 10, 110.5, 0, 0, "", "", "", 0});
  addArchive(db, archiveName("2023"),
             {"C1", 42, 45020, 45000, "INV-A", 14, 200, 20, 150, 60.25, -10, "REF1", "GIRO", "NOTE", 45010});
  addArchive(db, archiveName("2023"), {"C2", 7, 45020, 44000, "INV-C", 0, 1, 0, 1, 0, 0, "", "", "", 0});

  const auto replies = ask(Request("2023", "C1"));
  ASSERT_EQ(replies.size(), 3u);
  // The confirm number is sent zero-padded to seven digits behind C/SI/, so 42 becomes
  // C/SI/0000042; amounts go as their shortest decimal text, such as 60.25 and -10.
  const QString a = Pad("C/SI/0000042") + Pad("45020") + Pad("45000") + Pad("INV-A") + Pad("14") +
                    Pad("200") + Pad("20") + Pad("150") + Pad("60.25") + Pad("-10") + Pad("REF1") +
                    Pad("GIRO") + Pad("NOTE") + Pad("45010");
  // Null reference, document name and note come back as blank fields, and a Null payment date as
  // 36526.
  const QString b = Pad("C/SI/1234567") + Pad("45100.5") + Pad("45000") + Pad("INV-B") + Pad("30") +
                    Pad("100.5") + Pad("10") + Pad("110.5") + Pad("0") + Pad("0") + Pad("") + Pad("") +
                    Pad("") + Pad("36526");
  EXPECT_EQ(replies[0], kRecord + a.toLatin1());
  // The 24-byte token plus fourteen 20-character fields gives 304.
  EXPECT_EQ(replies[0].size(), 304);
  EXPECT_EQ(replies[1], kRecord + b.toLatin1());
  EXPECT_EQ(replies[2], kEnd);
  // The file is only read: the handle is closed after the end message.
  EXPECT_FALSE(openers.trn()[1].TrnHistoryDb.isOpen());
}

TEST_F(CardHistoryTest, AnOlderArchiveWithoutReferenceColumnsReadsThemBlankAndIsNotUpgraded) {
  dao::Database db = history("2022");
  ASSERT_TRUE(
      db.execute("CREATE TABLE " + archiveName("2022") +
                 " (ServerConfirmNumber Single, ToDayDate DateTime, CustomerCode Text(20), DateInv DateTime, "
                 "NumberInv Text(20), CreditTerm Integer, SalesAmount Double, TaxAmount Double, "
                 "PaymentAmount Double, CreditNoteAmount Double, DebetNoteAmount Double)")
          .ok());
  addArchive(db, archiveName("2022"), {"C1", 5, 44800, 44700, "OLD", 7, 10, 1, 11, 0, 0, "", "", "", 0});
  const auto replies = ask(Request("2022", "C1"));
  ASSERT_EQ(replies.size(), 2u);
  // After the token and the first ten fields (200 characters), the three absent columns read blank
  // and the payment date reads as for Null.
  EXPECT_EQ(replies[0].mid(kRecord.size() + 200), (Pad("") + Pad("") + Pad("") + Pad("36526")).toLatin1());
  auto table = db.tableDef(archiveName("2022"));
  ASSERT_TRUE(table.ok());
  // The table still has its eleven columns, so reading added none.
  EXPECT_EQ(table->fields().size(), 11u);
}

TEST_F(CardHistoryTest, OnlyFourDigitYearsWithAFileAreRead) {
  dao::Database db = history("2023");
  ASSERT_TRUE(database::CreateARCardArchiveTable(db, archiveName("2023")).ok());
  addArchive(db, archiveName("2023"), {"C1", 1, 45000, 45000, "I", 0, 1, 0, 1, 0, 0, "", "", "", 0});
  (void)history("2024");  // a file without the archive table
  // Short, long, non-digit and empty years, a year with no file, a file without the table, and a
  // year carrying quote-and-Or text each yield only the end message.
  for (const QString& year :
       {QStringLiteral("202"), QStringLiteral("20233"), QStringLiteral("20x3"), QString(),
        QStringLiteral("2021"), QStringLiteral("2024"), QStringLiteral("2023' Or '1'='1")}) {
    const auto replies = ask(Request(year, "C1"));
    ASSERT_EQ(replies.size(), 1u) << year.toStdString();
    EXPECT_EQ(replies[0], kEnd);
  }
  // No history file is made for a year that has none.
  for (const QString& year :
       {QStringLiteral("202"), QStringLiteral("20233"), QStringLiteral("20x3"), QStringLiteral("2021")})
    EXPECT_FALSE(QFile::exists(historyPath(year))) << year.toStdString();
  // A customer with no rows and a customer text carrying quotes also get the end message alone.
  EXPECT_EQ(ask(Request("2023", "C2")).size(), 1u);
  EXPECT_EQ(ask(Request("2023", "C1' Or '1'='1")).size(), 1u);
  // Asking about 2024 did not create its archive table.
  EXPECT_FALSE(*db.tableExists(archiveName("2024")));
}

TEST_F(CardHistoryTest, ATimedOutRecordIsSentAgainOnceNothingIsQueued) {
  dao::Database db = history("2023");
  ASSERT_TRUE(database::CreateARCardArchiveTable(db, archiveName("2023")).ok());
  addArchive(db, archiveName("2023"), {"C1", 1, 45000, 45000, "I1", 0, 1, 0, 1, 0, 0, "", "", "", 0});
  addArchive(db, archiveName("2023"), {"C1", 2, 45000, 45001, "I2", 0, 1, 0, 1, 0, 0, "", "", "", 0});
  auto client = transactionClient();
  client->send(Request("2023", "C1"));
  const auto first = client->nextReply();
  // Records follow invoice order, so I1 (confirm 1) comes first.
  ASSERT_TRUE(first && first->startsWith(kRecord + "C/SI/0000001"));
  // The record is left unacknowledged while the test clock moves past its wait.
  h.advance(3701ms);
  const auto again = client->nextReply();
  ASSERT_TRUE(again);
  // The same bytes are sent again, not the next record.
  EXPECT_EQ(*again, *first);
  client->ack(kAck);
  const auto second = client->nextReply();
  // Only after the acknowledgement does I2 follow.
  ASSERT_TRUE(second && second->startsWith(kRecord + "C/SI/0000002"));
  client->close();
  // Closing the client must let the server release the connection; pumpUntil waits for the
  // registry to report none live.
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
}

}  // namespace
}  // namespace si::reports::testing
