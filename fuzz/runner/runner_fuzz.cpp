// Arbitrary settings and tree files through the runner's settings reader,
// its derived values, the tree-file flags and every command builder. An input
// is a settings file, optionally followed by a line "%%TREE" and a tree file;
// its first byte also picks the first program code. The settings are the
// design's own file in a scratch directory.
#include "chain/runner/command_lines.h"
#include "chain/runner/run_log.h"
#include "chain/runner/runner.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vosk;

namespace {

// Calls abort instead of assert, so the check also holds in a build with NDEBUG and the fuzzer
// records a crash.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// Requires the line to end with tail, so no text from the input may follow it. The size test has
// to come first: on a shorter line the subtraction would wrap around and compare would throw.
void checkCommand(const ToolCommand &c, const char *tail) {
    std::string line = c.line();
    check(line.size() >= std::char_traits<char>::length(tail));
    check(line.compare(line.size() - std::char_traits<char>::length(tail), std::string::npos, tail) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string scratch;
    if (scratch.empty()) {
        char pattern[] = "/tmp/vosk_runner_fuzz_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        scratch = pattern;
    }
    const std::string design = scratch + "/design.pds";
    std::string input(reinterpret_cast<const char *>(data), size);
    std::string settings = input, tree;
    // cut is the newline before the marker. The settings keep that newline and the tree starts
    // after the marker's 8 characters: with cut at 10, the settings are bytes 0 to 10 and the tree
    // begins at 18. Without a marker the whole input is settings and the tree stays empty.
    size_t cut = input.find("\n%%TREE\n");
    if (cut != std::string::npos) {
        settings = input.substr(0, cut + 1);
        tree = input.substr(cut + 8);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // readRunnerSetup runs.
    std::ofstream(scratch + "/design.vkn", std::ios::binary | std::ios::trunc) << settings;

    static const int firstCodes[] = {0, 5, 9, 13, 16, 21, 50};
    // The remainder matches the table's 7 entries: a first byte of 65 gives index 2, so code 9. An
    // empty input takes 5.
    int firstCode = size > 0 ? firstCodes[data[0] % 7] : 5;
    RunnerSetup s;
    readRunnerSetup(s, firstCode, firstCode == 21 ? scratch + "/design.vkn" : design);
    check(s.registerType <= 6);

    std::string firstLine = tree.substr(0, tree.find('\n'));
    for (int step = 0; step <= 5; ++step) {
        int next = nextStepByFlags(firstLine, step, 9);
        // 9 is the fallback passed in. Any other result must be a later step, at most 4, so a run
        // can't repeat a step or go back; from step 4 on, just 9 passes.
        check(next == 9 || (next > step && next <= 4));
    }
    int expansion = nextStepByFlags(firstLine, 0, 3);
    check(expansion >= 1 && expansion <= 3);

    CommandNames n;
    n.program = "/p/TOOL.EXE";
    n.design = "design.pds";
    n.tree = "design.TRE";
    n.fitDesign = "design.pla";
    n.devN = firstLine.substr(0, 8);
    n.outFn = settings.substr(0, 12);
    // Reports every file as present, so the commands don't depend on what is on the disk.
    n.fileExists = [](const std::string &) { return true; };
    for (int code : {0, 1, 2, 3, 4, 6, 7, 9, 11, 50})
        check(oneEquationOption(s, code).empty() || oneEquationOption(s, code) == " -1eqn");
    n.optionText = jedecOptionText(firstLine, 13);
    checkCommand(buildParserCommand(s, n), " -lis sp.log -log sp.@@1");
    checkCommand(buildPairCommand(s, n), " -log sp.log");
    checkCommand(buildExpansionCommand(s, n), " -log sp.log");
    checkCommand(buildMinimizerCommand(s, n), " -log sp.log");
    checkCommand(buildFitterCommand(s, n), " -log sp.log");
    for (int code : {6, 7, 9, 50})
        checkCommand(buildSimulatorCommand(s, n, code), " -log sp.log");
    checkCommand(buildLogOnlyCommand(n), " -log sp.log");
    checkCommand(buildJedecCommand(n, 13), " -log sp.log");
    checkCommand(buildJedecCommand(n, 10), " -log sp.log");
    checkCommand(buildListingCommand(n), " -log sp.log");
    checkCommand(buildTreToPlaCommand(n), " -log sp.log");
    checkCommand(buildBackAnnotateCommand(n), " -log tmp_file.@@1");
    checkCommand(buildSigviewCommand("/p/", n.design, 14), " -TXT");
    checkCommand(buildDesignGeneratorCommand(s, n.outFn, "/p/dat/"), " -log sp.log");
    checkCommand(buildJtagDownloadCommand(s, n.outFn), " -o status.jtg");
    buildOutFnCommand(n.outFn);
    buildSimPrepCommand("/p/", n);
    // Passes the tree line by line without its newline; at moves past the newline, so empty lines
    // can't stall the loop.
    for (size_t at = 0; at < tree.size();) {
        size_t end = tree.find('\n', at);
        isSuccessLine(std::string_view(tree).substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? tree.size() : end + 1;
    }
    return 0;
}
