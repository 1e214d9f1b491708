// Test support: one design through the whole fitter in this process, in the
// driver's order: the core steps, one partitioning, place and route, the
// routed placement taken over, the routing table and the fuse map with its
// JEDEC file (input.JED in the working directory). What the steps built
// stays for the test to look at, the engine's routing above all.
// Header-only; the suite links the core, partition, engine and fuse-map
// modules and installs a message system whose hook is throwOnFatal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/fuse_map/fit_queries.h"
#include "fitter/output/fuse_map/fuse_map_step.h"
#include "fitter/partition/partition.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/engine.h"
#include "tests/support/core_steps.h"

namespace vosk::test {

struct WholeFit {
    CoreDesign core;
    partition_struct partition;
    PlaceRouteEngine engine;
    std::unique_ptr<RoutingTable> routing;
    std::unique_ptr<asm_fuse_form> form;
    // The step that stopped the fit, empty when the JEDEC file was written.
    std::string failure;

    // Runs the steps on the design text; false with failure set where they
    // stopped. options are the command-line words after the input file;
    // runDir holds the data files and ends in '/'; banner heads the JEDEC file.
    bool run(const std::string &text, const std::vector<std::string> &options, const std::string &runDir,
             const std::string &banner = "VOSKFITR\n") {
        if (keepCoreDesign(core, text, runDir, options) != CoreEnd::Done)
            return stop("core steps");
        logicalDsgn &normalized = core.normalized;
        normalized.partition = &partition;
        if (partition.partitionDesign(normalized) != 0)
            return stop("partitioning");
        const device &dev = *core.dev;
        PLAdsgn &design = core.design;
        if (initPlaceRoute(engine, runDir, design.options.keyCode, uint16_t(design.options.runTimeLimit()),
                           "VOSK" + std::to_string(dev.number()), kCoreInputName, &design.options.statusWord,
                           int16_t(dev.firstNodeNumber())) != EngineSetup::Ready)
            return stop("engine set-up");
        engine.partition = &partition;
        form = std::make_unique<asm_fuse_form>(dev, &design, runDir);
        EqNode *chain = new EqNode;
        uint16_t count = 0;
        exportSignals(partition, *chain, count, engine.reporter);
        const PlaceRouteResult routed = placeAndRoute(engine, chain, int16_t(count));
        freeSignalChain(chain);
        if (routed.runStatus != 4)
            return stop("place and route");
        EngineQueries queries(engine, &partition);
        applyRoutedPlacement(normalized, dev, queries);
        routing = collectBlockRouting(normalized, dev, queries);
        if (msgSys().errorCount() != 0)
            return stop("routed placement");
        if (!assembleFuseMap(*form, normalized, *routing, queries, banner))
            return stop("fuse map");
        return true;
    }

private:
    bool stop(const char *step) {
        failure = step;
        return false;
    }
};

} // namespace vosk::test
