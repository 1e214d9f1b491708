// Any bytes as a JTAG chain file: reading and writing never crash, and the
// written file reads back to the same entries.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "menu/chain_file.h"

using namespace vosk::menu;

namespace {

std::string scratchDir() {
    static std::string dir = [] {
        char name[] = "/tmp/vosk-chain-fuzz-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in = scratchDir() + "/in.chn", out = scratchDir() + "/out.chn";
    std::FILE *f = std::fopen(in.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove(out.c_str());
    ChainRead first = readChainFile(in);
    writeChainFile(first.entries, in, "Thu Jan 01 00:00:00 1970"); // the old text commented
    ChainWrite w = writeChainFile(first.entries, out, "Thu Jan 01 00:00:00 1970");
    if (first.entries.empty())
        return 0;
    if (!w.written)
        std::abort();
    ChainRead again = readChainFile(out);
    if (again.entries != first.entries)
        std::abort();
    return 0;
}
