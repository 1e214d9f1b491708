/*
 * Turns the program's arguments into installer settings; a word that fits neither form is passed
 * over.
 */
#include "install/installer.h"

#include "platform/text.h"

namespace vosk::install {

void Installer::readCommandLine(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (equalsNoCase(word, "-N")) {
            freeSpaceCheck = false;
        } else if (word.size() >= 2 && word[1] == ':') {
            // Just the letter is used: "B:\DISK1" gives "B:\" too.
            sourceDrive = std::string(1, word[0]) + ":\\";
        }
    }
}

} // namespace vosk::install
