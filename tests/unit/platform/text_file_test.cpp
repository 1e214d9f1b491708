/*
 * Checks the line reader, the CR LF writer and converter, and the rule for which files may be
 * opened. The line-end cases go through readAll, which wraps a string in a stream and collects
 * lines until readLine returns false. The other file tests use real paths, because there the bytes
 * on disk or the kind of file decide the result.
 */
#include "platform/text_file.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using namespace vosk;

namespace {

std::vector<std::string> readAll(const std::string &content) {
    // fmemopen works directly on this memory, so it needs a writable copy that lives until the
    // stream is closed.
    std::string buffer = content;
    std::FILE *f = fmemopen(buffer.data(), buffer.size(), "rb");
    if (f == nullptr) // fmemopen refuses an empty buffer on some systems
        f = std::tmpfile();
    std::vector<std::string> lines;
    TextLineReader reader(f);
    std::string line;
    while (reader.readLine(line))
        lines.push_back(line);
    // readLine returns false at the end of the input, so this separate check tells a normal end
    // from a read error.
    EXPECT_FALSE(reader.failed());
    std::fclose(f);
    return lines;
}

TEST(TextLineReader, LineEnds) {
    using Lines = std::vector<std::string>;
    // A CR is dropped only right before a LF, and a last line needs no LF. Bytes 0x1A are dropped
    // as a run at the very end of the content and kept elsewhere, so "a\n\x1A\nb" gives three
    // lines.
    struct Case {
        // A std::string with an explicit length can hold the case with a NUL byte, where a plain
        // literal would be cut short.
        std::string content;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"\n\r\n", {"", ""}},
        {"a\rb\r\n", {"a\rb"}},
        {"a\r\n\x1A", {"a"}},
        {"a\x1A", {"a"}},
        {"a\n\x1A\x1A\x1A", {"a"}},
        {"\x1A", {}},
        {"a\x1A"
         "b\n\x1A",
         {"a\x1A"
          "b"}},
        {"a\n\x1A\nb", {"a", "\x1A", "b"}},
        {std::string(5000, 'x') + "\r\ny", {std::string(5000, 'x'), "y"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readAll(c.content), c.lines) << testing::PrintToString(c.content);
}

TEST(TextLineReader, OpensByPathAndWritesCrLf) {
    char name[] = "/tmp/vosk_text_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::FILE *out = fdopen(fd, "wb");
    EXPECT_TRUE(writeCrLfLine(out, "first"));
    EXPECT_TRUE(writeCrLfLine(out, ""));
    std::fclose(out);

    std::FILE *raw = std::fopen(name, "rb");
    char bytes[16] = {};
    size_t n = std::fread(bytes, 1, sizeof bytes, raw);
    std::fclose(raw);
    EXPECT_EQ(std::string(bytes, n), "first\r\n\r\n");

    // The braces matter: with parentheses this line would declare a function taking a parameter
    // called name.
    TextLineReader reader{std::string(name)};
    ASSERT_TRUE(reader.isOpen());
    std::string line;
    EXPECT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(reader.readLine(line));
    // An empty line still returns true; only the return value tells it from the end of the file.
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.readLine(line));
    std::remove(name);

    TextLineReader missing{std::string("/tmp/vosk_no_such_dir/x.txt")};
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.readLine(line));
}

// Only a regular file opens; anything else is refused at once, a FIFO
// without a writer included (a blocking open would wait here for ever).
TEST(OpenForReading, OnlyARegularFileOpens) {
    test::ScratchDir dir;
    dir.write("plain.txt", "x\n");
    // The type of the link's target counts, so a link to a regular file opens.
    ASSERT_EQ(symlink((dir / "plain.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "sub.txt").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error; // 0: opens
    } cases[] = {
        {dir / "plain.txt", 0}, {dir / "link.txt", 0},  {dir / "sub.txt", EISDIR},
        {dir / "fifo.txt", EINVAL}, {"/dev/null", EINVAL}, {dir / "none.txt", ENOENT},
    };
    for (const Case &c : cases) {
        // Cleared so that an error left by the previous case cannot pass for this one's.
        errno = 0;
        std::FILE *f = openForReading(c.path, "rb");
        EXPECT_EQ(f != nullptr, c.error == 0) << c.path;
        if (f != nullptr) {
            EXPECT_EQ(std::fgetc(f), 'x') << c.path; // reads as a blocking stream again
            std::fclose(f);
        } else {
            EXPECT_EQ(errno, c.error) << c.path;
        }
        EXPECT_EQ(TextLineReader(c.path).isOpen(), c.error == 0) << c.path;
    }
}

} // namespace

namespace {

TEST(WithCrLf, EveryLineFeed) {
    EXPECT_EQ(withCrLf(""), "");
    EXPECT_EQ(withCrLf("\n\n"), "\r\n\r\n");
    EXPECT_EQ(withCrLf("a\nb"), "a\r\nb");
}

} // namespace
