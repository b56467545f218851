// The program in this process: start-up with the desktop-publishing stand-in, the frame's status
// panes, opening, importing and saving the sample rules, setting a tag, the style message, the
// automation client's failures, and the report of the sample.
#include "shell_fixture.h"

#include "dtpclient.h"
#include "resource.h"
#include "rulesfile.h"
#include "rulesreport.h"
#include "ruletext.h"

#include <algorithm>

namespace rulesmith_test {
namespace {

using rulesmith::PacketAt;
using rulesmith::PacketKindOf;

// Compares whole lines, so a call must be given with its arguments exactly as the journal shows
// it: 702 with its quoted path is found, 702 alone is not.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(ShellTest, StartUpGivesTheApplicationAnEmptyPublicationThenStartsIt) {
    Start();
    // The fixture's SetUp deleted the journal, so index 0 is the first call of this start-up and
    // the order can be checked by position. With fewer than three lines the indexes below would
    // run past the end, hence the ASSERT on the size.
    std::vector<std::string> calls = Journal();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "705");
    EXPECT_EQ(calls[1], "701 \"\"");
    EXPECT_EQ(calls[2], "708 1 0");
    EXPECT_EQ(frame->publicationName, "");
    EXPECT_EQ(frame->statusBar.GetPaneText(2), ResString(IDS_NO_PUBLICATION).c_str());
}

TEST_F(ShellTest, AStartByTheUserRegistersTheDocumentForAutomation) {
    OLECHAR clsid[40];
    StringFromGUID2(CLSID_Layout2, clsid, 40);
    std::string key = "CLSID\\" + classlib_dispatch::TextOfString(clsid) + "\\LocalServer32";
    // An earlier start may have left the key in the registry. It is deleted first, so that the
    // value read below was written by this start-up; the result is ignored because the key may
    // well be missing.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
    Start();
    char server[512] = "";
    LONG size = sizeof server;
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), server, &size), ERROR_SUCCESS);
    std::string text = server;
    // The suffix, with its leading space, is 12 characters long. A shorter text would make size()
    // - 12 wrap around, and a text of exactly 12 would have no program name before the switch.
    ASSERT_GT(text.size(), 12u);
    EXPECT_EQ(text.substr(text.size() - 12), " /Automation") << text;
}

TEST_F(ShellTest, StatusPanesShareTheFrameWidth) {
    Start();
    // The message is sent straight to the frame with a made-up client width of 338, so the window
    // itself is not resized. Of that width the panes get 99 + 100 + 100 = 299 pixels, the first
    // one pixel less than the others.
    frame->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(338, 300));
    int widths[3] = {};
    for (int i = 0; i < 3; ++i) {
        UINT id = 0, style = 0;
        frame->statusBar.GetPaneInfo(i, id, style, widths[i]);
    }
    EXPECT_EQ(widths[0], 99);
    EXPECT_EQ(widths[1], 100);
    EXPECT_EQ(widths[2], 100);
}

// The form's controls as the frame is made larger (and smaller than the form): no two of them
// overlap, each stays inside its group and the view, and the tag combo follows the Part's
// example (300 pixels wider: 100 further right and 100 wider).
TEST_F(ShellTest, TheFormGrowsWithoutOverlaps) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    // The id of a group box, then the ids of the controls that have to stay inside it.
    const std::vector<std::pair<int, std::vector<int>>> groups = {
        {1022, {1003, 1024, 1004, 1025, 1005, 1000}},
        {1027, {1028, 1017, 1029, 1018, 1021, 1019, 1020}},
        {1030, {1031, 1043, 1032, 1044}},
    };
    // Controls that belong to no group: they are checked against the view and against the other
    // controls, but not against a box.
    const std::vector<int> loose = {1026, 1002, 1033, 1006};
    // Gives a control's rectangle in the view's client coordinates, the same system as the client
    // rectangle below; GetWindowRect alone answers in screen coordinates. A missing control is
    // reported and yields an empty rectangle, since an ASSERT cannot be used in a lambda that
    // returns a value.
    auto rectOf = [&](int id) {
        RECT r{};
        HWND control = ::GetDlgItem(view->m_hWnd, id);
        EXPECT_NE(control, nullptr) << id;
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The comparisons are strict because right and bottom lie just outside a rectangle: one that
    // ends at 10 and one that starts at 10 touch but do not overlap.
    auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    auto inside = [](const RECT& in, const RECT& out) {
        return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
    };
    // Measured before the first WM_SIZE of the loop. The sizes below are added to this design
    // size, not to the size of the step before, so the order of the steps does not change the
    // sizes asked for.
    RECT design{};
    view->GetClientRect(&design);
    RECT tagAtDesign = rectOf(1004);
    for (auto [grownX, grownY] :
         {std::pair{0, 0}, {1, 1}, {7, 5}, {300, 240}, {301, 23}, {13, 400}, {-40, -30}, {640, 560}}) {
        // Growth that three does not divide, such as 1, 7 or 301, is where rounding the shares of
        // neighbouring controls could make them meet or leave their group by a pixel.
        SCOPED_TRACE(std::to_string(grownX) + " x " + std::to_string(grownY));
        view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(design.right + grownX, design.bottom + grownY));
        Pump();
        // A view smaller than the design is measured against the design: with -40 x -30 both
        // maxima are 0, so controls may reach past the edge of the shrunken view but not past the
        // form's designed size.
        RECT client{0, 0, design.right + std::max(grownX, 0), design.bottom + std::max(grownY, 0)};
        std::vector<std::pair<int, RECT>> controls;
        for (const auto& [group, members] : groups) {
            RECT box = rectOf(group);
            EXPECT_TRUE(inside(box, client)) << group;
            for (int id : members) {
                RECT r = rectOf(id);
                EXPECT_TRUE(inside(r, box)) << id << " in " << group;
                controls.push_back({id, r});
            }
        }
        for (int id : loose)
            controls.push_back({id, rectOf(id)});
        // Pairs start at i + 1, so two controls are compared once and none with itself. The group
        // boxes are not in this list, because they contain their members and would count as
        // overlapping them; they are compared with one another below.
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(inside(controls[i].second, client)) << controls[i].first;
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(overlap(controls[i].second, controls[j].second))
                    << controls[i].first << " and " << controls[j].first;
        }
        for (size_t a = 0; a < groups.size(); ++a)
            for (size_t b = a + 1; b < groups.size(); ++b)
                EXPECT_FALSE(overlap(rectOf(groups[a].first), rectOf(groups[b].first)));
        // The 300 extra pixels are split in thirds here: the controls to the left of the tag combo
        // push it 100 to the right, and the combo itself takes another 100 in width.
        if (grownX == 300) {
            RECT tag = rectOf(1004);
            EXPECT_EQ(tag.left, tagAtDesign.left + 100);
            EXPECT_EQ(tag.right - tag.left, tagAtDesign.right - tagAtDesign.left + 100);
        }
    }
}

