/*
 * Gives the design process-long storage for what preparation adds to it. appendProductTerm,
 * appendSet and setMap run through grow, which reuses a table while its recorded room suffices and
 * otherwise copies it into a larger one that the function-local store owns. Outgrown tables are
 * kept, so an old pointer still reads valid memory but no longer sees new entries; callers take
 * the pointer from the design again after an append.
 */
#include "fitter/core/prep/design_storage.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/prep/design_prep.h"

namespace vosk::prep {
namespace {

// Tables this module made, with their room; a table it did not make (the
// reader's) has no entry and is copied on the first append.
struct Store {
    // Keyed by the address of a table's first element; the room is counted in elements, and one
    // map serves all three table kinds.
    std::map<const void *, size_t> capacity;
    std::vector<std::unique_ptr<ProductTerm[]>> termTables;
    std::vector<std::unique_ptr<uint16_t *[]>> setTables;
    std::vector<std::unique_ptr<uint16_t[]>> wordBlocks;
    // A deque leaves its strings in place when it grows at the end, so the pointers keepName gave
    // out stay valid.
    std::deque<std::string> names;
};

Store &store() {
    static Store s;
    return s;
}

// Room doubles with a floor of 16: needed 5 gives 16, needed 17 gives 34.
template <class T, class Tables> T *grow(Tables &tables, T *current, size_t used, size_t needed) {
    auto it = store().capacity.find(current);
    if (current && it != store().capacity.end() && it->second >= needed)
        return current;
    const size_t room = std::max<size_t>(16, needed * 2);
    tables.push_back(std::make_unique<T[]>(room));
    T *fresh = tables.back().get();
    if (current)
        std::copy(current, current + used, fresh);
    store().capacity[fresh] = room;
    return fresh;
}

// Set-map words of the table in use; its size tracks the set count.
uint16_t *growMap(PLAdsgn &d, size_t used, size_t needed) {
    uint16_t *map = grow(store().wordBlocks, d.setWords, used, needed);
    // make_unique zeroes the words, and 0 could pass for an index, so the new range is marked as
    // unset.
    std::fill(map + used, map + needed, kNoIndex);
    return map;
}

} // namespace

ProductTerm &appendProductTerm(PLAdsgn &d) {
    const size_t n = d.productTerms ? d.productTermCount : 0;
    d.productTerms = grow(store().termTables, d.productTerms, n, n + 1);
    d.productTerms[n] = ProductTerm{};
    d.productTermCount = uint16_t(n + 1);
    return d.productTerms[n];
}

uint16_t *&appendSet(PLAdsgn &d) {
    const size_t n = d.sets ? d.setCount : 0;
    d.sets = grow(store().setTables, d.sets, n, n + 1);
    // The map grows only once setMap has made it; until then setMap can still size it from the set
    // count.
    if (d.setWords)
        d.setWords = growMap(d, n, n + 1);
    d.sets[n] = nullptr;
    d.setCount = uint16_t(n + 1);
    return d.sets[n];
}

uint16_t *setMap(PLAdsgn &d) {
    if (!d.setWords)
        d.setWords = growMap(d, 0, std::max<size_t>(d.setCount, 1));
    return d.setWords;
}

uint16_t *wordsFor(size_t count) {
    // A count of 0 still yields one word. The block has no capacity entry, so its size is fixed.
    store().wordBlocks.push_back(std::make_unique<uint16_t[]>(std::max<size_t>(count, 1)));
    return store().wordBlocks.back().get();
}

} // namespace vosk::prep

namespace vosk {

const char *keepName(const std::string &name) {
    return prep::store().names.emplace_back(name).c_str();
}

} // namespace vosk
