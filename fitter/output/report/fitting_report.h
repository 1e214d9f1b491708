// The fitting report <design>.rpt and the timing analysis <design>.tal:
// written once per run, after the fitting loop or from the fatal hook, from
// the design, the device and a read-only view of the fit. Both files are
// built in memory and written whole (CR LF) at the end; the completion block
// also goes to the log, where the runner looks for the success line.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/output/report/fit_view.h"

namespace vosk {

class PLAdsgn;
class logicalDsgn;
class device;

struct ReportInputs {
    const PLAdsgn *design = nullptr;
    logicalDsgn *normalized = nullptr;
    const device *dev = nullptr;
    const FitView *fit = nullptr; // null reads as missing signal and pin records (9000)
    std::string banner;           // the program banner, two lines
    bool hasRoutingTable = false; // the run reached the fuse map's routing table (status 4 or 5)
};

// Messages 8015 and 8016 around the whole; 9000 when the engine's records
// are missing (no file is written, the completion block still reaches the
// log); 9002 when a file cannot be written (no half file, no stale file).
void writeFittingReport(const ReportInputs &inputs, uint16_t runStatus);

// The share of the design that the partitioner placed in blocks: placed x 100
// over (engine signals less global clocks), in 32 bits; 0 when that divisor
// is not positive. Message 8013 and the partitioning failure section both
// show this figure.
uint16_t partitionedPercent(uint32_t placedSignals, int32_t signalCount, int32_t globalClocks);

} // namespace vosk
