// The run's scanner: reads the bound file into the process-wide symbol table
// and issues its complaints through the process-wide message system.

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/scanner/scanner.h"
#include "tools/msgc/catalogue_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vosk {
namespace {

TEST(RunScanner, StrayCharacterIssuesMessage5006) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_scan_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string msgPath = (dir / "VOSKFITR.MSG").string();
    std::ofstream(msgPath, std::ios::binary) << msgc::buildMessageFile({{5006, SEV_ERROR, "Line \t : syntax error."}});

    std::string text;
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    {
        MsgSys msgs(log);
        msgs.setTemporaryLogDirectory(dir.string());
        // Declared after msgs, so it is destroyed first and the installed message system outlives
        // its installation.
        ScopedMsgSys scope(msgs);
        ASSERT_EQ(msgs.openMessageFile(msgPath, 'z'), 0);

        std::FILE *input = std::tmpfile();
        ASSERT_NE(input, nullptr);
        std::fputs("name ~ x\nname", input);
        std::rewind(input);
        startScanner(input);
        EXPECT_EQ(yylex(), tok::IDENTIFIER);
        const char *first = scannerValue();
        EXPECT_EQ(first, symbolTable().intern("name"));
        EXPECT_EQ(yylex(), tok::IDENTIFIER);
        EXPECT_EQ(scannerValue(), first);
        EXPECT_EQ(scannerLineNumber(), 2);
        EXPECT_EQ(yylex(), tok::END_OF_INPUT);
        EXPECT_EQ(msgs.errorCount(), 1);
        std::fclose(input);
        std::fflush(log);
        std::rewind(log); // the message system closes its log when it goes
        for (int c; (c = std::fgetc(log)) != EOF;)
            text += static_cast<char>(c);
    }
    EXPECT_NE(text.find("5006"), std::string::npos) << text;
    EXPECT_NE(text.find("Line 1 : syntax error."), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vosk
