// The before/after comparison of the fitter's outputs: runs VOSKFITR on every
// design we have (the fit benchmark's generated designs, the core
// benchmark's design, the examples, the collected designs of
// bench/compare/designs and every VOSKFITR run of the end-to-end cases, with
// the options those cases give) and records a digest of every file the run
// leaves, of its standard output and error and of its exit code. Given the
// directory of an earlier run, it compares: a change that must not change
// what the fitter writes is checked by a run before it and a run after it.
//
//   fit_compare [--slow] [--only TEXT] OUT [BEFORE]
//
// OUT receives digests.txt (design, file, digest, size), runs.txt (exit code,
// attempts and CPU time of each design) and files/<design>/<file>, the
// recorded outputs for a diff. The calendar clock is fixed (VOSK_TEST_TIME,
// TZ=UTC) where a case does not set it, so dates and elapsed times do not
// vary; the scratch directory and the runnable tree are masked. Both runs
// must come from the same build tree: the runs happen in one fixed scratch
// directory beside it, so paths in messages keep their length. --slow runs
// only the designs of bench/compare/designs/slow (minutes each), which the
// plain run leaves out; --only keeps the designs whose name holds TEXT.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/core/full_design.h"
#include "bench/fit/fit_designs.h"
#include "tests/e2e/case_run.h"
#include "tests/e2e/case_table.h"

namespace {

namespace fs = std::filesystem;
using vosk::e2e::Case;

// A run of VOSKFITR on one design file with the log beside it.
Case designRun(const std::string &name, const std::string &file, const std::string &text) {
    Case c;
    c.name = name;
    vosk::e2e::FileSetup f;
    f.name = file;
    f.text = text;
    f.binary = true; // as it stands
    c.files.push_back(f);
    const std::string stem = file.substr(0, file.rfind('.'));
    c.argv = {"VOSKFITR", file, "-log", stem + ".log"};
    return c;
}

std::vector<fs::path> sortedFiles(const fs::path &dir, const std::string &extension) {
    std::vector<fs::path> out;
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() == extension)
                out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

void addDesignFiles(std::vector<Case> &cases, const std::string &group, const fs::path &dir) {
    for (const fs::path &p : sortedFiles(dir, ".pla"))
        cases.push_back(designRun(group + "/" + p.stem().string(), p.filename().string(), vosk::e2e::readFile(p)));
}

std::vector<Case> collect(bool slow, std::string &error) {
    const fs::path source = VOSK_SOURCE_DIR;
    std::vector<Case> cases;
    if (slow) {
        addDesignFiles(cases, "collected", source / "bench/compare/designs/slow");
        return cases;
    }
    auto addShapes = [&](const auto &shapes) {
        for (const vosk::bench::FitShape &shape : shapes) {
            const std::string name = vosk::bench::fitDesignName(shape);
            cases.push_back(designRun("bench/" + name, name + ".pla", vosk::bench::generateFitDesign(shape)));
        }
    };
    addShapes(vosk::bench::kFitShapes);
    addShapes(vosk::bench::kFeedbackShapes);
    cases.push_back(designRun("bench/core865", "core865.pla", vosk::bench::generateDesign()));
    addDesignFiles(cases, "example", source / "examples");
    addDesignFiles(cases, "collected", source / "bench/compare/designs");
    for (const fs::path &file : sortedFiles(source / "tests/e2e/cases", ".cases")) {
        for (Case &c : vosk::e2e::loadCaseFile(file.string(), error)) {
            if (c.argv.empty() || c.argv[0] != "VOSKFITR")
                continue;
            std::string name = c.name;
            std::replace_if(
                name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
            c.name = "case/" + file.stem().string() + "/" + name;
            cases.push_back(std::move(c));
        }
        if (!error.empty())
            return {};
    }
    return cases;
}

std::string digest(const std::string &text) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string firstMatch(const std::string &text, const std::regex &pattern) {
    std::smatch m;
    return std::regex_search(text, m, pattern) ? m[1].str() : std::string("-");
}

struct Output {
    std::string file, text;
};

// Every file of the work directory (by relative path) and the run's streams.
std::vector<Output> outputsOf(const fs::path &scratch, const vosk::e2e::RunResult &r) {
    std::vector<Output> out{{"(exit)", std::to_string(r.exitCode) + "\n"}, {"(stdout)", r.out}, {"(stderr)", r.err}};
    const fs::path work = scratch / "work";
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(work))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files)
        out.push_back({fs::relative(p, work).generic_string(), vosk::e2e::readFile(p)});
    for (Output &o : out)
        o.text = vosk::e2e::maskDirectories(o.text, scratch);
    return out;
}

