// Windows and their composition into the screen's cells.
#include "platform/tui/screen.h"

#include <algorithm>

#include "platform/tui/cp437.h"

namespace vosk::tui {

namespace {

// Keeps the inside of each window as its own array of cells and draws the stacked outer boxes,
// bottom to top, into one screen grid. Edits to a window's text or colours end in touch(), which
// marks the screen it is shown on dirty; Screen::cells() redraws only when read while dirty.
// show() pushes a window on the stack and remove() drops it; the stack holds plain pointers, so
// both destructors undo the link. Inside positions and sizes allow for one border cell on each
// side: a bordered 5x10 box has a 3x8 inside.
int borderWidth(Border b) {
    return b == Border::None ? 0 : 1;
}

} // namespace

Window::~Window() {
    remove();
}

void Window::define(const WindowSpec &layout) {
    layout_ = layout;
    layout_.rows = std::max(layout_.rows, 0);
    layout_.cols = std::max(layout_.cols, 0);
    defined_ = true;
    cells_.assign(size_t(insideRows()) * size_t(insideCols()), Cell{' ', layout_.attr});
    touch();
}

int Window::insideRows() const {
    // A bordered box of one row would give -1, which would become a huge number once cast to
    // size_t for the cell count.
    return std::max(layout_.rows - 2 * borderWidth(layout_.border), 0);
}

int Window::insideCols() const {
    return std::max(layout_.cols - 2 * borderWidth(layout_.border), 0);
}

int Window::insideRow() const {
    return layout_.row + borderWidth(layout_.border);
}

int Window::insideCol() const {
    return layout_.col + borderWidth(layout_.border);
}

bool Window::show(Screen &screen) {
    // At least one inside cell must exist and the whole outer box must lie on the screen: with 25
    // rows, a box at row 20 may have 5 rows but not 6. A refusal changes nothing.
    if (!defined_ || insideRows() < 1 || insideCols() < 1 || layout_.row < 0 || layout_.col < 0 ||
        layout_.row + layout_.rows > Screen::kRows || layout_.col + layout_.cols > Screen::kCols)
        return false;
    // Without this the old screen would keep a pointer that the window's destructor no longer
    // clears.
    if (screen_ && screen_ != &screen)
        remove();
    screen_ = &screen;
    screen.push(*this);
    return true;
}

void Window::remove() {
    // After ~Screen has removed the window, its own destructor stops here and does not reach for
    // the dead screen.
    if (!screen_)
        return;
    Screen *s = screen_;
    screen_ = nullptr;
    s->drop(*this);
}

void Window::touch() {
    if (screen_)
        screen_->touch();
}

void Window::write(int row, int col, std::string_view text) {
    write(row, col, text, layout_.attr);
}

void Window::write(int row, int col, std::string_view text, std::uint8_t attr) {
    if (row < 0 || row >= insideRows() || col >= insideCols())
        return;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = col + int(i);
        // Text that starts left of the inside loses only its head: "HELLO" at column -2 shows
        // "LLO" from column 0.
        if (c < 0)
            continue;
        if (c >= insideCols())
            break;
        cells_[size_t(row) * size_t(insideCols()) + size_t(c)] = Cell{std::uint8_t(text[i]), attr};
    }
    touch();
}

void Window::fill(int row, int col, int count, char ch, std::uint8_t attr) {
    write(row, col, std::string(size_t(std::max(count, 0)), ch), attr);
}

void Window::paint(int row, int col, int count, std::uint8_t attr) {
    if (row < 0 || row >= insideRows())
        return;
    // Clips at both ends: column -2 with a count of 5 paints columns 0 to 2.
    for (int c = std::max(col, 0); c < std::min(col + count, insideCols()); ++c)
        cells_[size_t(row) * size_t(insideCols()) + size_t(c)].attr = attr;
    touch();
}

void Window::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{' ', layout_.attr});
    touch();
}

void Window::clearRow(int row) {
    fill(row, 0, insideCols(), ' ', layout_.attr);
}

void Window::setColours(std::uint8_t attr, int borderAttr, int flag) {
    // Must run before layout_.attr changes, since the old value picks the cells to recolour; cells
    // written in another attribute keep theirs.
    for (Cell &c : cells_)
        if (c.attr == layout_.attr)
            c.attr = attr;
    layout_.attr = attr;
    layout_.borderAttr = borderAttr;
    layout_.flag = flag;
    touch();
}

