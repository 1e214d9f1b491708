// DOS-style file names on a Linux host. The tools take names the way a DOS
// user writes them ("C:\VOSKAN\DAT\VOSKFITR.MSG", "design.pla") and this layer
// turns them into host paths:
// - '\' and '/' both separate components;
// - a drive letter X: stands for the directory in the environment variable
//   VOSK_DRIVE_X (letter upper-cased); C: defaults to $HOME/.voskan/drive_c;
//   there is no current directory per drive, so "X:name" means "X:\name";
// - "." and ".." are resolved lexically; climbing above the root is refused;
// - an existing file or directory is found whatever the case of its letters,
//   while a component that does not exist keeps the spelling given, so new
//   files are created as named.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vosk {

// True for '\' and '/'.
bool isPathSeparator(char c);

// True when the text ends in '\' or '/'.
bool endsWithSeparator(std::string_view path);

// dir followed by name, with one separator between them unless dir is empty
// or already ends in a separator.
std::string joinPath(std::string_view dir, std::string_view name, char separator = '/');

// The directory part of a program path: everything up to and including its
// last '\' or '/'; a path without a separator is kept whole.
std::string dirOfProgramPath(std::string_view argv0);

// The host directory that a drive letter stands for, or nothing when the
// letter is not a letter or its drive is not configured.
std::optional<std::string> driveRoot(char letter);

// The host path for a DOS-style path, found case-insensitively where it
// exists. Nothing for an empty path, an unconfigured drive, or a path that
// climbs above its root. A relative path stays relative to the current
// directory; a trailing separator is kept.
std::optional<std::string> dosToHostPath(std::string_view dosPath);

// hostPath with each existing component spelled as it is on disk: an exact
// match first, else the first case-insensitive match in sorted order. From
// the first component that does not exist on, the given spelling is kept.
std::string findCaseInsensitive(const std::string &hostPath);

// An output file name made from a design or header name: the name cut at the
// first '.' of its file-name part (its directory kept, a leading "./" dropped)
// with the extension appended ("d.1/x.y.pla" with ".rpt" gives "d.1/x.rpt").
std::string outputFileName(std::string_view name, std::string_view extension);

// Where an output file of the design read from inputFile goes: beside that
// file (its directory, a leading "./" dropped), named after the file-name part
// of name cut at its first '.', with the extension ("../proj/c.pla" with
// "C:\\x\\top.v2.pla" and ".rpt" gives "../proj/top.rpt"). The one rule of
// every output of a run.
std::string designOutputName(std::string_view inputFile, std::string_view name, std::string_view extension);

// The file-name part of a name (after its last '\\', '/' or drive colon) cut
// at its first '.': the work-directory base of the design's output files
// ("dir.v2/top.pla" gives "top", "a.b.pla" gives "a").
std::string fileStem(std::string_view name);

// name with its extension replaced: everything from the last '.' of its last
// component on becomes ext (dot included); a name without one gets ext added.
std::string setExtension(std::string_view name, std::string_view ext);

// The directory of the running program (from /proc/self/exe) with a trailing
// '/', or empty when it cannot be read.
std::string programDirectory();

} // namespace vosk
