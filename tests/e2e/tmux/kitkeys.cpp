// kitkeys: shows the kit's code of every key read, one a row, in a
// double-line window titled "KEYS"; the key 'q' ends it. The terminal tests
// send it keys through tmux.
#include <cstdio>
#include <string>

#include "platform/tui/curses_backend.h"
#include "platform/tui/kit.h"

using namespace vosk::tui;

int main() {
    auto backend = CursesBackend::openTerminal();
    if (!backend) {
        std::fputs("kitkeys: needs a terminal\n", stderr);
        return 2;
    }
    Kit kit(std::move(backend));
    Window w(WindowSpec(0, 0, Screen::kRows, Screen::kCols, Border::Double, 0x07, "KEYS"));
    w.show(kit.screen());
    int row = 0;
    for (;;) {
        int code = kit.readKey();
        if (code == 'q')
            break;
        if (row == w.insideRows()) {
            w.clear();
            row = 0;
        }
        w.write(row++, 0, std::to_string(code));
    }
    return 0;
}
