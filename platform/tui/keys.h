// The kit's key codes: a character is its own code; an extended key is the
// negative of its PC keyboard scan code.
#pragma once

namespace vosk::tui::key {

inline constexpr int kEnter = 13, kEsc = 27, kTab = 9, kBackspace = 8, kCtrlC = 3;
inline constexpr int kF1 = -59, kF2 = -60, kF3 = -61, kF4 = -62, kF5 = -63, kF6 = -64, kF7 = -65, kF8 = -66, kF9 = -67,
                     kF10 = -68;
inline constexpr int kHome = -71, kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79, kDown = -80,
                     kPgDn = -81, kIns = -82, kDel = -83;
inline constexpr int kShiftTab = -15, kCtrlEnd = -117, kCtrlPgDn = -118, kCtrlHome = -119, kCtrlPgUp = -132;

// Any key the kit has no code for: no key table names it, so it falls to a
// table's "any other key" entry.
inline constexpr int kOther = -1000;

// The "any other key" entry of a key table.
inline constexpr int kAnyOther = 9998;

// Alt held with a letter (either case) or a digit: the negative of the PC
// scan code of that key (Alt+Q -16, Alt+A -30, Alt+Z -44, Alt+1 -120, Alt+0
// -129); 0 for any other character.
constexpr int altKey(int ch) {
    constexpr const char *rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr int firstScan[] = {16, 30, 44};
    if (ch >= 'A' && ch <= 'Z')
        ch += 'a' - 'A';
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != '\0'; ++i)
            if (rows[r][i] == ch)
                return -(firstScan[r] + i);
    if (ch >= '1' && ch <= '9')
        return -(120 + ch - '1');
    return ch == '0' ? -129 : 0;
}

constexpr bool isExtended(int code) {
    return code < 0;
}

} // namespace vosk::tui::key
