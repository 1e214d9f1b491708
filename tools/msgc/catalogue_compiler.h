// The message catalogue compiler: reads the readable catalogue source and
// builds the binary message file the fitter's message system reads.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vosk::msgc {

// One message as it goes into the file; TAB bytes in the text are the
// argument slots.
struct MessageRecord {
    uint16_t number = 0;
    uint8_t severity = 0; // 0..5; tests may store other bytes
    std::string text;
};

// The binary image: magic, the records in the order given, the index of
// {number, offset} sorted by number, and the entry count.
std::string buildMessageFile(const std::vector<MessageRecord> &records);

struct CatalogueResult {
    std::vector<MessageRecord> records;
    std::vector<std::string> errors; // "<source>:<line>: <what>"; empty when good
};

// Parses a catalogue source (syntax at the head of data/messages.txt).
CatalogueResult parseCatalogue(std::istream &in, const std::string &sourceName);

// Reads the source and writes the message file; the output appears whole or
// not at all. Returns 0, or 1 after writing the errors to err.
int compileCatalogue(const std::string &sourcePath, const std::string &outputPath, std::ostream &err);

} // namespace vosk::msgc
