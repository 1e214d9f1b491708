// The lines of a boundary-scan model (BSDL) that the model reader and the
// description writer recognise, read word by word (words are separated by
// blanks or tabs). The model is read once, for both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// One line of a model, without its end, and its words, found only as far as
// a test asks for them: the tests look at a line's first few words, and a
// word once found stays found for the next reader of the line.
class ModelLine {
public:
    static constexpr size_t kMost = 5; // words a test can ask for
    explicit ModelLine(std::string_view text) : text_(text), rest_(text) {}
    std::string_view text() const { return text_; }
    // Word k (k < kMost); empty when the line has fewer words.
    std::string_view operator[](size_t k) {
        while (count_ <= k && findNext()) {
        }
        return k < count_ ? words_[k] : std::string_view();
    }

private:
    bool findNext();

    std::string_view text_;
    std::string_view rest_; // the line after the words found
    std::string_view words_[kMost];
    size_t count_ = 0;
};

// The model as read: its text, each line ended by CR LF as the description
// has them, so that the writer copies the lines it keeps as they stand, and
// its lines. The lines point into the text: a model is neither copied nor
// moved.
struct ScanModel {
    ScanModel() = default;
    ScanModel(const ScanModel &) = delete;
    ScanModel &operator=(const ScanModel &) = delete;

    // Reads the model file (by host path); false when it does not open.
    bool read(const std::string &hostPath);

    std::string text;
    std::vector<ModelLine> lines;
};

// The model's lines one by one.
class ModelLines {
public:
    explicit ModelLines(ScanModel &model) : at_(model.lines.data()), end_(at_ + model.lines.size()) {}
    // The next line; null after the last.
    ModelLine *next() { return at_ == end_ ? nullptr : at_++; }

private:
    ModelLine *at_, *end_;
};

// A boundary cell: third word "(BC_1,", second the cell number, fourth the
// port, fifth the function.
inline bool isCellLine(ModelLine &w) {
    return w[2] == "(BC_1,";
}
inline bool isUserCodeLine(ModelLine &w) {
    return w[0] == "attribute" && w[1] == "USERCODE_REGISTER";
}
inline bool isEndLine(ModelLine &w, uint16_t deviceNumber) {
    return w[0] == "end" && w[1] == "ZAQ_VOSK" + std::to_string(deviceNumber) + ";";
}

// The decimal number at the start of the text; false when there is none or
// it does not fit 16 bits. used is the number of its digits.
bool parseModelNumber(std::string_view text, uint16_t &value, size_t &used);

} // namespace vosk
