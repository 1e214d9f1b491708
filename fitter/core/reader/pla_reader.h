// The product-term file reader: reads one input file into the parsed design
// through the input grammar, and handles its product-term section: the checks
// when ".p" starts it, cutting the row stream into rows, decoding each row
// into a product term, and at the end building the product-term sets that
// every output column selects, sharing equal sets.
//
// The driver calls readToolLine (design module) and then readPlaFile; a
// nonzero result stops the run.
#pragma once

#include "fitter/core/design/pla_design.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vosk {

// Reading state of one input file.
struct PLAinput {
    // Directive-seen flags.
    static constexpr uint8_t kSeenType = 1u << 0;
    static constexpr uint8_t kSeenInputs = 1u << 1;
    static constexpr uint8_t kSeenOutputs = 1u << 2;
    static constexpr uint8_t kSeenIlb = 1u << 3;
    static constexpr uint8_t kSeenOb = 1u << 4;
    static constexpr uint8_t kRefusedInputs = 1u << 5;  // ".i" too large: its error stands for the list check
    static constexpr uint8_t kRefusedOutputs = 1u << 6; // the same for ".o"
    // Statement byte.
    static constexpr uint8_t kStatementPin = 1u << 0; // the current PIN/NODE statement is PIN

    PLAdsgn *design = nullptr;
    uint16_t mapWidth = 0; // bytes of one output map: (".o" + 3) / 4
    uint8_t statement = 0;
    const char *phaseText = nullptr; // the ".phase" digits, null when none
    uint16_t inputCount = 0;         // ".i"
    uint16_t outputCount = 0;        // ".o"
    uint32_t rowLength = 0;          // ".i" + ".o", set when the section starts
    std::string rowBuffer;           // the row being collected
    uint32_t rowCount = 0;           // rows decoded (and extra rows counted); never wraps onto row 0
    std::vector<uint8_t> usageMap;   // OR of all rows' output maps
    std::vector<uint8_t> outputMaps; // every row's map, mapWidth bytes each
    // Per decoded input column, the literal that a "1" gives (a column
    // declared "-" reads inverted); a "0" flips its complement bit.
    std::vector<uint16_t> columnLiterals;
    uint8_t blockLetter = 0; // of the current GROUP or PROPERTY statement
    uint8_t directives = 0;  // the kSeen* flags
    bool sectionStarted = false;

    // Property lists in effect since the last GROUP or PROPERTY head.
    bool lowPowerList = false;
    bool asyncList = false;
    bool syncList = false;
    // The ".Q" and ".COM" replacement notices are written once per reader.
    bool qNoticeWritten = false;
    bool comNoticeWritten = false;

    // Writes the "-t" parser trace here when set.
    std::FILE *trace = nullptr;
};

// Reads the design's input file (its input file name header) into the
// design. 0 when read; 1 syntax failure; 2 the product-term section could
// not start; else the set building's result. No input file name: fatal 5026;
// the file cannot be opened: fatal 5027.
int readPlaFile(PLAinput &reader, PLAdsgn &design);

// The parser over the bound scanner (startScanner first); results as above.
int yyparse(PLAinput &reader);

// The product-term section; each returns 0 on success.
int beginProductTerms(PLAinput &reader, uint16_t count); // 1: the section cannot start
int collectRowText(PLAinput &reader, const char *text);  // 1: a row beyond the count
void decodeRow(PLAinput &reader);
int buildTermSets(PLAinput &reader); // 1: the set-table guard

// Releases the product-term tables, literal lists and set tables of every
// design read so far, which then must not be used. The fitter reads one
// design and never calls it; programs that read many (fuzzing, benchmarks)
// call it between designs.
void releaseProductTermStorage();

// The JEDEC file name made from a header or file name: beside the input
// file, the name's file-name part cut at its first '.', ".JED" appended.
std::string jedecFileName(const std::string &inputFile, const std::string &name);

} // namespace vosk
