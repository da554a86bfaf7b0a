/*
 * Checks that RowBlock gives text cells back unchanged. It builds 300 two-column rows, each
 * holding the same text appended once as UTF-8 bytes and once as a QString. The texts cycle
 * through seven values: a null QString, accented, euro-sign and four-byte characters, and a
 * 200-character run.
 */
#include <gtest/gtest.h>

#include <QString>

#include <utility>
#include <vector>

#include "dao/row_block.h"

namespace dao::test {
namespace {

// Texts of every kind appended one after another, the block grown many times over, read back in place;
// a block moved away leaves one that takes rows again.
TEST(RowBlockTest, TextsOfEveryKindReadBackInPlaceAfterGrowingAndMoving) {
  const std::vector<QString> texts = {QStringLiteral("O-1"),
                                      QString(),
                                      QString::fromUtf8("caf\u00e9"),
                                      QString(200, 'x'),
                                      QString::fromUtf8("\u20ac 5"),
                                      QString::fromUtf8("\U0001F600"),
                                      QStringLiteral("G1")};
  // Two columns per row: each appendUtf8 and appendText pair fills one row, so 600 appends make
  // 300 rows and the block grows many times.
  RowBlock block(2);
  for (int row = 0; row < 300; ++row) {
    const QString& text = texts[static_cast<std::size_t>(row) % texts.size()];
    block.appendUtf8(text.toUtf8().toStdString());
    block.appendText(text);
  }
  const auto check = [&texts](const RowBlock& b) {
    ASSERT_EQ(b.rows(), 300);
    for (qint64 row = 0; row < b.rows(); ++row) {
      const QString& text = texts[static_cast<std::size_t>(row) % texts.size()];
      for (int column : {0, 1}) {
        const ValueView cell = b.at(row, column);
        ASSERT_TRUE(cell.isText()) << row;
        EXPECT_EQ(cell.rawText(), text) << row << " " << column;
      }
    }
  };
  check(block);
  // The moved-to block must read the same. The moved-from one is assigned a fresh one-column block
  // and takes rows again.
  RowBlock moved = std::move(block);
  check(moved);
  block = RowBlock(1);
  block.appendUtf8("after");
  EXPECT_EQ(block.at(0, 0).rawText(), QStringLiteral("after"));
  // After clear, one text and one Null make a single row again, with the Null in column 1.
  moved.clear();
  moved.appendUtf8("again");
  moved.appendNull();
  EXPECT_EQ(moved.rows(), 1);
  EXPECT_EQ(moved.at(0, 0).rawText(), QStringLiteral("again"));
  EXPECT_TRUE(moved.at(0, 1).isNull());
}

}  // namespace
}  // namespace dao::test
