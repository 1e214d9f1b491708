// The JEDEC fuse map <design>.JED (JESD3) and, with it, the placement file
// <design>.plc. Both are composed in memory and written whole under a
// temporary name, then renamed into place. The JEDEC file is kept only when
// no error is counted and JEDEC output is enabled; when no new one is kept,
// none of that name remains. The placement file, complete once composed, is
// written all the same.
#pragma once

#include <cstdint>
#include <ctime>
#include <set>
#include <string>

namespace vosk {

class asm_fuse_form;
class PLAdsgn;

// Design and command-line texts made safe for the file: a control character
// becomes a blank wherever the text is written, and so does '*' between STX
// and ETX, where it would end a field. Each changed text is reported once
// (message 4564 with the original text).
class FieldTexts {
public:
    std::string outside(const char *text) { return clean(text, false); }
    std::string inside(const char *text) { return clean(text, true); }

private:
    std::string clean(const char *text, bool insideTransmission);
    std::set<std::string> reported_;
};

// The date as the files write it: "Sun Dec 07 16:42:40 2026" in the JEDEC
// file (day zero-padded), "Sun Dec  7 16:42:40 2026" in the placement file.
std::string jedecDate(const std::tm &t);
std::string placementDate(const std::tm &t);

// The U field (without line end) from the fuse form's signature text; sets
// userCode. The text is shortened once per run (message 4555).
std::string writeUserCode(asm_fuse_form &form);

// The name the placement file is made from: the design file name, else the
// input file name.
std::string placementSourceName(const PLAdsgn &parsed);

// The placement file of the fuse form's design, and the NOTE tables of pin
// and node names that it appends to the JEDEC text.
std::string writePlacementFile(std::string &jedec, asm_fuse_form &form, const std::string &banner, FieldTexts &texts);

// Writes the boundary-scan description <base>.BSD of a device with a user
// code from its model; true when written (message 9501).
bool writeBsdFile(asm_fuse_form &form);

// Writes the JEDEC file and the placement file of the assembled fuse map
// (the placement file also when the JEDEC file is not kept, once its
// writing began); true when the JEDEC file was kept (message 4534), which the boundary-scan
// description then follows. An older description of a JEDEC file this run
// removes or replaces goes unless a new one is written. The fuse form's
// design must be set; banner heads both files.
bool writeJedecFile(asm_fuse_form &form, const std::string &banner);

// Removes an older JEDEC file of the form's name and its description: a run
// that keeps no new fuse map leaves none of that name.
void removeJedecFiles(const asm_fuse_form &form);

} // namespace vosk
