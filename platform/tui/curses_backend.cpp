// The ncursesw back end. One terminal is open at a time for signal handling;
// tests may open and close several in turn.
#include "platform/tui/curses_backend.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/tui/cp437.h"
#include "platform/tui/keys.h"

namespace vosk::tui {

namespace {

// What the signal handlers need to give the terminal back without calling
// into curses: the terminal's settings from before we opened it and the
// terminal's own text for leaving full-screen mode.
struct OpenTerminal {
    volatile sig_atomic_t active = 0;
    int inFd = -1, outFd = -1;
    termios saved{};
    char reset[128]{};
    size_t resetLength = 0;
    struct sigaction previous[2]{};
    bool handled[2]{};
};

OpenTerminal g_open;
constexpr int kSignals[2] = {SIGTERM, SIGHUP};

void giveTerminalBack() {
    if (!g_open.active)
        return;
    g_open.active = 0;
    if (g_open.resetLength > 0) {
        ssize_t n = write(g_open.outFd, g_open.reset, g_open.resetLength);
        (void)n;
    }
    tcsetattr(g_open.inFd, TCSANOW, &g_open.saved);
}

void onEndSignal(int sig) {
    giveTerminalBack();
    for (int i = 0; i < 2; ++i)
        if (kSignals[i] == sig)
            sigaction(sig, &g_open.previous[i], nullptr);
    raise(sig);
}

void appendCap(const char *name) {
    char *s = tigetstr(const_cast<char *>(name));
    if (!s || s == reinterpret_cast<char *>(-1))
        return;
    size_t n = std::strlen(s);
    if (g_open.resetLength + n < sizeof g_open.reset) {
        std::memcpy(g_open.reset + g_open.resetLength, s, n);
        g_open.resetLength += n;
    }
}

// PC colours 0-7: black, blue, green, cyan, red, magenta, brown, grey.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Line-drawing stand-ins where the terminal cannot show Unicode.
chtype lineCharacter(std::uint8_t ch) {
    switch (ch) {
    case 0xB3:
    case 0xBA:
        return ACS_VLINE;
    case 0xC4:
    case 0xCD:
        return ACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
        return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8:
        return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
        return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
        return ACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
        return ACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
        return ACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
        return ACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
        return ACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
        return ACS_PLUS;
    case 0x18:
        return ACS_UARROW;
    case 0x19:
        return ACS_DARROW;
    case 0x1A:
        return ACS_RARROW;
    case 0x1B:
        return ACS_LARROW;
    case 0xB0:
    case 0xB1:
    case 0xB2:
        return ACS_CKBOARD;
    case 0xDB:
        return ACS_BLOCK;
    case 0xF8:
        return ACS_DEGREE;
    case 0xF1:
        return ACS_PLMINUS;
    case 0x00:
        return ' ';
    default:
        return ch >= 0x20 && ch < 0x7F ? chtype(ch) : chtype('?');
    }
}

// Ctrl with End, Home, PgUp, PgDn: terminfo's extended names, and the xterm
// sequences where terminfo has none.
struct ControlKey {
    const char *cap;
    const char *xterm;
    int code;
};
constexpr ControlKey kControlKeys[] = {{"kEND5", "\033[1;5F", key::kCtrlEnd},
                                       {"kHOM5", "\033[1;5H", key::kCtrlHome},
                                       {"kPRV5", "\033[5;5~", key::kCtrlPgUp},
                                       {"kNXT5", "\033[6;5~", key::kCtrlPgDn}};
constexpr int kOwnKeyBase = 0x7000; // curses codes for the sequences we register

// What a terminal too small for the screens shows in their place.
std::string tooSmallText(DisplaySize size) {
    return "The terminal is " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
           ": the screen needs at least " + std::to_string(kSmallestDisplay.cols) + " columns and " +
           std::to_string(kSmallestDisplay.rows) + " rows. Make the terminal larger to go on.";
}

} // namespace

CursesBackend::CursesBackend(std::FILE *in, std::FILE *out, const char *termType) {
    inFd_ = fileno(in);
    outFd_ = fileno(out);
    termios saved{};
    bool haveSaved = tcgetattr(inFd_, &saved) == 0;
    // The handlers from before curses put in its own: after ours has given
    // the terminal back, the signal does what it did before the kit.
    struct sigaction before[2]{};
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], nullptr, &before[i]);
    screen_ = newterm(termType, out, in);
    if (!screen_)
        return;
    set_term(screen_);
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (has_colors() && start_color() == OK) {
        colours_ = true;
        brightColours_ = COLORS >= 16;
    }
    raw(); // Ctrl+C is the key 3
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);
    curs_set(0);
    cursorOn_ = 0;
    registerKeys();

    if (haveSaved) {
        g_open.inFd = inFd_;
        g_open.outFd = outFd_;
        g_open.saved = saved;
        g_open.resetLength = 0;
        appendCap("sgr0");
        appendCap("cnorm");
        appendCap("rmcup");
        for (int i = 0; i < 2; ++i) {
            struct sigaction ours {};
            ours.sa_handler = onEndSignal;
            sigemptyset(&ours.sa_mask);
            g_open.previous[i] = before[i];
            g_open.handled[i] = false;
            if (!(before[i].sa_flags & SA_SIGINFO) && before[i].sa_handler == SIG_IGN)
                continue; // an ignored signal (nohup) stays ignored
            g_open.handled[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
        }
        g_open.active = 1;
    }
}

