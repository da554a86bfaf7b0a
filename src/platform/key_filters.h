#pragma once

#include <cstdint>

// Key-press filters of the text boxes: each returns the key code to keep, 0 to drop the key.
namespace si::platform {

// Password boxes: every key but "+" (43), carriage return (13) and character 11.
std::int16_t FilterPasswordKey(std::int16_t key);
// Names: digits, capital letters and Backspace pass; small letters become capitals, also in the
// argument; every other key is dropped.
std::int16_t FilterNameKey(std::int16_t& key);
// Periods and dates: digits, ".", "/" and Backspace.
std::int16_t FilterNumberKey(std::int16_t key);
// Counts: digits and Backspace.
std::int16_t FilterDigitKey(std::int16_t key);

}  // namespace si::platform
