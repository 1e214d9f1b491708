/*
 * Defines the table that suffixName indexes by code; a text's position is its code, so inserting
 * or reordering entries changes what the existing codes mean.
 */
#include "fitter/core/reader/suffix_names.h"

namespace vosk {

const char *const suffixNames[kSuffixCodeCount] = {
    "",         ".C",        ".COM",      ".CP",     ".LH",     ".RE",      ".AR",      ".PR",     ".AP",
    ".OE",      ".T",        ".FB",       ".REG",    ".J",      ".K",       ".L",       ".G",      ".LE",
    ".PIN",     ".Q",        ".R",        ".D",      ".S",      ".X",       ".XORR_T",  ".XORL_T", ".XORR_LE",
    ".XORL_LE", ".XORR_REG", ".XORL_REG", ".XORR_D", ".XORL_D", ".XORR_FB", ".XORL_FB",
};

} // namespace vosk
