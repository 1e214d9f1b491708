// Fuzz target: any bytes as a device routing data file, read as the engine's
// set-up reads it (the pin translation table, then the device model) with
// every debug listing on. A crash, a sanitizer report or a hang is a fault; a
// damaged file must only give engine errors.

#include "fitter/core/messages/msgsys.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    workDir = std::filesystem::temp_directory_path() / ("vosk_devdata_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(workDir);
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
    const vosk::msgc::CatalogueResult catalogue = vosk::msgc::parseCatalogue(in, "messages.txt");
    messageFile = (workDir / "VOSKFITR.MSG").string();
    std::ofstream(messageFile, std::ios::binary) << vosk::msgc::buildMessageFile(catalogue.records);
    std::atexit([] { std::filesystem::remove_all(workDir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::FILE *log = std::fopen("/dev/null", "w");
    vosk::MsgSys msgs(log);
    msgs.setTemporaryLogDirectory(workDir.string());
    vosk::ScopedMsgSys scope(msgs);
    if (msgs.openMessageFile(messageFile, 'z') != 0)
        std::abort();
    uint16_t status = 0;
    vosk::PlaceRouteEngine engine;
    engine.reporter.reset(&status);
    engine.setEngineDebugFlags(1u << 5, 0); // the pin listing reads the table for every pin
    engine.scanner.setText(std::string(reinterpret_cast<const char *>(data), size));
    engine.scanner.resetScanner();
    engine.table = std::make_unique<vosk::Device_Data_TBL>(engine.reporter);
    engine.table->read(engine.scanner);
    engine.device = std::make_unique<vosk::VOSK_Device>(engine);
    engine.device->readDevFile(engine.scanner, 2);
    engine.scanner.close();
    return 0;
}
