// The search that found the fixtures swap.pla (seed 15) and move_swap.pla
// (seed 967): random combinatorial VOSK835 designs, each partitioned with
// moves and swaps off, with swaps only and with both. Run it by hand:
//   partition_tests --gtest_also_run_disabled_tests --gtest_filter=*FindExchangeDesigns*
// It writes every design that only the exchanges partition into the work
// directory.
#include "tests/unit/partition/partition_fixture.h"

#include <fstream>
#include <random>

namespace vosk::test {
namespace {

// A few dozen inputs, 16 to 20 signals of 1 to 12 product terms over 15 to
// 28 inputs each.
std::string randomDesign(unsigned seed) {
    std::mt19937 r(seed);
    const int inputs = 30 + r() % 15;
    const int signals = 16 + r() % 5;
    std::vector<std::string> rows;
    for (int s = 0; s < signals; ++s) {
        const int fan = 15 + r() % 14;
        std::vector<int> pool(inputs);
        for (int i = 0; i < inputs; ++i)
            pool[i] = i;
        std::shuffle(pool.begin(), pool.end(), r);
        pool.resize(fan);
        const int pts = 1 + r() % 12;
        for (int t = 0; t < pts; ++t) {
            std::string in(inputs, '-');
            for (int k = 0; k < fan; ++k)
                if (k % pts == t || r() % 3 == 0)
                    in[pool[k]] = "01"[r() % 2];
            std::string out(signals, '0');
            out[s] = '1';
            rows.push_back(in + " " + out);
        }
    }
    std::string t = "#ZAQ DEVICE VOSK835\n#ZAQ PIN";
    for (int i = 0; i < inputs; ++i)
        t += " i" + std::to_string(i);
    for (int s = 0; s < signals; ++s)
        t += " y" + std::to_string(s);
    t += "\n.type f\n.i " + std::to_string(inputs) + "\n.o " + std::to_string(signals) + "\n.ilb";
    for (int i = 0; i < inputs; ++i)
        t += " i" + std::to_string(i);
    t += "\n.ob";
    for (int s = 0; s < signals; ++s)
        t += " y" + std::to_string(s);
    t += "\n.phase " + std::string(signals, '1') + "\n.p " + std::to_string(rows.size()) + "\n";
    for (auto &row : rows)
        t += row + "\n";
    return t + ".e\n";
}
TEST_F(PartitionTest, DISABLED_FindExchangeDesigns) {
    int found = 0;
    for (unsigned seed = 1; seed < 1000 && found < 12; ++seed) {
        const std::string d = randomDesign(seed);
        int res[3];
        const bool modes[3][2] = {{false, false}, {false, true}, {true, true}};
        for (int m = 0; m < 3; ++m) {
            partition_.reset();
            core_ = std::make_unique<CoreDesign>();
            keepCoreDesign(*core_, d, kRunDir);
            if (core_->end != CoreEnd::Done) {
                res[0] = -9;
                break;
            }
            partition_ = std::make_unique<partition_struct>();
            partition_->movesEnabled = modes[m][0];
            partition_->swapsEnabled = modes[m][1];
            res[m] = partition_->partitionDesign(core_->normalized);
        }
        if (res[0] == -9)
            continue;
        if (res[0] != 0 && res[2] == 0) {
            std::printf("seed %u: off %d swap-only %d both %d\n", seed, res[0], res[1], res[2]);
            std::ofstream(previous_ / ("seed" + std::to_string(seed) + ".pla")) << d;
            ++found;
        }
    }

} // namespace
} // namespace
} // namespace vosk::test
