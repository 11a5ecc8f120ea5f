// Text a test writes, compared line by line with a checked-in golden copy.
// The text is first written to outputPath (to review a difference, or to copy
// over the golden file after an intended change); the check stops at the
// first differing line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tembra::test
{
inline std::vector<std::string> readTextLines(std::istream& in)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

inline void expectMatchesGolden(const std::string& written, const std::string& goldenPath,
                                const std::string& outputPath)
{
    {
        std::ofstream out(outputPath, std::ios::binary);
        out << written;
        ASSERT_TRUE(out.good()) << "cannot write " << outputPath;
    }
    std::ifstream golden(goldenPath, std::ios::binary);
    ASSERT_TRUE(golden.good()) << "missing golden file " << goldenPath;

    std::istringstream current(written);
    const auto expected = readTextLines(golden);
    const auto actual = readTextLines(current);
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at line " << i + 1 << " of " << goldenPath
                                          << "; the current text is " << outputPath;
    EXPECT_EQ(actual.size(), expected.size()) << "the current text is " << outputPath;
}
} // namespace tembra::test
