// The designer's block-limits file "<design>.lim": lines of BLOCK selections
// and MAX_CLUSTER, MAX_FANIN, MAX_IO_PIN and MAX_SIGNAL statements that
// lower the limits of the selected blocks. A limit is only ever lowered; a
// line in error is reported (8011) and the other lines still apply.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fitter/partition/block.h"

namespace vosk {

class TextLineReader;
class PLAdsgn;

// The limits file's name: beside the input file, the file-name part of the
// design file name cut at its first '.', with ".lim".
std::string limitsFileName(std::string_view inputFile, std::string_view designFileName);
// The limits file of a design; empty when it has no design file name.
std::string limitsFileName(const PLAdsgn &design);

// 1 when the text is not empty and every character is a digit.
int isDecimal(std::string_view text);

// Applies one limits file to the blocks (block index = letter - 'A').
class LimitsFileReader {
public:
    // fileName is how messages name the file.
    LimitsFileReader(std::span<block_835_struct> blocks, std::string fileName);

    // Reads every line of the file; lines count from 1.
    void read(TextLineReader &in);
    // One line, as read (upper-cased here).
    void readLine(std::string line, uint16_t lineNumber);

    // The blocks the last BLOCK line selected.
    const std::vector<bool> &selection() const { return selected_; }

    // The statements on the selected blocks.
    void lowerMaxCluster(int16_t value);
    void lowerMaxFanin(int16_t value);
    void lowerMaxIoPin(int16_t value);
    void lowerMaxSignal(int16_t value);

private:
    // The block list after "BLOCK": tokens[first..]; false after an 8011.
    bool parseBlockList(const std::vector<std::string> &tokens, size_t first, uint16_t lineNumber);
    // Marks the blocks from the lower to the higher letter that exist.
    void selectBlockRange(char a, char b);
    void reportBadToken(const std::string &token, uint16_t lineNumber) const;

    std::span<block_835_struct> blocks_;
    std::string fileName_;
    std::vector<bool> selected_;
};

} // namespace vosk
