// The fitter's driver: owns the run from the command line to the summary and
// the exit code, and is the only code that calls into every phase.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vosk {

class PLAdsgn;
class PlaceRouteEngine;
class device;
class logicalDsgn;
class FitView;
class asm_fuse_form;
struct RoutingTable;
class EngineFitView;
struct FittingRun;

// Process-wide state of one fitter run. The fatal hook and the out-of-memory
// stop read it, so it lives for the whole process.
struct FitterRun {
    uint16_t runStatus = 0;      // 0 checking, 1 ready to partition, 2 partitioned, 4 routed, 5 fuse map written
    uint16_t reportWritten = 0;  // the fitting report (or 8014 in its place) has been issued
    uint16_t fatalStopCount = 0; // fatal stops taken by fatalStop
    std::string dataDirectory;   // with a trailing separator
    std::string programDirectory;
    std::string logName;                      // as "-log" named it; empty: standard output
    uint16_t parserTrace = 0;                 // first argument was "-t"
    uint16_t globalNodeNumber = 0;            // the device's first node number less one
    PLAdsgn *design = nullptr;                // the parsed design, while main's frame holds it
    device *dev = nullptr;                    // the device description, never freed
    uint16_t *statusWord = nullptr;           // the parsed design's status word, once it exists
    std::unique_ptr<PlaceRouteEngine> engine; // the place-and-route engine, from the end of the checks
    logicalDsgn *normalized = nullptr;        // the normalized design, while main's frame holds it
    // The fitting report's view of the engine, the partition and the fuse
    // form; set once the engine is set up. Null reads as missing records.
    const FitView *fitView = nullptr;
    bool hasRoutingTable = false;            // the per-block routing table exists (run status 4 on)
    std::unique_ptr<asm_fuse_form> fuseForm; // the assembled fuse map, made after the engine set-up
    std::unique_ptr<RoutingTable> routing;   // the per-block routing table, from run status 4 to the end
    EngineFitView *engineView = nullptr;     // the view over the real fit, refreshed before each report
    FittingRun *fitting = nullptr;           // the fitting loop's objects while it runs
    FitterRun();
    ~FitterRun();
};

FitterRun &fitterRun();

int fitterMain(int argc, char **argv);

int16_t fatalStop(int16_t status, int16_t code);
[[noreturn]] void outOfMemoryStop();
[[noreturn]] void segArrayOutOfMemory();
[[noreturn]] void segArrayUnrecoverable();
int stopOnErrors();
// Closes the engine's routing data and its debug listing (renamed into
// place); every way out of the run calls it.
void closeEngineStreams(FitterRun &run);
// Step 22: the fitting report, or message 8014 in its place, once per run.
void writeReportOnce(FitterRun &run);
// The fatal hook's report: only after the checks, once per run; the partial
// partition first when partitioning was under way.
void writeReportFromFatalStop(FitterRun &run);
// Messages 8007 and 8013 for a partitioning that did not place every signal;
// the partition's figures: signals placed in blocks and signals exported.
void reportPartitionFailure(uint32_t placedSignals, int32_t exportedSignals);
// The run succeeded: the fuse map and the JEDEC file were written and no
// error was counted.
bool runSucceeded(const FitterRun &run);
void printEndCounters();
void printEndCounters(bool failed);
void printUsage();
const char *installRootFromEnvironment();
[[noreturn]] void installRootFatal(std::FILE *stream);
void allocationHook();
void setFirstNodeNumber(device &dev, uint16_t n);

// Finds the log name among the words from the third on: the word after the
// first "-log", or "fitr.log" when that word is missing, an option or holds
// '='. Empty when there is no "-log" (the log is standard output).
std::string findLogName(const std::vector<std::string> &words);

} // namespace vosk
