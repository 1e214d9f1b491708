// Each option's text, with its blanks, and the setting that selects it; the
// tools read their command lines by position, so one blank more or less is
// a different line.
#include "chain/runner/command_lines.h"

#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"

namespace vosk {

namespace {

// An unset fileExists callback counts as "no such file", so the optional argument it guards is
// left out.
bool has(const CommandNames &n, const std::string &name) {
    return n.fileExists && n.fileExists(name);
}

// A line whose program is its first word (no program directory in front).
ToolCommand firstWordCommand(const std::string &line) {
    size_t start = line.find_first_not_of(" \t");
    // An empty or all-blank line has no program word: program stays empty and the line is kept as
    // rest.
    if (start == std::string::npos)
        return {"", line};
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos)
        return {line.substr(start), ""};
    // The rest keeps the blank that ended the word, so line() gives the text back without its
    // leading blanks: "  a.exe -x" becomes "a.exe" and " -x".
    return {line.substr(start, end - start), line.substr(end)};
}

} // namespace

bool passesAsOneWord(std::string_view text) {
    // Line ends are refused before the split is tried, wherever they stand. Empty text passes, as
    // it splits into no words.
    return text.find_first_of("\r\n") == std::string_view::npos && splitWords(text).size() <= 1;
}

std::string oneEquationOption(const RunnerSetup &setup, int code) {
    int key = -1;
    switch (code) {
    case 1:
    case 3:
        key = KEY_EQN_1_BPP;
        break;
    case 2:
        key = KEY_EQN_1_EXP;
        break;
    case 4:
        key = KEY_EQN_1_MIN;
        break;
    case 6:
        key = KEY_EQN_1_KESTRA;
        break;
    case 7:
        key = KEY_EQN_1_MORVEL;
        break;
    case 9:
    case 50:
        key = KEY_EQN_1_TRAVIK;
        break;
    case 11:
        key = KEY_EQN_1_BRANEL2;
        break;
    default:
        return "";
    }
    // The default case has already returned, so the starting value -1 cannot reach the settings
    // lookup.
    return setup.is(key, '1') ? " -1eqn" : "";
}

std::string jedecOptionText(const std::string &runM, int firstCode) {
    if (runM.compare(0, 3, "Man") == 0)
        return "";
    if (runM.compare(0, 4, "-jdm") == 0)
        return runM;
    // For first code 13 runM is joined to "VOSK" without a blank: "610" gives " -dev VOSK610", and
    // with any other first code " -dev 610".
    return (firstCode == 13 ? " -dev VOSK" : " -dev ") + runM;
}

ToolCommand buildParserCommand(const RunnerSetup &, const CommandNames &n) {
    return {n.program, "  " + n.design + " -tre " + n.tree + " -lis sp.log -log sp.@@1"};
}

ToolCommand buildPairCommand(const RunnerSetup &s, const CommandNames &n) {
    std::string r = "  " + n.tree;
    // Both conditions must hold to keep -IPAIR off the line: the option setting at 'N' and a
    // device name beginning with "VOSK7" in any case.
    bool smallDeviceNoOptions = s.is(KEY_COMP_OPT, 'N') && startsWithNoCase(n.devN, "VOSK7");
    if (s.is(KEY_P_N, 'Y') && !smallDeviceNoOptions)
        r += " -IPAIR";
    if (s.is(KEY_PAIR, 'Y'))
        r += " -PAIR";
    // n.eqn carries its own leading blank, or is empty, so no blank is put before it here.
    r += n.eqn + " -tre " + n.tree;
    if (s.is(KEY_BPP_SIGNAL, 'O'))
        r += " -dc0";
    return {n.program, r + " -log sp.log"};
}

ToolCommand buildExpansionCommand(const RunnerSetup &, const CommandNames &n) {
    return {n.program, "  " + n.tree + "  " + n.eqn + " -tre " + n.tree + " -log sp.log"};
}

