// The fuse layout of every device as properties: the address operations
// partition the fuse list, the row walk tiles it in order with roles that
// agree with those operations, and no two configuration roles share a fuse.

#include <map>
#include <set>

#include "tests/unit/fuse_map/fuse_test_support.h"

namespace vosk::fusetest {
namespace {

// The parameter is a device number, so each property below runs once for every entry of
// `kDevices`.
class FuseLayoutTest : public FuseTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(FuseLayoutTest, AddressOperationsCoverEveryFuseExactlyOnce) {
    const asm_fuse_form &f = form(GetParam());
    const device &d = dev(GetParam());
    // One counter per fuse, raised by each address operation that yields it. A final 1 everywhere
    // means the operations neither overlap nor leave a gap.
    std::vector<uint8_t> hits(f.layout.fuseCount, 0);
    uint32_t outside = 0;
    // Addresses past the list are counted apart instead of indexing the vector out of bounds. The
    // void casts give both arms of the conditional the same type.
    auto hit = [&](uint32_t fuse) { fuse < hits.size() ? void(++hits[fuse]) : void(++outside); };
    for (uint16_t b = 0; b < d.blockCount(); ++b) {
        for (uint16_t line = 0; line < d.csmOutputsPerBlock(); ++line)
            for (uint16_t choice = 0; choice < d.fuseTableColumns(); ++choice)
                hit(d.arrayFuseAddress(line, choice, b));
        // Two fuses per line and row: on the 835 a row has 33 * 2 = 66 fuses, so 90 rows take
        // 5940, next to the 594 of the switch matrix.
        for (uint16_t row = 0; row < f.layout.ptRows; ++row)
            for (uint16_t line = 0; line < d.csmOutputsPerBlock(); ++line)
                for (uint16_t column = 0; column < 2; ++column)
                    hit(f.arrayFuse(b, row, line, column));
        for (uint16_t k = 0; k < f.layout.blockRowWidth; ++k)
            hit(f.blockRowFuse(b) + k);
        for (uint16_t c = 0; c < d.macrocellsPerBlock(); ++c)
            for (uint16_t k = 0; k < d.macrocellFuseStride(); ++k)
                hit(d.macrocellFuseBase(b, c) + k);
    }
    EXPECT_EQ(outside, 0u);
    for (uint32_t fuse = 0; fuse < hits.size(); ++fuse)
        ASSERT_EQ(hits[fuse], 1) << "fuse " << fuse;
    // An array or block row address with a bad index is reported and comes back as 0, so silence
    // here means the addresses were computed and not trapped.
    EXPECT_TRUE(messages().empty());
}

TEST_P(FuseLayoutTest, RowWalkTilesTheFuseListWithRolesOfTheAddressOperations) {
    const asm_fuse_form &f = form(GetParam());
    const device &d = dev(GetParam());
    // The walk is checked only for membership in this set, not for the line and choice a switch
    // matrix fuse belongs to, so the order inside those rows is left open.
    std::set<uint32_t> csm;
    for (uint16_t b = 0; b < d.blockCount(); ++b)
        for (uint16_t line = 0; line < d.csmOutputsPerBlock(); ++line)
            for (uint16_t choice = 0; choice < d.fuseTableColumns(); ++choice)
                csm.insert(d.arrayFuseAddress(line, choice, b));
    // End of the groups seen so far. A group must begin exactly here, so a gap, an overlap or a
    // wrong order stops the test at the first bad group.
    uint32_t cursor = 0;
    for (const FuseRowGroup &g : f.rowWalk()) {
        ASSERT_EQ(g.first, cursor);
        for (uint16_t r = 0; r < g.rows; ++r) {
            // The rows of a group lie one after another, `width` fuses each, and their numbers
            // count up from `firstRow`.
            const uint32_t at = g.first + uint32_t(r) * g.width;
            const uint16_t row = uint16_t(g.firstRow + r);
            switch (g.role) {
            case RowRole::kSwitchMatrix:
                for (uint16_t k = 0; k < g.width; ++k)
                    ASSERT_TRUE(csm.count(at + k)) << at + k;
                break;
            case RowRole::kOutputEnable:
            case RowRole::kCluster:
            case RowRole::kShared:
                ASSERT_EQ(at, f.arrayFuse(g.block, row, 0, 0));
                ASSERT_EQ(g.width, 2 * d.csmOutputsPerBlock());
                // This works in both directions: an output-enable row must be special, and a
                // cluster or shared row must not be.
                ASSERT_EQ(f.isSpecialRow(row), g.role == RowRole::kOutputEnable) << row;
                if (g.role == RowRole::kShared) {
                    ASSERT_TRUE(row == f.layout.sharedRowA || row == f.layout.sharedRowB);
                }
                break;
            case RowRole::kBlockRow:
                ASSERT_EQ(at, f.blockRowFuse(g.block));
                ASSERT_EQ(g.width, f.layout.blockRowWidth);
                break;
            case RowRole::kMacrocell:
                // Here the row number is the macrocell number, and one row is that macrocell's
                // full stride.
                ASSERT_EQ(at, d.macrocellFuseBase(g.block, row));
                ASSERT_EQ(g.width, d.macrocellFuseStride());
                break;
            }
        }
        cursor += uint32_t(g.rows) * g.width;
    }
    // Compared with `fuseCount` and not `totalFuses`, so the extra fuse that some devices have at
    // the end is no part of the walk.
    EXPECT_EQ(cursor, f.layout.fuseCount);
}

// Each array row is an output-enable row of one position, a cluster row of
// one (macrocell, term) that is also the cluster formula's row, or a shared row.
TEST_P(FuseLayoutTest, EveryArrayRowHasExactlyOneRole) {
    asm_fuse_form &f = form(GetParam());
    const device &d = dev(GetParam());
    const FuseLayout &l = f.layout;
    // On the 835 the roles add up as 8 output-enable rows, 16 * 5 = 80 cluster rows and 2 shared
    // rows, which makes its 90 rows.
    for (uint16_t row = 0; row < l.ptRows; ++row) {
        int roles = 0;
        if (f.isSpecialRow(row)) {
            int positions = 0;
            for (uint16_t p = 0; p < d.ioPinsPerBlock(); ++p)
                positions += f.oeRow(p) == row;
            EXPECT_EQ(positions, 1) << row;
            ++roles;
        }
        // `clusterRow` maps only from macrocell and term to row, so the owner of a row is found by
        // trying every pair; a second hit would mean two terms on one row.
        int clusters = 0;
        for (uint16_t c = 0; c < d.macrocellsPerBlock(); ++c)
            for (uint16_t j = 0; j < l.ptsPerCell; ++j)
                if (f.clusterRow(c, j) == row) {
                    ++clusters;
                    // Two macrocells share a group of `pinGroupRows` rows. The odd one starts half
                    // a group later, and the 1 skips the row in front of the terms. On the 835 a
                    // group has 11 rows: macrocell 1, term 0 gives 0 + 5 + 1 + 0 = 6, and
                    // macrocell 2 gives 11 + 0 + 1 + 0 = 12.
                    const uint16_t formula =
                        uint16_t((c / 2) * l.pinGroupRows + (c % 2 ? l.pinGroupRows / 2 : 0) + 1 + j);
                    EXPECT_EQ(formula, row) << c << "," << j;
                }
        EXPECT_LE(clusters, 1) << row;
        roles += clusters;
        roles += row == l.sharedRowA || row == l.sharedRowB;
        // A sum of 0 is a row that nothing claims, and 2 is a row claimed twice.
        EXPECT_EQ(roles, 1) << "row " << row;
    }
    EXPECT_TRUE(messages().empty());
}

// The configuration fuses the device uses: per macrocell, per I/O cell, and
// per input register where the device has them.
TEST_P(FuseLayoutTest, ConfigurationRolesShareNoFuse) {
    const asm_fuse_form &f = form(GetParam());
    const device &d = dev(GetParam());
    const FuseLayout &l = f.layout;
    // Holds the first role to claim each fuse. `emplace` does not overwrite, so a second claim
    // fails and the message can name both roles.
    std::map<uint32_t, std::string> owner;
    auto claim = [&](uint32_t fuse, const std::string &role) {
        auto [it, fresh] = owner.emplace(fuse, role);
        EXPECT_TRUE(fresh) << "fuse " << fuse << ": " << it->second << " and " << role;
    };
    const bool inputRegisters = d.hasInputRegisters();
    for (uint16_t b = 0; b < d.blockCount(); ++b) {
        for (uint16_t c = 0; c < d.macrocellsPerBlock(); ++c) {
            const std::string at = std::to_string(b) + "/" + std::to_string(c);
            for (auto [offset, name] : std::vector<std::pair<uint16_t, const char *>>{{l.steerFuse0, "steer0"},
                                                                                      {l.steerFuse1, "steer1"},
                                                                                      {l.regFuse0, "reg0"},
                                                                                      {l.regFuse1, "reg1"},
                                                                                      {l.clockFuse0, "clock0"},
                                                                                      {l.clockFuse1, "clock1"},
                                                                                      {l.cellFuseA, "A"},
                                                                                      {l.cellFuseB, "B"},
                                                                                      {l.cellFuseC, "C"},
                                                                                      {l.cellFuseD, "D"}})
                claim(f.cellFuse(offset, b, c), std::string(name) + " " + at);
        }
        for (uint16_t p = 0; p < d.ioPinsPerBlock(); ++p) {
            const std::string at = std::to_string(b) + "/p" + std::to_string(p);
            for (uint16_t k = 0; k < 3; ++k)
                claim(d.ioCellFuseBase(b, p) + l.outRouteFuse + k, "route " + at);
            // Taken for devices without input registers as well, because their feedback fuse is
            // addressed from the same base.
            const uint32_t group = d.inputRegisterFuseBaseAt(b, p);
            if (inputRegisters) {
                claim(f.ioCellFuse(b, p), "inRegClock0 " + at);
                claim(f.inputRegFuse(b, p), "inRegClock1 " + at);
                claim(group + l.inRegKindFuse, "inRegKind " + at);
                claim(group + l.ioFeedbackFuse, "feedback0 " + at);
                claim(group + l.ioFeedbackFuse + 1, "feedback1 " + at);
            } else {
                // One feedback fuse here against two in the other branch, so the fuse after it
                // must not be claimed.
                claim(group + l.ioFeedbackFuse, "feedback " + at);
            }
        }
        for (uint16_t k = 0; k < l.blockRowWidth; ++k)
            claim(f.blockRowFuse(b) + k, "block row");
    }
    // Uniqueness alone would accept an address past the end, so the range is checked separately.
    for (const auto &[fuse, role] : owner)
        EXPECT_LT(fuse, f.layout.fuseCount) << role;
}

INSTANTIATE_TEST_SUITE_P(Devices, FuseLayoutTest, ::testing::ValuesIn(kDevices), deviceTestName);

TEST_F(FuseTest, BitOrderRangeAndWriteCount) {
    asm_fuse_form &f = form(845);
    std::fill(f.fuseBits.begin(), f.fuseBits.end(), 0);
    const uint32_t before = f.writeCount;
    // Fuse 0 is the top bit of word 0 and fuse 15 its lowest, which gives 0x8000 | 0x0001 =
    // 0x8001. Fuse 16 opens word 1 as 0x8000.
    f.setFuse(0);
    f.setFuse(15);
    f.setFuse(16);
    EXPECT_EQ(f.fuseBits[0], 0x8001);
    EXPECT_EQ(f.fuseBits[1], 0x8000);
    f.clearFuse(17); // already clear, still counted
    EXPECT_EQ(f.writeCount, before + 4);
    EXPECT_EQ(f.setFuse(54096), 0); // the E-field fuse
    EXPECT_EQ(f.testFuse(54096), 1);
    EXPECT_TRUE(messages().empty());
    const std::vector<uint16_t> bits = f.fuseBits;
    f.setFuse(54097);
    EXPECT_EQ(f.testFuse(54097), 0);
    // The four writes above and the one at 54096 count; the rejected 54097 does not, though
    // setting and testing it report one error each.
    EXPECT_EQ(f.writeCount, before + 5);
    EXPECT_EQ(f.fuseBits, bits);
    EXPECT_EQ(messages(), (std::vector<std::string>{"4501", "4501"}));

    asm_fuse_form &g = form(835);
    // The 835 has no fuse beyond its 54096, so its last index is 54095 and a number that is good
    // on the 845 is an error here.
    g.setFuse(54096);
    EXPECT_EQ(messages(), std::vector<std::string>{"4501"});
}

TEST_F(FuseTest, FuseRunsWriteWhatSingleFusesWrite) {
    asm_fuse_form &f = form(845); // 54096 fuses and the E-field fuse
    struct Run {
        uint32_t first, n;
    };
    // The runs differ in how they meet the 16-bit words: 15 with 2 crosses a boundary, 7 with 66
    // has whole words between two partial ones, 54080 with 17 fills a word and then the E-field
    // fuse, and 9 with 0 must write nothing.
    for (const bool set : {true, false})
        for (const Run r : std::vector<Run>{
                 {0, 1}, {3, 5}, {15, 2}, {7, 66}, {16, 32}, {0, 16}, {5, 27}, {31, 1}, {54080, 17}, {9, 0}}) {
            // Starts from the opposite value, so a fuse that is missed or written in excess shows
            // up.
            std::fill(f.fuseBits.begin(), f.fuseBits.end(), set ? 0x0000 : 0xFFFF);
            std::vector<uint16_t> expected = f.fuseBits;
            // Single-fuse calls work on the form's own vector, so they build the expected result
            // there. The second swap takes it out and puts the untouched start back for the run.
            std::swap(f.fuseBits, expected);
            for (uint32_t i = 0; i < r.n; ++i)
                set ? f.setFuse(r.first + i) : f.clearFuse(r.first + i);
            std::swap(f.fuseBits, expected);
            // Read after the single writes, which are counted too.
            const uint32_t before = f.writeCount;
            set ? f.setFuses(r.first, r.n) : f.clearFuses(r.first, r.n);
            EXPECT_EQ(f.fuseBits, expected) << set << " " << r.first << " " << r.n;
            EXPECT_EQ(f.writeCount, before + r.n);
        }
    EXPECT_TRUE(messages().empty());
    // A run past the last fuse: what lies inside is written, each fuse
    // outside is an error.
    std::fill(f.fuseBits.begin(), f.fuseBits.end(), 0);
    // Covers 54095 to 54098, of which the first two exist.
    f.setFuses(54095, 4);
    EXPECT_EQ(f.testFuse(54095), 1);
    EXPECT_EQ(f.testFuse(54096), 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"4501", "4501"}));
}

