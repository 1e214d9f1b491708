/*
 * Hands out raw pointers into arrays that one process-wide store owns; each table gets its own
 * allocation, while word lists are cut in sequence from shared blocks.
 */
#include "fitter/core/reader/term_store.h"

#include "fitter/core/reader/pla_reader.h"

#include <memory>
#include <vector>

namespace vosk::term_store {

struct Store {
    static constexpr size_t kWordBlock = 32768;

    // Growing these vectors moves only the owning pointers, so addresses already handed out stay
    // valid.
    std::vector<std::unique_ptr<ProductTerm[]>> termTables;
    std::vector<std::unique_ptr<uint16_t *[]>> setTables;
    std::vector<std::unique_ptr<uint16_t[]>> wordBlocks;
    size_t wordsLeft = 0;
    uint16_t *nextWord = nullptr;
};

Store &store() {
    static Store s;
    return s;
}

ProductTerm *productTerms(size_t count) {
    store().termTables.push_back(std::make_unique<ProductTerm[]>(count));
    return store().termTables.back().get();
}

uint16_t **setTable(size_t count) {
    store().setTables.push_back(std::make_unique<uint16_t *[]>(count));
    return store().setTables.back().get();
}

uint16_t *words(size_t count) {
    Store &s = store();
    if (count > s.wordsLeft) {
        // The old block's tail stays unused: with 100 words left, a request for 200 opens a
        // 32768-word block and leaves 32568.
        const size_t size = count > Store::kWordBlock ? count : Store::kWordBlock;
        s.wordBlocks.push_back(std::make_unique_for_overwrite<uint16_t[]>(size));
        s.nextWord = s.wordBlocks.back().get();
        s.wordsLeft = size;
    }
    uint16_t *out = s.nextWord;
    s.nextWord += count;
    s.wordsLeft -= count;
    return out;
}

} // namespace vosk::term_store

namespace vosk {

void releaseProductTermStorage() {
    term_store::Store &s = term_store::store();
    // Frees every array, so earlier pointers dangle; wordsLeft returns to 0, making the next
    // non-empty request open a new block.
    s = term_store::Store();
}

} // namespace vosk
