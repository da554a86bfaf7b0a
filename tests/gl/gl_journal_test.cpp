#include <gtest/gtest.h>

#include "gl/gl_journal.h"

namespace si::gl {
namespace {

// A journal line is found by its document trimmed, its account and department right-aligned in 8 (a
// longer code by its last 8 characters), letters in either case, and an item code its description
// begins with.
TEST(GLJournalTest, LinesAreFoundByTrimmedDocumentRightAlignedCodesAndItemPrefix) {
  GLJournal journal;
  journal.add(QStringLiteral("0001/SO"), QStringLiteral("1101"), QStringLiteral("01"),
              QStringLiteral("I1 sale"), 10);
  journal.add(QStringLiteral(" 0001/so "), QStringLiteral("    1101"), QStringLiteral("01 "),
              QStringLiteral("i1 return"), 5);
  journal.add(QStringLiteral("0001/SO"), QStringLiteral("1101"), QStringLiteral("01"),
              QStringLiteral("I2 other"), 7);
  journal.add(QStringLiteral("0002/SO"), QStringLiteral("XYABCDEFGH"), QStringLiteral("d1"),
              QStringLiteral("I1"), 3);

  struct Case {
    const char* document;
    const char* account;
    const char* department;
    const char* item;
    std::optional<double> sum;
  } const cases[] = {
      {"0001/SO", "1101", "01", "I1", 15},       // both spellings of one key
      {"  0001/So", "1101  ", " 01", "i1", 15},  // blanks and case of the asker ignored
      {"0001/SO", "1101", "01", "", 22},         // no item: every line of the key
      {"0001/SO", "1101", "01", "I3", std::nullopt},
      {"0001/SO", "1101", "02", "I1", std::nullopt},   // another department
      {"0001/SO", "01101", "01", "I1", std::nullopt},  // another account, though it ends alike
      {"0002/SO", "ABCDEFGH", "D1", "I1", 3},          // a longer account by its last 8 characters
      {"0002/SO", "zzABCDEFGH", "d1", "I1", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(journal.sum(QString::fromLatin1(c.document), QString::fromLatin1(c.account),
                          QString::fromLatin1(c.department), QString::fromLatin1(c.item)),
              c.sum)
        << c.document << " / " << c.account << " / " << c.department << " / " << c.item;
  }
}

}  // namespace
}  // namespace si::gl