CursesBackend::~CursesBackend() {
    if (!screen_)
        return;
    set_term(screen_);
    if (!suspended_)
        endwin();
    g_open.active = 0;
    for (int i = 0; i < 2; ++i)
        if (g_open.handled[i])
            sigaction(kSignals[i], &g_open.previous[i], nullptr);
    delscreen(screen_);
}

std::unique_ptr<CursesBackend> CursesBackend::openTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !std::getenv("TERM"))
        return nullptr;
    std::setlocale(LC_CTYPE, "");
    auto backend = std::make_unique<CursesBackend>(stdin, stdout);
    if (!backend->ok())
        return nullptr;
    return backend;
}

void CursesBackend::registerKeys() {
    for (size_t i = 0; i < std::size(kControlKeys); ++i) {
        const ControlKey &k = kControlKeys[i];
        char *s = tigetstr(const_cast<char *>(k.cap));
        if (s && s != reinterpret_cast<char *>(-1)) {
            int code = key_defined(s);
            if (code > 0)
                extKeys_[code] = k.code;
        }
        int code = key_defined(k.xterm);
        if (code > 0) {
            extKeys_[code] = k.code;
        } else if (code == 0) {
            int own = kOwnKeyBase + int(i);
            if (define_key(k.xterm, own) == OK)
                extKeys_[own] = k.code;
        }
    }
}

int CursesBackend::translate(int k) const {
    if (k >= KEY_F(1) && k <= KEY_F(10))
        return key::kF1 - (k - KEY_F(1));
    switch (k) {
    case KEY_HOME:
    case KEY_A1:
        return key::kHome;
    case KEY_UP:
        return key::kUp;
    case KEY_PPAGE:
    case KEY_A3:
        return key::kPgUp;
    case KEY_LEFT:
        return key::kLeft;
    case KEY_RIGHT:
        return key::kRight;
    case KEY_END:
    case KEY_C1:
        return key::kEnd;
    case KEY_DOWN:
        return key::kDown;
    case KEY_NPAGE:
    case KEY_C3:
        return key::kPgDn;
    case KEY_IC:
        return key::kIns;
    case KEY_DC:
        return key::kDel;
    case KEY_BTAB:
        return key::kShiftTab;
    case KEY_BACKSPACE:
        return key::kBackspace;
    case KEY_ENTER:
        return key::kEnter;
    default:
        break;
    }
    auto it = extKeys_.find(k);
    return it == extKeys_.end() ? key::kOther : it->second;
}