TEST_F(ShellTest, OpensRulesWithTheLogicFileBesideThemAndTheirPublication) {
    Start();
    // Open() goes straight to the view and not through the document template. Tests that look at
    // the document's title or path open the file with docTemplate instead.
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    // The fixture's dialog responder records the dialogs it is asked about in templates, so an
    // empty list means that none came up.
    EXPECT_TRUE(templates.empty()) << "no dialog: the logic file lies beside the rules";
    EXPECT_EQ(view->ruleList.GetCount(), 7);
    EXPECT_EQ(frame->statusBar.GetPaneText(1), "C:\\rules\\book.lgc");
    EXPECT_EQ(frame->publicationName, "C:\\Pavonex\\book.pub");
    EXPECT_EQ(frame->statusBar.GetPaneText(2), "C:\\Pavonex\\book.pub");
    EXPECT_FALSE(view->GetDocument()->IsModified());
    std::vector<std::string> calls = Journal();
    EXPECT_TRUE(Contains(calls, "702 \"C:\\Pavonex\\book.pub\""));
    EXPECT_TRUE(Contains(calls, "941 3")) << "the paragraph tags were listed";
    // "(no tag)", two character tags and three paragraph tags.
    EXPECT_EQ(view->tagCombo.GetCount(), 6);
}

TEST_F(ShellTest, ATagGoesFirstIntoTheBeginBlockAndLastIntoTheEndBlock) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    view->ruleList.SetCurSel(2);
    // Setting the selection from code sends the parent no LBN_SELCHANGE, so the details are
    // refreshed by hand before SetTag works on the selected rule.
    view->RefreshDetails();
    // A start of -1 searches from the top of the list. The prefix is part of the line, and a text
    // that is not found gives a negative index, which must not go on to SetTag.
    int line = view->tagCombo.FindStringExact(-1, "(para) Section Head");
    ASSERT_GE(line, 0);
    view->SetTag(line);
    rulesmith::RuleRecord* rule = view->SelectedRule();
    ASSERT_NE(rule, nullptr);
    const uint8_t* first = PacketAt(rule->begin, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PacketKindOf(first), rulesmith::kPacketTag);
    // The tag's name starts 8 bytes into the packet, after its header, and ends with a zero byte.
    EXPECT_STREQ(reinterpret_cast<const char*>(first) + 8, "Section Head");
    // Packets are counted from 0, so count - 1 is the last one: the end block mirrors the begin
    // block, with the tag closing after whatever else the rule puts there.
    const uint8_t* last = PacketAt(rule->end, rule->end.count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PacketKindOf(last), rulesmith::kPacketTag);
    // A line of the rule list has three columns parted by tabs: element, tag with its kind, and
    // role.
    EXPECT_EQ(RuleLine(2), "para\t(para) Section Head\tOrdinary");
    EXPECT_TRUE(view->GetDocument()->IsModified());

    // The "none" line takes the tag away.
    view->SetTag(0);
    // The record fetched before is read again here, so SetTag has to change the rule in place and
    // not put a new record in the list.
    EXPECT_EQ(rulesmith::FindPacket(rule->begin, rulesmith::kPacketTag), nullptr);
    EXPECT_EQ(rulesmith::FindPacket(rule->end, rulesmith::kPacketTag), nullptr);
    // Both tabs stay when the tag is gone; with one of them missing the role would slip into the
    // tag column.
    EXPECT_EQ(RuleLine(2), "para\t\tOrdinary");
}

TEST_F(ShellTest, ALogicFileIsNotImported) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    // Boxes shown while the rules were opened are dropped, so that the count below covers the
    // import alone.
    boxes.clear();
    EXPECT_EQ(Open("C:\\rules\\book.lgc", true), rulesmith::kRulesFormatError);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ResString(IDS_IMPORT_LOGIC));
    EXPECT_EQ(view->ruleList.GetCount(), 7);
}

