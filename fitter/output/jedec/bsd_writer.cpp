// The boundary-scan description <base>.BSD: the device's model copied line
// by line with the design's user code and with the cells of unused pins
// changed so that a boundary-scan tool leaves them alone (output and
// control cells lose their port, input cells become INTERNAL). The model
// lists its cells in descending cell numbers; the writer walks the unused
// scan indexes in ascending order, which meets them in the same order. The
// model is the one the model reader read; the file is written whole, so a
// model that fails half-way leaves none.

#include <cctype>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/assembly/scan_model_text.h"
#include "fitter/output/jedec/jedec_writer.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

// Appends the changed cell line to out; false when the line is malformed.
bool appendChangedCell(ModelLine &w, std::string &out) {
    const std::string_view line = w.text();
    const size_t first = line.find(','), second = first == line.npos ? first : line.find(',', first + 1);
    if (second == line.npos || second == first + 1 || w[4].empty())
        return false;
    const std::string_view function = w[4];
    if (startsWithNoCase(function, "OUTPUT3") || startsWithNoCase(function, "CONTROL")) {
        out.append(line.substr(0, first + 1));
        out.append(second - 2 - first, ' ');
        out += '*';
        out.append(line.substr(second));
        return true;
    }
    if (startsWithNoCase(function, "INPUT,")) {
        const size_t third = line.find(',', second + 1);
        if (third == line.npos)
            return false;
        out.append(line.substr(0, second + 1));
        out.append(" INTERNAL");
        out.append(line.substr(third));
        return true;
    }
    return false;
}

// The description is the model's text with a few of its lines replaced: the
// lines kept are copied in runs, up to the next line replaced.
class BsdWriter {
public:
    explicit BsdWriter(asm_fuse_form &form)
        : form_(form), number_(form.dev().number()), copied_(form.scanModel.text.data()) {}

    // The text of the description; false (9502 due) when the model is malformed.
    bool compose() {
        ModelLines in(form_.scanModel);
        ModelLine *line;
        do { // up to the USERCODE line
            if (!(line = in.next()))
                return false;
        } while (!isUserCodeLine(*line));
        if (!(line = in.next())) // its value's line
            return false;
        copyBefore(*line);
        text.append(14, ' ');
        text += '"';
        for (int bit = form_.userCodeBits - 1; bit >= 0; --bit)
            text += (form_.userCode >> bit) & 1 ? '1' : '0';
        text += "\";";
        endReplaced(*line);
        for (uint16_t i = 0; i < form_.scanCells; ++i) {
            if (form_.scanCellUsed(i))
                continue;
            const uint16_t target = uint16_t(form_.scanCells - 1 - i);
            for (;;) {
                if (!(line = in.next()))
                    return false;
                ModelLine &w = *line;
                if (!isCellLine(w))
                    continue;
                uint16_t number = 0;
                size_t used = 0;
                if (!parseModelNumber(w[1], number, used) || used != w[1].size() || number < target)
                    return false;
                if (number > target)
                    continue;
                copyBefore(w);
                if (!appendChangedCell(w, text))
                    return false;
                endReplaced(w);
                break;
            }
        }
        do { // the rest, through the end line
            if (!(line = in.next()))
                return false;
        } while (!isEndLine(*line, number_));
        copyBefore(*line);
        text.append(line->text());
        text += "\r\n";
        return true;
    }

    std::string text;

private:
    // Copies the model's lines from the last one replaced up to line.
    void copyBefore(const ModelLine &line) { text.append(copied_, line.text().data()); }
    // After line's replacement: its end, and the copy goes on behind it.
    void endReplaced(const ModelLine &line) {
        text += "\r\n";
        copied_ = line.text().data() + line.text().size() + 2;
    }

    asm_fuse_form &form_;
    uint16_t number_;
    const char *copied_; // the model's text up to here is in text
};

} // namespace

bool writeBsdFile(asm_fuse_form &form) {
    if (!form.userCodeBits || form.modelFaulty)
        return false;
    if (form.scanError) {
        msgSys().msg(9502).apply(endMsg);
        return false;
    }
    if (!form.hasScanModel) {
        msgSys().msg(9500).putString(form.scanModelName()).apply(endMsg);
        return false;
    }
    const std::string name = outputFileName(form.jedecName, ".BSD");
    const std::optional<std::string> host = dosToHostPath(name);
    BsdWriter writer(form);
    if (!host || !writer.compose()) {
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
