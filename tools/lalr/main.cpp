// vosk_lalr <grammar file> <output header> <namespace>
// Builds the LALR(1) tables of the grammar and writes them as a C++ header.
// The build fails when the grammar's conflict counts differ from its %expect.

#include "tools/lalr/grammar.h"

#include <cstdio>

int main(int argc, char **argv) {
    using namespace vosk::lalr;
    if (argc != 4) {
        std::fprintf(stderr, "usage: vosk_lalr <grammar file> <output header> <namespace>\n");
        return 2;
    }
    Grammar g;
    if (!readGrammar(argv[1], g))
        return 1;
    const Tables t = buildTables(g);
    if (t.shiftReduceConflicts != g.expectShiftReduce || t.reduceReduceConflicts != g.expectReduceReduce) {
        for (const std::string &c : t.conflictReports)
            std::fprintf(stderr, "%s: %s\n", argv[1], c.c_str());
        std::fprintf(stderr, "%s: %d shift/reduce and %d reduce/reduce conflicts, %%expect says %d and %d\n", argv[1],
                     t.shiftReduceConflicts, t.reduceReduceConflicts, g.expectShiftReduce, g.expectReduceReduce);
        return 1;
    }
    if (!writeHeader(argv[2], argv[3], g, t)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
