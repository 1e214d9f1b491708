// A program in a tmux pane (80x25 unless asked otherwise), for the end-to-end tests of the
// full-screen programs: start it, send tmux key names, wait for a text,
// read the screen's rows, and take its exit code once it has ended. Each
// session has a tmux server of its own (a socket in its scratch directory),
// so tests can run side by side.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vosk::test {

class TmuxSession {
public:
    // Whether tmux can be run here; tests skip without it.
    static bool available();

    // Makes a scratch directory for the server; start() runs the program.
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession &) = delete;
    TmuxSession &operator=(const TmuxSession &) = delete;

    // Starts program with args in workDir, with env added to the environment
    // (LC_ALL is C.UTF-8 unless env names it). The program runs directly, no
    // shell. False when tmux would not start.
    bool start(const std::string &program, const std::vector<std::string> &args, const std::string &workDir,
               const std::map<std::string, std::string> &env = {}, int cols = 80, int rows = 25);
    // Gives the pane another size, as a user resizing the terminal does.
    void resize(int cols, int rows);

    // Sends tmux key names ("Enter", "Escape", "F1", "C-End", "BTab", "q",
    // "M-f" ...); a key that follows "Escape" goes a moment after it.
    void sendKeys(const std::vector<std::string> &keys);
    // Sends a text literally, character by character.
    void sendText(const std::string &text);

    // The screen as 25 rows of UTF-8 text, trailing blanks removed.
    std::vector<std::string> rows();
    // The whole screen as one text, lines the terminal wrapped joined again.
    std::string text();
    std::string row(int n);
    // Waits until some row holds text (at most timeoutMs); false on timeout.
    bool waitFor(const std::string &text, int timeoutMs = 5000);
    // Waits until row n is exactly text.
    bool waitForRow(int n, const std::string &text, int timeoutMs = 5000);
    // Ends the tmux server: the pane's terminal hangs up.
    void hangUp();
    // Waits for the program to end; its exit code, or -1 on timeout (or when
    // it ended by a signal).
    int waitExit(int timeoutMs = 5000);
    bool ended();

    const std::string &scratch() const { return scratch_; }

private:
    std::string tmux(const std::vector<std::string> &args, int *status = nullptr);

    std::string scratch_, socket_, config_;
    bool started_ = false;
};

// The whole of a file the program under test wrote; empty when it cannot be read.
std::string readFile(const std::filesystem::path &p);

} // namespace vosk::test
