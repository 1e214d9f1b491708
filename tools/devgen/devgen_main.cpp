// voskdevgen: writes the device data files of the VOSK family from their
// descriptions.
//   voskdevgen <output dir> <description>...   PHY_<n>.DAT, <device>.dev, VOSK<n>.BSM
//   voskdevgen --pins <description>...          the Markdown pin tables on stdout
// Each file is written beside its final name and renamed into place, so an
// interrupted run leaves no half-written data file.

#include "architecture.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

// A write or rename that fails takes its temporary with it.
void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary);
        out << text;
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
    }
}

} // namespace

int main(int argc, char **argv) {
    using namespace vosk::devgen;
    if (argc < 3) {
        std::cerr << "usage: voskdevgen <output dir> <description>...\n"
                     "       voskdevgen --pins <description>...\n";
        return 2;
    }
    try {
        const std::string first = argv[1];
        for (int i = 2; i < argc; ++i) {
            const Architecture a = buildArchitecture(readDescription(argv[i]));
            if (first == "--pins") {
                std::cout << writePinTables(a);
                continue;
            }
            const std::filesystem::path dir(first);
            writeFile(dir / ("PHY_" + std::to_string(a.d.number) + ".DAT"), writeParameterFile(a));
            writeFile(dir / (a.d.name + ".dev"), writeRoutingFile(a));
            if (a.hasJtag())
                writeFile(dir / (a.d.name + ".BSM"), writeScanModel(a));
        }
    } catch (const std::exception &e) {
        std::cerr << "voskdevgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
