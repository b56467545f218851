// A view runs in whatever frame opens it: it joins that frame's views, reads
// that frame's preferences, and sets the frame's command states; without a
// frame it keeps the defaults.
#include "host_double.h"
#include "treeview.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using views_test::HostDouble;

// Opens views on `host` for the life of the object.
class Opening {
  public:
    // A view picks up its frame from these globals while it is being constructed, so this object
    // must be declared before the view.
    explicit Opening(ViewHost* host) {
        g_pendingModel = nullptr;
        g_pendingHost = host;
    }
    // Clears the pointer so that a later test cannot pick up a host that no longer exists.
    ~Opening() { g_pendingHost = nullptr; }
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
};

TEST(ViewHost, AViewJoinsTheFrameThatOpensItAndReadsItsPreferences) {
    HostDouble host;
    // Set before the view is built, because orientation and fitMode are taken from the preferences
    // at that point.
    host.prefs.verticalTree = 1;
    host.prefs.fullView = 1;
    Opening opening(&host);
    TreeWindow view;
    EXPECT_EQ(view.Host(), &host);
    // Asserted rather than expected, since the next line would index an empty vector.
    ASSERT_EQ(host.views.size(), 1u);
    EXPECT_EQ(host.views[0], &view);
    EXPECT_EQ(g_activeView, &view);
    EXPECT_EQ(view.orientation, 1);
    EXPECT_EQ(view.fitMode, 1);
    // Changed after construction, to show that Prefs() reads the frame's own settings and not a
    // copy.
    host.prefs.textSizeMax = 17;
    EXPECT_EQ(view.Prefs().textSizeMax, 17);
}

TEST(ViewHost, WithoutAFrameAViewKeepsTheDefaultPreferences) {
    Opening opening(nullptr);
    TreeWindow view;
    EXPECT_EQ(view.Host(), nullptr);
    EXPECT_EQ(view.orientation, 0);
    EXPECT_EQ(view.Prefs().textSizeMax, 12);
    EXPECT_EQ(view.Prefs().treeColours[0], kDefaultTreeColours[0]);
}

TEST(ViewHost, TheToolCommandsCheckTheShelfsCurrentTypesOnly) {
    struct Case {
        int occurrence, object;
        UINT occurrenceCommand, objectCommand;
    };
    const Case cases[] = {
        {kTypeExactlyOne, kTypeElementRef, CMD_OCC_ONE, CMD_OBJ_ELEMENT},
        {kTypeZeroOrMore, kTypeSelection, CMD_OCC_ZERO_MORE, CMD_OBJ_SELECTION},
        {kTypeOneOrMore, kTypePcdata, CMD_OCC_ONE_MORE, CMD_TERMINAL},
    };
    for (const Case& c : cases) {
        // A fresh host for each case keeps the checks of one from mixing with the next.
        HostDouble host;
        ViewPort::CheckToolMenus(&host, c.occurrence, c.object);
        std::set<UINT> checked, seen;
        for (const HostDouble::Check& check : host.checks) {
            seen.insert(check.id);
            if (check.check) checked.insert(check.id);
        }
        // All twelve commands must be set each time, on or off; otherwise an earlier choice could
        // stay marked.
        EXPECT_EQ(seen.size(), 12u);
        EXPECT_EQ(checked, (std::set<UINT>{c.occurrenceCommand, c.objectCommand}));
    }
}

} // namespace
