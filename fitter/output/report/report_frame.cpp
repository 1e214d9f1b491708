// The report's frame: the driver that writes the sections in their fixed
// order, the header, the options section, the key with the completion block,
// and the writing of both files. Everything is built in memory; the files
// are written whole at the end, so a stop part-way leaves no half report.
#include <cerrno>
#include <ctime>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/report.h"
#include "fitter/output/report/timing_analysis.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

// A starting size only: the string still grows when a longer report needs it.
constexpr size_t kReportReserve = 32 * 1024;

} // namespace

// Share of the signals that were placed, with global clocks taken out of the count and the
// fraction dropped. With 45 placed, 52 signals and 2 global clocks the divisor is 50, and 4500 /
// 50 gives 90. The result is not capped at 100.
uint16_t partitionedPercent(uint32_t placedSignals, int32_t signalCount, int32_t globalClocks) {
    const int32_t divisor = signalCount - globalClocks;
    // Covers an empty design and one with nothing but global clocks. It also keeps a negative
    // divisor from becoming a huge unsigned number in the cast below.
    if (divisor <= 0)
        return 0;
    return uint16_t(placedSignals * 100u / uint32_t(divisor));
}

// Each call builds a REPORT of its own, so the row caches and text buffers serve a single run.
void writeFittingReport(const ReportInputs &inputs, uint16_t runStatus) {
    REPORT report(inputs);
    report.write(runStatus);
}

// The order matters beyond the layout. prepare fills the lookups that the sections read, and
// setPercentages has to run before writeKey, which prints the percentages and then writes the
// files. Message 8016 is issued only when the .rpt file was written.
void REPORT::write(uint16_t runStatus) {
    msgSys().msg(8015).apply(endMsg);
    if (prepare(runStatus)) {
        const OptionBlock &o = in.design->options;
        writeTimingAnalysis(talStream, designName, *in.normalized, int16_t(o.bValue1), int16_t(o.bValue2));
        writeHeader();
        writeOptions();
        writeResourceSummary();
        writePartitionSummary();
        writeSignalSummary();
        writeBoxedTitle(rptStream, "TABULAR INFORMATION");
        writeDedicatedPins();
        writeEquationsWhereUsed();
        for (int b = 0; b < blockCount; ++b)
            writeSingularList(b);
        // Only for a type below 2, a run that ended without placement figures.
        if (type < 2)
            writeGlobalClocks();
        for (int b = 0; b < blockCount; ++b) {
            writeClockMux(b);
            writeLogicMacrocells(b);
            writeIoPins(b);
            writeArrayFanin(b);
        }
        setPercentages();
    } else {
        // Without the engine's records no section is built; the
        // percentages still reach the log with the completion block.
        setPercentages();
        // Drops any text built so far. writeKey still appends the key and the completion block,
        // but prepare sets filesOpen only on its way to returning true, so here that text is meant
        // for the log alone.
        rptStream.clear();
    }
    const bool written = writeKey();
    // A null argument makes the C library flush every open output stream, here before success is
    // announced.
    std::fflush(nullptr);
    if (written)
        msgSys().msg(8016).apply(endMsg);
    msgSys().logText("\n");
}

// Settles the run's type and the figures that the sections share. It returns false when the engine
// gives no signal or pin records; the file names, block counts and lookups are then not set, so no
// section may run.
bool REPORT::prepare(uint16_t runStatus) {
    const FitView *fit = in.fit;
    type = int16_t(runStatus);
    // A type 2 run that routed at least something is raised to type 3. From here on, type and not
    // runStatus tells the sections how far the run got.
    if (type == 2 && fit && fit->routedPercent() > 0)
        type = 3;
    signals = fit ? fit->signals() : nullptr;
    pins = fit ? fit->pinSignals() : nullptr;
    if (!signals || !pins) {
        msgSys().msg(9000).apply(endMsg);
        static const std::vector<ReportSignal> noSignals;
        static const std::vector<int16_t> noPins;
        signals = &noSignals;
        pins = &noPins;
        return false;
    }
    blockCount = fit->blockCount();
    cellsPerBlock = in.dev->macrocellsPerBlock();
    ioPinsPerBlock = in.dev->ioPinsPerBlock();

    const char *name = in.design->header(PLAdsgn::kDesignFileName);
    // The header field may be null, and a std::string must not be assigned from a null pointer.
    designName = name ? name : "";
    rptPath = in.design->outputFileName(".rpt");
    talPath = in.design->outputFileName(".tal");
    // No file is opened here. The flag only permits writeFiles to create the two files, and
    // writeFiles clears it again.
    filesOpen = true;
    // Room for the report of a small design at once, so that building it
    // seldom moves the text already built.
    rptStream.reserve(kReportReserve);

    // One default record per block, so the table has its full size even when the condition below
    // leaves it unfilled.
    clockUseRecords.assign(size_t(blockCount), BlockClockUse{});
    if (in.hasRoutingTable && type != 1)
        fit->blockClockUse(clockUseRecords);
    // Needs signals and blockCount from above, and must come before any section asks for rows
    // because it empties the row caches.
    buildLookups();
    buildTableLookups();
    return true;
}

