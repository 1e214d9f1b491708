// The 80x25 text screen as a model of cells, and the windows stacked on it.
// A window owns its cells; the screen is what the shown windows make, bottom
// to top, so removing a window gives back what it covered cell for cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::tui {

// One screen position: a CP437 byte and a PC text attribute, background << 4
// | foreground (bit 3 a bright foreground, bit 7 blink, which is ignored).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell &) const = default;
};

enum class Border { None, Single, Double };

// Where a title stands in the border.
enum TitlePosition { kTitleTopLeft = 0, kTitleTopRight = 1, kTitleTopCentre = 2 };

// A window's definition. Row, column and size give its outer box, border
// included; text positions inside count from the first cell inside the border.
struct WindowSpec {
    WindowSpec() = default;
    WindowSpec(int row, int col, int rows, int cols, Border border = Border::None, std::uint8_t attr = 0x07,
               std::string title = {}, int titlePosition = kTitleTopCentre)
        : row(row), col(col), rows(rows), cols(cols), border(border), title(std::move(title)),
          titlePosition(titlePosition), attr(attr) {}

    int row = 0, col = 0, rows = 1, cols = 1;
    Border border = Border::None;
    std::string title;
    int titlePosition = kTitleTopCentre;
    std::uint8_t attr = 0x07;
    int borderAttr = -1; // -1: the window's attribute
    int flag = 0;        // kept for the callers; the kit draws no shadow
};

class Screen;

class Window {
public:
    Window() = default;
    explicit Window(const WindowSpec &layout) { define(layout); }
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // (Re)defines the window; its inside is cleared to blanks in its attribute.
    // A shown window stays shown with the new box.
    void define(const WindowSpec &layout);
    const WindowSpec &layout() const { return layout_; }
    bool defined() const { return defined_; }

    // Puts the window on top of the screen's stack (raises it when shown).
    // False when it is not defined or its box does not fit the screen.
    bool show(Screen &screen);
    // Takes it off the screen; what it covered comes back.
    void remove();
    bool shown() const { return screen_ != nullptr; }
    Screen *screen() const { return screen_; }

    int insideRows() const;
    int insideCols() const;
    int insideRow() const; // screen row of inside row 0
    int insideCol() const;

    // Writes CP437 text at an inside position, clipped at the inside's edge.
    void write(int row, int col, std::string_view text);
    void write(int row, int col, std::string_view text, std::uint8_t attr);
    // Fills count cells of a row from col with ch.
    void fill(int row, int col, int count, char ch, std::uint8_t attr);
    // Sets the attribute of count cells, keeping their characters.
    void paint(int row, int col, int count, std::uint8_t attr);
    void clear();
    void clearRow(int row);

    // Attribute of the inside, of the border, and the flag (setWindowColour).
    void setColours(std::uint8_t attr, int borderAttr, int flag);
    void setTitle(std::string title, int position);
    std::uint8_t attr() const { return layout_.attr; }

    // Cursor at an inside position (shown on the screen's cursor).
    void placeCursor(int row, int col);

    const Cell &cell(int row, int col) const { return cells_[size_t(row) * size_t(insideCols()) + size_t(col)]; }
    // An inside row's characters, and every row of the outer box as shown.
    std::string rowText(int row) const;
    std::vector<std::string> boxRows() const;
    // The outer box cell at (row, col) relative to the box's top left.
    Cell boxCell(int row, int col) const;

private:
    friend class Screen;
    void touch();

    WindowSpec layout_;
    bool defined_ = false;
    std::vector<Cell> cells_;
    Screen *screen_ = nullptr;
};

class Screen {
public:
    static constexpr int kRows = 25, kCols = 80;
    using Cells = std::array<Cell, size_t(kRows) * size_t(kCols)>;

    Screen() = default;
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // The cells as the shown windows make them; blanks in attribute 07h where
    // no window lies.
    const Cells &cells() const;
    Cell at(int row, int col) const { return cells()[size_t(row) * kCols + size_t(col)]; }
    std::string rowText(int row) const;

    const std::vector<Window *> &stack() const { return stack_; }
    bool isTop(const Window &w) const { return !stack_.empty() && stack_.back() == &w; }

    // The hardware cursor: a screen position and whether it shows.
    void setCursor(int row, int col);
    void showCursor(bool on);
    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    bool cursorShown() const { return cursorOn_; }

    // Bumped on every change, so a back end can skip an unchanged screen.
    unsigned long version() const { return version_; }

private:
    friend class Window;
    void push(Window &w);
    void drop(Window &w);
    void touch() {
        dirty_ = true;
        ++version_;
    }

    std::vector<Window *> stack_;
    mutable Cells cells_{};
    mutable bool dirty_ = true;
    unsigned long version_ = 1;
    int cursorRow_ = 0, cursorCol_ = 0;
    bool cursorOn_ = false;
};

} // namespace vosk::tui
