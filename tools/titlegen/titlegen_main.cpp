// Writes the installer's title images into a directory:
// - VOSKAN.SCR, a saved text screen: the 7-byte BSAVE header (FDh, segment
//   B800h, offset 0, length 4000) and 80x25 cells of a CP437 character and a
//   PC attribute: a double-line frame with the product's name and version,
//   the product line and "Press any key to continue";
// - VOSKAN.PCX, a small 256-colour PCX picture (version 5, run-length
//   encoded, VGA palette at its end) of the same colours.
// Each file is written beside its final name and renamed into place.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 25, kCols = 80;

bool writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

std::vector<uint8_t> textScreen() {
    std::vector<uint8_t> cells(size_t(kRows) * kCols * 2);
    auto put = [&](int row, int col, uint8_t ch, uint8_t attr) {
        size_t at = (size_t(row) * kCols + size_t(col)) * 2;
        cells[at] = ch;
        cells[at + 1] = attr;
    };
    auto text = [&](int row, const std::string &s, uint8_t attr) {
        int col = (kCols - int(s.size())) / 2;
        for (size_t i = 0; i < s.size(); ++i)
            put(row, col + int(i), uint8_t(s[i]), attr);
    };
    const uint8_t field = 0x1F, frame = 0x1E; // white and yellow on blue
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            put(r, c, ' ', field);
    for (int c = 1; c < kCols - 1; ++c) {
        put(0, c, 0xCD, frame);
        put(kRows - 2, c, 0xCD, frame);
    }
    for (int r = 1; r < kRows - 2; ++r) {
        put(r, 0, 0xBA, frame);
        put(r, kCols - 1, 0xBA, frame);
    }
    put(0, 0, 0xC9, frame);
    put(0, kCols - 1, 0xBB, frame);
    put(kRows - 2, 0, 0xC8, frame);
    put(kRows - 2, kCols - 1, 0xBC, frame);
    text(7, "VOSKAN 1.3", 0x1E);
    text(10, "Design tools for the VOSK family of CPLDs", field);
    text(12, "from the product-term file to the JEDEC fuse map", field);
    text(21, "Press any key to continue", 0x1B);
    // Row 24 is not shown; it keeps a plain line.
    for (int c = 0; c < kCols; ++c)
        put(kRows - 1, c, ' ', 0x07);

    std::vector<uint8_t> file = {0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};
    file.insert(file.end(), cells.begin(), cells.end());
    return file;
}

std::vector<uint8_t> pcxPicture() {
    constexpr int width = 64, height = 16;
    std::vector<uint8_t> file(128, 0);
    auto word = [&](size_t at, int v) {
        file[at] = uint8_t(v & 0xFF);
        file[at + 1] = uint8_t(v >> 8);
    };
    file[0] = 0x0A; // manufacturer
    file[1] = 5;    // version with a 256-colour palette
    file[2] = 1;    // run-length encoding
    file[3] = 8;    // bits per pixel
    word(8, width - 1);
    word(10, height - 1);
    word(12, 72);
    word(14, 72);
    file[65] = 1; // planes
    word(66, width);
    word(68, 1); // colour palette
    // Blue with a band of yellow blocks across the middle.
    auto colourAt = [](int x, int y) { return uint8_t(y >= 4 && y < 12 && (x / 8) % 2 == 0 ? 14 : 1); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            uint8_t colour = colourAt(x, y);
            int run = 1;
            while (x + run < width && run < 63 && colourAt(x + run, y) == colour)
                ++run;
            file.push_back(uint8_t(0xC0 | run));
            file.push_back(colour);
            x += run;
        }
    }
    file.push_back(0x0C);
    const uint8_t pc[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                               {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                               {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                               {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            file.push_back(i < 16 ? pc[i][k] : 0);
    return file;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vosktitle <directory>\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!writeFile(dir / "VOSKAN.SCR", textScreen()) || !writeFile(dir / "VOSKAN.PCX", pcxPicture())) {
        std::fprintf(stderr, "vosktitle: cannot write the title images into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
