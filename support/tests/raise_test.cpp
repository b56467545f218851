// The raise journal: what a layer's raise point records, and how the journal stays bounded.
#include "support/raise.h"

#include <gtest/gtest.h>

using support::RaiseJournal;

namespace {
void RaiseHere(RaiseJournal& journal, int64_t code) {
    journal.Record(code, std::source_location::current());
}
} // namespace

TEST(RaiseJournal, KeepsCodesAndPlacesOldestFirstAndEmptiesOnTake) {
    RaiseJournal journal;
    RaiseHere(journal, 87);
    RaiseHere(journal, 2);
    std::vector<support::Raise> raises = journal.Take();
    ASSERT_EQ(raises.size(), 2u);
    EXPECT_EQ(raises[0].code, 87);
    EXPECT_EQ(raises[1].code, 2);
    EXPECT_STREQ(raises[0].where.function_name(), raises[1].where.function_name());
    EXPECT_NE(std::string(raises[0].where.function_name()).find("RaiseHere"), std::string::npos);
    // The place names the file by its last two components.
    EXPECT_EQ(raises[0].Text().rfind("87 at tests/raise_test.cpp:", 0), 0u) << raises[0].Text();
    EXPECT_TRUE(journal.Take().empty());
}

// A reason given with the raise travels with it and ends its text; none leaves the text as it was.
TEST(RaiseJournal, AReasonEndsTheText) {
    RaiseJournal journal;
    journal.Record(350, std::source_location::current(), "field past the end");
    RaiseHere(journal, 350);
    std::vector<support::Raise> raises = journal.Take();
    ASSERT_EQ(raises.size(), 2u);
    EXPECT_STREQ(raises[0].reason, "field past the end");
    const std::string text = raises[0].Text();
    EXPECT_EQ(text.rfind("350 at tests/raise_test.cpp:", 0), 0u) << text;
    EXPECT_NE(text.find("): field past the end"), std::string::npos) << text;
    EXPECT_EQ(raises[1].reason, nullptr);
    EXPECT_EQ(raises[1].Text().back(), ')') << raises[1].Text();
}

TEST(RaiseJournal, KeepsOnlyTheNewestWhenNobodyTakes) {
    RaiseJournal journal;
    const size_t total = support::kRaiseJournalSize * 2 + 5;
    for (size_t i = 0; i < total; ++i)
        RaiseHere(journal, static_cast<int64_t>(i));
    std::vector<support::Raise> raises = journal.Take();
    ASSERT_EQ(raises.size(), support::kRaiseJournalSize);
    EXPECT_EQ(raises.front().code, static_cast<int64_t>(total - support::kRaiseJournalSize));
    EXPECT_EQ(raises.back().code, static_cast<int64_t>(total - 1));
    RaiseHere(journal, -1);
    raises = journal.Take();
    ASSERT_EQ(raises.size(), 1u);
    EXPECT_EQ(raises[0].code, -1);
    // Forgetting empties it as a take does; what comes later is kept.
    RaiseHere(journal, 5);
    journal.Forget();
    EXPECT_TRUE(journal.Take().empty());
    RaiseHere(journal, 6);
    raises = journal.Take();
    ASSERT_EQ(raises.size(), 1u);
    EXPECT_EQ(raises[0].code, 6);
}
