// The routing pass over a complete placement: each block's multiplexers are
// checked first; then every block's inputs are matched onto its lines, and
// while signals stay unrouted the alternative configurations of the
// multiplexers that bear on the first failing block are stepped through like
// an odometer, until the routing succeeds, the combinations or the attempt
// limit run out, or the user stops. The driver's pass keeps the best routed
// percentage with a snapshot of it; the search's quiet pass only answers.

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "platform/format.h"

namespace vosk {

namespace {

// A block's search counter at which the partition is asked for a retry.
constexpr int64_t kRoutingCounterLimit = 500000;

} // namespace

int16_t VOSK_Device::routePass(int16_t &failingBlock, EqSignal *&hint, int mode) {
    PlaceRouteEngine &engine = *engine_;
    EngineReporter &reporter = engine.reporter;
    const EngineSwitches &sw = engine.switches;
    failingBlock = -11;
    markImxInputs(1, mode);
    if (sw.on(5))
        for (int b = 0; b < blockCount(); ++b)
            engine.debugStream.write(blocks[static_cast<size_t>(b)].writeRoutingList(b));

    for (int b = 0; b < blockCount(); ++b) {
        failingBlock = static_cast<int16_t>(b);
        const int16_t check = blocks[static_cast<size_t>(b)].checkInputMux(ioPinsPerBlock, b, hint, placementRouted);
        if (check == 0 || check == 2) {
            // No routing attempt is made on this placement: none of its
            // signals is routed, whatever an earlier pass counted.
            unroutedSignals = signalsToRoute;
            return check == 0 ? 13 : 14;
        }
    }
    placementRouted = 1;
    failingBlock = -11;
    routeAttempts = 0;
    buildChoiceList();
    for (PLD_BLK &block : blocks)
        block.resetRouting();

    const auto tableCount = static_cast<int16_t>(imxTables.size());
    // After the first attempt only what the odometer step changed is done again.
    struct StepsEnd {
        RoutingSteps &steps;
        ~StepsEnd() { steps.end(); }
    } stepsEnd{routingSteps_};
    routingSteps_.begin(*this, mode);
    while (true) {
        routingSteps_.assignPorts();
        int16_t firstFailing = -1;
        unroutedSignals = 0.0;
        for (int b = 0; b < blockCount(); ++b) {
            PLD_BLK &block = blocks[static_cast<size_t>(b)];
            const int16_t unrouted = routingSteps_.routeBlock(b);
            if (unrouted >= 1) {
                if (firstFailing < 0)
                    firstFailing = static_cast<int16_t>(b);
                unroutedSignals += unrouted;
            }
            if (block.routingCounter >= kRoutingCounterLimit)
                limitExceeded = 1;
        }
        const int16_t percent = signalsToRoute <= 0.0
                                    ? int16_t(100)
                                    : static_cast<int16_t>((signalsToRoute - unroutedSignals) / signalsToRoute * 100.0);
        if (mode == 1 && routedPercent < percent) {
            snapshot(20);
            routedPercent = percent;
        }
        const int routed = static_cast<int>(signalsToRoute - unroutedSignals);
        const int toRoute = static_cast<int>(signalsToRoute);
        const auto plc = static_cast<long long>(placeAttempts);
        const auto rte = static_cast<long long>(routeAttempts);
        auto streamLine = [&] {
            engine.progressToStream(formatText("Plc [%8lld] Rte [%8lld] %2d %3d/%3d (%3d%%) routed   \r", plc, rte,
                                               firstFailing, routed, toRoute, routedPercent));
        };
        if (mode == 1 && (routeAttempts % 8 == 0 || sw.on(12))) {
            if (sw.on(10))
                streamLine();
            else if (sw.on(11))
                engine.progressToScreen(formatText("%s Plc [%8lld] Rte [%8lld] %d/%d (%3d%%) routed%s",
                                                   engine.timeRemaining().c_str(), plc, rte, routed, toRoute,
                                                   routedPercent, engine.deadline ? "" : "   "));
        }
        if (firstFailing < 0) {
            if (mode == 1) {
                if (sw.on(10) || sw.on(12))
                    streamLine();
                else if (sw.on(11))
                    engine.progressToScreen(formatText(" Plc [%8lld] Rte [%8lld] Place/Route successful", plc, rte));
            }
            failingBlock = -11;
            return 10;
        }
        failingBlock = firstFailing;
        ++routeAttempts;
        if (engine.abortPoll() == 1)
            break;
        if (!nextChoice(failingBlock) || routeAttempts >= engine.routeAttemptLimit)
            break;
    }

    routingSteps_.end(); // the hint reads the failing block's matching
    PLD_BLK &block = blocks[static_cast<size_t>(failingBlock)];
    const int16_t selector = block.info(4, 0);
    if (!reporter.rangeCheck(true, selector, 0, tableCount, ENGINE_ERROR, "RSgMx"))
        block.chooseHintSignal(hint, imxTables[static_cast<size_t>(selector)], mode);
    else
        hint = nullptr;
    return 11;
}

} // namespace vosk