int CursesBackend::pairFor(int fg, int bg) {
    int keyValue = fg * 16 + bg;
    auto it = pairs_.find(keyValue);
    if (it != pairs_.end())
        return it->second;
    int pair = int(pairs_.size()) + 1;
    if (pair >= COLOR_PAIRS)
        return 0;
    short f = fg >= 8 ? short(kCursesColour[fg - 8] + 8) : kCursesColour[fg];
    init_pair(short(pair), f, kCursesColour[bg]);
    pairs_[keyValue] = pair;
    return pair;
}

void CursesBackend::drawCell(int row, int col, const Cell &cell) {
    int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07; // blink bit ignored
    attr_t a = A_NORMAL;
    int pair = 0;
    if (colours_) {
        int f = fg & 7;
        if (fg & 8) {
            if (brightColours_)
                f += 8;
            else
                a |= A_BOLD;
        }
        pair = pairFor(f, bg);
    } else {
        if (bg != 0)
            a |= A_REVERSE;
        if (fg & 8)
            a |= A_BOLD;
    }
    if (utf8_) {
        wchar_t text[2] = {wchar_t(cp437ToUnicode(cell.ch)), 0};
        cchar_t cc;
        setcchar(&cc, text, a, short(pair), nullptr);
        mvadd_wch(row, col, &cc);
    } else {
        mvaddch(row, col, lineCharacter(cell.ch) | a | COLOR_PAIR(pair));
    }
}

DisplaySize CursesBackend::size() const {
    if (!screen_)
        return {};
    set_term(screen_);
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    return {cols, rows};
}

// In place of a clipped screen: the text, wrapped at blanks to the width.
void CursesBackend::showTooSmall() {
    DisplaySize s = size();
    erase();
    std::string text = tooSmallText(s);
    int row = 0;
    for (size_t at = 0; at < text.size() && row < s.rows; ++row) {
        size_t end = std::min(text.size(), at + size_t(std::max(s.cols, 1)));
        if (end < text.size()) {
            size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > at)
                end = blank;
        }
        mvaddnstr(row, 0, text.c_str() + at, int(end - at));
        at = text.find_first_not_of(' ', end);
        if (at == std::string::npos)
            break;
    }
    wnoutrefresh(stdscr);
    doupdate();
    shownValid_ = false;
    tooSmallShown_ = true;
}

void CursesBackend::present(const Screen &screen) {
    if (!screen_ || suspended_ || lent_)
        return;
    set_term(screen_);
    if (!fits()) {
        shown_ = screen.cells();
        showTooSmall();
        return;
    }
    if (tooSmallShown_) {
        erase();
        tooSmallShown_ = false;
    }
    const Screen::Cells &cells = screen.cells();
    for (int r = 0; r < Screen::kRows; ++r)
        for (int c = 0; c < Screen::kCols; ++c) {
            size_t i = size_t(r) * Screen::kCols + size_t(c);
            if (!shownValid_ || cells[i] != shown_[i])
                drawCell(r, c, cells[i]);
        }
    shown_ = cells;
    shownValid_ = true;
    int on = screen.cursorShown() ? 1 : 0;
    if (on != cursorOn_) {
        curs_set(on);
        cursorOn_ = on;
    }
    move(screen.cursorRow(), screen.cursorCol());
    wnoutrefresh(stdscr);
    doupdate();
}

