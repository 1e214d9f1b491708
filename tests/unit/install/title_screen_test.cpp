/*
 * Shows the installer's title image through a backend that captures what is painted, and checks
 * the rows, attribute and cursor it ends up with. The fixture queues one key, which lets the
 * screen return and also reveals whether a key was read at all. Image files of chosen lengths are
 * written to the scratch copy of the first disk.
 */
#include "install/title_screen.h"

#include "capturing_backend.h"
#include "install_fixture.h"

using namespace vosk::install;
using namespace vosk::install::test;
using namespace vosk::tui;

namespace {

class TitleScreenTest : public InstallFixture {
protected:
    TitleScreenTest() {
        auto backend = std::make_unique<CapturingBackend>();
        // Taken before the move, since the kit owns the backend afterwards; the pointer is good
        // for as long as kit_ lives.
        backend_ = backend.get();
        kit_ = std::make_unique<Kit>(std::move(backend));
        backend_->push('x');
    }
    // A screen image of n bytes after the header: cell i shows 'A' + i / 80 in attribute 1Eh.
    void image(size_t cells, size_t extraBytes = 0) {
        std::string bytes = "\xFD\x00\xB8\x00\x00\xA0\x0F";
        bytes.resize(7);
        for (size_t i = 0; i < cells; ++i) {
            bytes += char('A' + (i / 80) % 26);
            bytes += '\x1E';
        }
        bytes += std::string(extraBytes, 'z');
        dir_.write("disks/DISK1/VOSKAN.SCR", bytes);
        dir_.write("disks/DISK1/voskan.pcx", "\x0A\x05");
    }

    CapturingBackend *backend_;
    std::unique_ptr<Kit> kit_;
};

TEST_F(TitleScreenTest, FullImageFillsRowsZeroToTwentyThree) {
    // 2000 cells are 25 rows of 80, but at most 1920 are shown, 24 rows. The last one is row 23,
    // filled with 'A' + 23 = 'X', and row 24 keeps its text.
    image(2000); // 4007 bytes
    Window below(WindowSpec(24, 0, 1, 80));
    below.show(kit_->screen());
    below.write(0, 0, "row 24 stays");
    EXPECT_EQ(showTitleScreen(*kit_, installer_), 1);
    EXPECT_EQ(backend_->rows()[0], std::string(80, 'A'));
    EXPECT_EQ(backend_->rows()[23], std::string(80, 'X'));
    EXPECT_EQ(backend_->rows()[24].substr(0, 12), "row 24 stays");
    EXPECT_EQ(backend_->cursor, std::make_pair(23, 35));
    EXPECT_EQ(backend_->topLeftAttr, 0x1E);
    EXPECT_EQ(backend_->pending(), 0u);
    EXPECT_EQ(kit_->screen().rowText(0), std::string(80, ' ')); // taken down after the key
}

TEST_F(TitleScreenTest, ShortAndLongImagesShowTheirWholeCells) {
    // Sizes up to the 7-byte header give 0 and half a cell does not count: 8 bytes give 0, and 178
    // bytes leave 171 for 85 cells. The count stops at 1920.
    EXPECT_EQ(titleCellCount(0), 0u);
    EXPECT_EQ(titleCellCount(7), 0u);
    EXPECT_EQ(titleCellCount(8), 0u);
    EXPECT_EQ(titleCellCount(7 + 2 * 85 + 1), 85u);
    EXPECT_EQ(titleCellCount(4007), 1920u);
    EXPECT_EQ(titleCellCount(100000), 1920u);

    // 80 cells fill row 0 and the other five start row 1; the odd byte behind them must not
    // appear.
    image(85, 1);
    EXPECT_EQ(showTitleScreen(*kit_, installer_), 1);
    EXPECT_EQ(backend_->rows()[0], std::string(80, 'A'));
    EXPECT_EQ(backend_->rows()[1], "BBBBB" + std::string(75, ' '));
}

TEST_F(TitleScreenTest, BothImagesMustBeOnTheDisk) {
    dir_.write("disks/DISK1/voskan.pcx", "pcx");
    EXPECT_EQ(showTitleScreen(*kit_, installer_), 0);
    std::filesystem::remove(dir_ / "disks/DISK1/voskan.pcx");
    image(2000);
    // image() writes both files, so the second one has to be removed again.
    std::filesystem::remove(dir_ / "disks/DISK1/voskan.pcx");
    EXPECT_EQ(showTitleScreen(*kit_, installer_), 0);
    EXPECT_EQ(backend_->pending(), 1u); // no key was read
    EXPECT_EQ(detectAdapter(), 1);
}

} // namespace
