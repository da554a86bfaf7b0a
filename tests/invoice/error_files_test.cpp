// A header or line that its period log will not store fails the whole invoice: nothing of it stays,
// no number is taken, the client gets "@@SendingInvoice-Error@@", and the row is named in the slot's
// ErrorHeader or ErrorDetail file beside the ErrorRecord that says why.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <string>

#include "dao/tabledef.h"
#include "database/layouts/invoice_layouts.h"
#include "invoice/intake_steps.h"
#include "road_fixture.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

database::TableLayout Narrowed(database::TableLayout layout, const char* field, int size) {
  for (database::FieldDef& def : layout.fields) {
    if (def.name == QLatin1String(field)) def.size = size;
  }
  return layout;
}

TestInvoice WithOutlet(TestInvoice invoice, const char* outlet) {
  invoice.outlet = QLatin1String(outlet);
  return invoice;
}

TestInvoice WithItems(TestInvoice invoice, std::initializer_list<const char*> items) {
  auto item = items.begin();
  for (TestLine& line : invoice.lines) line.item = QLatin1String(*item++);
  return invoice;
}

// The invoice every case refuses: number "RÉF/1" (one byte on disk), 5 March 2024, outlet OUT1,
// lines ITEM1 and ITEM2.
TestInvoice Refused() {
  TestInvoice invoice = InvoiceWithLines(QStringLiteral("R\u00C9F/1"), 2);
  invoice.date = text::DayNumber(QDate(2024, 3, 5));
  return invoice;
}

const QByteArray kHeaderFile =
    "InvoiceNumber =R\xC9"
    "F/1\r\nInvoiceDate =05/03/2024\r\n";

QByteArray DetailFile(const char* item) {
  return QByteArray(
             "InvoiceNumber Detail =R\xC9"
             "F/1\r\nInvoiceDate Detail=05/03/2024\r\nItem Code =") +
         item + "\r\n";
}

struct RefusedRowCase {
  const char* name;
  // Makes this week's logs (header log, detail log) as the case needs them.
  std::function<void(dao::Database, const QString&, const QString&)> makeLogs;
  TestInvoice earlier;  // posted first, into the same logs
  TestInvoice refused;
  const char* file;  // the error file that names the refused row
  QByteArray content;
};

void PrintTo(const RefusedRowCase& c, std::ostream* os) {
  *os << c.name;
}

struct RefusedRowTest : InvoiceRoadTest, ::testing::WithParamInterface<RefusedRowCase> {
  QString pathOf(const char* name) const { return f.folder.file(QLatin1String(name) + QLatin1Char('1')); }
  QByteArray contentOf(const char* name) const {
    QFile file(pathOf(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }
};

TEST_P(RefusedRowTest, FailsTheInvoiceWholeAndNamesTheRow) {
  const RefusedRowCase& c = GetParam();
  c.makeLogs(history(), headerLog(), detailLog());
  auto client = connect();
  ASSERT_EQ(postOver(*client, c.earlier), QByteArray("@@SendingAllInvoice-Completed@@C/SI/0000001"));
  // A file left by an earlier failure, longer than the new one: the new one replaces it.
  {
    QFile stale(pathOf(c.file));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale\r\nstale\r\nstale\r\nstale\r\nstale\r\nstale\r\n");
  }
  const auto before = everything();

  EXPECT_EQ(postOver(*client, c.refused), QByteArray(kInvoiceError));

  EXPECT_TRUE(everything() == before) << "something of the refused invoice stayed";
  EXPECT_EQ(storedConfirmNumber(), 1);
  EXPECT_EQ(slotState().InvoiceIntakeState, kEndArrived);
  EXPECT_EQ(contentOf(c.file).toStdString(), c.content.toStdString());
  const char* other = QLatin1String(c.file) == QLatin1String("ErrorHeader") ? "ErrorDetail" : "ErrorHeader";
  EXPECT_FALSE(QFile::exists(pathOf(other)));
  const QString record = errorRecord();
  EXPECT_TRUE(record.startsWith(QStringLiteral("Error Description =")) &&
              record.size() > QStringLiteral("Error Description =\r\n").size())
      << record.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRowTest,
    ::testing::Values(
        // The store itself fails: the log already holds the outlet once.
        RefusedRowCase{"AHeaderTheLogCannotStore",
                       [](dao::Database db, const QString& header, const QString& detail) {
                         MakeLogWithUniqueColumn(db, header, database::InvoiceHeaderLayout(), "OutletCode");
                         MakeLog(db, detail, database::InvoiceDetailLayout());
                       },
                       InvoiceWithLines(QStringLiteral("EARLIER"), 1), Refused(), "ErrorHeader", kHeaderFile},
        // The log's OutletCode column is narrower than the staged outlet.
        RefusedRowCase{"AHeaderValueTheLogRefuses",
                       [](dao::Database db, const QString& header, const QString& detail) {
                         MakeLog(db, header, Narrowed(database::InvoiceHeaderLayout(), "OutletCode", 3));
                         MakeLog(db, detail, database::InvoiceDetailLayout());
                       },
                       WithOutlet(InvoiceWithLines(QStringLiteral("EARLIER"), 1), "OU1"), Refused(),
                       "ErrorHeader", kHeaderFile},
        // The second line fails after the first was stored; the file names the second.
        RefusedRowCase{"ASecondLineTheLogCannotStore",
                       [](dao::Database db, const QString& header, const QString& detail) {
                         MakeLog(db, header, database::InvoiceHeaderLayout());
                         MakeLogWithUniqueColumn(db, detail, database::InvoiceDetailLayout(), "ItemCode");
                       },
                       WithItems(InvoiceWithLines(QStringLiteral("EARLIER"), 1), {"ITEM2"}), Refused(),
                       "ErrorDetail", DetailFile("ITEM2")},
        RefusedRowCase{"ASecondLineValueTheLogRefuses",
                       [](dao::Database db, const QString& header, const QString& detail) {
                         MakeLog(db, header, database::InvoiceHeaderLayout());
                         MakeLog(db, detail, Narrowed(database::InvoiceDetailLayout(), "ItemCode", 5));
                       },
                       InvoiceWithLines(QStringLiteral("EARLIER"), 1),
                       WithItems(Refused(), {"ITEM1", "ITEM-22"}), "ErrorDetail", DetailFile("ITEM-22")}),
    [](const ::testing::TestParamInfo<RefusedRowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace si::invoice::testing
