// Code page 437, the character set of the PC text screen. Texts stay CP437
// bytes inside the kit and in the files it writes; only the terminal back end
// turns them into Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vosk::tui {

// The Unicode character a CP437 byte shows as (0 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t byte);

// The CP437 byte of a Unicode character, or -1 when the code page has none.
int unicodeToCp437(char32_t ch);

// A CP437 text as UTF-8, for terminals and for readable test expectations.
std::string cp437ToUtf8(std::string_view text);

// A UTF-8 text as CP437; characters the code page lacks become '?'.
std::string utf8ToCp437(std::string_view text);

// Box, arrow and shade characters of CP437 by name, for the kit's borders.
namespace cp437 {
inline constexpr char kUp = '\x18', kDown = '\x19', kRight = '\x1A', kLeft = '\x1B';
inline constexpr char kSingleH = '\xC4', kSingleV = '\xB3';
inline constexpr char kSingleTL = '\xDA', kSingleTR = '\xBF', kSingleBL = '\xC0', kSingleBR = '\xD9';
inline constexpr char kDoubleH = '\xCD', kDoubleV = '\xBA';
inline constexpr char kDoubleTL = '\xC9', kDoubleTR = '\xBB', kDoubleBL = '\xC8', kDoubleBR = '\xBC';
} // namespace cp437

} // namespace vosk::tui