TEST_F(FuseTest, AddressEdgeCases) {
    asm_fuse_form &f = form(835);
    const device &d = dev(835);
    // The highest row, line and column together: 89 * 66 + 32 * 2 + 1 = 5939, the last of the
    // block's 5940 array fuses.
    for (uint16_t b : {0, 7})
        EXPECT_EQ(f.arrayFuse(b, 89, 32, 1), d.blockFuseBase(b) + d.blockFuseOffset(b) + 594 + 89 * 66 + 65);
    EXPECT_EQ(f.clusterRow(1, 0), 6);
    EXPECT_EQ(f.clusterRow(2, 0), 12);
    EXPECT_EQ(form(755).clusterRow(1, 0), 7);
    EXPECT_TRUE(messages().empty());

    // Each of these is out of range: the trap, and 0.
    asm_fuse_form &g = form(835);
    // One argument at a time takes the first value past its limit: 8 blocks, 90 rows, 33 lines, 2
    // columns, 16 macrocells, 5 terms and 10 cell offsets.
    EXPECT_EQ(g.arrayFuse(8, 0, 0, 0), 0u);
    EXPECT_EQ(g.arrayFuse(0, 90, 0, 0), 0u);
    EXPECT_EQ(g.arrayFuse(0, 0, 33, 0), 0u);
    EXPECT_EQ(g.arrayFuse(0, 0, 0, 2), 0u);
    EXPECT_EQ(g.blockRowFuse(8), 0u);
    EXPECT_EQ(g.clusterRow(16, 0), 0);
    EXPECT_EQ(g.clusterRow(0, 5), 0);
    EXPECT_EQ(g.cellFuse(10, 0, 0), 0u);
    EXPECT_EQ(g.outputRouteChoice(16, 0), 0);
    // A position of the next block has no routing column.
    EXPECT_EQ(g.outputRouteChoice(0, 8), 0);
    EXPECT_EQ(messages().size(), 10u);
    EXPECT_EQ(g.outputRouteChoice(1, 1), 2); // q - 1 for q = 2
    EXPECT_TRUE(messages().empty());
}

