// A memory back end that keeps every screen it was given to show, so a test
// can look at what stood on the screen while a key was waited for.
#pragma once

#include "platform/tui/backend.h"

#include <string>
#include <utility>
#include <vector>

namespace vosk::install::test {

class CapturingBackend : public tui::MemoryBackend {
public:
    void present(const tui::Screen &screen) override {
        MemoryBackend::present(screen);
        std::vector<std::string> shown;
        for (int r = 0; r < tui::Screen::kRows; ++r)
            shown.push_back(screen.rowText(r));
        screens.push_back(std::move(shown));
        cursor = {screen.cursorRow(), screen.cursorCol()};
        topLeftAttr = screen.at(0, 0).attr;
    }
    const std::vector<std::string> &rows() const { return screens.back(); }
    // Whether any screen shown had text on a row.
    bool everShowed(const std::string &text) const {
        for (const auto &shown : screens)
            for (const auto &row : shown)
                if (row.find(text) != std::string::npos)
                    return true;
        return false;
    }
    std::vector<std::vector<std::string>> screens;
    std::pair<int, int> cursor;
    uint8_t topLeftAttr = 0;
};

} // namespace vosk::install::test
