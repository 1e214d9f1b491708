// A full redraw of a menu-like screen (header window, menu bar, an open
// menu, a small window and the status line) through the curses back end to
// a pseudo terminal, whose output a thread drains.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <thread>

#include "platform/tui/curses_backend.h"
#include "platform/tui/kit.h"

using namespace vosk::tui;

namespace {

// Times repeated redraws of one fixed screen. The windows are shown and filled once before the
// loop; each iteration invalidates the back end and presents the screen, whose contents never
// change in between. The output goes to the slave side of the pseudo terminal, while a second
// thread reads and discards it at the master side.
void BM_FullRedrawToPty(benchmark::State &state) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo terminal");
        return;
    }
    std::atomic<bool> stop{false};
    // Without a reader the terminal's buffer would fill up and block the writes being timed. The
    // 10 ms limit on poll lets the thread notice stop even when no output arrives.
    std::thread drain([&] {
        char buffer[65536];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1 && read(master, buffer, sizeof buffer) <= 0)
                break;
        }
    });
    // Each stream gets its own duplicate, so fclose leaves slave itself open until the end.
    std::FILE *in = fdopen(dup(slave), "r");
    std::FILE *out = fdopen(dup(slave), "w");
    {
        CursesBackend backend(in, out, "xterm-256color");
        Screen screen;
        Window header(WindowSpec(0, 0, 23, 80, Border::Double, 21, "VOSKAN 1.3"));
        Window bar(WindowSpec(1, 1, 1, 78, Border::None, 0x70));
        Window menu(WindowSpec(2, 0, 8, 30, Border::Single, 0x70));
        Window design(WindowSpec(16, 29, 6, 50, Border::Single, 3, "Design Information"));
        Window status(WindowSpec(23, 0, 1, 80, Border::None, 6));
        for (Window *w : {&header, &bar, &menu, &design, &status})
            w->show(screen);
        bar.write(0, 0, " FILE   EDIT   RUN   VIEW   DOWNLOAD");
        const char *items[] = {
            "Begin new design", "Retrieve existing design", "Change directory", "Set up...", "Go to system", "Quit"};
        for (int i = 0; i < 6; ++i)
            menu.write(i, 1, items[i], i == 1 ? 0x1F : 0x70);
        for (int i = 0; i < 4; ++i)
            design.write(i, 0, "Cur.Directory: /home/user/designs/counter", 1);
        status.write(0, 0, "STATUS: On-line help is not available for this field");
        for (auto _ : state) {
            backend.invalidate();
            backend.present(screen);
        }
    }
    // The back end is already destroyed here, and the thread still drains whatever fclose flushes.
    // The master is closed after the join because the thread reads from it.
    fclose(in);
    fclose(out);
    stop = true;
    drain.join();
    close(master);
    close(slave);
}
BENCHMARK(BM_FullRedrawToPty)->Unit(benchmark::kMillisecond);

} // namespace