// A file that is not a rules file, cannot be read or is too new is named to the user, and the
// rules shown before stay with their document, opened or imported alike; so do they when a
// logic file does not read.
TEST_F(ShellTest, AFileThatDoesNotReadKeepsTheOpenRules) {
    // Six unreadable files are each opened, and all but the logic file also imported. After each
    // attempt the test expects one message and compares the rule lines, title, path and logic file
    // with what was there before, so a reader has to succeed in full before anything on show is
    // replaced.
    Start();
    ASSERT_NE(app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm"), nullptr);
    std::vector<std::string> before;
    for (int i = 0; i < view->ruleList.GetCount(); ++i)
        before.push_back(RuleLine(i));
    // Title and path are kept as strings of their own, so they still hold the old values if an
    // attempt changes the document.
    CString title = view->GetDocument()->GetTitle();
    CString path = view->GetDocument()->GetPathName();
    std::string whole = SampleFile("book.tgm");
    std::string tooNew = whole;
    // Each 2 among the first 64 bytes becomes a 3, so other fields there may change as well. The
    // case still expects the message about a newer version, which means the version has to be
    // judged before those fields.
    for (size_t at = 0; at < 64 && at < tooNew.size(); ++at) // the version byte, wherever it is
        if (tooNew[at] == 2) tooNew[at] = 3;
    suite_test::WriteSystemFile("C:\\rules\\notes.tgm", "Plain text, not rules.\r\n");
    suite_test::WriteSystemFile("C:\\rules\\empty.tgm", "");
    // The first half still begins like a rules file, so the failure comes later, when the data
    // runs out. That is why this case expects "cannot be read" and the plain text expects "is not
    // a rules file".
    suite_test::WriteSystemFile("C:\\rules\\cut.tgm", whole.substr(0, whole.size() / 2));
    suite_test::WriteSystemFile("C:\\rules\\new.tgm", tooNew);
    suite_test::WriteSystemFile("C:\\rules\\foreign.lgc", "Plain text, not a logic file.");
    struct Case {
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"C:\\rules\\notes.tgm", "C:\\rules\\notes.tgm is not a rules file."},
        {"C:\\rules\\empty.tgm", "C:\\rules\\empty.tgm cannot be read as a rules file."},
        {"C:\\rules\\missing.tgm", "C:\\rules\\missing.tgm cannot be read as a rules file."},
        {"C:\\rules\\cut.tgm", "C:\\rules\\cut.tgm cannot be read as a rules file."},
        {"C:\\rules\\new.tgm", ResString(IDS_RULES_TOO_NEW)},
        {"C:\\rules\\foreign.lgc", ResString(IDS_LOGIC_UNREADABLE)},
    };
    for (const Case& c : cases) {
        for (int import : {0, 1}) {
            if (import && std::string(c.file).ends_with(".lgc")) continue; // refused by its name
            SCOPED_TRACE(std::string(c.file) + (import ? " imported" : " opened"));
            boxes.clear();
            // OpenDocumentFile has no parameter for an import, so the application's flag tells the
            // two apart. It is set back right after the call, or the next opening would be taken
            // for an import too.
            app.importing = import;
            EXPECT_EQ(app.docTemplate->OpenDocumentFile(c.file), nullptr);
            app.importing = 0;
            // Comparing the whole vector checks the number as well as the text: a second box for
            // the same failure would fail here.
            EXPECT_EQ(boxes, std::vector<std::string>{c.message});
            std::vector<std::string> after;
            for (int i = 0; i < view->ruleList.GetCount(); ++i)
                after.push_back(RuleLine(i));
            EXPECT_EQ(after, before);
            EXPECT_EQ(view->GetDocument()->GetTitle(), title);
            EXPECT_EQ(view->GetDocument()->GetPathName(), path);
            // The logic file that does not read must not leave the model empty or half replaced,
            // because the rules still on show refer to its elements.
            EXPECT_TRUE(view->model.IsLogicLoaded());
            EXPECT_EQ(frame->statusBar.GetPaneText(1), "C:\\rules\\book.lgc");
        }
    }
}

TEST_F(ShellTest, AnImportAddsRulesKeepsRolesTitleAndMarksTheDocumentModified) {
    Start();
    app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm");
    ASSERT_EQ(view->ruleList.GetCount(), 7);
    CString title = view->GetDocument()->GetTitle();
    // The roles are emptied before the import, so that roles taken over from the file would show;
    // with the old ones in place, the same file would bring the same roles and nothing could be
    // told.
    view->rules.roles.clear();
    app.importing = 1;
    ASSERT_NE(app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm"), nullptr);
    app.importing = 0;
    // 7 rules plus the same 7 again: an import appends and does not merge rules that are alike.
    EXPECT_EQ(view->ruleList.GetCount(), 14);
    EXPECT_TRUE(view->rules.roles.empty()) << "an import leaves the roles as they are";
    EXPECT_EQ(view->GetDocument()->GetTitle(), title);
    EXPECT_TRUE(view->GetDocument()->IsModified());
}

TEST_F(ShellTest, SavedRulesOpenAsTheyWere) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    std::vector<std::string> before;
    for (int i = 0; i < view->ruleList.GetCount(); ++i)
        before.push_back(RuleLine(i));
    ASSERT_EQ(view->Save("C:\\rules\\saved.tgm"), 0);
    ASSERT_EQ(Open("C:\\rules\\saved.tgm"), 0);
    std::vector<std::string> after;
    for (int i = 0; i < view->ruleList.GetCount(); ++i)
        after.push_back(RuleLine(i));
    // This compares the lines as the list shows them, that is element, tag and role; contexts and
    // conditions without a visible trace in the line are not covered here.
    EXPECT_EQ(after, before);
}