int CursesBackend::readKey() {
    if (!screen_)
        return key::kEsc;
    set_term(screen_);
    for (;;) {
        wint_t ch = 0;
        int r = wget_wch(stdscr, &ch);
        if (r == ERR) {
            // A terminal that hung up gives no key ever again: end as its
            // hang-up would have, had that reached this process (a shell run
            // from the program, in the foreground then, took it alone).
            struct pollfd in = {inFd_, POLLIN, 0};
            if (poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                raise(SIGHUP);
                std::exit(128 + SIGHUP); // the hang-up was ignored
            }
            return key::kEsc; // input closed: leave whatever waits
        }
        if (r == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                if (!fits()) {
                    showTooSmall();
                    continue;
                }
                if (tooSmallShown_) {
                    erase();
                    tooSmallShown_ = false;
                }
                for (int row = 0; row < Screen::kRows; ++row)
                    for (int c = 0; c < Screen::kCols; ++c)
                        drawCell(row, c, shown_[size_t(row) * Screen::kCols + size_t(c)]);
                wnoutrefresh(stdscr);
                doupdate();
                shownValid_ = true;
                continue;
            }
            // Keys typed while the screen cannot be seen go nowhere.
            if (tooSmallShown_)
                continue;
            return translate(int(ch));
        }
        if (tooSmallShown_)
            continue;
        if (ch == 27)
            return escapeOrAlt();
        if (ch == 127 || ch == 8)
            return key::kBackspace;
        if (ch < 0x80)
            return int(ch);
        if (utf8_) {
            int b = unicodeToCp437(char32_t(ch));
            return b < 0 ? key::kOther : b;
        }
        return int(ch & 0xFF);
    }
}

// A terminal sends Alt with a letter or a digit as Esc followed at once by
// that character: the two are one key. Anything else that follows at once
// is left for the next read, and the Esc stays an Esc.
int CursesBackend::escapeOrAlt() {
    wint_t next = 0;
    wtimeout(stdscr, 0);
    int r = wget_wch(stdscr, &next);
    wtimeout(stdscr, -1);
    if (r == OK) {
        if (int alt = next < 0x80 ? key::altKey(int(next)) : 0)
            return alt;
        unget_wch(wchar_t(next));
    } else if (r == KEY_CODE_YES) {
        ungetch(int(next));
    }
    return key::kEsc;
}

void CursesBackend::bell() {
    if (!screen_ || suspended_ || lent_)
        return;
    set_term(screen_);
    beep();
}

void CursesBackend::invalidate() {
    if (!screen_)
        return;
    set_term(screen_);
    clearok(curscr, TRUE);
    shownValid_ = false;
}

// The terminal's own modes (those from before the kit: line input, echo,
// Ctrl+C an interrupt) and a visible cursor, without leaving the alternate
// screen the kit draws on.
void CursesBackend::lend() {
    if (!screen_ || suspended_ || lent_)
        return;
    set_term(screen_);
    def_prog_mode();
    curs_set(1);
    reset_shell_mode();
    std::fflush(stdout);
    lent_ = true;
}

void CursesBackend::reclaim() {
    if (!screen_ || !lent_)
        return;
    set_term(screen_);
    reset_prog_mode();
    // A child that ran a full-screen program of its own has left the
    // alternate screen when that program ended: enter it again (it is
    // repainted whole anyway).
    char *enter = tigetstr(const_cast<char *>("smcup"));
    if (enter != nullptr && enter != reinterpret_cast<char *>(-1)) {
        putp(enter);
        std::fflush(stdout);
    }
    clearok(curscr, TRUE);
    lent_ = false;
    shownValid_ = false;
    cursorOn_ = -1;
}

void CursesBackend::suspend() {
    if (!screen_ || suspended_ || lent_)
        return;
    set_term(screen_);
    def_prog_mode();
    endwin();
    suspended_ = true;
    g_open.active = 0;
}

void CursesBackend::resume() {
    if (!screen_ || !suspended_)
        return;
    set_term(screen_);
    reset_prog_mode();
    clearok(curscr, TRUE);
    suspended_ = false;
    shownValid_ = false;
    cursorOn_ = -1;
    g_open.active = 1;
}

} // namespace vosk::tui