void REPORT::writeHeader() {
    rptStream += in.banner;
    // The standard time text without its weekday and newline: "Dec  7 14:03:05 2026".
    const std::tm tm = localNow();
    char date[64];
    // The month name follows the C locale in force. In the plain "C" locale the text has 20
    // characters, well within the buffer.
    std::strftime(date, sizeof date, "%b %e %H:%M:%S %Y", &tm);
    writeBoxedTitle(rptStream, "Design Name = %s, Device = VOSK%d, %s", designName.c_str(), int(in.dev->number()),
                    date);
}

void REPORT::writeOptions() {
    const OptionBlock &o = in.design->options;
    const device &dev = *in.dev;
    writeBoxedTitle(rptStream, "VOSK FITTER OPTIONS");
    // Pads each label to 49 columns so that the values line up.
    auto line = [&](const char *label, const std::string &value) {
        appendLeft(rptStream, label, 49);
        rptStream += value;
        rptStream += '\n';
    };
    rptStream += "SIGNAL PLACEMENT:\n";
    line("  Handling of Preplacements", o.unplaceText());
    line("  Use placement data from", o.placementSourceText());
    rptStream += '\n';
    rptStream += "FITTING OPTIONS:\n";
    // Options that depend on a device feature get no line when the device lacks it. The flag is
    // stored in the opposite sense to the question: a set clockPinsUnroutable prints N.
    if (dev.clockPinsAreInputs())
        line("  Global clocks routable as PT clocks?", o.clockPinsUnroutable() ? "N" : "Y");
    if (dev.hasInputRegisters() && dev.eFieldFuse() != 0)
        line("  Zero hold time for input register?", o.inputRegisterHold() ? "Y" : "N");
    line("  22V10/VOSK5XX/6XX S/R Compatibility?", o.setResetCompatible() ? "Y" : "N");
    // Inverted as well: a set implicitSetResetGnd prints N.
    line("  SET/RESET treated as DONT_CARE?", o.implicitSetResetGnd() ? "N" : "Y");
    // Only levels 1 and 2 count as on and are shown with their number, such as "Y ( 2 )"; any
    // other value prints N.
    const unsigned j = o.globalClockReduction();
    line("  Reduce Unforced Global Clocks?", j == 1 || j == 2 ? "Y ( " + std::to_string(j) + " )" : "N ");
    line("  Iterate between partitioning and place/route?  ", o.retryPartitioning() ? "Y" : "N");
    // Read straight from bit 14 of the key code.
    line("  Reduce Routes Per Placement?  ", (o.keyCode >> 14) & 1u ? "Y" : "N");
    line("  Run Time Upper Bound in 15 minutes", std::to_string(o.runTimeLimit()));
}