// A save that fails says why: a read-only file, a folder that is not there.
TEST_F(ShellTest, AFailedSaveSaysWhy) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    // The file has to exist before it is made read-only, so a first save creates it and the second
    // one, in the loop, fails on it.
    ASSERT_EQ(view->Save("C:\\rules\\locked.tgm"), 0);
    ASSERT_TRUE(SetFileAttributesA("C:\\rules\\locked.tgm", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"C:\\rules\\locked.tgm", "Access to C:\\rules\\locked.tgm was denied."},
        {"C:\\no\\such\\folder\\x.tgm", "C:\\no\\such\\folder\\x.tgm contains an invalid path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        boxes.clear();
        EXPECT_NE(view->Save(c.path), 0);
        ASSERT_EQ(boxes.size(), 1u);
        // The text is a fixed sentence, an empty line and the reason, which names the full path.
        EXPECT_EQ(boxes[0], std::string("The rules file could not be saved.\n\n") + c.reason);
    }
    // The attribute would outlast the test on the disk and get in the way of a later one that
    // replaces or deletes the file.
    SetFileAttributesA("C:\\rules\\locked.tgm", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ShellTest, TheStyleMessageAsksOnceWhileItIsBeingHandled) {
    Start();
    HWND target = view->m_hWnd;
    // The box responder runs while OnStyleMessage is still waiting for its box, so this call is
    // nested in the first. If the nested call asked as well, its box would call again and the
    // calls would go on without end.
    onBox = [&](const standin::ShownBox&) { app.OnStyleMessage(target); }; // a repeat meanwhile
    app.OnStyleMessage(target);
    // The function refers to a local variable of this test and must be gone before TearDown, where
    // closing the frame may show boxes again.
    onBox = nullptr;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Update Pavonex Styles");
    MSG msg;
    int posted = 0;
    // PM_REMOVE takes the message out, so the loop ends and counts the posted ones. The two calls
    // together may leave just one.
    while (::PeekMessageA(&msg, target, 0x401, 0x401, PM_REMOVE))
        ++posted;
    EXPECT_EQ(posted, 1);
}

TEST_F(ShellTest, ErrorsOfTheApplicationLeaveItNotReachable) {
    Start();
    CDtpDispatch* dtp = nullptr;
    ASSERT_EQ(ConnectDtp(dtp), 1);
    // A publication id the application does not know makes it raise an error; the wrapper has to
    // turn that into false, as an exception passing through would end the test here.
    EXPECT_FALSE(dtp->SelectPublication(99)) << "the application's error is caught";
    std::string name;
    EXPECT_FALSE(dtp->ParagraphTag(1, name)) << "the untitled publication has no tags";
    ReleaseDtp(dtp);
    // ReleaseDtp takes the pointer by reference and clears it, so a released connection cannot be
    // used by mistake.
    EXPECT_EQ(dtp, nullptr);
    // Started at 0 so that the -1 below shows that the function writes the id on failure too.
    long id = 0;
    EXPECT_EQ(FindOrOpenPublication("C:\\Pavonex\\missing.pub", id), 0);
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Contains(Journal(), "702 \"C:\\Pavonex\\missing.pub\""))
        << "a missing file is not handed over";
}

TEST_F(ShellTest, AnOpenPublicationIsFoundWhateverTheCaseAndNotOpenedAgain) {
    Start();
    long first = 0, again = 0;
    ASSERT_EQ(FindOrOpenPublication("C:\\Pavonex\\book.pub", first), 1);
    ASSERT_EQ(FindOrOpenPublication("c:\\PAVONEX\\BOOK.PUB", again), 1);
    EXPECT_EQ(again, first);
    std::vector<std::string> calls = Journal();
    // rfind with position 0 tests for a prefix, so openings count whatever their path. Two
    // requests with different case may produce one such call.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("702", 0) == 0; }),
              1);
}

TEST_F(ShellTest, TheReportOfTheSampleRules) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    std::string text;
    ASSERT_EQ(
        rulesmith::RulesReportText(view->model, view->rules, view->Rules(), "C:\\rules\\book.tgm", text), 0);
    std::string golden = std::string(RULESMITH_TEST_SOURCE_DIR) + "/golden/book-report.txt";
    // With this variable set, the current text becomes the reference and the comparison below
    // holds by itself, so the changed file has to be read before it is kept. Binary mode keeps the
    // report's CR LF line ends as they are.
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        FILE* out = std::fopen(golden.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(text, suite_test::ReadHostFile(golden));
}

TEST_F(ShellTest, AnEmptyRuleListReportsTheTitleLogicPathAndHeadings) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    std::string text;
    ASSERT_EQ(rulesmith::RulesReportText(view->model, view->rules, {}, "", text), 0);
    // Without a path the title line reads "untitled". Searching from position 0 and expecting 0
    // pins this block to the very start of the report.
    EXPECT_EQ(text.rfind("untitled\r\n\r\nC:\\rules\\book.lgc\r\n\r\n\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("<"), std::string::npos);
    EXPECT_NE(text.find(ResString(1093)), std::string::npos) << "the roles heading";
}

} // namespace
} // namespace rulesmith_test

