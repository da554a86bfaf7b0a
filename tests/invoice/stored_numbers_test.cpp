// A week's detail log of an older or foreign file may hold a NoUrut beyond the 32-bit row counter. Every
// writer that numbers lines after it (the intake's end step, a re-sent line, a re-sent header's line
// range) fails with a reason that names the number: nothing is stored, and no line is numbered with a
// wrapped or cut counter.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dao/query.h"
#include "invoice/intake_steps.h"
#include "road_fixture.h"
#include "support/warning_log.h"

namespace si::invoice::testing {
namespace {

class StoredNumbersTest : public InvoiceRoadTest {
 protected:
  // Every line of the week's detail log renumbered by hand.
  void renumberLines(double noUrut) {
    dao::Database db = history();
    auto rs = db.openRecordset(detailLog());
    ASSERT_TRUE(rs.ok());
    for (; !rs->eof(); (void)rs->moveNext()) {
      ASSERT_TRUE(rs->edit().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("NoUrut"), dao::Value::single(noUrut)).ok());
      ASSERT_TRUE(rs->update().ok());
    }
  }
};

TEST_F(StoredNumbersTest, ANoUrutBeyondTheRowCounterFailsEveryWriterThatNumbersAfterIt) {
  struct Writer {
    const char* what;
    std::function<QByteArray(const TestInvoice&)> command;  // empty: the four steps of the intake
  };
  const Writer writers[] = {
      {"intake", {}},
      {"re-sent line",
       [](const TestInvoice& invoice) {
         return ResentDetailCommand(invoice, {.period = QLatin1String(kPeriodCode)});
       }},
      {"re-sent header",
       [](const TestInvoice& invoice) {
         return ResentHeaderCommand(invoice, QStringLiteral("5"), QLatin1String(kPeriodCode));
       }},
  };
  const struct {
    double noUrut;
    const char* shown;
  } stored[] = {
      {0x1p127, "1.70141183460469E+38"}, {-0x1p127, "-1.70141183460469E+38"}, {0x1p31, "2147483648"}};

  auto client = connect();
  ASSERT_EQ(postOver(*client, InvoiceWithLines(QStringLiteral("FIRST"), 2)), CompletionReply(1));
  int n = 0;
  for (const auto& s : stored) {
    renumberLines(s.noUrut);
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(w.what) + " after " + s.shown);
      const TestInvoice invoice = InvoiceWithLines(QStringLiteral("NEXT%1").arg(++n), 2);
      const auto before = everything();
      if (!w.command) {
        EXPECT_EQ(postOver(*client, invoice), QByteArray(kInvoiceError));
        const QString reason = errorRecord();
        EXPECT_TRUE(reason.contains(QLatin1String("NoUrut")) && reason.contains(QLatin1String(s.shown)))
            << reason.toStdString();
      } else {
        test::WarningLog warnings;
        client->send(w.command(invoice));
        EXPECT_TRUE(client->expectSilence());
        EXPECT_TRUE(warnings.holds({QStringLiteral("NoUrut"), QLatin1String(s.shown)}))
            << warnings.lines().join(QLatin1Char('\n')).toStdString();
      }
      EXPECT_TRUE(everything() == before) << "a row was stored";
    }
  }
  EXPECT_EQ(storedConfirmNumber(), 1);

  // Numbered as the counter gives them, the lines take the next numbers again.
  renumberLines(7);
  EXPECT_EQ(postOver(*client, InvoiceWithLines(QStringLiteral("LAST"), 1)), CompletionReply(2));
  dao::Database db = history();
  const auto lines = ReadRows(db, detailLog());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(NumberIn(lines[2], "NoUrut"), 8);
}

}  // namespace
}  // namespace si::invoice::testing