ToolCommand buildMinimizerCommand(const RunnerSetup &s, const CommandNames &n) {
    std::string r = "  ";
    std::vector<std::string> words;
    if (s.is(KEY_GATE_SPLIT, 'Y')) {
        r += "-TH " + s.value(KEY_THRESHOLD) + " -P " + s.value(KEY_BUCKET_SIZE);
        // The same two values that went into the line are listed as setting words, so that the
        // runner can refuse one that would split. Without the gate split the list stays empty.
        words = {s.value(KEY_THRESHOLD), s.value(KEY_BUCKET_SIZE)};
    }
    if (s.mPolar == 'L')
        r += " -AL";
    else if (s.mPolar == 'H')
        r += " -AH";
    else if (s.mPolar == 'B')
        r += " -AO";
    if (s.is(KEY_EQN_22V10, 'Y'))
        r += " -CON";
    if (s.is(KEY_PTERM_CLK, 'N'))
        r += " -N";
    static const char *const registerOptions[] = {"", " -IDT ", " -ID ", " -IT ", " -D ", " -T ", " -DT "};
    // The table has entries 0 to 6. The bound keeps a larger type from reading past its end; such
    // a type adds no option. Entries 1 to 6 end in a blank, so type 4 gives " -D  -tre" with two
    // blanks.
    if (s.registerType <= 6)
        r += registerOptions[s.registerType];
    r += " -tre " + n.tree;
    if (s.is(KEY_FAST_MIN, 'Y'))
        r += " -efast";
    return {n.program, r + " -log sp.log", words};
}

ToolCommand buildFitterCommand(const RunnerSetup &s, const CommandNames &n) {
    std::string r = " " + n.fitDesign;
    // The run time is cut to four characters before it is used, so "12345" appears as "l=1234".
    // The cut text is also what goes into the setting words.
    const std::string runtime = s.value(KEY_V7XX_RUNTIME).substr(0, 4);
    std::vector<std::string> words = {runtime};
    if (s.is(KEY_ITERATE_FITR, 'Y'))
        r += " +r";
    if (s.is(KEY_V7XX_SET_RST, 'N'))
        r += " +E";
    if (s.is(KEY_SIZE_REDUCE, 'Y')) {
        r += " j=" + s.value(KEY_SIZE_REDUCE_N);
        words.push_back(s.value(KEY_SIZE_REDUCE_N));
    }
    for (const char *family : {"VOSK510", "VOSK530", "VOSK610", "VOSK520"}) {
        if (startsWithNoCase(n.devN, family)) {
            // One z option at most is added. 'N' in the first setting gives z=0 whatever the
            // second holds; otherwise 'H' in the second gives z=1, and anything else z=2.
            r += s.is(KEY_UNUSED_IO, 'N') ? " z=0" : s.is(KEY_UNUSED_IO_L, 'H') ? " z=1" : " z=2";
            break;
        }
    }
    r += " l=" + runtime;
    r += s.unplaceText;
    // Every placement but 'D' adds +P, so 'L' ends up with both +P and the W=4 further down.
    if (s.fitrPlace != 'D')
        r += " +P";
    if (n.devN == "VOSK865" || n.devN == "VOSK815" || n.devN == "VOSK845")
        r += s.is(KEY_ZERO_HOLD_TM, 'Y') ? " -SH" : " +SH";
    // VOSK865 gets +G whatever the clock setting says; for other devices 'N' gives +G and the rest
    // -G.
    if (n.devN == "VOSK865")
        r += " +G";
    else
        r += s.is(KEY_PTERM_CLK, 'N') ? " +G" : " -G";
    if (s.is(KEY_EQN_22V10, 'Y'))
        r += " +C";
    if (s.fitrPlace == 'L')
        r += " W=4";
    else if (s.fitrPlace == 'S')
        r += " W=8";
    r += s.is(KEY_ROUTE_PER_PL, 'Y') ? " x=18434" : " x=2048";
    return {n.program, r + " -log sp.log", words};
}

ToolCommand buildSimulatorCommand(const RunnerSetup &s, const CommandNames &n, int code) {
    std::string r = (code == 50 ? " -s " : "  ") + n.tree;
    if (code == 9 || code == 50) {
        r += " -v 30000";
        // '0' and 'D' leave the placement argument out. 'L' names the design's .plc file, 'S' its
        // .blc file, and any other value the design name as it stands.
        if (s.simPlace != '0' && s.simPlace != 'D') {
            r += " -plc ";
            r += s.simPlace == 'L'   ? setExtension(n.design, ".plc")
                 : s.simPlace == 'S' ? setExtension(n.design, ".blc")
                                     : n.design;
        }
        if (s.is(KEY_EQN_22V10, 'Y'))
            r += " -C ";
    }
    return {n.program, r + n.eqn + " -log sp.log"};
}

ToolCommand buildLogOnlyCommand(const CommandNames &n) {
    return {n.program, " -log sp.log"};
}

