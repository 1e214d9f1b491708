// Token names for traces and diagnostics, in the order of the token codes.

#include "fitter/core/scanner/token.h"

#include <array>

namespace vosk::tok {
namespace {

// A name's position is its code minus IDENTIFIER, so NUMBER (258) is at index 1. A token added to
// the enum needs its name at the same place here; a name left out shifts the later ones and leaves
// a null at the end, which still compiles.
constexpr std::array<const char *, LAST_TOKEN - IDENTIFIER + 1> kNames{
    "IDENTIFIER", "NUMBER",     "STRING",      "PROD_TERM",   "INVALID",     "TITLE",        "PATTERN",
    "REVISION",   "AUTHOR",     "COMPANY",     "DATE",        "CHIP",        "FNAME",        "DEVICE",
    "JED_FILE",   "XREFILE",    "FIRST_NODE",  "SIGNATURE",   "PIN",         "NODE",         "GROUP",
    "GCLOCK",     "COMMAND",    "XREF",        "PROPERTY",    "ZAQVOSK",     "AB_GROUP",     "DIR_TYPE",
    "DIR_I",      "DIR_O",      "DIR_ILB",     "DIR_OB",      "DIR_PHASE",   "DIR_P",        "DIR_E",
    "DOT_C",      "DOT_CP",     "DOT_COM",     "DOT_LH",      "DOT_RE",      "DOT_PR",       "DOT_OE",
    "DOT_T",      "DOT_FB",     "DOT_REG",     "DOT_J",       "DOT_K",       "DOT_L",        "DOT_G",
    "DOT_LE",     "DOT_PIN",    "DOT_Q",       "DOT_R",       "DOT_D",       "DOT_S",        "DOT_X",
    "DOT_PLC",    "DOT_XORR_T", "DOT_XORL_T",  "DOT_XORR_LE", "DOT_XORL_LE", "DOT_XORR_REG", "DOT_XORL_REG",
    "DOT_XORR_D", "DOT_XORL_D", "DOT_XORR_FB", "DOT_XORL_FB",
};

} // namespace

const char *tokenName(int kind) {
    if (kind == END_OF_INPUT)
        return "$end";
    // Character codes lie below IDENTIFIER, so they give null here. The check also keeps the index
    // below inside kNames.
    if (kind < IDENTIFIER || kind > LAST_TOKEN)
        return nullptr;
    return kNames[kind - IDENTIFIER];
}

} // namespace vosk::tok
