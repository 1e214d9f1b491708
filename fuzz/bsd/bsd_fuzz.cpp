// Fuzz target: any bytes as the VOSK845 boundary-scan model, read by the
// fuse form's model reader and then copied by the description writer, over
// a fixed set of used cells (every third cell, and the recorder's marks for
// one input and one output pin). A crash, a sanitizer report or a hang is a
// fault; a malformed model must end in message 9502.

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/jedec/jedec_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";
std::filesystem::path workDir;
std::unique_ptr<vosk::device> dev;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    workDir = std::filesystem::temp_directory_path() / ("vosk_bsd_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(workDir);
    std::atexit([] { std::filesystem::remove_all(workDir); });
    std::FILE *log = std::fopen("/dev/null", "w");
    vosk::MsgSys msgs(log);
    vosk::ScopedMsgSys scope(msgs);
    dev = std::make_unique<vosk::device>(845, kRunDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        std::ofstream out(workDir / "VOSK845.BSM", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    std::FILE *log = std::fopen("/dev/null", "w");
    vosk::MsgSys msgs(log);
    msgs.setTemporaryLogDirectory(workDir.string());
    msgs.setHook([](int16_t, int16_t) -> int16_t { return 0; });
    vosk::ScopedMsgSys scope(msgs);
    if (msgs.openMessageFile(kRunDir + "VOSKFITR.MSG", 'z') != 0)
        std::abort();
    {
        vosk::asm_fuse_form form(*dev, nullptr, workDir.string() + "/");
        form.jedecName = (workDir / "fuzz.JED").string();
        form.userCode = 0x1234ABCD;
        for (uint16_t i = 0; i < form.scanCells; i += 3)
            form.usedCells[i / 16] = uint16_t(form.usedCells[i / 16] | (0x8000u >> (i % 16)));
        vosk::placeObj input, output;
        input.setNumber(2);
        input.setKind(1);
        output.setNumber(7);
        output.setKind(3);
        output.setPrimaryTerm(3);
        for (vosk::placeObj *p : {&input, &output}) {
            form.curObject = p;
            form.bsdlRecordPin();
        }
        form.curObject = nullptr;
        vosk::writeBsdFile(form);
    }
    std::error_code ignored;
    std::filesystem::remove(workDir / "fuzz.BSD", ignored);
    return 0;
}
