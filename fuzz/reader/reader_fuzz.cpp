// Fuzz target: any bytes as a product-term file, read through the whole
// reader with the catalogue's severities. A crash, a sanitizer report or a
// hang is a fault; every input must end in one of the reader's results.

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/reader/pla_reader.h"
#include "tools/msgc/catalogue_compiler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::filesystem::path workDir;
std::string messageFile;
std::string inputFile;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    workDir = std::filesystem::temp_directory_path() / ("vosk_reader_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(workDir);
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
    const vosk::msgc::CatalogueResult catalogue = vosk::msgc::parseCatalogue(in, "messages.txt");
    messageFile = (workDir / "VOSKFITR.MSG").string();
    std::ofstream(messageFile, std::ios::binary) << vosk::msgc::buildMessageFile(catalogue.records);
    inputFile = (workDir / "input.pla").string();
    std::atexit([] { std::filesystem::remove_all(workDir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        std::ofstream out(inputFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    std::FILE *log = std::fopen("/dev/null", "w");
    vosk::MsgSys msgs(log);
    msgs.setTemporaryLogDirectory(workDir.string());
    msgs.setHook([](int16_t, int16_t) -> int16_t { return 0; }); // fatal messages return here
    vosk::ScopedMsgSys scope(msgs);
    if (msgs.openMessageFile(messageFile, 'z') != 0)
        std::abort();
    {
        vosk::PLAdsgn design;
        vosk::PLAinput reader;
        design.setHeader(vosk::PLAdsgn::kInputFileName, inputFile);
        vosk::readToolLine(design);
        const int result = vosk::readPlaFile(reader, design);
        if (result < 0 || result > 2)
            std::abort();
    }
    vosk::releaseProductTermStorage();
    return 0;
}
