// What the runner shows: the status line, the result window, the viewer, the
// bell and key waits, the Esc poll between tools, and the terminal lent to
// each tool while it runs. A batch run, and a run without a terminal, show no
// windows; a key wait then returns at once unless standard input is a
// terminal, so scripted runs never hang.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vosk {

namespace tui {
class Kit;
}

class RunnerDisplay {
public:
    virtual ~RunnerDisplay() = default;
    // False for a batch or headless display.
    virtual bool showsWindows() const = 0;
    // The status line (row 23, 80 columns), the text cut at 78 characters.
    virtual void showStatus(std::string_view text, std::uint8_t attr) = 0;
    virtual void bell() = 0;
    virtual void waitKey() = 0;
    // Appends a line to the result window when there is one.
    virtual void resultLine(std::string_view text) = 0;
    // Reads every key waiting; true when one of them was Esc.
    virtual bool escapeWaiting() = 0;
    // Runs a tool with the terminal lent to it; the windows stay on the screen.
    virtual int runAside(const std::function<int()> &run) { return run(); }
    // The full-screen viewer over a host file, named by name on the status line.
    virtual void viewFile(const std::string &name, const std::string &hostPath) = 0;
};

// The display of a batch run or of a run without a terminal.
std::unique_ptr<RunnerDisplay> makeBatchDisplay();

// The kit's display over a kit of the caller's (a memory back end in tests).
std::unique_ptr<RunnerDisplay> makeKitDisplay(std::unique_ptr<tui::Kit> kit, int topL);

// The display for a run: the window kit on the terminal with the result
// window at row topL - 1 when topL is positive, or the batch display when
// batch is set or there is no terminal.
std::unique_ptr<RunnerDisplay> makeRunnerDisplay(bool batch, int topL);

} // namespace vosk