namespace rulesmith_test {
namespace {

// A rule of `entries` context entries (element ids as given), the last with `conditions`
// conditions on attribute `attribute`.
struct FlagCase {
    // From the outermost element to the rule's own, which comes last. The cases use -3 as the id
    // of an unknown element.
    std::vector<int16_t> elements;
    int conditions;
    // Has an effect only where conditions is above 0; a negative id stands for an unknown
    // attribute.
    int16_t attribute;
    // The low bits tell the kind of rule and the high bits what is unknown: 0x12 is 0x10 for the
    // rule's own element and 0x02 for a rule without conditions, 0x21 is 0x20 for the attribute
    // and 0x01 for conditions on a single entry.
    uint8_t expected;
};

TEST_F(ShellTest, RuleFlagsFollowItsContextAndConditions) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    const FlagCase cases[] = {
        {{5}, 0, 0, 0x02},     // no conditions: paragraph
        {{5}, 1, 0, 0x01},     // conditions and one entry
        {{4, 5}, 1, 0, 0x04},  // conditions and several entries
        {{-3}, 0, 0, 0x12},    // the rule's own element unknown
        {{-3, 5}, 0, 0, 0x22}, // an enclosing element unknown
        {{5}, 1, -3, 0x21},    // an attribute unknown
    };
    for (const FlagCase& c : cases) {
        rulesmith::RuleRecord rule;
        // The rule borrows these arrays, so they have to outlive the call to RecomputeFlags, and
        // the rule must let go of them at the end of the round.
        std::vector<rulesmith::ContextEntry> entries(c.elements.size());
        std::vector<rulesmith::AttributeCondition> conditions(static_cast<size_t>(c.conditions));
        for (auto& condition : conditions) {
            condition.attribute = c.attribute;
            condition.value = 0;
        }
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].element = c.elements[i];
        entries.back().conditionCount = static_cast<uint16_t>(c.conditions);
        entries.back().conditions = conditions.empty() ? nullptr : conditions.data();
        rule.context = entries.data();
        rule.contextCount = static_cast<uint16_t>(entries.size());
        // Starting from 0x37, with the kind and unknown bits set, shows that bits which do not
        // apply are cleared: the first case has to come down to 0x02.
        rule.flags = 0x30 | 0x07;
        view->RecomputeFlags(rule);
        EXPECT_EQ(rule.flags, c.expected) << "case " << (&c - cases);
        // The test does not set this count itself, so RecomputeFlags has to derive it from the
        // conditions of the context entries.
        EXPECT_EQ(rule.conditionCount, c.conditions);
        rule.context = nullptr; // the test's own arrays
    }
}

// Linux takes paths of up to 4095 bytes: Save As takes one past Windows' 260 characters, typed
// into the dialog; the rules are written there and the document takes the path whole.
TEST_F(ShellTest, SaveAsTakesAPathOf300Characters) {
    Start();
    ASSERT_NE(app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm"), nullptr);
    // The length is spread over two folders of 140 characters because a single name on Linux
    // usually ends at 255 bytes.
    std::string folder =
        suite_test::MakeTempFolder("longrules") + "/" + std::string(140, 'a') + "/" + std::string(140, 'b');
    std::filesystem::create_directories(folder);
    std::string path = folder + "/long-named-rules.tgm";
    ASSERT_GT(path.size(), 300u);
    Answer([path](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // The file dialog is known by its name field, edt1; another dialog is cancelled. Returning
        // nullopt after pressing OK leaves the result to the dialog, which then checks and takes
        // the typed name in its own way.
        if (!::GetDlgItem(d.dialog, edt1)) return IDCANCEL;
        ::SetDlgItemTextA(d.dialog, edt1, path.c_str());
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    int rules = view->ruleList.GetCount();
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    EXPECT_EQ(std::string(view->GetDocument()->GetPathName()), path);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    // It opens again with every rule.
    ASSERT_NE(app.docTemplate->OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_EQ(view->ruleList.GetCount(), rules);
}

// The exported report is saved whole: through a link the file it names gets the report and the
// link stays; on a full disk the old report stays as it was, nothing is left beside it and the
// failure is told. Each file is typed into the save dialog, and replacing it confirmed.
TEST_F(ShellTest, TheExportedReportIsSavedWhole) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    std::string report;
    // Built beforehand from the same rules and the recent file's name, since that name appears in
    // the report and the exported text is compared byte for byte.
    ASSERT_EQ(rulesmith::RulesReportText(view->model, view->rules, view->Rules(),
                                         RulesApp()->RecentRulesFile(), report),
              0);
    auto exportTo = [&](const std::string& path) {
        Answer([path](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!::GetDlgItem(d.dialog, edt1)) return IDCANCEL;
            ::SetDlgItemTextA(d.dialog, edt1, path.c_str());
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        // Takes the place of the fixture's responder, which answers No to a Yes/No box and would
        // so refuse to replace the existing file. It stays until TearDown removes it.
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes.push_back(box.text);
            return (box.style & 0x0F) == MB_YESNO ? IDYES : IDOK;
        });
        return ExportRulesReport(*view, false);
    };
    std::string work = suite_test::MakeTempFolder("report");
    std::filesystem::create_directories(work + "/real");
    suite_test::WriteSystemFile(work + "/real/book.txt", "old report");
    // The target is relative to the link's own folder, so it leads to real/book.txt under the work
    // folder.
    std::filesystem::create_symlink("real/book.txt", work + "/book.txt");
    EXPECT_EQ(exportTo(work + "/book.txt"), 0);
    // Writing a temporary file and renaming it over the link would put a plain file in its place;
    // the writer has to follow the link first.
    EXPECT_TRUE(std::filesystem::is_symlink(work + "/book.txt"));
    EXPECT_EQ(suite_test::ReadHostFile(work + "/real/book.txt"), report);

    // The steps run on a disk of 1 << 20 bytes, 1 MiB, and report through the returned number,
    // each code naming the step that failed.
    int rc = suite_test::RunOnSmallDisk(1 << 20, [&](const std::string& disk) {
        std::string path = disk + "/book.txt";
        suite_test::WriteSystemFile(path, "old report");
        // The old report is written before the disk is filled, so it exists but a new one finds no
        // room. This is the state in which truncating the old file first would lose it.
        if (!suite_test::FillDisk(disk, 0)) return 10;
        boxes.clear();
        if (exportTo(path) != rulesmith::kRulesFormatError) return 11;
        if (suite_test::ReadHostFile(path) != "old report") return 12;
        if (boxes.empty() || boxes.back() != ResString(IDS_REPORT_FAILED)) return 13;
        // The listing must hold exactly the report and the filler; a temporary file left from the
        // failed save would be a third name.
        return suite_test::Listing(disk) == std::vector<std::string>{"book.txt", "filler"} ? 0 : 14;
    });
    // The skip comes after the checks on the link, so those have run even where a small disk
    // cannot be made.
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(rc, 0) << "10: filling, 11: reported written, 12: the old report changed, 13: no message, "
                        "14: a temporary left";
}

TEST_F(ShellTest, AReportPrintsOnAsManyPagesAsItNeeds) {
    Start();
    // Makes the file printer the default one, so the pages land in the spool folder, where
    // SpooledPages counts their pictures.
    WriteProfileStringA("windows", "device", "Zelta File Printer,ZFILE,FILE:");
    std::string text;
    for (int i = 1; i <= 400; ++i)
        text += "report line " + std::to_string(i) + "\r\n";
    suite_test::WriteSystemFile("C:\\rules\\long.txt", text);
    ClearSpool();
    ASSERT_EQ(PrintRulesReport("C:\\rules\\long.txt"), 0);
    EXPECT_GE(SpooledPages(), 2) << "400 lines do not fit on one page";
    EXPECT_EQ(PrintRulesReport("C:\\rules\\missing.txt"), rulesmith::kRulesFormatError);
}

} // namespace
} // namespace rulesmith_test

