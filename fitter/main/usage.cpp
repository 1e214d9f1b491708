/*
 * Prints the command-line help to standard output, line by line from a constant table, and reads
 * no state of the run.
 */
#include "fitter/main/driver.h"

#include <cstdio>

namespace vosk {

// The usage text is fixed; it is not generated from the option table.
void printUsage() {
    // The last three entries imitate the ending of a failed run. Their counts, 1 error and 0
    // warnings, are plain text and do not come from the message counters. Entries carry no
    // newline, since the loop adds it.
    static const char *const lines[] = {
        "VOSKFITR HELP  Input file unspecified. ",
        "    VOSKFITR command line format: ",
        "        VOSKFITR <ZAQ_pla_filename> [OPTION...].",
        "    OPTION +c +e +h +g +r +sh l=[0..999] -log [log_filename] ",
        "           +p [plc_filename] u=[1,2,3] z=[0,1,2] ",
        "    option flag description:",
        "       +c  22V10/VOSK5xx/6xx set/reset compatibility.",
        "       +e  implicit set/reset equal gnd.",
        "       +g  dedicated clock pins unroutable as product term clocks.",
        "       +h  (or -h) provide help menu.",
        "       j=  reduction ( 1 or 2 ) in number of unforced global clocks.",
        "       l=  run-time limit in quarter-hour units. 0 means no limit.",
        "       -log log file is supplied by specified file name.",
        "       +p  placement is supplied by specified file name.",
        "       +r iterate between partitioning and place/route",
        "       +sh nonzero hold time for input registers",
        "       u=  unplace option (1,2, or 3) where",
        "        1 - float all pins and nodes, retaining group restrictions.",
        "        2 - float all pins and nodes, discarding group restrictions.",
        "        3 - same as 2 except float only non-input nodes and no pins.",
        "       z=  unused i/o pins configured as outputs (VOSK510/520/530/610 only)",
        "           0: No, 1: Yes, Level = High; 2: Yes, Level = Low",
        "No JEDEC file generated. ",
        " %%%  VOSKFITR  %%% Processing terminated.",
        " %%%  VOSKFITR  %%% ERROR count  1  WARNING count  0",
    };
    // Each entry is passed as an argument and not as the format, so the percent signs around
    // VOSKFITR print exactly as written.
    for (const char *line : lines)
        std::printf("%s\n", line);
    // Pushes the text out of the stdio buffer now, so it appears even if the process later ends
    // without flushing.
    std::fflush(stdout);
}

} // namespace vosk
