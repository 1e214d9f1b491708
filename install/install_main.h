// installerMain: the title, the form "VOSKAN Installation", the installation
// steps and the notes.
#pragma once

namespace vosk::install {

// Ends with 0; with 1 when there is no terminal to show the form on.
int installerMain(int argc, char **argv);

} // namespace vosk::install
