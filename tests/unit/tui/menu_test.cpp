// The menu processor on the in-memory screen: the bar, hot letters, opening
// and closing levels, and the handler results.
#include <gtest/gtest.h>

#include "platform/tui/cp437.h"
#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

using namespace vosk::tui;

namespace {

class MenuTest : public ::testing::Test {
protected:
    MenuTest() : kit(std::make_unique<MemoryBackend>()) {
        bar.window.define(WindowSpec(1, 1, 1, 78, Border::None, 0x70));
        bar.options = formoption::kHotCharacters;
        const char *names[] = {"FILE", "EDIT", "RUN", "VIEW"};
        int cols[] = {1, 8, 15, 21};
        for (int i = 0; i < 4; ++i) {
            menus[i].options = formoption::kPullDown;
            Field &item = bar.addItem(names[i], "000", &menus[i]);
            item.row = 0;
            item.col = cols[i];
        }
        auto handler = [this](std::string name) {
            return [this, name] {
                calls.push_back(name + ":" + std::to_string(kit.currentForm->current));
                return result;
            };
        };
        menus[0].addItem("Begin new design", "110", handler("file"));
        menus[0].addItem("Set up...", "160", &setup);
        menus[0].addItem("Quit", "180", handler("file"));
        setup.addItem("Working environment", "161", handler("setup"));
        setup.addItem("Deeper...", "162", &deeper);
        deeper.addItem("Leaf", "163", handler("deeper"));
        menus[1].addItem("Text file", "210", handler("edit"));
        menus[2].addItem("Compilation", "310", handler("run"));
        menus[3].addItem("Execution log file", "410", handler("view"));
        menus[3].addItem("Design file", "420", handler("view"));
        kit.memory()->onPresent = [this](const Screen &) { depths.push_back(kit.menuStack.size()); };
    }
    int run(std::initializer_list<int> codes, int menu = 0) {
        kit.memory()->push(codes);
        return kit.mn_proc(menu, bar);
    }
    std::string row(int r) { return cp437ToUtf8(kit.screen().rowText(r)); }

    Kit kit;
    Form bar, menus[4], setup, deeper;
    int result = 0;
    std::vector<std::string> calls;
    std::vector<size_t> depths; // open menu levels at each key read
};

TEST_F(MenuTest, OpensTheChosenMenuUnderItsBarItem) {
    std::vector<std::string> rows;
    kit.memory()->onPresent = [&](const Screen &s) {
        if (rows.empty())
            for (int r = 0; r < 6; ++r)
                rows.push_back(cp437ToUtf8(s.rowText(r).substr(0, 28)));
    };
    EXPECT_EQ(run({key::kEsc, key::kEsc}), 1);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], "  FILE   EDIT   RUN   VIEW  ");
    EXPECT_EQ(rows[2], "┌──────────────────┐        ");
    EXPECT_EQ(rows[3], "│ Begin new design │        ");
    EXPECT_EQ(rows[5], "│ Quit             │        ");
    // Everything is taken down when the processor ends.
    EXPECT_EQ(kit.screen().rowText(2), std::string(80, ' '));
}

TEST_F(MenuTest, HotLetterOnTheBarOpensItsMenuAndOtherLettersRing) {
    kit.memory()->push({key::kEsc, 'v', key::kDown, key::kEnter});
    kit.memory()->push({'z', key::kEsc, 'q', key::kEsc});
    kit.bellOption = true;
    EXPECT_EQ(kit.mn_proc(0, bar), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"view:1"});
    // 'z' in a pull-down (no hot letters there) and 'q' on the bar ring.
    EXPECT_EQ(kit.memory()->bells(), 2);
    kit.bellOption = false;
    run({key::kEsc, 'q', key::kEsc});
    EXPECT_EQ(kit.memory()->bells(), 2);
}

