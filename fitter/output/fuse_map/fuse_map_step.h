// The fuse map of a placed and routed design: the engine's routed numbers
// taken back into the normalized design, the per-block routing table (which
// the fitting report reads too), and the assembly that turns each block's
// objects into fuses and ends with the JEDEC file.
#pragma once

#include <memory>
#include <string>

#include "fitter/output/assembly/block_routing.h"
#include "fitter/output/fuse_map/fit_queries.h"

namespace vosk {

class asm_fuse_form;
class device;
class logicalDsgn;
class PlaceRouteEngine;

// Writes each placed symbol's routed pin or node number, block and feedback
// code into the design's placement objects and registers (4539, 4540, 4548).
int applyRoutedPlacement(logicalDsgn &design, const device &dev, FitQueries &queries);
int applyRoutedPlacement(logicalDsgn &design, const device &dev, PlaceRouteEngine &engine);

// The routing table: per block the cluster owners (4541), the array inputs
// (4529, 4544) and the clock-use record from the design's partition.
std::unique_ptr<RoutingTable> collectBlockRouting(logicalDsgn &design, const device &dev, FitQueries &queries);
std::unique_ptr<RoutingTable> collectBlockRouting(logicalDsgn &design, const device &dev, PlaceRouteEngine &engine);

// Routes the current block's free I/O positions to unused macrocells (4547).
void routeFreeOutputs(asm_fuse_form &form, FitQueries &queries);

// Sets every block's fuses and, when no error was counted, writes the JEDEC
// file (banner heads it); true when the JEDEC file was kept.
bool assembleFuseMap(asm_fuse_form &form, logicalDsgn &design, RoutingTable &table, FitQueries &queries,
                     const std::string &banner);
// The same over the engine and the design's partition.
bool assembleFuseMap(asm_fuse_form &form, logicalDsgn &design, RoutingTable &table, PlaceRouteEngine &engine,
                     const std::string &banner);

} // namespace vosk