namespace rulesmith_test {
namespace {

TEST_F(ShellTest, TheRuleListMenuListsTheOpenPublicationsAndChoosesOne) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    std::vector<std::string> items;
    UINT checked = 0;
    // Stands in for the user while the menu is up: it reads the menu and returns the command
    // chosen. The commands follow the lines, CMD_PUBLICATION + 1 for the first and + 2 for the
    // second.
    standin::SetMenuResponder([&](const standin::TrackedMenu& m) -> UINT {
        // If there is no submenu at this position the loop does not run, and the test fails on the
        // number of items instead of reading a null menu.
        HMENU pubs = ::GetSubMenu(m.menu, 4);
        for (int i = 0; pubs && i < ::GetMenuItemCount(pubs); ++i) {
            char text[256] = "";
            ::GetMenuStringA(pubs, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
            if (::GetMenuState(pubs, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                checked = ::GetMenuItemID(pubs, i);
        }
        return CMD_PUBLICATION + 1; // the untitled publication
    });
    RECT r{};
    view->ruleList.GetWindowRect(&r);
    view->ShowControlMenu(view->ruleList.m_hWnd, {r.left + 5, r.top + 5});
    // The responder refers to local variables of this test, so it is taken out as soon as the menu
    // has closed.
    standin::SetMenuResponder(nullptr);
    Pump();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], "C:\\Pavonex\\book.pub");
    EXPECT_EQ(checked, static_cast<UINT>(CMD_PUBLICATION + 2)) << "the rules' publication is checked";
    // Choosing another publication asks first; the box answered No keeps the publication.
    EXPECT_EQ(frame->publicationName, "C:\\Pavonex\\book.pub");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), ResString(IDS_CHANGE_PUBLICATION));
}

} // namespace
} // namespace rulesmith_test

namespace rulesmith_test {
namespace {

TEST_F(ShellTest, TheApplicationsStyleMessageReloadsTheTagList) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    // Opening the rules has already listed the tags. With the journal emptied, the "941 3" found
    // below comes from the reload.
    DeleteFileA("C:\\Pavonex\\journal.txt");
    // The stand-in, in its own process, announces changed styles to the frame.
    CDtpDispatch* dtp = nullptr;
    ASSERT_EQ(ConnectDtp(dtp), 1);
    static const BYTE params[] = VTS_I4;
    dtp->InvokeHelper(990, DISPATCH_METHOD, VT_EMPTY, nullptr, params,
                      static_cast<long>(reinterpret_cast<uintptr_t>(frame->m_hWnd)));
    ReleaseDtp(dtp);
    MSG msg;
    // The message comes from another process and may not be there yet, so the loop sleeps in
    // WaitMessage until something arrives and looks again. If it did not come at all, the alarm
    // set in SetUp would end the run.
    while (!::PeekMessageA(&msg, frame->m_hWnd, app.styleMessage, app.styleMessage, PM_REMOVE))
        ::WaitMessage();
    // PeekMessage has taken the message off the queue, so Pump would not see it; it is handed over
    // here as the program's loop would do.
    app.PreTranslateMessage(&msg);
    Pump();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Update Pavonex Styles"), 1);
    std::vector<std::string> calls = Journal();
    EXPECT_TRUE(Contains(calls, "941 3")) << "the tag list was filled again";
    EXPECT_EQ(view->tagCombo.GetCount(), 6);
}

} // namespace
} // namespace rulesmith_test

