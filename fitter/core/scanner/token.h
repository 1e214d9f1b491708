// The tokens of the product-term input file, as the input grammar names them.
// Single-character tokens (":", "/", "@", "+", "-") are their own character
// code; end of input is 0; the named tokens start above the character range.
#pragma once

namespace vosk::tok {

enum Kind : int {
    END_OF_INPUT = 0,
    IDENTIFIER = 257,
    NUMBER,
    STRING,
    PROD_TERM,
    INVALID,
    // Header-text keywords: the rest of the line is the token's value.
    TITLE,
    PATTERN,
    REVISION,
    AUTHOR,
    COMPANY,
    DATE,
    CHIP,
    FNAME,
    DEVICE,
    JED_FILE,
    XREFILE,
    FIRST_NODE,
    SIGNATURE,
    // Header statements: their arguments follow as ordinary tokens.
    PIN,
    NODE,
    GROUP,
    GCLOCK,
    COMMAND,
    XREF,
    PROPERTY,
    // Upper-case words.
    ZAQVOSK,
    AB_GROUP,
    // Directives of the descriptor and product-term section.
    DIR_TYPE,
    DIR_I,
    DIR_O,
    DIR_ILB,
    DIR_OB,
    DIR_PHASE,
    DIR_P,
    DIR_E,
    // Signal suffixes.
    DOT_C,
    DOT_CP,
    DOT_COM,
    DOT_LH,
    DOT_RE,
    DOT_PR,
    DOT_OE,
    DOT_T,
    DOT_FB,
    DOT_REG,
    DOT_J,
    DOT_K,
    DOT_L,
    DOT_G,
    DOT_LE,
    DOT_PIN,
    DOT_Q,
    DOT_R,
    DOT_D,
    DOT_S,
    DOT_X,
    DOT_PLC,
    DOT_XORR_T,
    DOT_XORL_T,
    DOT_XORR_LE,
    DOT_XORL_LE,
    DOT_XORR_REG,
    DOT_XORL_REG,
    DOT_XORR_D,
    DOT_XORL_D,
    DOT_XORR_FB,
    DOT_XORL_FB,
    LAST_TOKEN = DOT_XORL_FB,
};

// The token's name as the grammar writes it ("$end" for end of input); null
// for a single-character token or an unknown code.
const char *tokenName(int kind);

} // namespace vosk::tok