using Digests = std::map<std::string, std::map<std::string, std::string>>; // design -> file -> digest

Digests loadDigests(const fs::path &path) {
    Digests d;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string design, file, hash;
        if (std::getline(words, design, '\t') && std::getline(words, file, '\t') && std::getline(words, hash, '\t'))
            d[design][file] = hash;
    }
    return d;
}

// The differences of the designs run now; 0 when there are none.
int compare(const Digests &before, const Digests &now) {
    int differences = 0;
    size_t files = 0;
    for (const auto &[design, outputs] : now) {
        const auto old = before.find(design);
        if (old == before.end()) {
            std::printf("NEW      %s (not in the earlier run)\n", design.c_str());
            ++differences;
            continue;
        }
        std::map<std::string, std::string> all = old->second;
        all.insert(outputs.begin(), outputs.end());
        for (const auto &entry : all) {
            const std::string &file = entry.first;
            const auto a = old->second.find(file), b = outputs.find(file);
            ++files;
            if (a == old->second.end())
                std::printf("ADDED    %s %s\n", design.c_str(), file.c_str());
            else if (b == outputs.end())
                std::printf("MISSING  %s %s\n", design.c_str(), file.c_str());
            else if (a->second != b->second)
                std::printf("DIFFERS  %s %s\n", design.c_str(), file.c_str());
            else
                continue;
            ++differences;
        }
    }
    if (differences == 0)
        std::printf("Identical: %zu outputs of %zu designs, byte for byte.\n", files, now.size());
    else
        std::printf("%d outputs differ.\n", differences);
    return differences;
}

} // namespace

int main(int argc, char **argv) {
    bool slow = false;
    std::string only;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--slow")
            slow = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            dirs.push_back(a);
    }
    if (dirs.empty() || dirs.size() > 2) {
        std::fprintf(stderr, "usage: fit_compare [--slow] [--only TEXT] OUT [BEFORE]\n");
        return 2;
    }
    std::string error;
    std::vector<Case> cases = collect(slow, error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::erase_if(cases, [&](const Case &c) { return c.name.find(only) == std::string::npos; });

    const fs::path out = dirs[0];
    fs::remove_all(out / "files");
    fs::create_directories(out / "files");
    std::ofstream digests(out / "digests.txt"), runs(out / "runs.txt");
    const fs::path scratchRoot = fs::path(VOSK_RUN_DIR).parent_path() / "compare-scratch";
    vosk::e2e::RunOptions options;
    options.timeoutSeconds = 0;
    options.env = {{"VOSK_TEST_TIME", "1796652185"}, {"TZ", "UTC"}};
    const std::regex place(R"(Attempts: Place \[\s*(\d+)\])"), route(R"(Route \[\s*(\d+)\])");
    Digests now;
    size_t k = 0;
    for (const Case &c : cases) {
        const fs::path scratch = scratchRoot / "run";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        const vosk::e2e::RunResult r = vosk::e2e::runCase(c, scratch, options);
        std::string report;
        for (const Output &o : outputsOf(scratch, r)) {
            const std::string hash = digest(o.text);
            now[c.name][o.file] = hash;
            digests << c.name << '\t' << o.file << '\t' << hash << '\t' << o.text.size() << '\n';
            const fs::path kept =
                out / "files" / c.name / (o.file[0] == '(' ? o.file.substr(1, o.file.size() - 2) + ".txt" : o.file);
            vosk::e2e::writeFile(kept, o.text, false);
            if (o.file.ends_with(".prd"))
                report = o.text;
        }
        char line[256];
        std::snprintf(line, sizeof line, "%-60s exit %3d  place %6s  route %6s  cpu %9.3f s", c.name.c_str(),
                      r.exitCode, firstMatch(report, place).c_str(), firstMatch(report, route).c_str(), r.cpuSeconds);
        runs << line << '\n';
        std::printf("[%zu/%zu] %s\n", ++k, cases.size(), line);
        std::fflush(stdout);
    }
    fs::remove_all(scratchRoot);
    digests.close();
    runs.close();
    if (dirs.size() == 2)
        return compare(loadDigests(fs::path(dirs[1]) / "digests.txt"), now) == 0 ? 0 : 1;
    return 0;
}