// Finishes the report text, logs the completion block and writes the files. It also runs after a
// failed prepare, so in.dev must be valid even when there are no engine records. The result tells
// whether the .rpt file was written.
bool REPORT::writeKey() {
    const device &dev = *in.dev;
    const bool inputRegisters = dev.hasInputRegisters();
    std::string &out = rptStream;
    out += formatText("\n\nVOSK%d report file key:\n\n", int(dev.number()));
    // The lowest pin of each clock index, -1 when there is none.
    int clockPin[4] = {-1, -1, -1, -1};
    // Counting down makes the lowest pin the last to be stored. If pins 35 and 13 shared an index,
    // 35 would be stored first and then replaced by 13.
    for (unsigned pin = dev.pinCount(); pin >= 1; --pin)
        if (dev.isClockPin(uint16_t(pin))) {
            const unsigned k = dev.clockPinIndex(uint16_t(pin));
            // Keeps an index of 4 or more from writing past the array.
            if (k < 4)
                clockPin[k] = int(pin);
        }
    auto key = [&](const char *text) {
        out += text;
        out += '\n';
    };
    key("PT(s)         - Product term(s)");
    key("I/O           - Input or Output.");
    key("Inp           - Input");
    key("Reg           - Register");
    key("LOC           - Location");
    if (dev.hasXor())
        key("XOR           - Exclusive OR gate");
    key("clk           - Clock");
    key("Pol           - Polarity");
    key("Mux           - Multiplexer");
    key("mx            - Block Array input multiplexer");
    for (int k = 0; k < 4; ++k) {
        // Clocks 0 and 1 both name the pins of indexes 0 and 1; clocks 2 and 3 both name those of
        // 2 and 3. An index without a pin prints as -1.
        const int pair = k < 2 ? 0 : 2;
        out += formatText("Ck%d           - Block clock generated from pin %d or pin %d\n", k, clockPin[pair],
                          clockPin[pair + 1]);
    }
    key("H             - High");
    key("L             - Low");
    key("S             - Synchronous mode");
    key("A             - Asynchronous mode");
    key("D             - D-type flip flop");
    key("T             - T-type flip flop");
    key("L             - Latch");
    key("C             - Combinatorial");
    key("AVAL          - Additional product terms available within the current");
    key("                steering allocation, plus those potentially available");
    key("                through resteering of free clusters.");
    key("G             - Ground");
    key("P             - Product Term");
    key("Set           - Preset control");
    key("Res           - Reset control");
    key("B0            - Block Asynchronous Reset/Preset product term 0");
    key("B1            - Block Asynchronous Reset/Preset product term 1");
    key("onode         - Output node");
    if (inputRegisters) {
        key("inode         - Input node");
        key("ipair         - Input paired");
    }
    key("opair         - Output paired");
    key("implied       - Implied node occupying the macrocell driving the output pin.");
    key("CSM           - Central Switch Matrix");
    key(".             - Not available or Not applicable");
    if (inputRegisters)
        key("<X>ir         - Input register in block <X>");
    key("mcell <X>     - Source is macrocell from block <X>");
    key("RN_<pin_name> - Output node paired with <pin_name> created by Fitter.");

    // Built apart from the report so that the same block can go to the log too.
    std::string completion = "\n";
    auto figure = [&](const char *label, unsigned pct) {
        appendLeft(completion, label, 13);
        appendRight(completion, long(pct), 3);
        completion += "% - Completed\n";
    };
    figure("Partitioning", partitionPct);
    figure("Placement", placementPct);
    figure("Routing", routingPct);
    // Type 5 alone counts as success. The text is appended and not formatted, so the report keeps
    // all three percent signs.
    completion += type == 5 ? "%%% Fitting process is successful %%%\n" : "%%% Fitting process is unsuccessful %%%\n";
    out += completion;
    msgSys().logText(completion);
    return writeFiles();
}

// Both files whole, or neither half: a file that cannot be written loses any
// older file of its name too, so no stale report is taken for this run's.
bool REPORT::writeFiles() {
    if (!filesOpen)
        return false;
    auto writeOne = [](const std::string &dosName, const std::string &text) {
        // A name with no host path leaves nothing to write or remove, so only message 9002
        // follows.
        const std::optional<std::string> host = dosToHostPath(dosName);
        if (host && writeWholeFile(*host, withCrLf(text)))
            return true;
        if (host)
            removeStaleTarget(*host);
        msgSys().msg(9002).putString(dosName).apply(endMsg);
        return false;
    };
    // Only the .rpt result is returned. The .tal file is attempted even if the .rpt failed, and
    // its own failure shows up just as message 9002.
    const bool written = writeOne(rptPath, rptStream);
    writeOne(talPath, talStream);
    // A second call would return false without touching the files.
    filesOpen = false;
    return written;
}

} // namespace vosk
