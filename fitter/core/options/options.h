// The fitter's option block and its two sources: the command line after the
// input file, and the keywords of COMMAND statements in the input file. Both
// write the same block, which the parsed design embeds; the phases read the
// fields through the accessors below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

struct OptionBlock {
    // Bit layout of the three option words (bit 0 is the least significant).
    // First word.
    static constexpr uint16_t kBValuesGiven = 1u << 0;        // "B=" was given
    static constexpr uint16_t kSetResetCompatible = 1u << 1;  // "+C"
    static constexpr int kDValueShift = 2;                    // "D=", 2 bits
    static constexpr uint16_t kImplicitSetResetGnd = 1u << 4; // "+E"
    static constexpr uint16_t kClockPinsUnroutable = 1u << 5; // "+G": clock pins are no product-term clocks
    static constexpr uint16_t kHelp = 1u << 6;                // "+H" / "-H"
    static constexpr uint16_t kIOption = 1u << 7;             // "+I": partitioning rule for set/reset tables
    static constexpr int kGlobalClockReductionShift = 8;      // "J=", 2 bits
    // Second word.
    static constexpr int kRunTimeLimitShift = 0;             // "L=", 10 bits, quarter hours
    static constexpr uint16_t kMOption = 1u << 10;           // "+M": read by the partition export
    static constexpr uint16_t kPlacementFromFile = 1u << 11; // "+P"
    static constexpr uint16_t kQOption = 1u << 12;           // "+Q"
    static constexpr uint16_t kRetryPartitioning = 1u << 13; // "+R"
    static constexpr uint16_t kSOption = 1u << 14;           // "+S"
    static constexpr uint16_t kInputRegisterHold = 1u << 15; // "-SH" sets, "+SH" clears
    // Third word.
    static constexpr uint16_t kTOption = 1u << 0; // "+T"
    static constexpr int kUnplaceShift = 1;       // "U=", 2 bits
    static constexpr int kYValueShift = 3;        // "+Y", 3 bits
    static constexpr int kUnusedPinsShift = 6;    // "Z=", 3 bits
    // Status word.
    static constexpr uint16_t kSkipPlaceRoute = 1u << 0; // skip design-rule check, engine set-up, place and route
    static constexpr uint16_t kAbort = 1u << 1;          // run aborted: message 8014 replaces the report
    static constexpr uint16_t kLastPlacement = 1u << 2;  // "+P" takes the last successful placement
    static constexpr uint16_t kSavedPlacement = 1u << 3; // "+P" takes the saved placement

    uint16_t optionWord1 = kClockPinsUnroutable | kIOption;
    uint16_t optionWord2 = 0;
    uint16_t optionWord3 = 0;
    uint16_t statusWord = 0; // set whole by "W="
    uint32_t keyCode = 0;    // "X=": the engine's debug word and limit prompt
    uint8_t debugLevel = 0;  // "-deb", 0..15 (4 bits; setDebugLevel keeps the width)
    uint16_t bValue1 = 0;    // "B=" number before the comma
    uint16_t bValue2 = 0;    // "B=" number after the comma

    // The design's placement file name header text: the word after "+P", or
    // the first unknown COMMAND keyword after COMMAND p; none when not given.
    std::optional<std::string> placementFileName;
    // COMMAND reading state: the last matching keyword was "p".
    bool placementNamePending = false;

    // Generic field access within one word.
    static constexpr uint16_t field(uint16_t word, int shift, int width) {
        return static_cast<uint16_t>((word >> shift) & ((1u << width) - 1));
    }
    static constexpr void setField(uint16_t &word, int shift, int width, unsigned value) {
        const unsigned mask = ((1u << width) - 1) << shift;
        word = static_cast<uint16_t>((word & ~mask) | ((value << shift) & mask));
    }
    static constexpr void setBit(uint16_t &word, uint16_t bit, bool on) {
        word = static_cast<uint16_t>(on ? (word | bit) : (word & ~bit));
    }

    // First word.
    bool bValuesGiven() const { return optionWord1 & kBValuesGiven; }
    bool setResetCompatible() const { return optionWord1 & kSetResetCompatible; }
    unsigned dValue() const { return field(optionWord1, kDValueShift, 2); }
    bool implicitSetResetGnd() const { return optionWord1 & kImplicitSetResetGnd; }
    bool clockPinsUnroutable() const { return optionWord1 & kClockPinsUnroutable; }
    bool help() const { return optionWord1 & kHelp; }
    bool iOption() const { return optionWord1 & kIOption; }
    unsigned globalClockReduction() const { return field(optionWord1, kGlobalClockReductionShift, 2); }
    // Second word.
    unsigned runTimeLimit() const { return field(optionWord2, kRunTimeLimitShift, 10); }
    bool mOption() const { return optionWord2 & kMOption; }
    bool placementFromFile() const { return optionWord2 & kPlacementFromFile; }
    bool qOption() const { return optionWord2 & kQOption; }
    bool retryPartitioning() const { return optionWord2 & kRetryPartitioning; }
    bool sOption() const { return optionWord2 & kSOption; }
    bool inputRegisterHold() const { return optionWord2 & kInputRegisterHold; }
    // Third word.
    bool tOption() const { return optionWord3 & kTOption; }
    unsigned unplaceOption() const { return field(optionWord3, kUnplaceShift, 2); }
    unsigned yValue() const { return field(optionWord3, kYValueShift, 3); }
    unsigned unusedPinsAsOutputs() const { return field(optionWord3, kUnusedPinsShift, 3); }
    // Status word.
    bool skipPlaceRoute() const { return statusWord & kSkipPlaceRoute; }
    bool aborted() const { return statusWord & kAbort; }
    void setAbort() { statusWord |= kAbort; }

    void setDebugLevel(unsigned level) { debugLevel = static_cast<uint8_t>(level & 0xF); }

    // What the fitting report and the JEDEC notes say of "U=" and of where the
    // placement came from (with "+P": the file as named, else fitr.plc).
    const char *unplaceText() const {
        static const char *const texts[] = {"No Change", "Float Pins, Nodes", "Float Pins, Nodes, Groups",
                                            "Float Non-Input Nodes, Groups"};
        return texts[unplaceOption() & 3];
    }
    std::string placementSourceText() const {
        if (!placementFromFile())
            return "Design file";
        if (statusWord & kLastPlacement)
            return "Last successful placement";
        if (statusWord & kSavedPlacement)
            return "Saved placement";
        return placementFileName && !placementFileName->empty() ? *placementFileName : "fitr.plc";
    }
};

// Applies the command-line options: args is the whole vector (program, input
// file, options), a leading "-t" already removed; the words from the third on
// are read. clockPinsAreInputs is the device's answer; when false the clock
// pins are made unroutable as product-term clocks whatever the options said.
// Unknown words give message 5008, bad values message 5048. Returns 0.
int applyCommandLineOptions(OptionBlock &options, const std::vector<std::string> &args, bool clockPinsAreInputs);
int applyCommandLineOptions(OptionBlock &options, int argc, const char *const *argv, bool clockPinsAreInputs);

// Applies one keyword of a COMMAND statement; sign is '+', '-' or ' ' as the
// statement wrote it. Returns 0 when the keyword was taken (a bad value gives
// message 5048 and is still "taken"), 1 when it was refused with message 5008.
int applyCommandKeyword(OptionBlock &options, std::string_view keyword, char sign);

} // namespace vosk
