// The fitting report's view of the real fit: the engine's report copies and
// queries, the partition's records and (once written) the fuse form.
#pragma once

#include <unordered_map>
#include <vector>

#include "fitter/output/report/fit_view.h"

namespace vosk {

class PlaceRouteEngine;
class EqSignal;
struct partition_struct;
class fuse_form;

class EngineFitView : public FitView {
public:
    EngineFitView(PlaceRouteEngine &engine, partition_struct &partition) : engine_(engine), partition_(partition) {}

    // Runs the engine's counts-only detail report (which makes the report
    // copies of the signals loaded last) and takes the view's records from
    // the copies; called before each report.
    void refresh();
    // The fuse form whose cell states the report reads, null before it exists.
    void setFuseForm(const fuse_form *form) { fuseForm_ = form; }

    const std::vector<ReportSignal> *signals() const override;
    const std::vector<int16_t> *pinSignals() const override;
    int blockCount() const override;
    int routedPercent() const override;
    int pinOfSignal(int signal) const override;
    int nodeOfSignal(int signal) const override;
    bool pinUsed(int pin) const override;
    int usedPinsInBlock(int block) const override;
    int inputRegistersInBlock(int block) const override;
    int usedArrayInputsInBlock(int block) const override;
    int macrocellSlotCount(int block) const override;
    int slotSignal(int block, int slot) const override;
    int clusterOwner(int block, int slot) const override;
    int maxPtCapacity(int block, int slot) const override;
    PlacementCounts placementCounts() const override;
    std::string reasonText() const override;
    bool timeLimitExpired() const override;
    std::vector<int> arrayInputSignals(int block) const override;

    void blockClockUse(std::vector<BlockClockUse> &records) const override;
    PartitionFailure failureInfo() const override;
    int clustersRequired(const std::string &name) const override;
    int placedSignalCount() const override;
    int availableClusters(int block) const override;
    int clustersPerBlock() const override;
    int faninCount(int block) const override;
    int faninSignalAt(int block, int i) const override;
    std::string pinNodeName(int index) const override;
    int clockPinCount() const override;
    bool clockEntry(int block, int j, int &pin, int &polarity) const override;
    int clockIndexOfPin(int pin) const override;
    int findClockPinIndex(int pin) const override;

    uint32_t cellState(int index) const override;

private:
    int indexOf(const EqSignal *signal) const;

    PlaceRouteEngine &engine_;
    partition_struct &partition_;
    const fuse_form *fuseForm_ = nullptr;
    bool loaded_ = false; // the engine had a device and signals at the last refresh
    PlacementCounts counts_;
    std::vector<ReportSignal> signals_;
    std::vector<int16_t> pinSignals_;
    std::unordered_map<const EqSignal *, int> indexOfLive_;
    std::vector<std::vector<int16_t>> fanins_; // per partition block, its fan-in signals in ascending order
};

} // namespace vosk
