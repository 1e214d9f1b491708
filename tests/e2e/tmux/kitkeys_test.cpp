// kitkeys in tmux: every key the kit has a code for, sent as tmux key names,
// arrives as its code.
#include <gtest/gtest.h>

#include "tests/e2e/tmux/tmux_session.h"

using vosk::test::TmuxSession;

namespace {

TEST(KitKeysInTmux, EveryKeyGivesItsCode) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession tmux;
    ASSERT_TRUE(tmux.start(KITKEYS_PATH, {}, tmux.scratch()));
    ASSERT_TRUE(tmux.waitFor("KEYS"));
    std::string top = tmux.row(0);
    EXPECT_EQ(top.rfind("╔", 0), 0u) << top;
    EXPECT_NE(top.find("KEYS"), std::string::npos);
    EXPECT_EQ(tmux.row(24).rfind("╚", 0), 0u);

    // Alt with a letter or a digit ("M-f") comes as Esc and the character at
    // once: one key.
    struct Case {
        const char *key;
        int code;
    } cases[] = {
        {"a", 97},        {"Enter", 13},     {"Escape", 27}, {"Tab", 9},     {"BSpace", 8},   {"C-h", 8},
        {"C-c", 3},       {"F1", -59},       {"F2", -60},    {"F3", -61},    {"F4", -62},     {"F5", -63},
        {"F6", -64},      {"F7", -65},       {"F8", -66},    {"F9", -67},    {"F10", -68},    {"Home", -71},
        {"Up", -72},      {"PPage", -73},    {"Left", -75},  {"Right", -77}, {"End", -79},    {"Down", -80},
        {"NPage", -81},   {"IC", -82},       {"DC", -83},    {"BTab", -15},  {"C-End", -117}, {"C-NPage", -118},
        {"C-Home", -119}, {"C-PPage", -132}, {"F12", -1000}, {"M-q", -16},   {"M-f", -33},    {"M-F", -33},
        {"M-m", -50},     {"M-1", -120},     {"M-0", -129},
    };
    int row = 1;
    for (const Case &c : cases) {
        if (row == 24) { // the window starts again at its top
            row = 1;
        }
        tmux.sendKeys({c.key});
        std::string expected = "║" + std::to_string(c.code);
        EXPECT_TRUE(tmux.waitFor(expected)) << c.key;
        std::string shown = tmux.row(row);
        EXPECT_EQ(shown.substr(0, shown.find(' ')), expected) << c.key << " on row " << row;
        ++row;
    }
    tmux.sendKeys({"q"});
    EXPECT_EQ(tmux.waitExit(), 0);
}

} // namespace
