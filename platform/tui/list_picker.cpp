// Memory files, the pick list and the F2 choice list.
#include "platform/tui/list_picker.h"

#include <algorithm>
#include <cstdio>

#include "platform/tui/keys.h"
#include "platform/tui/kit.h"
#include "platform/whole_file.h"

namespace vosk::tui {

namespace {

// Tab stops stand every 8 columns from the start of the line. After "ab" a tab adds 8 - 2 = 6
// spaces; with 8 characters already out it adds a full 8.
std::string expandTabs(const std::string &line) {
    if (line.find('\t') == std::string::npos)
        return line;
    std::string out;
    for (char c : line) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

std::string rtrimSpace(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

} // namespace

bool MemoryFile::add(std::string line) {
    if (lines.size() >= maxLines)
        return false;
    // Measured on the line as stored: a tab counts as one here, though it may show as up to 8
    // columns.
    widest = std::max(widest, line.size());
    lines.push_back(std::move(line));
    return true;
}

std::unique_ptr<MemoryFile> mf_def(std::string fileName, size_t maxLines, int width) {
    auto file = std::make_unique<MemoryFile>();
    file->fileName = std::move(fileName);
    file->maxLines = maxLines;
    file->width = width;
    return file;
}

void mf_free(std::unique_ptr<MemoryFile> &file) {
    file.reset();
}

// Tabs are expanded before the cut, so the width limits columns shown rather than characters
// stored. Rows past the last line are left blank.
void v_mf(Window &window, const MemoryFile &file, size_t firstLine) {
    int cols = std::min(window.insideCols(), file.width);
    for (int r = 0; r < window.insideRows(); ++r) {
        window.clearRow(r);
        size_t i = firstLine + size_t(r);
        if (i < file.lines.size())
            window.write(r, 0, expandTabs(file.lines[i]).substr(0, size_t(cols)));
    }
}

// Loops over draw, key read and action, with current the 0-based highlighted line and top the
// first line shown. The file's width is replaced for the run and put back on both ways out. A
// choice list wraps at its ends and is taken down when it closes; the other kinds ring the bell at
// the ends and leave their window up.
int listPicker(Kit &kit, Window &window, MemoryFile &file, int lineCount, int width, int startLine, int rowLimit,
               bool startAtEnd, bool copy, std::string *buffer, int kind) {
    bool choice = kind == picklist::kChoiceList;
    int savedWidth = file.width;
    file.width = width;
    std::uint8_t highlight = !kit.hasColours() ? 112 : choice ? 11 : 9;
    if (!window.show(kit.screen())) {
        file.width = savedWidth;
        return -1;
    }
    bool savedCursor = kit.screen().cursorShown();
    kit.screen().showCursor(false);
    // A caller's count above the lines held is cut, since draw and Enter index the lines by it.
    int count = std::min(lineCount, int(file.lines.size()));
    int rows = window.insideRows();
    if (!choice && rowLimit > 0)
        rows = std::min(rows, rowLimit);
    // With 0 rows, follow would set top to current + 1, just past the highlighted line.
    rows = std::max(rows, 1);
    int cols = std::min(window.insideCols(), width);
    // startLine counts from 1: anything lower means the first line, anything past the end the
    // last. An empty list gives 0, which draw never uses because no row index is below a count of
    // 0.
    int current = std::clamp(std::max(startLine, 1), 1, std::max(count, 1)) - 1;
    if (startAtEnd)
        current = std::max(count - 1, 0);
    int top = std::clamp(current - rows + 1, 0, std::max(count - rows, 0));
    if (current < top)
        top = current;

    // Every inside row is cleared, even those past the row limit or the list's end, so no text of
    // an earlier draw remains.
    auto draw = [&] {
        for (int r = 0; r < window.insideRows(); ++r) {
            window.clearRow(r);
            int i = top + r;
            if (r >= rows || i >= count)
                continue;
            window.write(r, 0, expandTabs(file.lines[size_t(i)]).substr(0, size_t(cols)));
            if (i == current)
                window.paint(r, 0, cols, highlight);
        }
    };
    // Scrolls no further than needed to show the current line: with 10 rows and top 0, moving to
    // index 10 makes top 1.
    auto follow = [&] {
        if (current < top)
            top = current;
        if (current >= top + rows)
            top = current - rows + 1;
    };

    int result = 0;
    for (;;) {
        draw();
        int code = kit.readKey();
        // In a choice list these keys fall through to the bell, as F5 and F9 do elsewhere when
        // their hook is not set.
        if (!choice) {
            if (code == key::kF1) {
                kit.helpKey(code);
                continue;
            }
            if (code == key::kF5 && kit.hooks.viewRunSetup) {
                kit.hooks.viewRunSetup();
                continue;
            }
            if (code == key::kF9 && kit.hooks.goSystem) {
                kit.hooks.goSystem();
                continue;
            }
        }
        if (code == key::kF10)
            code = key::kEnter;
        if (code == key::kEnter) {
            // An empty list has no line to return, so only Esc ends it.
            if (count == 0) {
                kit.bell();
                continue;
            }
            if (copy && buffer)
                *buffer = rtrimSpace(file.lines[size_t(current)]);
            result = current + 1;
            break;
        }
        if (code == key::kEsc) {
            result = 0;
            break;
        }
        // Ignored silently; the default case below would ring the bell.
        if (code == key::kLeft || code == key::kRight)
            continue;
        // The moves below can set current to count - 1, which would be -1 in an empty list.
        if (count == 0) {
            kit.bell();
            continue;
        }
        switch (code) {
        case key::kUp:
            if (current > 0)
                --current;
            else if (choice)
                current = count - 1;
            else
                kit.bell();
            break;
        case key::kDown:
            if (current < count - 1)
                ++current;
            else if (choice)
                current = 0;
            else
                kit.bell();
            break;
        case key::kPgUp:
            current = std::max(current - rows, 0);
            break;
        case key::kPgDn:
            current = std::min(current + rows, count - 1);
            break;
        case key::kHome:
            current = 0;
            break;
        case key::kEnd:
            current = count - 1;
            break;
        default:
            kit.bell();
            break;
        }
        follow();
    }
    file.width = savedWidth;
    kit.screen().showCursor(savedCursor);
    if (choice)
        window.remove();
    return result;
}

// F2 on a field: its choice list, the section of its choice file that
// begins with its key and ends before the next line beginning with '*'.
int Kit::kdlist() {
    Form &form = *currentForm;
    // With a hook set nothing below runs, so formAction and targetField are left to the hook.
    if (form.f2Hook)
        return form.f2Hook();
    Field &f = form.field(form.current);
    MemoryFile section;
    bool found = false;
    if (f.choices && !f.choiceKey.empty()) {
        for (const std::string &line : f.choices->lines) {
            if (!found) {
                // The key need only begin the line: a key "*AB" also matches "*ABC", and the first
                // match wins. The matching line is a heading and is not listed.
                found = line.compare(0, f.choiceKey.size(), f.choiceKey) == 0;
                continue;
            }
            if (!line.empty() && line[0] == '*')
                break;
            section.add(line);
        }
    }
    if (!found) {
        Window notice(WindowSpec(10, 20, 3, 40, Border::Double, 0x4F));
        notice.show(screen_);
        notice.write(0, 1, "No choice list for this field");
        readKey();
        formAction = action::kStay;
        targetField = form.current;
        return 1;
    }
    int fieldRow = form.window.insideRow() + f.row;
    int fieldCol = form.window.insideCol() + f.col;
    int width = int(f.picture.size());
    // Two more rows for the border.
    int want = int(section.lines.size()) + 2;
    int row, rows;
    // The box never covers the field or row 23. Below a field on row 5, 30 lines want 32 rows but
    // get min(32, 23 - 6) = 17, rows 6 to 22. Above a field on row 15, 3 lines take 5 rows, 10 to
    // 14.
    if (fieldRow < Screen::kRows / 2) { // below the field
        row = fieldRow + 1;
        rows = std::min(want, kLineRow - row);
    } else { // above it
        rows = std::min(want, fieldRow);
        row = fieldRow - rows;
    }
    int cols = width + 2;
    // One column left of the field, so that inside the border the choices line up with the field's
    // text, unless the clamp at the screen's edge shifts the box.
    int col = std::clamp(fieldCol - 1, 0, std::max(Screen::kCols - cols, 0));
    Window list(WindowSpec(row, col, rows, cols, Border::Single, form.window.attr()));
    int start = 1;
    std::string value = f.trimmedText();
    for (size_t i = 0; i < section.lines.size(); ++i)
        if (rtrimSpace(section.lines[i]) == value) {
            start = int(i) + 1;
            break;
        }
    std::string chosen;
    int picked = listPicker(*this, list, section, int(section.lines.size()), width, start, 0, false, true, &chosen,
                            picklist::kChoiceList);
    // The list window could not be shown; the field keeps its text.
    if (picked < 0) {
        formAction = action::kFailed;
        targetField = -1;
        return 1;
    }
    // Esc gives 0, which leaves the field's text, cursor and changed state alone.
    if (picked > 0) {
        setFieldText(f, chosen);
        f.cursor = 0;
        markChanged(f);
    }
    formAction = action::kStay;
    targetField = form.current;
    return 1;
}

// An append reads the old content first and writes old and new together in one call. A file that
// does not open counts as empty, so appending to a new path writes just the box.
bool saveWindowText(const Window &window, const std::string &hostPath, bool append) {
    std::string content;
    if (append) {
        std::FILE *old = std::fopen(hostPath.c_str(), "rb");
        if (old) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, old)) > 0)
                content.append(buffer, n);
            std::fclose(old);
        }
    }
    for (const std::string &row : window.boxRows())
        content += row + "\n";
    return writeWholeFile(hostPath, content);
}

void setWindowColour(Window &window, std::uint8_t colour, int flag) {
    window.setColours(colour, colour, flag);
}

void placeStandardForm(Window &window, int row, int col, int rows, int cols, bool clamp) {
    // Moves the box without resizing it. 10 rows may start no lower than 22 - 10 + 1 = 13 and so
    // end on row 22; 60 columns start at 20 at most and end on 79. A box too large for this starts
    // at 0.
    if (clamp) {
        row = std::max(std::min(row, 22 - rows + 1), 0);
        col = std::max(std::min(col, 79 - cols + 1), 0);
    }
    // Noted before define gives the window its new layout; a window that was down stays down.
    bool wasShown = window.shown();
    Screen *screen = window.screen();
    WindowSpec layout(row, col, rows, cols, Border::Double, clamp ? 3 : 21, window.layout().title,
                      window.layout().titlePosition);
    layout.flag = 1;
    window.define(layout);
    if (wasShown && screen)
        window.show(*screen);
}

} // namespace vosk::tui
