// The lines of a boundary-scan model (BSDL) that the model reader and the
// description writer recognise, read word by word (words are separated by
// blanks or tabs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

std::vector<std::string_view> modelWords(std::string_view line);
// The same into words, whose storage a reader keeps from line to line.
void modelWords(std::string_view line, std::vector<std::string_view> &words);

// A boundary cell: third word "(BC_1,", second the cell number, fourth the
// port, fifth the function.
inline bool isCellLine(const std::vector<std::string_view> &w) {
    return w.size() >= 3 && w[2] == "(BC_1,";
}
inline bool isUserCodeLine(const std::vector<std::string_view> &w) {
    return w.size() >= 2 && w[0] == "attribute" && w[1] == "USERCODE_REGISTER";
}
inline bool isEndLine(const std::vector<std::string_view> &w, uint16_t deviceNumber) {
    return w.size() >= 2 && w[0] == "end" && w[1] == "ZAQ_VOSK" + std::to_string(deviceNumber) + ";";
}

// The decimal number at the start of the text; false when there is none or
// it does not fit 16 bits. used is the number of its digits.
bool parseModelNumber(std::string_view text, uint16_t &value, size_t &used);

} // namespace vosk
