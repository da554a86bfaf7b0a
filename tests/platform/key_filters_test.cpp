/*
 * Checks the four keystroke filters and the data folder helper. Each filter takes a key code by
 * reference and returns the code to keep, possibly changed, or 0 to drop it. One table drives
 * every filter through Apply. The last test checks that making a data folder matches an existing
 * folder regardless of letter case.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/data_folder.h"
#include "platform/key_filters.h"
#include "support/temp_program_folder.h"

namespace si::platform {
namespace {

enum Filter { Password, Name, Number, Digit };

struct Case {
  Filter filter;
  int key;
  int kept;  // 0: dropped
};

// Maps a Filter to its function so that one table can cover all four; the key goes by reference
// because a filter may rewrite it.
std::int16_t Apply(Filter filter, std::int16_t& key) {
  switch (filter) {
    case Password: return FilterPasswordKey(key);
    case Name: return FilterNameKey(key);
    case Number: return FilterNumberKey(key);
    case Digit: return FilterDigitKey(key);
  }
  // Reached only for a value outside the enum.
  return -1;
}

TEST(KeyFiltersTest, KeepChangeOrDropEachKey) {
  // Key code 8 passes every filter. The Name cases 64, 91, 96 and 123 are the codes just outside
  // 'A'..'Z' and 'a'..'z', and ':' is the code right after '9', so these cases probe the edges of
  // each range.
  const Case cases[] = {
      {Password, ' ', ' '}, {Password, 'a', 'a'}, {Password, '7', '7'}, {Password, '-', '-'},
      {Password, '+', 0},   {Password, 13, 0},    {Password, 11, 0},    {Password, 8, 8},
      {Name, 'a', 'A'},     {Name, 'z', 'Z'},     {Name, 'A', 'A'},     {Name, '9', '9'},
      {Name, 8, 8},         {Name, '-', 0},       {Name, ' ', 0},       {Name, 64, 0},
      {Name, 91, 0},        {Name, 96, 0},        {Name, 123, 0},       {Number, '.', '.'},
      {Number, '/', '/'},   {Number, '0', '0'},   {Number, 8, 8},       {Number, '-', 0},
      {Number, ':', 0},     {Digit, '5', '5'},    {Digit, 8, 8},        {Digit, '.', 0},
      {Digit, '/', 0},      {Digit, 'a', 0},
  };
  for (const Case& c : cases) {
    std::int16_t key = static_cast<std::int16_t>(c.key);
    EXPECT_EQ(Apply(c.filter, key), c.kept) << "filter " << c.filter << " key " << c.key;
  }
}

TEST(KeyFiltersTest, NameFilterWritesTheCapitalBackIntoItsArgument) {
  std::int16_t key = 'q';
  EXPECT_EQ(FilterNameKey(key), 'Q');
  EXPECT_EQ(key, 'Q');
}

TEST(DataFolderTest, MakesAMissingFolderAndLeavesAnExistingOneInAnyCase) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("SVRSI")));
  // The existing SVRSI satisfies "SvrSI", so no second folder is made; Support is missing and gets
  // created, leaving exactly two entries.
  MakeDataFolder(folder.path(), QStringLiteral("SvrSI"));
  MakeDataFolder(folder.path(), QStringLiteral("Support"));
  QStringList entries = QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  entries.sort();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("SVRSI"), QStringLiteral("Support")}));
}

}  // namespace
}  // namespace si::platform
