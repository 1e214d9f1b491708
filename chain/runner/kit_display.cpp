// The runner's windows on the character-mode kit: the status line on row 23,
// the result window that the menu shell's run window frames, and the viewer
// of a view request (21 rows of 80 columns with a double-line border, at
// most 5000 lines of 80 characters, the kit's viewer pick list).
#include "chain/runner/runner_display.h"

#include "platform/key_poll.h"
#include "platform/text_file.h"
#include "platform/tui/keys.h"
#include "platform/tui/kit.h"
#include "platform/tui/list_picker.h"

#include <deque>

namespace vosk {

namespace {

using namespace tui;

constexpr size_t kViewerLines = 5000;
constexpr int kViewerWidth = 80;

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

    // The tool writes into the runner's screen (its progress on row 24), which
    // stays up meanwhile: the status line says what runs.
    int runAside(const std::function<int()> &run) override { return kit_->lendScreenFor(run); }

    void viewFile(const std::string &name, const std::string &hostPath) override;

    Kit &kit() { return *kit_; }

private:
    std::unique_ptr<Kit> kit_;
    Window status_, result_;
    std::deque<std::string> lines_;
};

// The kit's viewer pick list over a memory file of the file's lines; F1 has
// no help here and only rings, as any key without a meaning does.
void KitDisplay::viewFile(const std::string &name, const std::string &hostPath) {
    Window view(WindowSpec(2, 0, 21, Screen::kCols, Border::Double, 21));
    auto file = mf_def(name, kViewerLines, kViewerWidth);
    TextLineReader reader(hostPath);
    for (std::string line; reader.isOpen() && reader.readLine(line) && file->add(line);) {
    }
    showStatus("<\x18\x19,PgUp,PgDn,Home,End> scroll,<Esc> exit. FILE=" + name, 1);
    kit_->hooks.help = [this] { kit_->bell(); };
    listPicker(*kit_, view, *file, int(file->lines.size()), kViewerWidth, 1, 0, false, false, nullptr,
               picklist::kViewer);
    kit_->hooks.help = nullptr;
    view.remove();
    mf_free(file);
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
