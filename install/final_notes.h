// The notes screen that ends an installation: which texts stand where, from
// the installer's results.
#pragma once

#include <string>
#include <vector>

namespace vosk::install {

class Installer;

struct NoteLine {
    int row, col; // inside the notes window
    std::string text;
};

std::vector<NoteLine> finalNotes(const Installer &installer);

} // namespace vosk::install
