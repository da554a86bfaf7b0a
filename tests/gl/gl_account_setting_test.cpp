/*
 * Tests the GL account setting logic over the server summary file. Loading adds one account row
 * per principal from the master principal table, a later load adds only principals not yet listed,
 * and saving writes a box's code for the chosen principal. An empty principal list and a missing
 * master table each give their own load result. The fixture opens the summary file and offers
 * helpers to fill the master table and to read the account rows back as
 * NoUrut:ItemCodeGL:DebetCode.
 */
#include <gtest/gtest.h>

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/openers.h"
#include "gl/gl_account_setting.h"
#include "support/database_fixture.h"

namespace si::gl {
namespace {

const QDate kToday(2026, 3, 2);

struct GLAccountSettingTest : ::testing::Test {
  void SetUp() override {
    database::DataFile file = database::FileOpeners::SvrSumSI();
    file.makeFolder = true;
    auto opened = f.protocol->Open(file);
    ASSERT_TRUE(opened.ok());
    summary = *opened;
  }
  void principals(const QStringList& codes) {
    (void)summary.execute(QStringLiteral("CREATE TABLE ServerMasterPrincipalABC (Code Text(12), Name Text(50))"));
    auto rs = summary.openRecordset(QStringLiteral("ServerMasterPrincipalABC"));
    ASSERT_TRUE(rs.ok());
    for (const QString& code : codes) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("Code"), dao::Value::text(code)).ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("Name"), dao::Value::text(QStringLiteral("Name of ") + code.trimmed())).ok());
      ASSERT_TRUE(rs->update().ok());
    }
    rs->close();
  }
  // NoUrut and ItemCodeGL of every row, in stored order.
  QStringList rows() {
    QStringList out;
    auto rs = summary.openRecordset(QStringLiteral("ServerPrincipalGLAccountABC"));
    if (!rs.ok()) return out;
    // The loop stops at eof; moveNext's own result is dropped.
    for (; !rs->eof(); (void)rs->moveNext()) {
      out << rs->value(QStringLiteral("NoUrut"))->toText().valueOr(QString()) + QLatin1Char(':') +
                 rs->value(QStringLiteral("ItemCodeGL"))->toTextOr(QString()) + QLatin1Char(':') +
                 rs->value(QStringLiteral("DebetCode"))->toTextOr(QString());
    }
    return out;
  }

  test::DatabaseFixture f;
  dao::Database summary;
};

TEST_F(GLAccountSettingTest, EveryPrincipalGetsOneRowOnceAndBoxesSaveTheirCodes) {
  // "B  " has trailing spaces, which the chooser and the stored rows show trimmed.
  principals({QStringLiteral("A"), QStringLiteral("B  "), QStringLiteral("C")});
  {
    GLAccountSettingLogic logic(*f.protocol, f.prompter, kToday);
    ASSERT_EQ(logic.OpenGLAccountSetting(), GLAccountLoad::Loaded);
    EXPECT_EQ(logic.chooserEntries(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(logic.chosen(), 0);
    EXPECT_EQ(logic.nameText(), QStringLiteral("Name of A"));
    EXPECT_EQ(logic.lastUpdateText(), QStringLiteral("Last Update on 02 March 2026"));
    EXPECT_EQ(logic.shownCodes(), CodeTexts{});
    // The logic is closed before rows() reads the same table.
    logic.close();
  }
  // A new row's DebetCode reads back as a single space.
  EXPECT_EQ(rows(), (QStringList{"1:A: ", "2:B: ", "3:C: "}));

  principals({QStringLiteral("D")});
  GLAccountSettingLogic logic(*f.protocol, f.prompter, kToday.addDays(1));
  ASSERT_EQ(logic.OpenGLAccountSetting(), GLAccountLoad::Loaded);
  EXPECT_EQ(rows(), (QStringList{"1:A: ", "2:B: ", "3:C: ", "4:D: "})) << "a second load adds only D";

  logic.choose(1);
  // " 1101 " is saved trimmed as the first code of principal B, the chosen index 1.
  ASSERT_TRUE(logic.SaveGLAccountCodes({QStringLiteral(" 1101 "), {}, {}, {}}).ok());
  EXPECT_EQ(rows()[1], QStringLiteral("2:B:1101"));
  // An emptied box keeps the stored code, and the window shows it.
  ASSERT_TRUE(logic.SaveGLAccountCodes({QString(), QStringLiteral("2101"), {}, {}}).ok());
  EXPECT_EQ(rows()[1], QStringLiteral("2:B:1101"));
  // Choosing another principal and back reloads B's codes; the second box shows 2101, saved to a
  // column that rows() does not read.
  logic.choose(0);
  logic.choose(1);
  EXPECT_EQ(logic.shownCodes(), (CodeTexts{"1101", "2101", "", ""}));
  logic.close();
}

TEST_F(GLAccountSettingTest, NoPrincipalsMakesNoTable) {
  principals({});
  GLAccountSettingLogic logic(*f.protocol, f.prompter, kToday);
  // With no principals the load prompts and stops before making the account table.
  EXPECT_EQ(logic.OpenGLAccountSetting(), GLAccountLoad::NoPrincipals);
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("No Principals found"));
  EXPECT_FALSE(summary.tableExists(QStringLiteral("ServerPrincipalGLAccountABC")).valueOr(true));
  logic.close();

  GLAccountSettingLogic without(*f.protocol, f.prompter, kToday);
  // A load without the master table fails outright instead of reporting no principals.
  summary.dropTable(QStringLiteral("ServerMasterPrincipalABC")).ok();
  EXPECT_EQ(without.OpenGLAccountSetting(), GLAccountLoad::Failed);
}

TEST(GLAccountSettingKeys, MoveBetweenBoxesAndTheChooser) {
  // Enter and Down move to the next of four boxes and Up to the previous one, with -1 at the ends;
  // Up from box 2 also gives -1.
  EXPECT_EQ(GLAccountSettingLogic::boxAfterEnter(0), 1);
  EXPECT_EQ(GLAccountSettingLogic::boxAfterEnter(3), -1);
  EXPECT_EQ(GLAccountSettingLogic::boxAfterUp(1), 0);
  EXPECT_EQ(GLAccountSettingLogic::boxAfterUp(2), -1);
  EXPECT_EQ(GLAccountSettingLogic::boxAfterDown(0), 1);
  EXPECT_EQ(GLAccountSettingLogic::boxAfterDown(3), -1);
}

}  // namespace
}  // namespace si::gl
