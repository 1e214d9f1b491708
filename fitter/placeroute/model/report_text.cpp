/*
 * Appends report text to a string the caller owns: titles between two rules, and the leading
 * columns of a macrocell row. Nothing here clears or returns the string, so the pieces read in the
 * order they are called. The rule and separator characters come from the engine, which keeps
 * tables built from these pieces alike.
 */
#include "fitter/placeroute/model/report_text.h"

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/engine.h"
#include "platform/format.h"

namespace vosk {

void reportTitle(const PlaceRouteEngine &engine, std::string &out, const std::string &title, int width) {
    out += '\n';
    repeatChar(out, engine.ruleChar, width);
    out += "\n\t";
    out += title;
    out += '\n';
    repeatChar(out, engine.ruleChar, width);
}

void repeatChar(std::string &out, char c, int count) {
    // A negative count must stop here, since the cast to size_t would turn it into a huge length.
    if (count > 0)
        out.append(static_cast<size_t>(count), c);
}

void blockStyleMark(std::string &out, const EqSignal *signal) {
    if (signal == nullptr || signal->blockStyle == 21)
        out += 'S';
    else if (signal->blockStyle == 20)
        out += 'A';
}

bool hasXorGroups(const PLD_BLK &block) {
    return !block.macrocells.empty() && block.macrocells.front().cluster2Pts > 0;
}

void writeMacrocellColumns(const PlaceRouteEngine &engine, std::string &out, int macrocell, const EqSignal *s) {
    const char sep = engine.separators.first;
    appendFormat(out, "\n%2d%c%14s%c%3s%c%c%c ", macrocell, sep, s ? s->nameText() : " ", sep,
                 s ? EqSignal::typeName(s->type) : " ? ", sep, s && s->node >= 0 ? '*' : ' ', sep);
    blockStyleMark(out, s);
    appendFormat(out, " %c", sep);
    // Each branch writes eight characters, so the closing separator lines up: 7 terms with xorFlag
    // 2 give " 7 :+: 2".
    if (s == nullptr)
        appendFormat(out, "%8s", "   -   ");
    else if (s->xorFlag > 0)
        appendFormat(out, "%2d :+:%2d", s->ptCount, s->xorFlag);
    else
        appendFormat(out, "%2d      ", s->ptCount);
    out += sep;
}

} // namespace vosk
