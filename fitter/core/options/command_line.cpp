// Command-line options of the fitter. The words after the input file are read
// once, left to right; each is a switch ("+R"), a switch with a following word
// ("+P name", "-deb 3", "-log name") or a valued option ("L=8"). A bad value is
// reported and leaves its field as it was; an unknown word is reported and
// skipped. No option error stops the run here: the message file decides.

#include "fitter/core/options/options.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/options/option_text.h"

#include <array>
#include <bit>

namespace vosk {
namespace {

using option_text::equalsNoCase;
using option_text::readDecimal;
using option_text::startsWithNoCase;

using Word = uint16_t OptionBlock::*;

// The "+X" switches, tested in this order; the first equal one wins.
struct PlusSwitch {
    const char *text;
    Word word;
    int shift; // first bit of the field
    int width;
    unsigned value;
    bool takesFileName = false; // a following file-name word is the placement file
};

constexpr int bitOf(uint16_t mask) {
    return std::countr_zero(mask);
}

using O = OptionBlock;
const std::array<PlusSwitch, 13> kPlusSwitches{{
    {"+E", &O::optionWord1, bitOf(O::kImplicitSetResetGnd), 1, 1},
    {"+H", &O::optionWord1, bitOf(O::kHelp), 1, 1},
    {"+M", &O::optionWord2, bitOf(O::kMOption), 1, 1},
    {"+P", &O::optionWord2, bitOf(O::kPlacementFromFile), 1, 1, true},
    {"+Q", &O::optionWord2, bitOf(O::kQOption), 1, 1},
    {"+R", &O::optionWord2, bitOf(O::kRetryPartitioning), 1, 1},
    {"+T", &O::optionWord3, bitOf(O::kTOption), 1, 1},
    {"+Y", &O::optionWord3, O::kYValueShift, 3, 1},
    {"+S", &O::optionWord2, bitOf(O::kSOption), 1, 1},
    {"+I", &O::optionWord1, bitOf(O::kIOption), 1, 1},
    {"+C", &O::optionWord1, bitOf(O::kSetResetCompatible), 1, 1},
    {"+G", &O::optionWord1, bitOf(O::kClockPinsUnroutable), 1, 1},
    {"+SH", &O::optionWord2, bitOf(O::kInputRegisterHold), 1, 0}, // "+SH" clears the hold switch
}};

// A word that may follow "-log" or "+P" as a file name.
bool isFileNameWord(const std::string &word) {
    return (word.empty() || (word[0] != '+' && word[0] != '-')) && word.find('=') == std::string::npos;
}

class CommandLineReader {
public:
    CommandLineReader(OptionBlock &options, const std::vector<std::string> &args) : options_(options), args_(args) {}

    void run() {
        for (pos_ = 2; pos_ < args_.size(); ++pos_)
            readWord(args_[pos_]);
    }

private:
    bool hasNext() const { return pos_ + 1 < args_.size(); }
    const std::string &next() const { return args_[pos_ + 1]; }

    void readWord(const std::string &word) {
        if (equalsNoCase(word, "-deb"))
            return readDebugLevel();
        if (startsWithNoCase(word, "-log")) {
            // The driver has taken the log name already; only step over it.
            if (hasNext() && isFileNameWord(next()))
                ++pos_;
            return;
        }
        if (readPlusSwitch(word) || readValuedOption(word))
            return;
        msgSys().msg(5008).putUnsigned(0).putString(word).apply(endMsg);
    }

    void readDebugLevel() {
        options_.setDebugLevel(1);
        if (hasNext() && !next().empty() && next()[0] >= '1' && next()[0] <= '8') {
            ++pos_;
            options_.setDebugLevel(static_cast<unsigned>(readDecimal(args_[pos_]).value));
        }
    }

    bool readPlusSwitch(const std::string &word) {
        for (const PlusSwitch &s : kPlusSwitches) {
            if (!equalsNoCase(word, s.text))
                continue;
            OptionBlock::setField(options_.*s.word, s.shift, s.width, s.value);
            if (s.takesFileName && hasNext() && isFileNameWord(next()))
                options_.placementFileName = args_[++pos_];
            return true;
        }
        return false;
    }

    // Stores the number of "k=<text>" in the field when 0 <= value <= hi, else
    // reports the text as typed: a wrapped 16-bit value would name another number.
    static void storeChecked(uint16_t &word, int shift, int width, const std::string &option, int64_t hi) {
        const std::string text = option.substr(2);
        const int64_t value = readDecimal(text).value;
        if (value < 0 || value > hi) {
            reportBadValue(text);
            return;
        }
        OptionBlock::setField(word, shift, width, static_cast<unsigned>(value));
    }

    bool readValuedOption(const std::string &word) {
        const auto number = [&word] { return readDecimal(std::string_view(word).substr(2)).value; };
        if (startsWithNoCase(word, "D="))
            storeChecked(options_.optionWord1, OptionBlock::kDValueShift, 2, word, 3);
        else if (startsWithNoCase(word, "L="))
            storeChecked(options_.optionWord2, OptionBlock::kRunTimeLimitShift, 10, word, 999);
        else if (startsWithNoCase(word, "U="))
            storeChecked(options_.optionWord3, OptionBlock::kUnplaceShift, 2, word, 3);
        else if (startsWithNoCase(word, "B="))
            readBValues(word);
        else if (equalsNoCase(word, "-G"))
            OptionBlock::setBit(options_.optionWord1, OptionBlock::kClockPinsUnroutable, false);
        else if (equalsNoCase(word, "-H"))
            OptionBlock::setBit(options_.optionWord1, OptionBlock::kHelp, true);
        else if (startsWithNoCase(word, "J="))
            OptionBlock::setField(options_.optionWord1, OptionBlock::kGlobalClockReductionShift, 2,
                                  static_cast<unsigned>(number() & 3));
        else if (equalsNoCase(word, "-SH"))
            OptionBlock::setBit(options_.optionWord2, OptionBlock::kInputRegisterHold, true);
        else if (startsWithNoCase(word, "X="))
            options_.keyCode = static_cast<uint32_t>(number());
        else if (startsWithNoCase(word, "W="))
            options_.statusWord = static_cast<uint16_t>(number());
        else if (startsWithNoCase(word, "Z="))
            storeChecked(options_.optionWord3, OptionBlock::kUnusedPinsShift, 3, word, 3);
        else
            return false;
        return true;
    }

    void readBValues(const std::string &word) {
        options_.bValue1 = static_cast<uint16_t>(readDecimal(std::string_view(word).substr(2)).value);
        const size_t comma = word.find(',');
        if (comma != std::string::npos)
            options_.bValue2 = static_cast<uint16_t>(readDecimal(std::string_view(word).substr(comma + 1)).value);
        OptionBlock::setBit(options_.optionWord1, OptionBlock::kBValuesGiven, true);
    }

    OptionBlock &options_;
    const std::vector<std::string> &args_;
    size_t pos_ = 0;
};

} // namespace

int applyCommandLineOptions(OptionBlock &options, const std::vector<std::string> &args, bool clockPinsAreInputs) {
    CommandLineReader(options, args).run();
    if (!clockPinsAreInputs)
        OptionBlock::setBit(options.optionWord1, OptionBlock::kClockPinsUnroutable, true);
    return 0;
}

int applyCommandLineOptions(OptionBlock &options, int argc, const char *const *argv, bool clockPinsAreInputs) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return applyCommandLineOptions(options, args, clockPinsAreInputs);
}

} // namespace vosk