ToolCommand buildJedecCommand(const CommandNames &n, int code) {
    std::string r = " " + n.design;
    if (code == 13 && has(n, setExtension(n.design, ".PLC")))
        r += " -plc ";
    // The option text comes from jedecOptionText and takes one of three forms. Empty text gives
    // -pl2 alone. For "-jdm..." the device is taken from devN instead of the text. Otherwise the
    // text, which already holds -dev, goes in front of -pl2.
    if (n.optionText.empty())
        r += " -pl2 ";
    else if (n.optionText.compare(0, 4, "-jdm") == 0)
        r += " -dev " + n.devN + " -jdm ";
    else
        r += n.optionText + " -pl2 ";
    return {n.program, r + n.outFn + " -log sp.log"};
}

ToolCommand buildListingCommand(const CommandNames &n) {
    return {n.program, " " + n.design + n.eqn + " -pds " + n.outFn + " -log sp.log"};
}

ToolCommand buildTreToPlaCommand(const CommandNames &n) {
    // The output name is fitDesign with its extension set to ".pla", the same change runProgCode
    // makes before it builds the fitter's line.
    return {n.program, " -tre2pla -tre " + n.tree + " -pla " + setExtension(n.fitDesign, ".pla") + " -log sp.log"};
}

ToolCommand buildBackAnnotateCommand(const CommandNames &n) {
    std::string r = " " + n.design;
    // For this tool outFn is a selector, not a file name: its first character picks the option. An
    // empty outFn or another character adds none.
    char kind = n.outFn.empty() ? '\0' : n.outFn[0];
    if (kind == '1')
        r += " -udo";
    else if (kind == '2')
        r += " -pbk";
    else if (kind == '3')
        r += " -pbk -plc " + setExtension(n.design, ".blc");
    return {n.program, r + " -log tmp_file.@@1"};
}

ToolCommand buildSigviewCommand(const std::string &programDirectory, const std::string &inFn, int code) {
    return {programDirectory + "sigview.exe", " " + inFn + (code == 14 ? " -TXT" : "")};
}

ToolCommand buildDesignGeneratorCommand(const RunnerSetup &s, const std::string &outFn,
                                        const std::string &dataDirectory) {
    std::string data = dataDirectory;
    // One trailing separator is dropped, so "/opt/dat/" is passed as "/opt/dat"; an empty
    // directory is left alone.
    if (!data.empty() && isPathSeparator(data.back()))
        data.pop_back();
    std::string editor = s.value(KEY_EDITOR_NAME);
    // The editor setting is cut at its first line end, "vi\r\n" giving "vi". Without a line end
    // the whole value is kept.
    editor = editor.substr(0, editor.find_first_of("\r\n"));
    return {"DSNGEN.EXE", " " + editor + " " + outFn + " " + data + " -log sp.log", {editor, data}};
}

ToolCommand buildJtagDownloadCommand(const RunnerSetup &s, const std::string &outFn) {
    // The parts are added into one number: 3 for the status, 8 for the error and 32 when the erase
    // setting is 'N'. All three give 43; a sum of 0 leaves -z out.
    int z = (s.is(KEY_JTAG_STATUS, 'Y') ? 3 : 0) + (s.is(KEY_JTAG_ERROR, 'Y') ? 8 : 0) +
            (s.is(KEY_JTAG_ERASE, 'N') ? 32 : 0);
    std::string line = outFn + " -i " + s.value(KEY_DOWN_CONFIG);
    if (z > 0)
        line += " -z " + std::to_string(z);
    ToolCommand command = firstWordCommand(line + " -o status.jtg");
    // firstWordCommand fills in no setting words, so the configuration value is listed here for
    // the runner's one-word check.
    command.settingWords = {s.value(KEY_DOWN_CONFIG)};
    return command;
}

ToolCommand buildOutFnCommand(const std::string &outFn) {
    // outFn holds a command here: its first word becomes the program and the remainder its
    // arguments.
    return firstWordCommand(outFn + " -log sp.log");
}

ToolCommand buildSimPrepCommand(const std::string &programDirectory, const CommandNames &n) {
    std::string r = " " + n.design + "  " + setExtension(n.design, ".sim");
    std::string table = setExtension(n.design, ".tbl");
    // The table file is an optional last argument, named only when the callback finds it.
    if (has(n, table))
        r += " " + table;
    return {programDirectory + "SIMPREP.EXE", r};
}

} // namespace vosk