TEST_F(MenuTest, BarAndMenuNavigation) {
    // Right in an open menu opens the next bar menu; Left on FILE goes round
    // to VIEW; Esc closes to the bar, where Right moves (round to FILE) and
    // Down opens.
    run({key::kRight, key::kEnter, key::kLeft, key::kLeft, key::kEnd, key::kEnter, key::kEsc, key::kRight, key::kDown,
         key::kEnter, key::kEsc, key::kEsc});
    EXPECT_EQ(calls, (std::vector<std::string>{"edit:0", "view:1", "file:0"}));
    // Up and Down wrap in a menu; Home goes to the first item; F10 is Enter.
    calls.clear();
    run({key::kUp, key::kEnter, key::kDown, key::kF10, key::kEnd, key::kHome, key::kEnter, key::kEsc, key::kEsc});
    EXPECT_EQ(calls, (std::vector<std::string>{"file:2", "file:0", "file:0"}));
}

TEST_F(MenuTest, DeeperMenusOpenBesideTheirParentItemAndCloseWithLeft) {
    std::vector<std::string> rows;
    kit.memory()->onPresent = [&](const Screen &s) {
        rows.clear();
        for (int r = 0; r < 8; ++r)
            rows.push_back(cp437ToUtf8(s.rowText(r)));
        depths.push_back(kit.menuStack.size());
    };
    run({key::kDown, key::kEnter, key::kDown, key::kRight, key::kEnter, key::kLeft, key::kLeft, key::kEsc, key::kEsc});
    EXPECT_EQ(calls, std::vector<std::string>{"deeper:0"});
    EXPECT_EQ(depths, (std::vector<size_t>{2, 2, 3, 3, 4, 4, 3, 2, 1}));
}

TEST_F(MenuTest, HandlerResultsCloseLevels) {
    struct Case {
        int result;
        size_t depthAfter; // open levels at the next key read; 0: the processor ended
    } cases[] = {{0, 4}, {-999, 4}, {1, 3}, {2, 2}, {3, 1}, {-1, 1}, {-2, 0}, {9, 1}};
    for (const Case &c : cases) {
        result = c.result;
        depths.clear();
        // Open FILE, Set up..., Deeper..., run Leaf, then leave with Esc.
        kit.memory()->push({key::kDown, key::kEnter, key::kDown, key::kEnter, key::kEnter});
        size_t before = kit.memory()->pending();
        kit.memory()->push({key::kEsc, key::kEsc, key::kEsc, key::kEsc});
        EXPECT_EQ(kit.mn_proc(0, bar), 1) << c.result;
        (void)before;
        ASSERT_GE(depths.size(), 5u);
        if (c.depthAfter == 0)
            EXPECT_EQ(depths.size(), 5u) << c.result; // no key read after the handler
        else
            EXPECT_EQ(depths[5], c.depthAfter) << c.result;
        // Whatever stayed, the Esc keys close it and end the processor.
        while (kit.memory()->pending() > 0)
            kit.memory()->readKey();
    }
}

TEST_F(MenuTest, ResumeHookRunsBeforeEachKeyAndBadMenuNumber) {
    int resumes = 0;
    kit.hooks.resumeMenuItem = [&] {
        if (resumes++ == 0)
            kit.currentForm->current = 2; // put the cursor on Quit
    };
    run({key::kEnter, key::kEsc, key::kEsc});
    EXPECT_EQ(calls, std::vector<std::string>{"file:2"});
    EXPECT_EQ(resumes, 3);
    EXPECT_EQ(kit.mn_proc(4, bar), 0);
    EXPECT_EQ(kit.error, 64);
    // Menu number 3 opens VIEW.
    calls.clear();
    run({key::kEnter, key::kEsc, key::kEsc}, 3);
    EXPECT_EQ(calls, std::vector<std::string>{"view:0"});
}

} // namespace

namespace {

TEST_F(MenuTest, F9AndF5InMenusGoToTheShell) {
    int system = 0, runSetup = 0;
    kit.hooks.goSystem = [&] { ++system; };
    kit.hooks.viewRunSetup = [&] { ++runSetup; };
    run({key::kF9, key::kF5, key::kF1, key::kEsc, key::kEsc});
    EXPECT_EQ(system, 1);
    EXPECT_EQ(runSetup, 1);
    EXPECT_TRUE(calls.empty());
}

} // namespace
