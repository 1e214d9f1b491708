#include "platform/format.h"

#include <gtest/gtest.h>

namespace vosk {
namespace {

TEST(FormatTest, FieldWidthsAndTextsLongerThanTheScratchBuffer) {
    EXPECT_EQ(formatText("[%3d|%-4s|%14s]", 7, "ab", "name"), "[  7|ab  |          name]");
    const std::string longName(600, 'x');
    std::string out = "head:";
    appendFormat(out, "%s:%d", longName.c_str(), 42);
    EXPECT_EQ(out, "head:" + longName + ":42");
}

} // namespace
} // namespace vosk