namespace rulesmith_test {
namespace {

TEST_F(ShellTest, NewRulesTakeTheLogicFileAndPublicationOfTheDialog) {
    Start();
    // The publication is opened first so that the dialog's list has it to offer. Its id is not
    // needed: the temporary long lives until the end of the expression, long enough for the call
    // to write to it.
    ASSERT_EQ(FindOrOpenPublication("C:\\Pavonex\\book.pub", *std::make_unique<long>().get()), 1);
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // "#154" is how a template with a numeric id is named; a different dialog is cancelled and
        // would also show in templates below.
        if (d.templateName != "#154") return IDCANCEL;
        HWND list = ::GetDlgItem(d.dialog, IDC_PUBLICATION_LIST);
        LRESULT line = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>("C:\\Pavonex\\book.pub"));
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        ::SetDlgItemTextA(d.dialog, IDC_LOGIC_COMBO, "C:\\rules\\book.lgc");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    ASSERT_EQ(templates, std::vector<std::string>{"#154"});
    EXPECT_TRUE(view->model.IsLogicLoaded());
    EXPECT_GT(view->elementCombo.GetCount(), 0);
    EXPECT_EQ(frame->statusBar.GetPaneText(1), "C:\\rules\\book.lgc");
    EXPECT_EQ(frame->publicationName, "C:\\Pavonex\\book.pub");
    EXPECT_EQ(view->tagCombo.GetCount(), 6);
}

TEST_F(ShellTest, CancelledNewRulesKeepTheFileNameAndModifiedFlag) {
    Start();
    app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm");
    view->ruleList.SetCurSel(0);
    view->OnDuplicateRule(); // modified
    CString path = view->GetDocument()->GetPathName();
    ASSERT_FALSE(path.IsEmpty());
    Answer(nullptr); // "Save changes?" is a box (answered No); dialog 154 is cancelled
    // Answering No to saving must not yet drop the rules or clear the modified flag, because the
    // dialog that follows can still be cancelled, as it is here.
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    EXPECT_EQ(view->GetDocument()->GetPathName(), path);
    EXPECT_TRUE(view->GetDocument()->IsModified());
    EXPECT_EQ(view->ruleList.GetCount(), 8) << "the rules stay";
}

TEST_F(ShellTest, TheConditionDialogListsTheContextIndentedAndGivesTheDistance) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    // A rule of two context entries whose outer element has attributes.
    rulesmith::RuleRecord* rule = nullptr;
    // The loop does not stop at the first match, so the last rule that fits is the one used.
    for (rulesmith::RuleRecord* r : view->Rules())
        if (r->contextCount == 2 && r->context[0].element >= 0 &&
            view->model.ElementAttributeCount(static_cast<uint16_t>(r->context[0].element)) > 0)
            rule = r;
    ASSERT_NE(rule, nullptr) << "the sample has such a rule";
    std::vector<std::string> lines;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // Lines already read mean the dialog is asking a second time, so the OK did not close it.
        // Cancelling then makes the DoModal check fail instead of leaving the test waiting.
        if (!lines.empty()) return IDCANCEL;
        HWND list = ::GetDlgItem(d.dialog, IDC_CONDITION_CONTEXT);
        int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[256] = "";
            ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), count - 1) << "the rule's own element";
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        ::SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(IDC_CONDITION_CONTEXT, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    CConditionDlg dialog(view, view->model, view->rules, *rule);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find('\t'), std::string::npos);
    // The indent grows with the depth: the outer element has no tab, the one inside it has two.
    EXPECT_EQ(lines[1].rfind("\t\t", 0), 0u) << "two tabs a level";
    EXPECT_EQ(rulesmith::PacketKindOf(dialog.packet), rulesmith::kPacketAttributeText);
    // The packet holds the element's id at byte 5, the distance at byte 7 and the attribute's name
    // as text from byte 11.
    EXPECT_EQ(rulesmith::MemoryWord(dialog.packet, 5), static_cast<uint16_t>(rule->context[0].element));
    // Of two entries the rule's own is index 1 and the chosen one index 0, so the distance is 1 -
    // 0 = 1.
    EXPECT_EQ(rulesmith::MemoryWord(dialog.packet, 7), 1) << "one level out from the rule's element";
    // No attribute is picked in the dialog, so the one in the packet is the element's first, which
    // the change of selection has to preselect.
    uint16_t first = view->model.ElementFirstAttribute(static_cast<uint16_t>(rule->context[0].element));
    EXPECT_STREQ(reinterpret_cast<const char*>(dialog.packet) + 11, view->model.AttributeName(first));
}

} // namespace
} // namespace rulesmith_test

namespace rulesmith_test {
namespace {

TEST_F(ShellTest, PrintingTheRulesTakesAsManyPagesAsTheirLines) {
    Start();
    WriteProfileStringA("windows", "device", "Zelta File Printer,ZFILE,FILE:");
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    ClearSpool();
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    Pump();
    EXPECT_EQ(SpooledPages(), 1) << "seven rules fit on one page";

    view->ruleList.SetCurSel(0);
    // One rule is added per call, so 7 + 300 = 307 rules are printed the second time. The spool is
    // cleared again afterwards, or the page of the first print would count too.
    for (int i = 0; i < 300; ++i)
        view->OnDuplicateRule();
    ASSERT_EQ(view->ruleList.GetCount(), 307);
    ClearSpool();
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    Pump();
    int pages = SpooledPages();
    EXPECT_GE(pages, 2);
    EXPECT_LT(pages, 307) << "each page holds as many lines as fit";
    // The page count alone would not show lines lost at a page break; the view's own count of
    // printed lines does.
    EXPECT_EQ(view->printedLines, 307) << "every line was printed";
}

} // namespace
} // namespace rulesmith_test

