// The designer's block-limits file "<design>.lim", read at the limits step of
// every pass: it lowers the blocks' limits and switches the "+R" retry off.
#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/limits_file.h"
#include "fitter/partition/partition.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

#include <filesystem>

namespace vosk {

int partition_struct::readLimitsFile() {
    const std::string name = parsed ? limitsFileName(*parsed) : std::string();
    if (name.empty())
        return 0;
    const std::optional<std::string> host = dosToHostPath(name);
    if (!host)
        return 0;
    TextLineReader in(*host);
    if (!in.isOpen()) {
        // A limits file that is there but no file to read (a FIFO, a
        // directory, no permission) is not silently taken for a missing one.
        std::error_code ec;
        if (!limitsFileAnnounced && std::filesystem::exists(*host, ec)) {
            limitsFileAnnounced = true;
            msgSys().msg(8008).putString(name).apply(endMsg);
        }
        return 0;
    }
    if (!limitsFileAnnounced) {
        limitsFileAnnounced = true;
        msgSys().msg(8012).putString(name).apply(endMsg);
    }
    parsed->options.optionWord2 &= uint16_t(~OptionBlock::kRetryPartitioning);
    LimitsFileReader(blocks, name).read(in);
    return 1;
}

} // namespace vosk
