// Runs every case of tests/e2e/cases/*.cases as one GoogleTest test: lays out a
// scratch directory, starts the program with fork/exec and checks its exit
// code, standard output and the files it leaves.
#include "tests/e2e/case_run.h"
#include "tests/e2e/case_table.h"
#include "tests/support/jedec_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vosk::e2e;

namespace {

// One case as a GoogleTest test. main registers a factory for each case, and TestBody runs the
// program once and then judges all checks against that single result. The checks use EXPECT
// macros, so one failure does not hide the later ones.
class CaseTest : public testing::Test {
public:
    explicit CaseTest(Case c) : c_(std::move(c)) {}
    void TestBody() override {
        // The name already carries the suite prefix that main adds, so equal case names in two
        // case files get separate directories.
        fs::path scratch = fs::path(VOSK_RUN_DIR).parent_path() / "tests" / "e2e-scratch" / c_.name;
        // Cleared before the run and not after it: files of an earlier run cannot satisfy a check,
        // and those of this run stay for inspection.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        RunResult r = runCase(c_, scratch);
        // Adds the file and line of the case header to each failure reported below.
        SCOPED_TRACE(c_.source);
        const fs::path work = scratch / "work";
        // A copy, because the expected text is rewritten with the scratch path while c_ stays as
        // loaded.
        for (auto k : c_.checks) {
            k.text = substitute(k.text, scratch);
            if (k.kind == "exit") {
                EXPECT_EQ(r.exitCode, std::stoi(k.text)) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
            } else if (k.kind == "stdout-has") {
                EXPECT_NE(r.out.find(k.text), std::string::npos) << "missing [" << k.text << "] in stdout:\n" << r.out;
            } else if (k.kind == "stdout-lacks") {
                EXPECT_EQ(r.out.find(k.text), std::string::npos) << "unexpected [" << k.text << "] in stdout:\n"
                                                                 << r.out;
            } else if (k.kind == "stdout-is") {
                EXPECT_EQ(r.out, k.text);
            } else if (k.kind == "stdout-starts") {
                // substr stops at the end of a shorter output, which then compares unequal instead
                // of throwing.
                EXPECT_EQ(r.out.substr(0, k.text.size()), k.text) << r.out;
            } else if (k.kind == "stdout-count") {
                size_t n = 0;
                // The search resumes one character on, so overlapping matches count: "aa" occurs
                // twice in "aaa".
                for (size_t at = r.out.find(k.text); at != std::string::npos; at = r.out.find(k.text, at + 1))
                    ++n;
                EXPECT_EQ(n, std::stoul(k.target)) << "[" << k.text << "] in stdout:\n" << r.out;
            } else if (k.kind == "stderr-is") {
                EXPECT_EQ(r.err, k.text);
            } else if (k.kind == "stderr-has") {
                EXPECT_NE(r.err.find(k.text), std::string::npos) << "missing [" << k.text << "] in stderr:\n" << r.err;
            } else {
                // The remaining kinds name a path below the work directory. A missing file reads
                // as an empty body, so the kinds that depend on its presence test `exists`
                // themselves.
                fs::path p = work / k.target;
                bool exists = fs::exists(p);
                std::string body = exists ? readFile(p) : "";
                if (k.kind == "dir-empty") {
                    EXPECT_TRUE(fs::is_directory(p) && fs::is_empty(p)) << p;
                } else if (k.kind == "dir-is") {
                    // Exactly these names (sorted, blank-separated): no temporary left behind.
                    std::vector<std::string> names;
                    if (fs::is_directory(p))
                        for (const auto &e : fs::directory_iterator(p))
                            names.push_back(e.path().filename().string());
                    // directory_iterator promises no order. Sorted, the files b.log and a.pla are
                    // listed as "a.pla b.log", the form the case has to give.
                    std::sort(names.begin(), names.end());
                    std::string listed;
                    for (const std::string &n : names)
                        listed += (listed.empty() ? "" : " ") + n;
                    EXPECT_EQ(listed, k.text) << p;
                } else if (k.kind == "file-unchanged") {
                    EXPECT_TRUE(exists) << p;
                    // Compared inside EXPECT_TRUE so that a failure prints at most 400 bytes of
                    // the file rather than both contents.
                    EXPECT_TRUE(body == r.before[k.target]) << p << " changed by the run:\n" << body.substr(0, 400);
                } else if (k.kind == "file-exists") {
                    EXPECT_TRUE(exists) << p;
                } else if (k.kind == "file-absent") {
                    EXPECT_FALSE(exists) << p;
                } else if (k.kind == "file-has") {
                    EXPECT_NE(body.find(k.text), std::string::npos) << "missing [" << k.text << "] in " << p << ":\n"
                                                                    << body;
                } else if (k.kind == "file-lacks") {
                    EXPECT_EQ(body.find(k.text), std::string::npos) << "unexpected [" << k.text << "] in " << p;
                } else if (k.kind == "file-is") {
                    EXPECT_EQ(body, k.text) << p;
                } else if (k.kind == "file-matches") {
                    // Byte for byte against a golden file of tests/fixtures, in
                    // which @RUN@ stands for the runnable tree and @SCRATCH@ for
                    // the case's scratch directory.
                    // With VOSK_UPDATE_GOLDEN=1 an existing output replaces the golden file.
                    const fs::path golden = fs::path(VOSK_SOURCE_DIR) / "tests/fixtures" / k.text;
                    EXPECT_TRUE(exists) << p;
                    const char *update = std::getenv("VOSK_UPDATE_GOLDEN");
                    // The masked text is written, so the golden file holds no path of this
                    // machine. The comparison below then reads the file just written.
                    if (exists && update != nullptr && std::string(update) == "1")
                        writeFile(golden, maskDirectories(body, scratch), false);
                    EXPECT_EQ(maskDirectories(body, scratch), readFile(golden)) << p << " differs from " << golden;
                } else if (k.kind == "file-jedec") {
                    // The tests' own JEDEC reader accepts it; the text, when given, is its QF.
                    const vosk::test::JedecContents jed = vosk::test::readJedecText(body);
                    EXPECT_TRUE(exists) << p;
                    EXPECT_EQ(jed.error, "") << p;
                    // Without a text only the reader's verdict counts.
                    if (!k.text.empty()) {
                        EXPECT_EQ(jed.qf, std::stoul(k.text)) << p;
                    }
                } else if (k.kind == "file-jedutil") {
                    const int rc = vosk::test::runJedutil(p.string(), (scratch / "jedutil.bin").string());
                    // -1 stands for a missing tool and does not fail the case; any other nonzero
                    // result does.
                    if (rc == -1)
                        std::printf("jedutil is not installed: %s not converted\n", p.c_str());
                    else
                        EXPECT_EQ(rc, 0) << "jedutil -convert refuses " << p;
                } else if (k.kind == "file-starts") {
                    EXPECT_EQ(body.substr(0, k.text.size()), k.text) << p << ":\n" << body;
                } else if (k.kind == "file-ends") {
                    // The length is tested first, as the unsigned subtraction would wrap for a
                    // shorter body. With 10 bytes and a text of 3, the comparison starts at 7.
                    EXPECT_TRUE(body.size() >= k.text.size() &&
                                body.compare(body.size() - k.text.size(), k.text.size(), k.text) == 0)
                        << p << " ends:\n"
                        << body.substr(body.size() > 400 ? body.size() - 400 : 0);
                }
            }
        }
    }

private:
    Case c_;
};

} // namespace

// The tests come from data, so they are registered at run time, which has to happen before
// RUN_ALL_TESTS. An error in one case file ends the program with 1 before a single test has run.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    fs::path dir = fs::path(VOSK_SOURCE_DIR) / "tests/e2e/cases";
    std::vector<fs::path> files;
    for (auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".cases")
            files.push_back(e.path());
    // The directory's own order is unspecified; sorting registers the suites in the same order
    // each time.
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
        std::string error;
        auto cases = loadCaseFile(f.string(), error);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::string suite = f.stem().string();
        for (auto &c : cases) {
            std::string name = c.name;
            // A name such as "fit a-b" becomes fit_a_b. The cast matters because isalnum is
            // undefined for negative char values.
            std::replace_if(
                name.begin(), name.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
            // This longer name is for the scratch directory; GoogleTest gets the suite and the
            // short name separately.
            c.name = suite + "_" + name;
            // The lambda holds its own copy of the case: `cases` is gone after this iteration,
            // while the factory is called later from RUN_ALL_TESTS. GoogleTest deletes the object
            // it gets.
            testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, f.c_str(), 0,
                                  [c]() -> testing::Test * { return new CaseTest(c); });
        }
    }
    return RUN_ALL_TESTS();
}
