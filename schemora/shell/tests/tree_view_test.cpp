// The tree view: the visible extent and its limits, scrolling, following the model's changes,
// titles, orientation, page furniture, painting and printing through the spooler.
#include "shell_fixture.h"

#include "pagefurn.h"
#include "undo.h"

#include "win32/gdi_journal.h"
#include "win32/gdi_standin.h"

#include <cmath>

namespace shell_test {
namespace {

class TreeViewTest : public ModelWindowTest {
  protected:
    void TearDown() override {
        standin::JournalAllDCs(false);
        standin::TakeGdiJournal();
        ShellTest::TearDown();
    }
    void Device(int width, int height) {
        view->device = {0, 0, width, height};
        view->deviceWidth = width;
        view->deviceHeight = height;
    }
    static std::string Box(const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    DisplayNode* Root() { return view->roots.Head(); }
    // The root element's content: a sequence of references to `names`, linked as the editor does.
    ContentNode* Content(std::initializer_list<const char*> names) {
        DefNode* root = model->Root();
        ContentNode* sequence = model->NewGroupNode(kTypeSequence);
        EXPECT_EQ(model->LinkNode(root, sequence, kLinkAppendChild), 1);
        for (const char* n : names)
            EXPECT_EQ(model->LinkNode(sequence, model->NewElementRef(AppString(n)), kLinkAppendChild), 1);
        return sequence;
    }
    std::vector<DisplayNode*> Refs() {
        std::vector<DisplayNode*> refs;
        for (DisplayNode* r = Root()->First()->First(); r; r = r->After())
            refs.push_back(r);
        return refs;
    }
    std::vector<std::string> Texts(const std::vector<standin::GdiCall>& calls) {
        std::vector<std::string> texts;
        for (const standin::GdiCall& c : calls)
            if (c.name.rfind("TextOut", 0) == 0) texts.push_back(c.args);
        return texts;
    }
};

TEST_F(TreeViewTest, TheVisibleExtentKeepsFullSizeAtMostAndTheTextAboveTheMinimum) {
    Device(400, 300);
    view->orientation = 0;
    view->layoutFontSize = 12;
    g_prefs.textSizeMin = 6;
    struct Case {
        RECT asked;
        const char* shown;
    } cases[] = {
        // Smaller than the window: one unit a pixel; no negative x in horizontal trees.
        {{0, 0, 100, 50}, "0,-125,400,175"},
        // Zoomed out past the 6-point minimum: cut to twice the window around the middle.
        {{0, 0, 4000, 3000}, "1600,1200,2400,1800"},
        // Wider than the window's shape: the height follows the width.
        {{0, 0, 800, 400}, "0,0,800,600"},
    };
    for (const Case& c : cases) {
        view->SetVisibleExtent(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom);
        EXPECT_EQ(Box(view->visible), c.shown) << Box(c.asked);
        EXPECT_EQ(view->lineStepH, view->visibleWidth / 10);
    }
}

TEST_F(TreeViewTest, ScrollingStopsAtTheLimits) {
    Device(400, 300);
    view->limits = {0, 0, 1000, 1000};
    view->visible = {500, 0, 990, 300};
    view->visibleWidth = 490;
    view->visibleHeight = 300;
    view->lineStepH = 50;
    view->OnScroll(false, SB_LINEDOWN, 0);
    EXPECT_EQ(view->visible.left, 510) << "only the 10 units left";
    EXPECT_EQ(view->visible.right, 1000);
    view->OnScroll(false, SB_LINEDOWN, 0);
    EXPECT_EQ(view->visible.left, 510);
    EXPECT_TRUE(view->ScrollBy(-2000, 0));
    EXPECT_EQ(view->visible.left, 0);
}

TEST_F(TreeViewTest, TheDisplayTreeFollowsTheModelsEdits) {
    ASSERT_NE(Root(), nullptr);
    Content({"a", "b", "c"});
    ASSERT_NE(Root()->First(), nullptr) << "the new content is shown";
    std::vector<DisplayNode*> refs = Refs();
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(Root()->After(), nullptr) << "referenced elements get no display root of their own";

    // Removing the selection moves it to the next sibling, or the previous one at the end.
    view->SelectNode(refs[1]);
    ContentNode* b = refs[1]->target;
    ASSERT_EQ(model->DetachSubtree(b), 1);
    refs = Refs();
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(view->selected, refs[1]);
    ASSERT_EQ(model->DetachSubtree(refs[1]->target), 1);
    refs = Refs();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(view->selected, refs[0]);
    // b and c are no longer referenced: each has its own display root again.
    int roots = 0;
    for (DisplayNode* r = Root(); r; r = r->After())
        ++roots;
    EXPECT_EQ(roots, 3);

    // An undo puts the reference back where it was.
    model->Undo()->Undo();
    EXPECT_EQ(Refs().size(), 2u);
    g_frame->FlushTreeViews();
    EXPECT_GT(view->diagram.right, 0);
}

TEST_F(TreeViewTest, TwoViewsNumberTheirTitlesAndSwitchingOrientationKeepsTheState) {
    Content({"a", "b", "c", "d"});
    std::vector<DisplayNode*> refs = Refs();
    refs[1]->Elide();
    refs[2]->Elide();
    view->SelectNode(refs[3]);
    view->SetOrientation(1);
    EXPECT_EQ(view->orientation, 1);
    ASSERT_EQ(Root()->Orientation(), 1);
    refs = Refs();
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[1]->elided, 1);
    EXPECT_EQ(refs[2]->hidden, 1);
    EXPECT_EQ(view->selected, refs[3]);

