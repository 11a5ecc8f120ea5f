// The declarations lent to table builders: the same entries as the kept list,
// one list shared while any holder keeps it, and the kept list itself once
// that exists.
#include "plugin/parameters/ParameterLayout.h"
#include "plugin/parameters/ParameterManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tembra::parameters::test
{
TEST(BorrowedParameterDeclarations, GiveTheKeptListsEntriesAndOneListWhileHeld)
{
    std::vector<std::string> lent;
    {
        const auto held = borrowParameterDeclarations();
        const auto again = borrowParameterDeclarations();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held.get(), again.get());
        ASSERT_EQ(held->size(), fullParameterCount);
        for (std::size_t i = 0; i < held->size(); ++i)
            lent.push_back(parameterManifestLine(i, (*held)[i]));
    }
    // After the last holder let go: a new borrow builds the same entries afresh.
    {
        const auto rebuilt = borrowParameterDeclarations();
        ASSERT_EQ(rebuilt->size(), lent.size());
        for (std::size_t i = 0; i < lent.size(); ++i)
            ASSERT_EQ(parameterManifestLine(i, (*rebuilt)[i]), lent[i]) << i;
    }
    const auto& kept = parameterDeclarations();
    ASSERT_EQ(kept.size(), lent.size());
    for (std::size_t i = 0; i < lent.size(); ++i)
        ASSERT_EQ(parameterManifestLine(i, kept[i]), lent[i]) << i;
    EXPECT_EQ(borrowParameterDeclarations().get(), &kept);
}
} // namespace tembra::parameters::test
