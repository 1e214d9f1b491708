// The runner's windows on the character-mode kit: the status line on row 23,
// the result window that the menu shell's run window frames, and the viewer
// of a view request (21 rows of 80 columns with a double-line border, at
// most 5000 lines of 80 characters, a highlight bar over the current line).
#include "chain/runner/runner_display.h"

#include "platform/key_poll.h"
#include "platform/text_file.h"
#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace vosk {

namespace {

using namespace tui;

constexpr size_t kViewerLines = 5000;
constexpr size_t kViewerWidth = 80;

// The lines of a text file as the viewer holds them: tabs to blanks, each cut
// at 80 characters, at most 5000 lines, and at least one (empty) line.
std::vector<std::string> viewerLines(const std::string &hostPath) {
    std::vector<std::string> lines;
    TextLineReader reader(hostPath);
    for (std::string line; reader.isOpen() && lines.size() < kViewerLines && reader.readLine(line);) {
        std::string shown;
        for (char c : line) {
            if (c == '\t')
                shown.append(8 - shown.size() % 8, ' ');
            else
                shown += c;
        }
        shown.resize(std::min(shown.size(), kViewerWidth));
        lines.push_back(std::move(shown));
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

class KitDisplay : public RunnerDisplay {
public:
    KitDisplay(std::unique_ptr<Kit> kit, int topL) : kit_(std::move(kit)) {
        status_.define(WindowSpec(Kit::kLineRow, 0, 1, Screen::kCols, Border::None, 22));
        if (topL > 0 && topL < Kit::kLineRow) {
            result_.define(WindowSpec(topL - 1, 1, Kit::kLineRow - topL, 78, Border::None, 21));
            result_.show(kit_->screen());
            result_.placeCursor(0, 0);
            kit_->refresh();
        }
    }

    bool showsWindows() const override { return true; }

    void showStatus(std::string_view text, std::uint8_t attr) override {
        status_.setColours(attr, -1, 0);
        status_.clear();
        status_.write(0, 0, text.substr(0, 78));
        if (!status_.shown())
            status_.show(kit_->screen());
        kit_->refresh();
    }

    void bell() override { kit_->bell(); }
    void waitKey() override { kit_->readKey(); }

    void resultLine(std::string_view text) override {
        if (!result_.defined())
            return;
        lines_.emplace_back(text);
        while (lines_.size() > size_t(result_.insideRows()))
            lines_.pop_front();
        result_.clear();
        for (size_t i = 0; i < lines_.size(); ++i)
            result_.write(int(i), 0, lines_[i]);
        kit_->refresh();
    }

    bool escapeWaiting() override {
        bool escape = false;
        if (MemoryBackend *memory = kit_->memory()) {
            while (memory->pending() > 0)
                escape = memory->readKey() == key::kEsc || escape;
            return escape;
        }
        KeyPoll keys(0);
        while (auto k = keys.poll())
            escape = escape || *k == Key::Escape;
        return escape;
    }

    int runAside(const std::function<int()> &run) override { return kit_->leaveScreenFor(run); }

    void viewFile(const std::string &name, const std::string &hostPath) override;

    Kit &kit() { return *kit_; }

private:
    void drawViewer(Window &w, const std::vector<std::string> &lines, size_t top, size_t current);

    std::unique_ptr<Kit> kit_;
    Window status_, result_;
    std::deque<std::string> lines_;
};

void KitDisplay::drawViewer(Window &w, const std::vector<std::string> &lines, size_t top, size_t current) {
    const std::uint8_t attr = w.attr();
    const std::uint8_t bar = std::uint8_t((attr & 0x0f) << 4 | attr >> 4);
    w.clear();
    for (int row = 0; row < w.insideRows() && top + size_t(row) < lines.size(); ++row) {
        size_t line = top + size_t(row);
        if (line == current)
            w.fill(row, 0, w.insideCols(), ' ', bar);
        w.write(row, 0, lines[line], line == current ? bar : attr);
    }
    kit_->refresh();
}

void KitDisplay::viewFile(const std::string &name, const std::string &hostPath) {
    Window view(WindowSpec(2, 0, 21, Screen::kCols, Border::Double, 21));
    std::vector<std::string> lines = viewerLines(hostPath);
    showStatus("<\x18\x19,PgUp,PgDn,Home,End> scroll,<Esc> exit. FILE=" + name, 1);
    view.show(kit_->screen());
    const size_t rows = size_t(view.insideRows());
    const size_t last = lines.size() - 1;
    const size_t lastTop = lines.size() > rows ? lines.size() - rows : 0;
    size_t top = 0, current = 0;
    for (;;) {
        drawViewer(view, lines, top, current);
        int k = kit_->readKey();
        if (k == key::kEnter || k == key::kEsc)
            break;
        switch (k) {
        case key::kDown:
            if (current == last)
                kit_->bell();
            else if (++current >= top + rows)
                ++top;
            break;
        case key::kUp:
            if (current == 0)
                kit_->bell();
            else if (--current < top)
                --top;
            break;
        case key::kPgDn:
            current = std::min(last, current + rows);
            top = std::min(lastTop, top + rows);
            break;
        case key::kPgUp:
            current = current > rows ? current - rows : 0;
            top = top > rows ? top - rows : 0;
            break;
        case key::kHome:
            top = current = 0;
            break;
        case key::kEnd:
            current = last;
            top = lastTop;
            break;
        case key::kLeft:
        case key::kRight:
            break;
        default:
            kit_->bell();
            break;
        }
        top = std::min(top, current);
        if (current >= top + rows)
            top = current - rows + 1;
    }
    view.remove();
    kit_->refresh();
}

} // namespace

std::unique_ptr<RunnerDisplay> makeKitDisplay(std::unique_ptr<tui::Kit> kit, int topL) {
    return std::make_unique<KitDisplay>(std::move(kit), topL);
}

std::unique_ptr<RunnerDisplay> makeRunnerDisplay(bool batch, int topL) {
    if (batch)
        return makeBatchDisplay();
    auto kit = Kit::forTerminalOrHeadless();
    if (!kit->onTerminal())
        return makeBatchDisplay();
    return makeKitDisplay(std::move(kit), topL);
}

} // namespace vosk
