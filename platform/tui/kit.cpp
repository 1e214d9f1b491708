/*
 * Joins one screen image to one back end: the hint and status windows draw into the screen, and
 * readKey presents it before asking for a key, so whatever was drawn is visible by then. Hint and
 * status share row 23. Showing a hint takes the status down, while showing a status leaves the
 * hint recorded, so HintScope can put it back. A child program runs between a give and a take call
 * on the back end, with a present on either side.
 */
#include "platform/tui/kit.h"

#include "platform/spawn.h"
#include "platform/tui/curses_backend.h"

namespace vosk::tui {

Kit::Kit(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
    statusWindow_.define(WindowSpec(kLineRow, 0, 1, Screen::kCols, Border::None, 6));
    hintWindow_.define(WindowSpec(kLineRow, 0, 1, Screen::kCols, Border::None, 3));
}

Kit::~Kit() = default;

std::unique_ptr<Kit> Kit::forTerminalOrHeadless() {
    if (auto curses = CursesBackend::openTerminal()) {
        auto kit = std::make_unique<Kit>(std::move(curses));
        kit->onTerminal_ = true;
        return kit;
    }
    return std::make_unique<Kit>(std::make_unique<MemoryBackend>(MemoryBackend::WhenEmpty::Escape));
}

void Kit::refresh() {
    backend_->present(screen_);
}

void Kit::repaint() {
    backend_->invalidate();
    backend_->present(screen_);
}

int Kit::readKey() {
    refresh();
    keyRecord.code = backend_->readKey();
    return keyRecord.code;
}

void Kit::bell() {
    if (bellOption)
        backend_->bell();
}

void Kit::showStatus(std::string_view text) {
    statusWindow_.clear();
    statusWindow_.write(0, 0, text.substr(0, 78));
    statusWindow_.show(screen_);
    statusUp_ = true;
}

void Kit::showHint(std::string_view text, std::uint8_t attr) {
    hintWindow_.setColours(attr, -1, 0);
    hintWindow_.clear();
    hintWindow_.write(0, 0, text.substr(0, 79));
    hintWindow_.show(screen_);
    statusWindow_.remove();
    statusUp_ = false;
    // Recorded with the same cut at 79 as the line shown, so a HintScope restores exactly what
    // stood there.
    hint_ = {std::string(text.substr(0, 79)), attr};
}

void Kit::removeStatus() {
    statusWindow_.remove();
    statusUp_ = false;
}

void Kit::removeHint() {
    hintWindow_.remove();
    // The empty text tells a HintScope begun later that no hint was up.
    hint_ = {};
}

// The screen as it stands reaches the terminal first; afterwards every cell
// is shown again over whatever the child left.
int Kit::asideFor(const std::function<int()> &run, void (Backend::*give)(), void (Backend::*take)()) {
    refresh();
    (backend_.get()->*give)();
    int result = run();
    (backend_.get()->*take)();
    backend_->present(screen_);
    return result;
}

int Kit::leaveScreenFor(const std::function<int()> &run) {
    return asideFor(run, &Backend::suspend, &Backend::resume);
}

int Kit::lendScreenFor(const std::function<int()> &run) {
    return asideFor(run, &Backend::lend, &Backend::reclaim);
}

int Kit::runChild(const std::string &hostPath, const std::vector<std::string> &args) {
    return leaveScreenFor([&] {
        SpawnResult r = runProgram(hostPath, args);
        return r.started ? r.exitCode : -1;
    });
}

HintScope::~HintScope() {
    // A status raised inside the scope must stay readable, and showHint would take it down.
    if (kit_.statusUp())
        return;
    if (saved_.text.empty())
        kit_.removeHint();
    else
        kit_.showHint(saved_.text, saved_.attr);
}

} // namespace vosk::tui
