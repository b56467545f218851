// The resource library and string loading: the shared ring of loaded strings (consecutive
// places, the wrap, missing ids, the length limit) and loading the resource library by name.
#include "foundation_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class LoadStrTest : public FoundationTest {};

constexpr UINT kShortId = 20851; // "Internal error"
constexpr UINT kLongId = 20990;  // 300 characters
constexpr UINT kMissingId = 31999;

TEST_F(LoadStrTest, StringsTakeConsecutivePlacesOfTheRingUntilItWraps) {
    const std::string text = "Internal error";
    const ptrdiff_t step = static_cast<ptrdiff_t>(text.size()) + 1;
    // Reach the start of the ring: the first string placed below the one before.
    const char* previous = LoadStr(kShortId);
    const char* start = nullptr;
    for (int i = 0; i < 400 && !start; ++i) {
        const char* at = LoadStr(kShortId);
        if (at < previous) start = at;
        previous = at;
    }
    ASSERT_NE(start, nullptr);
    // From the start, each string follows the one before (which stays readable) until the
    // write position passes 2304; the next string starts the ring again.
    std::vector<const char*> placed = {start};
    for (;;) {
        const char* at = LoadStr(kShortId);
        if (at == start) break;
        ASSERT_EQ(at - placed.back(), step);
        placed.push_back(at);
        ASSERT_LT(placed.size(), 400u);
    }
    EXPECT_EQ(static_cast<ptrdiff_t>(placed.size()), 2304 / step + 1);
    for (const char* at : placed)
        EXPECT_EQ(std::string(at), text);
}

TEST_F(LoadStrTest, MissingIdsAreEmptyAndLongStringsAreCut) {
    struct Case {
        UINT id;
        size_t length;
    };
    for (const Case& c : {Case{kMissingId, 0}, Case{kShortId, 14}, Case{kLongId, 255}}) {
        const char* first = LoadStr(c.id);
        const char* second = LoadStr(kShortId);
        EXPECT_EQ(std::strlen(first), c.length) << c.id;
        // The next string starts right after this one's terminator (or at the ring's start).
        EXPECT_TRUE(second == first + c.length + 1 || second < first) << c.id;
    }
    EXPECT_EQ(std::string(LoadStr(kLongId)), std::string(255, 'x'));
}

TEST_F(LoadStrTest, AResourceLibraryThatDoesNotLoadIsReported) {
    std::vector<standin::ShownBox> boxes;
    standin::SetBoxResponder([&](const standin::ShownBox& box) {
        boxes.push_back(box);
        return IDOK;
    });
    EXPECT_EQ(CommonLibLoadResources("NOSUCHLIB.DLL"), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Initialization Error");
    EXPECT_EQ(boxes[0].text, "Unable to load resource DLL \nNOSUCHLIB.DLL!");
    EXPECT_EQ(boxes[0].style & (MB_TASKMODAL | MB_ICONWARNING),
              static_cast<UINT>(MB_TASKMODAL | MB_ICONWARNING));
    HINSTANCE module = CommonLibLoadResources("FTSTRINGS.DLL");
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    FreeLibrary(module);
}

} // namespace
