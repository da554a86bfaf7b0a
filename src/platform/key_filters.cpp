/*
 * Compares key codes with character values; 0 means the key is dropped.
 */
#include "platform/key_filters.h"

namespace si::platform {

namespace {
constexpr std::int16_t kBackspace = 8;
constexpr std::int16_t kCarriageReturn = 13;
constexpr std::int16_t kVerticalTab = 11;
constexpr std::int16_t kPlus = 43;

bool IsDigit(std::int16_t key) {
  return key >= '0' && key <= '9';
}
}  // namespace

std::int16_t FilterPasswordKey(std::int16_t key) {
  // Every other code passes unchanged, Backspace among them.
  if (key == kPlus || key == kCarriageReturn || key == kVerticalTab) return 0;
  return key;
}

std::int16_t FilterNameKey(std::int16_t& key) {
  // Example: 'a' (97) becomes 65, 'A', in the caller's variable too, before the test.
  if (key >= 'a' && key <= 'z') key = static_cast<std::int16_t>(key - 32);
  if (IsDigit(key) || (key >= 'A' && key <= 'Z') || key == kBackspace) return key;
  return 0;
}

std::int16_t FilterNumberKey(std::int16_t key) {
  // "." and "/" pass for dates such as 31/12 or 31.12.
  if (IsDigit(key) || key == '.' || key == '/' || key == kBackspace) return key;
  return 0;
}

std::int16_t FilterDigitKey(std::int16_t key) {
  if (IsDigit(key) || key == kBackspace) return key;
  return 0;
}

}  // namespace si::platform
