// The two clock lists of the log: every global clock with the reasons that
// made it global, then every non-global clock with the reasons against it.
#include <cstdio>
#include <string>

#include "fitter/core/clocks/clock_support.h"
#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"

namespace vosk {
namespace {

using namespace clocks;

// Pairs one reason bit with the log line that explains it. A clock may carry several bits, and
// each matching row prints its own line.
struct ReasonLine {
    uint16_t bit;
    const char *text;
};

// In the order the global list prints them.
constexpr ReasonLine kGlobalLines[] = {
    {kDefaultClock, "Is the default clock."},
    {kPreplacedInputRegister, "Controls a preplaced input register/latch."},
    {kAtClockPin, "Is preplaced at a global clock pin."},
    {kSetAndReset, "Controls a signal with both SET & RESET non-GND."},
    {kSynchronousByTerms, "Controls a signal that must be synchronous due to PT count."},
    {kInGclockList, "Is a member of GCLOCK list in the PLA file."},
    {kFloatingInputRegister, "Controls a floating input register/latch."},
    {kChosenByWeight, "Is not forced to be global."},
};

// Rows print in this order too. These bits are tested against nonGlobalReasons, while those of
// kGlobalLines go with globalReasons, so a row must stay in the table that fits its mask.
constexpr ReasonLine kNonGlobalLines[] = {
    {kIsNode, "is a Node."},
    {kPreplacedOffClockPin, "is preplaced on a pin that is not a dedicated clock."},
    {kHasEquation, "has a primary equation."},
    {kAlsoInput, "also used as an Input."},
    {kMultipleLiteral, "is part of a multiple-literal clock."},
    {kBlockRestricted, "is block restricted."},
    {kCapacityExceeded, "Global clock capacity exceeded."},
    {kNotInGclockList, "is not defined in Gclock list."},
};

void reasonLine(const char *text) {
    msgSys().msg(5107).putText(text).apply(endMsg);
}

// The symbol of the exact text, entered when the table lacks it.
uint16_t findOrAddSymbol(logicalDsgn &design, const std::string &name) {
    symbolList &symbols = design.symbolList;
    // lastIndex is asked only of a non-empty table. The counter is 32 bits wide because a 16-bit
    // one would wrap at 65535 and never pass the last index.
    if (!symbols.isEmpty())
        for (uint32_t i = 0; i <= symbols.lastIndex(); ++i)
            if (symbols.isValid(uint16_t(i)) && symbols[uint16_t(i)].name == name)
                return uint16_t(i);
    // A new symbol goes behind the last index and does not fill holes, so indexes already handed
    // out keep their meaning.
    const uint16_t next = symbols.isEmpty() ? 0 : uint16_t(symbols.lastIndex() + 1);
    symbols[next].name = name;
    return next;
}

} // namespace

// An empty clock list writes nothing, not even the heading, whereas listNonGlobalClocks writes its
// heading first and then "None."
void listGlobalClocks(logicalDsgn &design) {
    gclockList &list = design.design->clocks;
    if (list.isEmpty())
        return;
    const uint16_t deviceNumber = design.targetDevice ? design.targetDevice->number() : 0;
    const bool showsGclockList = deviceNumber == 835 || deviceNumber == 845;
    MsgSys &log = msgSys();
    log.logText("\nList of global clocks:\n");
    for (uint32_t i = 0; i <= list.lastIndex(); ++i) {
        if (!list.isValid(uint16_t(i)))
            continue;
        const std::string name = list.at(uint16_t(i)).name;
        log.logText("   " + name + ":\n");
        // The lookup can enter the name in the symbol table, so writing this list may change the
        // design. A name without a placed object keeps its line in the log but gets no reasons.
        const uint16_t index = design.placeObjIndexOfSymbol(findOrAddSymbol(design, name));
        if (index == kNoIndex)
            continue;
        const uint16_t reasons = design.placeObjList[index].globalReasons();
        // The GCLOCK-list reason is held back except on devices 835 and 845. For example, a clock
        // with kAtClockPin and kInGclockList prints both lines on 835 but only the pin line on
        // 865.
        for (const ReasonLine &line : kGlobalLines)
            if ((reasons & line.bit) && (line.bit != kInGclockList || showsGclockList))
                reasonLine(line.text);
    }
}

void listNonGlobalClocks(logicalDsgn &design) {
    MsgSys &log = msgSys();
    log.logText("\nList of non-global clocks:\n");
    bool any = false;
    forEachObject(design, [&](uint16_t, placeObj &p) {
        // Class 2 marks the clocks that were turned down; class 1, the global ones, and objects of
        // other classes are passed over.
        if (p.clockClass() != 2)
            return;
        any = true;
        log.logText("   " + design.symbolName(p.symbol()) + ":\n");
        for (const ReasonLine &line : kNonGlobalLines)
            if (p.nonGlobalReasons() & line.bit)
                reasonLine(line.text);
    });
    if (!any)
        log.logText("   None.\n");
}

} // namespace vosk