namespace rulesmith_test {
namespace {

// LB_GETTEXT is given no buffer size, so a line must fit in 255 characters. For an index without a
// line the text stays empty.
std::string ListLine(HWND list, int i) {
    char text[256] = "";
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

// Sends a dialog what a control would send it after the user's action. Setting a selection or a
// state from code does not notify the dialog, so its handlers would not run without this.
void Notify(HWND dialog, int id, int code) {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

TEST_F(ShellTest, TheRolesDialogOffersItsRolesSetsTagKindsAndRebuildsTheTable) {
    Start();
    ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    const int16_t e0 = static_cast<int16_t>(view->model.FirstRealElement());
    const int16_t e1 = e0 + 1, e2 = e0 + 2, e3 = e0 + 3;
    // The test needs four elements in a row from the first real one, so the last of them has to
    // lie below the count.
    ASSERT_GT(view->model.ElementCount(), e3);
    // A role of 88 read from a file, a role 98 with one member listed under it, and a role 94.
    view->rules.hasRoleTable = true;
    // An entry is element, role and flags. The 0x10 marks the role of e1 as having members, and
    // the entry after it is such a member, not a role of an element. The fourth element, e3, has
    // no entry and starts without a role.
    view->rules.roles = {{e0, 88, 1}, {e1, 98, 0x10}, {1, 0, 0}, {e2, 94, 0}};
    auto name = [&](int16_t e) { return std::string(view->model.ElementName(static_cast<uint16_t>(e))); };

    std::vector<DWORD_PTR> offered;
    std::vector<bool> kindsOn;
    std::vector<std::string> lines;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // The roles offered are read on the first call, so a further call means that OK did not
        // close the dialog, and it is cancelled.
        if (!offered.empty()) return IDCANCEL;
        HWND list = ::GetDlgItem(d.dialog, IDC_ROLE_LIST);
        HWND combo = ::GetDlgItem(d.dialog, IDC_ROLE_COMBO);
        for (int i = 0; i < ::SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i)
            offered.push_back(static_cast<DWORD_PTR>(::SendMessageA(combo, CB_GETITEMDATA, i, 0)));
        EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), 0) << "the line of role 100";
        auto select = [&](int line) {
            ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
            Notify(d.dialog, IDC_ROLE_LIST, LBN_SELCHANGE);
            // Button and label count as one state: a label left enabled over a disabled button, or
            // the reverse, reads as off.
            kindsOn.push_back(::IsWindowEnabled(::GetDlgItem(d.dialog, IDC_ROLE_KIND_4)) &&
                              ::IsWindowEnabled(::GetDlgItem(d.dialog, IDC_ROLE_KIND_LABEL)));
        };
        // Finds the line by the role number kept as its item data, so the test does not depend on
        // the order or the wording of the lines.
        auto choose = [&](int role) {
            for (int i = 0; i < ::SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i)
                if (::SendMessageA(combo, CB_GETITEMDATA, i, 0) == role)
                    ::SendMessageA(combo, CB_SETCURSEL, i, 0);
            Notify(d.dialog, IDC_ROLE_COMBO, CBN_SELENDOK);
        };
        select(0); // role 88 takes a tag kind: character, shown by the first button
        EXPECT_EQ(::IsDlgButtonChecked(d.dialog, IDC_ROLE_KIND_1), BST_CHECKED);
        // The button is not checked first; the click's control id alone has to set the kind, which
        // appears below as flags 4 for e0.
        Notify(d.dialog, IDC_ROLE_KIND_4, BN_CLICKED);
        select(1); // role 98 takes none
        select(2);
        choose(100);
        select(3);
        choose(89);
        // A fifth reading after the four selections: the role just chosen, 89, takes no tag kind
        // either.
        kindsOn.push_back(::IsWindowEnabled(::GetDlgItem(d.dialog, IDC_ROLE_KIND_4)) != FALSE);
        for (int i = 0; i < 4; ++i)
            lines.push_back(ListLine(list, i));
        EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), 3) << "the changed line stays selected";
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    CRolesDlg dialog(view, view->model, view->rules);
    ASSERT_EQ(dialog.DoModal(), IDOK);

    // Roles 88 and 98 came from the file and are not among those offered, yet their lines below
    // still show them: the dialog has to keep a role it would not let the user choose.
    EXPECT_EQ(offered, (std::vector<DWORD_PTR>{100, 87, 94, 89}));
    EXPECT_EQ(kindsOn, (std::vector<bool>{true, false, false, false, false}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], name(e0) + "\t" + rulesmith::RoleText(88));
    EXPECT_EQ(lines[1], name(e1) + "\t" + rulesmith::RoleText(98));
    EXPECT_EQ(lines[2], name(e2) + "\t") << "role 100 shows no name";
    EXPECT_EQ(lines[3], name(e3) + "\t" + rulesmith::RoleText(89));

    // One entry per element in list order; no role is left marked as having members.
    const auto& roles = view->rules.roles;
    // Elements from e0 to the last get an entry even if nothing was chosen for them, and the
    // member entry listed under e1 is gone, as it would make the table one longer.
    ASSERT_EQ(roles.size(), static_cast<size_t>(view->model.ElementCount() - e0));
    struct Want {
        int16_t element;
        uint8_t role, flags;
    } want[] = {{e0, 88, 4}, {e1, 98, 0}, {e2, 100, 0}, {e3, 89, 0}};
    // Traced through: e0 keeps 88 and gets kind 4 from the button, e1 keeps 98 but loses its 0x10,
    // e2 goes from 94 to 100, and e3 gets its first role, 89.
    for (const Want& w : want) {
        rulesmith::RoleEntry found;
        // FindRoleEntry returns 0 when the element has an entry and copies it to found; without
        // the ASSERT the checks below would compare a default entry.
        ASSERT_EQ(rulesmith::FindRoleEntry(roles, w.element, found), 0) << w.element;
        EXPECT_EQ(found.role, w.role) << w.element;
        EXPECT_EQ(found.flags, w.flags) << w.element;
    }
}

} // namespace
} // namespace rulesmith_test
