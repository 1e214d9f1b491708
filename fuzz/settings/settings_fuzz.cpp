// Any bytes as a settings file: read in either form, written back, read and
// written again. No crash, and from the second round on the written file is
// a fixed point (the second write equals the third).
#include "common/settings/setup_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string &scratchDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/vosk_settings_fuzz_XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return dir;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One round as the menu shell runs it; returns the written file.
std::string round(vosk::SetupStore &store, const std::string &text, bool designFlag) {
    const std::string in = scratchDir() + "/in.vkn", out = scratchDir() + "/out.vkn";
    std::ofstream(in, std::ios::binary | std::ios::trunc) << text;
    store.freeSetupLineList();
    store.setLineListActive(!store.recordNumberForm());
    if (!store.readSetupFile(in, vosk::setupReadRestoreGlobals))
        std::abort();
    store.applySetupDefaults();
    if (!store.saveSetupFile(out, designFlag, "C:\\WORK", true))
        std::abort();
    return readAll(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the run's history: a record-number file seen
    // before or not, and the design flag of the writes.
    vosk::SetupStore store;
    if (data[0] & 1)
        store.setRecordNumberForm();
    bool designFlag = (data[0] & 2) != 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string first = round(store, text, designFlag);
    std::string second = round(store, first, designFlag);
    if (round(store, second, designFlag) != second)
        std::abort();
    return 0;
}
