// The shell's numbered status messages and hints on screen row 23, and the
// yes/no question asked on that line.
#include "menu/shell.h"
#include "platform/text.h"
#include "platform/tui/keys.h"

namespace vosk::menu {

namespace {

constexpr const char *kArrows = "\x18\x19\x1A\x1B";
constexpr const char *kUpDown = "\x18\x19";

// Names the run-time text that showStatusMessage puts behind an entry's fixed text.
enum Appended { kNothing, kName, kScratchAndName, kScratch, kDevice };

struct StatusEntry {
    int n;
    const char *text;
    Appended appended;
};

// The first field is a key, not an index: the numbers have gaps, such as 18 and 22, so entries can
// be added without renumbering others. An entry with an appended part ends its text where that
// part begins.
constexpr StatusEntry kStatus[] = {
    {1, "Severe error occurred!           Press any key to abort program", kNothing},
    {2, "Cannot open file: ", kName},
    {3, "Cannot read file: ", kName},
    {4, "Invalid directory: ", kName},
    {5, "Cannot open device file: ", kName},
    {6, "File name conflicts with ", kScratchAndName},
    {7, "Invalid input file: ", kName},
    {8, "On-line help is not available for this field", kNothing},
    {9, "No file(s) found!", kNothing},
    {10, "Out of Memory!", kNothing},
    {11, "File size too large for view, lines exceeded maximum are truncated!", kNothing},
    {12, "Cannot open help table file: ", kName},
    {13, "Cannot open empty file: ", kName},
    {14, "Invalid input format!", kNothing},
    {15, "Invalid file name extension: ", kName},
    {16, "Separated sim option only applied to TRAVIK.EXE", kNothing},
    {17, "Placement file does not exist: ", kName},
    {19, "Device not supported: ", kDevice},
    {20, "This option is for VOSK devices only", kNothing},
    {21, "On-line documentation is not available!", kNothing},
    {23, "Working directory: ", kName},
    {26, "Insufficient disk space in ", kScratch},
    {27, "No '\\' or ':' allowed in file name input!", kNothing},
    {28, "Insufficient disk space.", kNothing},
    {29, "Use Fitting option for this device.", kNothing},
    {30, "Cannot hand the job to the runner: ", kName},
    {31, "Not named in Working environment: ", kName},
    {50, "No help assigned for this token: ", kName},
    {51, "Stack overflow, no more pages can be stored!", kNothing},
    {52, "No previous help menu available", kNothing},
    {60, "File name required for current instruction code!", kNothing},
    {61, "'Bypass Mode' required for this part name!", kNothing},
    {62, "Numeric value required!", kNothing},
    {63, "'' is not allowed, file must reside in current directory!", kNothing},
    {64, "Value is out of range! Please re-enter", kNothing},
};

// Returns null for a number that is not in the table; both callers handle that.
const StatusEntry *findStatus(int n) {
    for (const StatusEntry &e : kStatus)
        if (e.n == n)
            return &e;
    return nullptr;
}

// What a one-line window shows of a text: up to its first line end.
std::string lineOf(const std::string &text) {
    // Without a line end, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\n'));
}

} // namespace

// Gives the fixed text alone, without prefix or appended name, and an empty string for an unknown
// number.
std::string Shell::statusText(int n) {
    const StatusEntry *e = findStatus(n);
    return e ? e->text : "";
}

// Members such as currentFileName, scratchLine and deviceName supply the variable part, so a
// caller must set them first. An unknown number shows just "STATUS: ". The result is 1 in every
// case.
int Shell::showStatusMessage(int n) {
    std::string buffer = "STATUS: ";
    const StatusEntry *e = findStatus(n);
    if (e) {
        buffer += e->text;
        switch (e->appended) {
        case kName:
            buffer += currentFileName;
            // Message 23 wraps the name on both sides: with "/w" it reads "STATUS: Working
            // directory: /w not ready!, Cur.Dir is assumed."
            if (n == 23)
                buffer += " not ready!, Cur.Dir is assumed.";
            break;
        case kScratchAndName:
            buffer += scratchLine + currentFileName;
            break;
        case kScratch:
            buffer += scratchLine;
            break;
        case kDevice:
            buffer += deviceName + " \n";
            break;
        case kNothing:
            break;
        }
        // Message 29 replaces the whole buffer, so it appears without the "STATUS: " prefix.
        if (n == 29)
            buffer = e->text;
    }
    // This call cuts the buffer to 78 characters in place and sets the colours but draws nothing,
    // so it has to come before showStatus.
    showOnLine(buffer, kit().statusWindow(), 6, 78);
    kit().showStatus(lineOf(buffer));
    // A false beepFlag silences one message only: the flag is set again here, and the next message
    // may ring.
    if (beepFlag)
        bellIfEnabled();
    else
        beepFlag = true;
    statusLineUp = true;
    // Message 1 waits for a key, so the cursor is made visible just behind its text.
    if (n == 1) {
        kit().statusWindow().placeCursor(0, int(std::min<size_t>(lineOf(buffer).size(), 79)));
        kit().screen().showCursor(true);
    }
    return 1;
}

// Builds the text without drawing it. An unknown number gives an empty string, which showHint then
// displays as a blank hint.
std::string Shell::hintText(int n) const {
    std::string hint2 = std::string("<Enter> select file,   <") + kUpDown + ",PgUp,PgDn,Home,End> scroll, <Esc> exit  ";
    switch (n) {
    case 0:
        return std::string("<Enter> or <F10> select, <Home,End,") + kArrows + "> move cursor, <Esc> exit";
    case 1:
        return "Saving new setup ....";
    case 2:
        return hint2;
    case 4:
        // Names beginning with "tmp_file", in any case, are left out of the hint.
        if (startsWithNoCase(currentFileName, "tmp_file"))
            return std::string("<") + kUpDown + ",PgUp,PgDn,Home,End> scroll,<Esc> exit.";
        return std::string("<") + kUpDown + ",PgUp,PgDn,Home,End> scroll,<Esc> exit. File=" + currentFileName;
    case 5:
        return " ";
    case 6:
        return std::string("<Enter> select, <") + kUpDown +
               "> move, <PgUp,PgDn> page, <Esc> previous menu, <F10> close";
    case 7:
        // Seven characters from index 15, "file," and two blanks, give way to the seven of
        // "device,". The rest of the line therefore keeps its column, and one blank remains before
        // the '<'.
        return hint2.replace(15, 7, "device,");
    case 8:
        return "<F10> form ok, <Esc> to abort";
    case 9:
        return "[S]ave options to Global.vkn & exit. [Y]es exit. [N]o return to main.";
    case 10:
        return "Enter a number from 1 to current total, <F10> form ok, <Esc> abort";
    case 100:
        return "STATUS: " + currentFileName + "One moment";
    case 101:
        return std::string("<") + kUpDown +
               ",PgUp,PgDn,Home,End> scroll,<F3> Help-errors,<Esc> exit. File=" + currentFileName;
    default:
        return "";
    }
}

// Hints 1 and 100 tell the user to wait and get their own colour attribute, 22 instead of 3.
// Clearing statusLineUp records that the line now holds a hint and not a status message.
void Shell::showHint(int n) {
    std::string buffer = hintText(n);
    std::uint8_t attr = n == 1 || n == 100 ? 22 : 3;
    showOnLine(buffer, kit().hintWindow(), attr, 79);
    kit().showHint(lineOf(buffer), attr);
    statusLineUp = false;
}

// Prepares text and window for a one-line display; the caller does the drawing. The text is
// shortened in the caller's string, and the window's own layout flag is passed back unchanged.
void Shell::showOnLine(std::string &text, tui::Window &window, std::uint8_t attr, size_t width) {
    if (text.size() > width)
        text.resize(width);
    window.setColours(attr, -1, window.layout().flag);
}

// The meaning of the result depends on kind. For kind 4, <Esc> gives 0, N gives 1 and Y gives 2,
// so a caller can tell refusal from cancelling. For kind 5 the first key of any sort ends the wait
// with 0. For other kinds Y gives 1, while N and <Esc> both give 0.
int Shell::askOnStatusLine(bool withoutName, const std::string &text, int kind) {
    // Kind 4 puts the name after the text and ignores withoutName; the other kinds put the name
    // before the text.
    std::string line = kind == 4 ? text + currentFileName + "? (Y/N) or <Esc> "
                                 : "STATUS: " + (withoutName ? std::string() : currentFileName) + text;
    if (line.size() > 78)
        line.resize(78);
    tui::Kit &k = kit();
    // The old value is saved and put back at the end, so a question asked while another is pending
    // does not clear the outer one's flag.
    bool savedQuestion = k.questionPending;
    k.questionPending = true;
    int answer = 0;
    // A key that is no answer starts another pass: the line was removed after the key was read, so
    // it is drawn again and the bell may ring again.
    for (;;) {
        k.statusWindow().setColours(6, -1, 0);
        k.showStatus(line);
        bellIfEnabled();
        k.statusWindow().placeCursor(0, int(std::min<size_t>(line.size(), 79)));
        k.screen().showCursor(true);
        int code = k.readKey();
        k.screen().showCursor(false);
        k.removeStatus();
        if (kind == 5)
            break;
        if (code == tui::key::kEsc)
            break;
        if (code == 'N' || code == 'n') {
            answer = kind == 4 ? 1 : 0;
            break;
        }
        if (code == 'Y' || code == 'y') {
            answer = kind == 4 ? 2 : 1;
            break;
        }
    }
    k.questionPending = savedQuestion;
    statusLineUp = false;
    return answer;
}

// The name is stored first because message 7 appends currentFileName. The constant 0 lets a caller
// report and return failure in one statement.
int Shell::reportInvalidInput(const std::string &name) {
    currentFileName = name;
    showStatusMessage(7);
    return 0;
}

// Only the exact value "Y" rings the bell; a lower-case "y" does not.
void Shell::bellIfEnabled() {
    if (value(KEY_BELL_OPT) == "Y")
        kit().backend().bell();
}

} // namespace vosk::menu
