// Letter-case-blind comparison: only ASCII letters fold, lengths must match.
#include "platform/text.h"

#include <gtest/gtest.h>

namespace vosk {
namespace {

TEST(TextTest, EqualsNoCase) {
    struct Case {
        const char *a, *b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},          {"VOSK835", "vosk835", true}, {"gnd", "GND", true},
        {"GND", "GN", false},    {"GN", "GND", false},         {"A[", "a{", false}, // '[' and '{' are not letters
        {"\xE9", "\xC9", false},                                                    // no folding outside ASCII
        {"x_l", "X_L", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(TextTest, PrefixAndTail) {
    EXPECT_TRUE(startsWithNoCase("-log=x", "-LOG"));
    EXPECT_FALSE(startsWithNoCase("-lo", "-LOG"));
    EXPECT_TRUE(endsWithNoCase("DATA_l", "_L"));
    EXPECT_FALSE(endsWithNoCase("L", "_L"));
}

} // namespace
} // namespace vosk
