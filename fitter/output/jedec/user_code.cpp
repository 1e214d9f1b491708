// The U field: the design's signature as a number in the base its "#"
// prefix names (decimal without one), or else as ASCII text. Only the
// base's digits convert: a sign, a blank or a "0x" makes the text ASCII.

#include <cctype>
#include <cstdio>

#include "fitter/core/messages/msgsys.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/jedec/jedec_writer.h"

namespace vosk {

namespace {

// Shortens the signature text; the first shortening of the run is reported.
void cutUserCode(asm_fuse_form &form, size_t length) {
    if (form.userCodeText.size() <= length)
        return;
    if (!form.userCodeCut) {
        msgSys().msg(4555).putString(form.userCodeText).apply(endMsg);
        form.userCodeCut = 1;
    }
    form.userCodeText.resize(length);
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 99;
}

} // namespace

std::string writeUserCode(asm_fuse_form &form) {
    const unsigned bits = form.userCodeBits;
    std::string &text = form.userCodeText;
    form.userCode = 0;
    if (!form.hasUserCodeText || text.empty())
        return "U" + std::string(bits, '0') + "*";

    unsigned base = 10, prefix = 0;
    if (text[0] == '#') {
        base = 0;
        if (text.size() >= 3) {
            prefix = 2;
            switch (std::toupper(static_cast<unsigned char>(text[1]))) {
            case 'D':
                base = 10;
                break;
            case 'B':
                base = 2;
                break;
            case 'O':
                base = 8;
                break;
            case 'H':
                base = 16;
                break;
            }
        }
    }
    if (base != 0) {
        const unsigned digits = base == 2 ? bits : base == 8 ? bits / 3 : base == 16 ? bits / 4 : 9;
        cutUserCode(form, prefix + digits);
        uint64_t value = 0;
        bool whole = text.size() > prefix;
        for (size_t i = prefix; i < text.size() && whole; ++i) {
            const int d = digitValue(text[i]);
            whole = d < int(base);
            value = value * base + unsigned(d);
        }
        if (whole && value <= 0xFFFFFFFFu) {
            form.userCode = uint32_t(value);
            char hex[24];
            std::snprintf(hex, sizeof hex, "UH%0*X*", int(bits / 4), unsigned(form.userCode));
            return hex;
        }
    }
    const size_t width = bits / 8;
    cutUserCode(form, width);
    const std::string padded = std::string(width - text.size(), ' ') + text;
    for (char c : padded)
        form.userCode = (form.userCode << 8) | static_cast<unsigned char>(c);
    return "UA" + padded + "*";
}

} // namespace vosk