void Window::setTitle(std::string title, int position) {
    layout_.title = std::move(title);
    layout_.titlePosition = position;
    touch();
}

void Window::placeCursor(int row, int col) {
    if (screen_)
        screen_->setCursor(insideRow() + row, insideCol() + col);
}

std::string Window::rowText(int row) const {
    std::string out;
    for (int c = 0; c < insideCols(); ++c)
        out += char(cell(row, c).ch);
    return out;
}

Cell Window::boxCell(int row, int col) const {
    int b = borderWidth(layout_.border);
    if (row >= b && row < layout_.rows - b && col >= b && col < layout_.cols - b)
        return cell(row - b, col - b);
    std::uint8_t attr = layout_.borderAttr < 0 ? layout_.attr : std::uint8_t(layout_.borderAttr);
    bool dbl = layout_.border == Border::Double;
    bool top = row == 0, bottom = row == layout_.rows - 1, left = col == 0, right = col == layout_.cols - 1;
    char ch;
    if (top && left)
        ch = dbl ? cp437::kDoubleTL : cp437::kSingleTL;
    else if (top && right)
        ch = dbl ? cp437::kDoubleTR : cp437::kSingleTR;
    else if (bottom && left)
        ch = dbl ? cp437::kDoubleBL : cp437::kSingleBL;
    else if (bottom && right)
        ch = dbl ? cp437::kDoubleBR : cp437::kSingleBR;
    else if (top || bottom)
        ch = dbl ? cp437::kDoubleH : cp437::kSingleH;
    else
        ch = dbl ? cp437::kDoubleV : cp437::kSingleV;
    if (top && !layout_.title.empty()) {
        // The title never covers a corner. In a box 20 wide, a title of 6 starts at 1 on the left,
        // 13 on the right and 7 in the centre; one over 18 is cut.
        int room = layout_.cols - 2;
        int len = std::min(int(layout_.title.size()), room);
        int start = layout_.titlePosition == kTitleTopLeft    ? 1
                    : layout_.titlePosition == kTitleTopRight ? layout_.cols - 1 - len
                                                              : (layout_.cols - len) / 2;
        if (col >= start && col < start + len)
            ch = layout_.title[size_t(col - start)];
    }
    return Cell{std::uint8_t(ch), attr};
}

std::vector<std::string> Window::boxRows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < layout_.rows; ++r) {
        std::string line;
        for (int c = 0; c < layout_.cols; ++c)
            line += char(boxCell(r, c).ch);
        rows.push_back(std::move(line));
    }
    return rows;
}

Screen::~Screen() {
    // Walks a copy, because remove() calls drop(), which erases from stack_ during the loop.
    for (Window *w : std::vector<Window *>(stack_))
        w->remove();
}

void Screen::push(Window &w) {
    // Erasing first keeps a window from standing in the stack twice, so pushing a shown one raises
    // it.
    std::erase(stack_, &w);
    stack_.push_back(&w);
    touch();
}

void Screen::drop(Window &w) {
    std::erase(stack_, &w);
    touch();
}

const Screen::Cells &Screen::cells() const {
    if (!dirty_)
        return cells_;
    // Starting from blanks is what makes a removed window vanish; after that, later windows in the
    // stack overwrite earlier ones.
    cells_.fill(Cell{});
    for (const Window *w : stack_) {
        const WindowSpec &s = w->layout();
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c)
                cells_[size_t(s.row + r) * kCols + size_t(s.col + c)] = w->boxCell(r, c);
    }
    dirty_ = false;
    return cells_;
}

std::string Screen::rowText(int row) const {
    std::string out;
    for (int c = 0; c < kCols; ++c)
        out += char(at(row, c).ch);
    return out;
}

void Screen::setCursor(int row, int col) {
    cursorRow_ = std::clamp(row, 0, kRows - 1);
    cursorCol_ = std::clamp(col, 0, kCols - 1);
    // A cursor move alters no cell, but it must raise version() for a back end to notice it.
    touch();
}

void Screen::showCursor(bool on) {
    cursorOn_ = on;
    touch();
}

} // namespace vosk::tui
