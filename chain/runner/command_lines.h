// The command lines of the outside tools and the fitter, one builder a
// program code, each a pure function of the settings and the job's names so
// that every blank can be checked. A command is its program, kept whole
// (a directory may hold blanks), and the rest of the line, which the starter
// splits into words; no text of it ever reaches a shell.
#pragma once

#include "chain/runner/runner_setup.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

struct ToolCommand {
    std::string program; // P, or the line's first word where there is no P
    std::string rest;    // the text after it, blanks as built
    // The settings the line carries where the tool reads one word each; the
    // runner refuses the line when one of them would not pass as one word.
    std::vector<std::string> settingWords = {};
    std::string line() const { return program + rest; }
};

// True when the text reaches a tool as at most one word: nothing but blanks
// and tabs around it, and no line end anywhere. "a b" would be two words, a
// name like "v.pds -log x.pds" would even become options.
bool passesAsOneWord(std::string_view text);

// What the builders read beside the settings.
struct CommandNames {
    std::string program;                                 // P: the program directory, "/" and the program file
    std::string design;                                  // D: the design name (with ".tmp" in a simulation flow)
    std::string tree;                                    // T: the tree file
    std::string fitDesign;                               // N: the design name whose extension the fitter's files take
    std::string devN;                                    // device name or "00"
    std::string outFn;                                   // output file, file to view or command
    std::string eqn;                                     // E: " -1eqn" or empty
    std::string optionText;                              // the JEDEC tool's option text, from runM
    std::function<bool(const std::string &)> fileExists; // for the optional file arguments
};

// " -1eqn" when the code's one-equation setting holds '1' ([EQN_1_BPP] for 1
// and 3, [EQN_1_EXP] 2, [EQN_1_MIN] 4, [EQN_1_KESTRA] 6, [EQN_1_MORVEL] 7,
// [EQN_1_TRAVIK] 9 and 50, [EQN_1_BRANEL2] 11), else empty.
std::string oneEquationOption(const RunnerSetup &setup, int code);

// The JEDEC tool's option text from runM: none for "Man...", runM for
// "-jdm...", else " -dev VOSK" + runM (first code 13) or " -dev " + runM.
std::string jedecOptionText(const std::string &runM, int firstCode);

ToolCommand buildParserCommand(const RunnerSetup &setup, const CommandNames &n);
ToolCommand buildPairCommand(const RunnerSetup &setup, const CommandNames &n);
ToolCommand buildExpansionCommand(const RunnerSetup &setup, const CommandNames &n);
ToolCommand buildMinimizerCommand(const RunnerSetup &setup, const CommandNames &n);
// n.fitDesign must already carry ".pla".
ToolCommand buildFitterCommand(const RunnerSetup &setup, const CommandNames &n);
ToolCommand buildSimulatorCommand(const RunnerSetup &setup, const CommandNames &n, int code);
ToolCommand buildLogOnlyCommand(const CommandNames &n);
ToolCommand buildJedecCommand(const CommandNames &n, int code);
ToolCommand buildListingCommand(const CommandNames &n);
ToolCommand buildTreToPlaCommand(const CommandNames &n);
ToolCommand buildBackAnnotateCommand(const CommandNames &n);

// The special jobs, which build their whole line. programDirectory and
// dataDirectory end in '/'.
ToolCommand buildSigviewCommand(const std::string &programDirectory, const std::string &inFn, int code);
ToolCommand buildDesignGeneratorCommand(const RunnerSetup &setup, const std::string &outFn,
                                        const std::string &dataDirectory);
ToolCommand buildJtagDownloadCommand(const RunnerSetup &setup, const std::string &outFn);
ToolCommand buildOutFnCommand(const std::string &outFn);
ToolCommand buildSimPrepCommand(const std::string &programDirectory, const CommandNames &n);

} // namespace vosk