    Command(CMD_NEW_VIEW);
    TreeWindow* second = g_frame->FrontTree();
    ASSERT_NE(second, view);
    std::string first = static_cast<const char*>(view->GetDocument()->GetTitle());
    EXPECT_EQ(first.substr(first.size() - 4), " : 1");
    std::string other = static_cast<const char*>(second->GetDocument()->GetTitle());
    EXPECT_EQ(other.substr(other.size() - 4), " : 2");
    second->GetParent()->SendMessage(WM_CLOSE);
    Pump();
    first = static_cast<const char*>(view->GetDocument()->GetTitle());
    EXPECT_EQ(first.find(" : "), std::string::npos) << first;
}

TEST_F(TreeViewTest, LayoutFitsASmallDiagramAndHitsItsBoxes) {
    Content({"a", "b"});
    view->RequestUpdate(false);
    view->FlushUpdate();
    EXPECT_EQ(view->updatePending, 0);
    EXPECT_GT(view->zoomFontSize, 0);
    EXPECT_EQ(view->visibleWidth, view->deviceWidth) << "a small diagram at one unit a pixel";
    DisplayNode* a = Refs()[0];
    POINT middle{(a->box.left + a->box.right) / 2, (a->box.top + a->box.bottom) / 2};
    EXPECT_EQ(view->HitTestNode(middle, true), a);
    EXPECT_EQ(view->HitTestNode({a->box.right + 1, middle.y}, true), nullptr);
    EXPECT_EQ(a->HitTest({a->box.left - 1, a->box.top - 1}), kHitOutside);
}

TEST_F(TreeViewTest, AConnectorIsPaintedInItsColourAndKeepsItsLinesWhenDeselected) {
    Content({"a", "b", "c"});
    Command(CMD_HORIZONTAL);
    view->RequestUpdate(false);
    view->FlushUpdate();
    DisplayNode* sequence = Root()->First();
    std::vector<DisplayNode*> refs = Refs();
    // The bar of the ordered connector runs along its box's start, between the first and the
    // last child's middles; the stroke to B's middle leaves it.
    auto barPixel = [&] {
        POINT at{sequence->box.left, (refs[0]->box.top + refs[0]->box.bottom) / 2 + 2};
        EXPECT_TRUE(view->LogicalToDevice(at));
        HDC dc = ::GetDC(view->m_hWnd);
        COLORREF colour = ::GetPixel(dc, at.x, at.y);
        ::ReleaseDC(view->m_hWnd, dc);
        return colour;
    };
    view->SelectNode(Root());
    view->InvalidateRect(nullptr, FALSE);
    view->UpdateWindow();
    EXPECT_EQ(barPixel(), RGB(0, 0, 0)) << "drawn with the connector colour";
    view->SelectAndRedraw(sequence);
    view->SelectAndRedraw(refs[1]);
    EXPECT_EQ(barPixel(), RGB(0, 0, 0)) << "still there once the selection went on";
}

// The members of a group under an occurrence indicator hang from their connector like any
// other's: the indicator draws the connector, which the walk over the tree leaves to it. Each
// connector kind, in both orientations, strokes down to its first and last member.
TEST_F(TreeViewTest, AConnectorUnderAnOccurrenceIndicatorIsDrawn) {
    struct Case {
        NodeType connector;
        UINT orientation;
    } cases[] = {
        {kTypeSequence, CMD_HORIZONTAL}, {kTypeSelection, CMD_HORIZONTAL}, {kTypeSelection, CMD_VERTICAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.connector) + " " + std::to_string(c.orientation));
        Command(CMD_NEW);
        view = g_frame->FrontTree();
        model = view->GetModel();
        ContentNode* group = Content({"a", "b", "c"});
        if (c.connector != kTypeSequence) {
            ASSERT_EQ(model->ChangeNodeType(group, c.connector), 1);
        }
        ASSERT_EQ(model->SetOccurrence(group, kTypeZeroOrMore), 1);
        Command(c.orientation);
        view->RequestUpdate(false);
        view->FlushUpdate();
        view->SelectNode(nullptr);
        view->InvalidateRect(nullptr, FALSE);
        view->UpdateWindow();
        DisplayNode* indicator = Root()->First();
        ASSERT_EQ(indicator->Kind(), kKindOccurrence);
        DisplayNode* connector = indicator->First();
        ASSERT_EQ(connector->Kind(), kKindConnector);
        // Halfway along the stroke from the connector down to its first and to its last member
        // (from its box's middle for a selection, from the bar above the member for a
        // sequence), in the gap where only that stroke runs.
        const RECT& box = connector->box;
        int top = connector->DepthStart(box);
        for (DisplayNode* member : {connector->First(), connector->LastVisible()}) {
            int memberMiddle =
                (connector->BreadthStart(member->box) + connector->BreadthEnd(member->box)) / 2;
            int fromBreadth = c.connector == kTypeSelection
                                  ? (connector->BreadthStart(box) + connector->BreadthEnd(box)) / 2
                                  : memberMiddle;
            auto device = [&](int depth, int breadth) {
                POINT p = view->orientation == 1 ? POINT{breadth, depth} : POINT{depth, breadth};
                EXPECT_TRUE(view->LogicalToDevice(p));
                return p;
            };
            POINT from = device(top, fromBreadth),
                  to = device(connector->DepthStart(member->box), memberMiddle);
            POINT at{(from.x + to.x) / 2, (from.y + to.y) / 2};
            HDC dc = ::GetDC(view->m_hWnd);
            int dark = 0;
            for (int x = at.x - 2; x <= at.x + 2; ++x)
                for (int y = at.y - 2; y <= at.y + 2; ++y)
                    dark += ::GetPixel(dc, x, y) == RGB(0, 0, 0);
            ::ReleaseDC(view->m_hWnd, dc);
            EXPECT_GT(dark, 0) << "a stroke crosses the gap above " << member->GetLabel();
        }
    }
}

// A printed diagram carries the page furniture, whatever the scope: the model block (title,
// root and the print date) above the band and the caption line, which a tiled page completes
// with its row and column.
TEST_F(TreeViewTest, PrintedDiagramPagesCarryTheModelBlockAndTheCaption) {
    Content({"a", "b"});
    view->RequestUpdate(false);
    view->FlushUpdate();
    standin::SetPrinterProfile({100, DMPAPER_LETTER, false, 0});
    std::string caption = LoadProgramString(kStrPageCaption);
    for (int scope : {IDC_PRINT_SCREEN, IDC_PRINT_ONE_PAGE, IDC_PRINT_TILED}) {
        SCOPED_TRACE(scope);
        Answer([scope](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!::GetDlgItem(d.dialog, scope)) return std::nullopt; // the "Printing" dialog runs on
            standin::PressDialogButton(d.dialog, scope);
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        std::vector<std::string> texts = Texts(JournalCommand(view, ID_FILE_PRINT));
        Answer(nullptr);
        auto has = [&](const std::string& part) {
            for (const std::string& t : texts)
                if (t.find(part) != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(has("Model Title: " + Text(model->Title())));
        EXPECT_TRUE(has("Model Root: Untitled"));
        EXPECT_TRUE(has(caption));
        EXPECT_EQ(has("Row: 1  Column: 1"), scope == IDC_PRINT_TILED);
        const standin::PrintJobFiles& job = standin::LastPrintJob();
        EXPECT_FALSE(job.aborted);
        ASSERT_EQ(job.pages.size(), 1u);

        // And they show: lines of dark text above the band of grey hexagons (the model block, and
        // a tile's caption), and the caption of a single page below the diagram.
        std::string page = suite_test::ReadHostFile(job.pages[0]);
        ASSERT_GT(page.size(), 54u);
        auto word = [&](size_t at) {
            return static_cast<int>(static_cast<uint8_t>(page[at]) | static_cast<uint8_t>(page[at + 1]) << 8 |
                                    static_cast<uint8_t>(page[at + 2]) << 16);
        };
        int width = word(18), height = word(22);
        ASSERT_EQ(page[28], 24);
        size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        auto rowHas = [&](int y, auto test) {
            const char* row = page.data() + 54 + static_cast<size_t>(height - 1 - y) * stride;
            for (int x = 0; x < width; ++x)
                if (test(static_cast<uint8_t>(row[3 * x + 2]), static_cast<uint8_t>(row[3 * x + 1]),
                         static_cast<uint8_t>(row[3 * x])))
                    return true;
            return false;
        };
        auto dark = [](int r, int g, int b) { return r < 96 && g < 96 && b < 96; };
        auto grey = [](int r, int g, int b) { return r == 192 && g == 192 && b == 192; };
        int band = 0;
        while (band < height && !rowHas(band, grey))
            ++band;
        ASSERT_LT(band, height / 2) << "the band";
        int linesAbove = 0;
        for (int y = 0, inside = 0; y < band; ++y) {
            bool on = rowHas(y, dark);
            linesAbove += on && !inside;
            inside = on;
        }
        EXPECT_GE(linesAbove, scope == IDC_PRINT_TILED ? 3 : 2);
        bool below = false;
        for (int y = height * 4 / 5; y < height && !below; ++y)
            below = rowHas(y, dark);
        EXPECT_EQ(below, scope != IDC_PRINT_TILED) << "the caption of a single page";
    }
    standin::SetPrinterProfile({});
}

TEST_F(TreeViewTest, PageFurnitureTexts) {
    standin::JournalAllDCs(true);
    view->BeginDraw(nullptr, false);
    int size = view->pointSize;
    standin::TakeGdiJournal();
    struct Case {
        int total, page, row, column;
        std::vector<std::string> parts;
    } cases[] = {
        {12, 3, 0, 0, {"Page # 3 of 12"}},
        {0, 0, 2, 5, {"Row: 2  Column: 5"}},
        {0, 7, 2, 5, {"Page # 7  Row: 2  Column: 5"}},
        {0, 0, 0, 9, {}},
    };
    for (const Case& c : cases) {
        PageCaption caption;
        caption.SetTotal(c.total);
        caption.Draw(view, 0, 0, 2000, c.page, c.row, c.column);
        std::vector<std::string> texts = Texts(standin::TakeGdiJournal());
        ASSERT_EQ(texts.size(), 1 + c.parts.size()) << c.page;
        EXPECT_NE(texts[0].find(LoadProgramString(kStrPageCaption)), std::string::npos);
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_NE(texts[1 + i].find(c.parts[i]), std::string::npos) << texts[1 + i];
        EXPECT_EQ(view->pointSize, size) << "the font is the caller's again";
    }
    int unit = 0;
    HexagonBand band(view, unit);
    ASSERT_GT(unit, 0);
    EXPECT_EQ(band.vertices[2][0], unit);
    EXPECT_EQ(band.vertices[3][1], static_cast<int>(std::lround(unit * 0.867)));
    EXPECT_EQ(band.SnapRight(10, 10 + unit * 5 / 2), 10 + 2 * unit);
    EXPECT_EQ(band.SnapRight(10, 10 + unit - 1), 10);
    standin::TakeGdiJournal();
    band.Draw(view, 0, 0, unit * 3);
    int polygons = 0;
    for (const standin::GdiCall& c : standin::TakeGdiJournal())
        polygons += c.name == "Polygon";
    EXPECT_EQ(polygons, 3);
    view->EndDraw(false);
}

TEST_F(TreeViewTest, PaintingInBlackAndWhiteFillsWhiteAndLabelsTheRoot) {
    view->blackAndWhite = 1;
    view->RequestUpdate(false);
    view->FlushUpdate();
    standin::JournalAllDCs(true);
    view->InvalidateRect(nullptr, FALSE);
    view->UpdateWindow();
    std::vector<standin::GdiCall> calls = standin::TakeGdiJournal();
    bool label = false;
    for (const standin::GdiCall& c : calls)
        label = label || (c.name.rfind("TextOut", 0) == 0 && c.args.find("Untitled") != std::string::npos);
    EXPECT_TRUE(label);
    view->blackAndWhite = 0;
}

} // namespace
} // namespace shell_test
