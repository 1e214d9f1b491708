// The boundary-scan description <base>.BSD: the device's model copied line
// by line with the design's user code and with the cells of unused pins
// changed so that a boundary-scan tool leaves them alone (output and
// control cells lose their port, input cells become INTERNAL). The model
// lists its cells in descending cell numbers; the writer walks the unused
// scan indexes in ascending order, which meets them in the same order. The
// file is written whole, so a model that fails half-way leaves none.

#include <cctype>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/assembly/scan_model_text.h"
#include "fitter/output/jedec/jedec_writer.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

// The changed cell line; false when the line is malformed.
bool changeCell(const std::string &line, const std::vector<std::string_view> &w, std::string &out) {
    const size_t first = line.find(','), second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos || second == first + 1 || w.size() < 5)
        return false;
    const std::string_view function = w[4];
    out = line;
    if (startsWithNoCase(function, "OUTPUT3") || startsWithNoCase(function, "CONTROL")) {
        for (size_t i = first + 1; i < second - 1; ++i)
            out[i] = ' ';
        out[second - 1] = '*';
        return true;
    }
    if (startsWithNoCase(function, "INPUT,")) {
        const size_t third = line.find(',', second + 1);
        if (third == std::string::npos)
            return false;
        out = line.substr(0, second + 1) + " INTERNAL" + line.substr(third);
        return true;
    }
    return false;
}

class BsdWriter {
public:
    explicit BsdWriter(asm_fuse_form &form) : form_(form), number_(form.dev().number()) {}

    // The text of the description; false (9502 due) when the model is malformed.
    bool compose(TextLineReader &in) {
        std::string line;
        for (;;) { // up to the USERCODE line, then its value
            if (!in.readLine(line))
                return false;
            copy(line);
            modelWords(line, words_);
            if (isUserCodeLine(words_))
                break;
        }
        std::string value(14, ' ');
        value += '"';
        for (int bit = form_.userCodeBits - 1; bit >= 0; --bit)
            value += (form_.userCode >> bit) & 1 ? '1' : '0';
        copy(value + "\";");
        if (!in.readLine(line))
            return false;
        for (uint16_t i = 0; i < form_.scanCells; ++i) {
            if (form_.scanCellUsed(i))
                continue;
            const uint16_t target = uint16_t(form_.scanCells - 1 - i);
            for (;;) {
                if (!in.readLine(line))
                    return false;
                modelWords(line, words_);
                const std::vector<std::string_view> &w = words_;
                if (!isCellLine(w)) {
                    copy(line);
                    continue;
                }
                uint16_t number = 0;
                size_t used = 0;
                if (!parseModelNumber(w[1], number, used) || used != w[1].size() || number < target)
                    return false;
                if (number > target) {
                    copy(line);
                    continue;
                }
                std::string changed;
                if (!changeCell(line, w, changed))
                    return false;
                copy(changed);
                break;
            }
        }
        for (;;) { // the rest, through the end line
            if (!in.readLine(line))
                return false;
            copy(line);
            modelWords(line, words_);
            if (isEndLine(words_, number_))
                return true;
        }
    }

    std::string text;

private:
    void copy(const std::string &line) {
        text += line;
        text += "\r\n";
    }

    asm_fuse_form &form_;
    uint16_t number_;
    std::vector<std::string_view> words_; // of the current line, reused
};

} // namespace

bool writeBsdFile(asm_fuse_form &form) {
    if (!form.userCodeBits || form.modelFaulty)
        return false;
    if (form.scanError) {
        msgSys().msg(9502).apply(endMsg);
        return false;
    }
    TextLineReader in(form.scanModelPath());
    if (!in.isOpen()) {
        msgSys().msg(9500).putString(form.scanModelName()).apply(endMsg);
        return false;
    }
    const std::string name = outputFileName(form.jedecName, ".BSD");
    const std::optional<std::string> host = dosToHostPath(name);
    BsdWriter writer(form);
    if (!host || !writer.compose(in)) {
        msgSys().msg(9502).apply(endMsg);
        return false;
    }
    WholeFileWriter file(findCaseInsensitive(*host));
    if (!file.isOpen() || std::fwrite(writer.text.data(), 1, writer.text.size(), file.stream()) != writer.text.size() ||
        !file.commit()) {
        msgSys().msg(9502).apply(endMsg);
        return false;
    }
    msgSys().msg(9501).putString(name).apply(endMsg);
    return true;
}

} // namespace vosk
