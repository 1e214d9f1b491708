// msgc <catalogue source> <message file>
#include "tools/msgc/catalogue_compiler.h"

#include <iostream>

// Hands both paths to compileCatalogue() and exits with its result, or 2 on wrong usage.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: msgc <catalogue source> <message file>\n";
        return 2;
    }
    return vosk::msgc::compileCatalogue(argv[1], argv[2], std::cerr);
}