TEST_F(FuseTest, UnsupportedDeviceGivesTheMessageAndNoTables) {
    device unknown(999, std::string(VOSK_RUN_DIR) + "/");
    // Reading the messages also empties them, so anything reported while building the device stays
    // out of the comparison below.
    messages();
    fuse_form f(unknown);
    EXPECT_FALSE(f.valid());
    EXPECT_EQ(messages(), std::vector<std::string>{"4530 0"});
}

TEST_F(FuseTest, LayoutTableValues) {
    struct Case {
        uint16_t device;
        uint32_t fuseCount, totalFuses;
        uint16_t csmFuses, ptRows, blockRowOffset, ioFeedbackFuse, userCodeBits;
    };
    // `totalFuses` exceeds `fuseCount` by one on the 845 and 865. The block row offset follows
    // from matrix and array: 594 + 90 * 66 = 6534 on the 835 and 594 + 98 * 66 = 7062 on the 755.
    for (const Case &c : std::vector<Case>{{835, 54096, 54096, 594, 90, 6534, 10, 0},
                                           {845, 54096, 54097, 594, 90, 6534, 10, 32},
                                           {755, 43740, 43740, 594, 98, 7062, 13, 32},
                                           {865, 121152, 121153, 2448, 90, 8568, 10, 32}}) {
        const asm_fuse_form &f = form(c.device);
        EXPECT_EQ(f.layout.fuseCount, c.fuseCount) << c.device;
        EXPECT_EQ(f.totalFuses, c.totalFuses) << c.device;
        EXPECT_EQ(f.layout.csmFuses, c.csmFuses) << c.device;
        EXPECT_EQ(f.layout.ptRows, c.ptRows) << c.device;
        EXPECT_EQ(f.layout.blockRowOffset, c.blockRowOffset) << c.device;
        EXPECT_EQ(f.layout.ioFeedbackFuse, c.ioFeedbackFuse) << c.device;
        EXPECT_EQ(f.userCodeBits, c.userCodeBits) << c.device;
        EXPECT_EQ(f.interleaved, c.device == 865) << c.device;
    }
}

} // namespace
} // namespace vosk::fusetest
