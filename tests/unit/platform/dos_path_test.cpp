/*
 * Checks how DOS paths become host paths and how output names are formed. A drive letter is
 * replaced by the directory in its VOSK_DRIVE variable, dots are resolved by text alone, and then
 * names that exist are matched whatever their case. The fixture maps D: to a temporary tree, so
 * these lookups meet real files. The helper tests at the end work on strings and need no such
 * tree.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "env_guard.h"

namespace fs = std::filesystem;
using namespace vosk;

namespace {

// A drive D: over a fresh temporary directory holding
//   Data/File.TXT, Mixed/ABC.txt, Mixed/abc.TXT
class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the final name into it.
        char pattern[] = "/tmp/vosk_path_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "Data");
        fs::create_directories(root_ / "Mixed");
        for (const char *name : {"Data/File.TXT", "Mixed/ABC.txt", "Mixed/abc.TXT"})
            std::ofstream(root_ / name) << "x";
        driveD_.emplace("VOSK_DRIVE_D", root_.c_str());
    }
    void TearDown() override {
        driveD_.reset();
        fs::remove_all(root_);
    }
    std::string d(const std::string &rest) const { return root_.string() + "/" + rest; }

    fs::path root_;
    std::optional<EnvGuard> driveD_;
};

TEST_F(DosPathTest, LexicalMapping) {
    EnvGuard noQ("VOSK_DRIVE_Q", nullptr);
    // Going above a drive's root or the host root gives nothing, while a relative path may climb:
    // in a\..\..\b the first step back cancels a, the second stays and gives ../b. A separator at
    // the end is kept.
    struct Case {
        const char *dos;
        std::optional<std::string> host;
    } cases[] = {
        {"D:\\NEW\\OUT.JED", d("NEW/OUT.JED")},
        {"d:/new\\out.jed", d("new/out.jed")},
        {"D:", d("")},
        {"D:x.pla", d("x.pla")},
        {"D:\\a\\.\\b\\..\\c", d("a/c")},
        {"D:\\dir\\", d("dir/")},
        {"D:\\a\\b\\..\\..\\c", d("c")},
        {"D:\\..", std::nullopt},
        {"D:\\a\\..\\..\\c", std::nullopt},
        {"Q:\\x", std::nullopt},
        {"", std::nullopt},
        {"sub\\dir/file.pla", "sub/dir/file.pla"},
        {"..\\up.pla", "../up.pla"},
        {"a\\..\\..\\b", "../b"},
        {".", "."},
        {".\\", "./"},
        {"\\vosk_no_such_dir\\x", "/vosk_no_such_dir/x"},
        {"/a/../../x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dosToHostPath(c.dos), c.host) << c.dos;
}

TEST_F(DosPathTest, DriveCDefaultsToHomeAndVariableWins) {
    {
        EnvGuard noC("VOSK_DRIVE_C", nullptr);
        EnvGuard home("HOME", "/vosk_home");
        EXPECT_EQ(dosToHostPath("c:\\VOSKAN\\DAT\\"), "/vosk_home/.voskan/drive_c/VOSKAN/DAT/");
        // With neither the drive variable nor HOME there is no place for C:, so the result is
        // empty.
        EnvGuard noHome("HOME", nullptr);
        EXPECT_EQ(dosToHostPath("C:\\x"), std::nullopt);
    }
    EnvGuard c("VOSK_DRIVE_C", root_.c_str());
    EXPECT_EQ(dosToHostPath("C:\\DATA\\FILE.TXT"), d("Data/File.TXT"));
}

TEST_F(DosPathTest, ExistingNamesFoundWhateverTheirCase) {
    // Abc.Txt matches both files in Mixed but equals neither. ABC.txt sorts first, as capitals
    // come before small letters, so the result does not depend on the order in which the directory
    // is read.
    struct Case {
        const char *dos;
        std::string host;
    } cases[] = {
        {"D:\\DATA\\FILE.TXT", d("Data/File.TXT")},
        {"D:\\data\\file.txt", d("Data/File.TXT")},
        {"D:\\DATA\\", d("Data/")},
        // Exact spelling first, else the first match in sorted order.
        {"D:\\Mixed\\abc.TXT", d("Mixed/abc.TXT")},
        {"D:\\MIXED\\Abc.Txt", d("Mixed/ABC.txt")},
        // Missing names keep the given spelling, as does everything below.
        {"D:\\DATA\\New.Out", d("Data/New.Out")},
        {"D:\\NoDir\\DATA\\FILE.TXT", d("NoDir/DATA/FILE.TXT")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dosToHostPath(c.dos), c.host) << c.dos;

    EXPECT_EQ(findCaseInsensitive(d("DATA/file.TXT")), d("Data/File.TXT"));
    EXPECT_EQ(findCaseInsensitive(d("mixed/")), d("Mixed/"));
    // Takes host paths, so a backslash is part of the name and not a separator.
    EXPECT_EQ(findCaseInsensitive(d("Data/back\\slash")), d("Data/back\\slash"));

    std::error_code ec;
    fs::path cwd = fs::current_path();
    // Relative names are looked up from the working directory, which belongs to the whole process.
    // It is set back before TearDown deletes the tree.
    fs::current_path(root_);
    EXPECT_EQ(dosToHostPath("data\\FILE.txt"), "Data/File.TXT");
    EXPECT_EQ(findCaseInsensitive("MIXED/abc.txt"), "Mixed/ABC.txt");
    fs::current_path(cwd, ec);
}

TEST(DosPathHelpers, ProgramPathsAndJoins) {
    // The path is cut after its last separator of either kind; without a separator it comes back
    // whole.
    struct Case {
        const char *argv0;
        const char *dir;
    } cases[] = {
        {"C:\\VOSKAN\\EXE\\VOSKFITR.EXE", "C:\\VOSKAN\\EXE\\"},
        {"/opt/vosk/bin/VOSKFITR", "/opt/vosk/bin/"},
        {"bin/sub\\VOSKFITR", "bin/sub\\"},
        {"VOSKFITR", "VOSKFITR"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dirOfProgramPath(c.argv0), c.dir) << c.argv0;

    EXPECT_TRUE(endsWithSeparator("a\\"));
    EXPECT_TRUE(endsWithSeparator("a/"));
    EXPECT_FALSE(endsWithSeparator("a"));
    EXPECT_FALSE(endsWithSeparator(""));
    // The separator is added only if the first part lacks one, and an empty first part adds none,
    // so "y" does not turn into an absolute path.
    EXPECT_EQ(joinPath("C:\\VOSKAN", "DAT\\", '\\'), "C:\\VOSKAN\\DAT\\");
    EXPECT_EQ(joinPath("C:\\VOSKAN\\", "DAT\\", '\\'), "C:\\VOSKAN\\DAT\\");
    EXPECT_EQ(joinPath("/x/", "y"), "/x/y");
    EXPECT_EQ(joinPath("", "y"), "y");
}

// Every output goes beside the input file, named after the design's name.
TEST(DosPathHelpers, OutputsGoBesideTheInputFile) {
    // The directory comes from the input, the base name from the design name without its own
    // directory and cut at its first dot: top.v2.pla gives top.rpt. Dots in a directory such as
    // v.2 do not count.
    struct Case {
        const char *input, *name, *out;
    } cases[] = {
        {"c.pla", "c.pla", "c.rpt"},
        {"./c.pla", "./c.pla", "c.rpt"},
        {"../proj/c.pla", "../proj/c.pla", "../proj/c.rpt"},
        {"../proj/c.pla", "top.v2.pla", "../proj/top.rpt"},
        {"../proj/c.pla", "C:\\x\\top.pla", "../proj/top.rpt"},
        {"C:\\v.2\\des.pla", "des.pla", "C:\\v.2\\des.rpt"},
        {"C:des.pla", "des.pla", "C:des.rpt"},
        {"d.1/x.pla", "noext", "d.1/noext.rpt"},
        {"/abs/dir/x.pla", "a.b.c", "/abs/dir/a.rpt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(designOutputName(c.input, c.name, ".rpt"), c.out) << c.input << " " << c.name;
}

TEST(DosPathHelpers, ProgramDirectoryHoldsThisTest) {
    std::string dir = programDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // Finding the running test there shows that the directory is the real one and not merely well
    // formed.
    EXPECT_TRUE(fs::exists(dir + program_invocation_short_name)) << dir;
}

} // namespace
