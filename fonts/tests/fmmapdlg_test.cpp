// The font-mapping dialog, driven by messages: rows, substitutes, marks, the question on OK,
// and the mapping's ask and silent flags through a font-request list.
#include "fontmap-private.h"
#include "fonts_test.h"

#include "win32/win32.h"
#include "win32/standin_user.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Dialog control ids: the rows are a list box, the substitutes a combo box, and the other two a
// pair of check-state buttons for the selected row's mark.
constexpr int kRows = 28124, kSubstitutes = 28123, kMarkOn = 28144, kMarkOff = 28127;

// Builds a zeroed record in which value and substitute start equal, as suits an installed font.
// Records used as answers get their own substitute afterwards.
FontWorkRecord Work(const char* name, int32_t value, uint32_t flags = kWorkMark) {
    FontWorkRecord r{};
    lstrcpynA(r.name, name, sizeof r.name);
    r.classification[0] = 2;
    r.value = value;
    r.flags = flags;
    r.substitute = value;
    r.matchKind = 2;
    return r;
}

FontWorkRecord* At(FontRecordList* list, int i) {
    return static_cast<FontWorkRecord*>(FMRecordListAt(list, i));
}

// Serves LB_GETTEXT and CB_GETLBTEXT alike, since both take the index in wParam and the buffer in
// lParam. Neither message carries a buffer size, so a text must stay below 256 characters.
std::string ListText(HWND list, UINT message, WPARAM i) {
    char text[256] = {};
    SendMessageA(list, message, i, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::string> Rows(HWND dialog) {
    HWND list = GetDlgItem(dialog, kRows);
    std::vector<std::string> rows;
    for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); i++)
        rows.push_back(ListText(list, LB_GETTEXT, i));
    return rows;
}

void SelectRow(HWND dialog, int row) {
    SendDlgItemMessageA(dialog, kRows, LB_SETCURSEL, row, 0);
    // LB_SETCURSEL sends no notification to the parent, so the dialog learns of the new row only
    // through this LBN_SELCHANGE.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kRows, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kRows)));
}

// Picks the entry with this text in the drop-down and confirms it, as a person does.
void ChooseSubstitute(HWND dialog, const char* text) {
    HWND combo = GetDlgItem(dialog, kSubstitutes);
    // The exact search matters: "DejaVu Serif Regular" is also the beginning of "DejaVu Serif
    // Regular (table default)", which is entry 0, so a prefix search from the start would pick the
    // wrong one.
    LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << text;
    SendMessageA(combo, CB_SETCURSEL, at, 0);
    // CB_SETCURSEL is silent as well; CBN_SELENDOK is what tells the dialog that the choice was
    // confirmed.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kSubstitutes, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

std::string ShownSubstitute(HWND dialog) {
    HWND combo = GetDlgItem(dialog, kSubstitutes);
    LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative value when nothing is selected, which becomes an empty string
    // here.
    return at < 0 ? std::string() : ListText(combo, CB_GETLBTEXT, at);
}

} // namespace

// Three missing fonts, three installed candidates, a table whose default substitute is
// installed; the dialog is run with a responder that acts on it once.
class MappingDialog : public FontsTest {
  protected:
    void SetUp() override {
        FontsTest::SetUp();
        installed = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
        missing = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
        answers = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
        table = FMMapTableCreate();
        // The second argument is the number by which an answer's substitute refers to an installed
        // font: 0x50005 stands for "Arial Regular" in the answers below.
        for (const FontWorkRecord& r : {Work("Arial Regular", 0x50005), Work("DejaVu Serif Regular", 0x50007),
                                        Work("Courier New Bold", 0x80009)})
            FMRecordListAppend(installed, &r, nullptr);
        for (const char* name : {"Zapf Chancery", "Helvetica   Narrow", "Avant Garde"}) {
            // The count before appending serves as the request position, so the three names get 0,
            // 1 and 2. The answers carry the same numbers in value, which ties each answer to its
            // missing name.
            FontWorkRecord r = Work(name, FMRecordListCount(missing));
            FMRecordListAppend(missing, &r, nullptr);
        }
        // An answer's name is that of the substitute, not of the missing font. So "Zapf Chancery"
        // (0) gets Arial, "Helvetica   Narrow" (1) gets Courier and "Avant Garde" (2) gets the
        // global default.
        FontWorkRecord a = Work("Arial Regular", 0), b = Work("Courier New Bold", 1),
                       c = Work("Liberation Sans Regular", 2, kWorkMark | kWorkGlobalDefault);
        a.substitute = 0x50005;
        b.substitute = 0x80009;
        // The global default is not among the installed records, so it has no number to refer to;
        // the flag identifies it instead.
        c.substitute = -1;
        for (const FontWorkRecord& r : {a, b, c})
            FMRecordListAppend(answers, &r, nullptr);
        lstrcpynA(table->defaultName, "DejaVu Serif Regular", 64);
        lstrcpynA(table->defaultDisplay, "DejaVu Serif Regular (table default)", 64);
        table->defaultClassification[0] = 2;
        // The dialog works on these same lists, which is why the tests can read its outcome from
        // `answers` after Run.
        start.answers = answers;
        start.installed = installed;
        start.missing = missing;
        start.table = table;
        lstrcpynA(start.globalName, "Liberation Sans Regular", 64);
        lstrcpynA(start.globalDisplay, "Liberation Sans Regular (system default)", 64);
        start.globalClassification[0] = 2;
        // Drops whatever was recorded while the font service opened, so a later check for no shown
        // boxes speaks of the dialog alone.
        standin::ClearUserRecords();
    }
    void TearDown() override {
        standin::SetDialogResponder(nullptr);
        for (FontRecordList* list : {installed, missing, answers})
            FMRecordListFree(list);
        FMMapTableFree(table);
        FontsTest::TearDown();
    }
    // Runs the dialog; `act` works on it once, then the dialog must have ended.
    int Run(std::function<void(HWND)> act) {
        bool acted = false;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // A second call means that `act` left the dialog open. Ending it with -99 makes the
            // test fail on its result, where it would otherwise wait on.
            if (acted) return INT_PTR(-99);
            acted = true;
            act(d.dialog);
            return std::nullopt;
        });
        return FMShowMappingDialog(nullptr, &start);
    }
    // Replaces the fixture's responder that answers OK. It may be called again inside `act` to
    // change the answer midway; `asked` is kept as a pointer and must outlive the dialog run.
    static void AnswerQuestion(int answer, int* asked) {
        standin::SetBoxResponder([=](const standin::ShownBox& box) {
            EXPECT_EQ(box.caption, "Font Mapping");
            EXPECT_TRUE(box.style & MB_YESNOCANCEL);
            ++*asked;
            return answer;
        });
    }
    FontRecordList *installed = nullptr, *missing = nullptr, *answers = nullptr;
    FontMapTable* table = nullptr;
    FontMapDialogStart start{};
};

TEST_F(MappingDialog, RowsAreSortedByMissingNameWithSubstituteAndMark) {
    std::vector<std::string> rows;
    std::string combo0, shown;
    LRESULT entries = 0;
    // The flags start opposite to what is expected, so the checks cannot pass unless the dialog
    // was really read. Everything is read inside the callback, while the dialog still exists.
    bool markOn = false, markOff = true;
    int result = Run([&](HWND dialog) {
        rows = Rows(dialog);
        entries = SendDlgItemMessageA(dialog, kSubstitutes, CB_GETCOUNT, 0, 0);
        combo0 = ListText(GetDlgItem(dialog, kSubstitutes), CB_GETLBTEXT, 0);
        shown = ShownSubstitute(dialog);
        markOn = IsDlgButtonChecked(dialog, kMarkOn) == BST_CHECKED;
        markOff = IsDlgButtonChecked(dialog, kMarkOff) == BST_CHECKED;
        standin::PressDialogButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, kMapCancelled);
    // Runs of blanks in a name become one.
    // The global default's display name is too wide for its column: cut before the ellipsis.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].starts_with("Avant Garde\tLiberation Sans")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with("...\tMarked")) << rows[0];
    EXPECT_EQ(rows[1], "Helvetica Narrow\tCourier New Bold\tMarked");
    EXPECT_EQ(rows[2], "Zapf Chancery\tArial Regular\tMarked");
    // Five entries: the three installed fonts, the table's default and the global default.
    EXPECT_EQ(entries, 5);
    EXPECT_EQ(combo0, "DejaVu Serif Regular (table default)");
    // No row was selected by the test, so this is the substitute of row 0, "Avant Garde", which
    // the dialog selects when it opens.
    EXPECT_EQ(shown, "Liberation Sans Regular (system default)");
    EXPECT_TRUE(markOn);
    EXPECT_FALSE(markOff);
    EXPECT_TRUE(standin::ShownBoxes().empty());
}

TEST_F(MappingDialog, ChosenSubstitutesAreAnsweredAndRememberedOnYes) {
    // "Zapf Chancery" is remembered already: it is not stored a second time.
    ASSERT_EQ(FMMapTableAddMapping(table, "Zapf Chancery", "Arial Regular", 2), 0);
    int asked = 0;
    AnswerQuestion(IDYES, &asked);
    std::string afterChoice;
    int result = Run([&](HWND dialog) {
        SelectRow(dialog, 1); // Helvetica Narrow
        ChooseSubstitute(dialog, "DejaVu Serif Regular");
        afterChoice = Rows(dialog)[1];
        SelectRow(dialog, 0); // Avant Garde: the table's default
        ChooseSubstitute(dialog, "DejaVu Serif Regular (table default)");
        SelectRow(dialog, 2); // Zapf Chancery: the same substitute again still changes the row
        ChooseSubstitute(dialog, "Arial Regular");
        standin::PressDialogButton(dialog, IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(afterChoice, "Helvetica Narrow\tDejaVu Serif Regular\tMarked");
    // The answers keep request order while the rows are sorted by name: row 1 is answer 1, but row
    // 0 is answer 2 and row 2 is answer 0.
    const FontWorkRecord& helvetica = *At(answers, 1);
    EXPECT_STREQ(helvetica.name, "DejaVu Serif Regular");
    EXPECT_EQ(helvetica.substitute, 0x50007);
    EXPECT_EQ(helvetica.value, 1); // the request position never changes
    EXPECT_TRUE(helvetica.flags & kWorkChanged);
    const FontWorkRecord& avant = *At(answers, 2);
    // The two default flags exclude each other: choosing the table's default must also clear the
    // global flag this answer started with.
    EXPECT_EQ(avant.flags & (kWorkTableDefault | kWorkGlobalDefault), kWorkTableDefault);
    // The table's default is resolved to the installed font of that name, so the answer refers to
    // 0x50007 just as Helvetica's does, while matchKind 4 sets it apart.
    EXPECT_EQ(avant.substitute, 0x50007);
    EXPECT_EQ(avant.matchKind, 4);
    EXPECT_TRUE(At(answers, 0)->flags & kWorkChanged);

    // Stored: the two new names, with the missing names as the picture gave them.
    ASSERT_EQ(FMMapTableMappingCount(table), 3);
    struct Stored {
        const char* missing;
        const char* substitute;
        int kind;
    };
    // Kind 0 marks a mapping to the table's default, kind 2 one to a font chosen by name. The
    // blanks in "Helvetica   Narrow" stay, although its row shows them as one.
    const Stored stored[] = {{"Helvetica   Narrow", "DejaVu Serif Regular", 2},
                             {"Avant Garde", "DejaVu Serif Regular", 0}};
    for (int i = 0; i < 2; i++) {
        // Mapping 0 is the one added before the dialog ran, hence i + 1. A record holds the
        // missing name at byte 0, the substitute at 64 and the kind at 128.
        const char* record = static_cast<const char*>(FMRecordListAt(table->mappings, i + 1));
        EXPECT_STREQ(record, stored[i].missing);
        EXPECT_STREQ(record + 64, stored[i].substitute);
        EXPECT_EQ(record[128], stored[i].kind);
    }
}

TEST_F(MappingDialog, NoKeepsTheChoicesButStoresNothingAndCancelOnTheQuestionStaysOpen) {
    int asked = 0;
    AnswerQuestion(IDCANCEL, &asked);
    bool stillOpen = false;
    int result = Run([&](HWND dialog) {
        // Choosing the substitute the row already has still counts as a change; without it OK
        // would not ask the question this test needs.
        ChooseSubstitute(dialog, "Liberation Sans Regular (system default)"); // row 0 is selected
        standin::PressDialogButton(dialog, IDOK);
        stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
        // The first OK was answered with Cancel and left the dialog open. The second meets No,
        // which closes it with result 0, so two questions are counted.
        AnswerQuestion(IDNO, &asked);
        standin::PressDialogButton(dialog, IDOK);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(FMMapTableMappingCount(table), 0);
    // The global default keeps -1 as its substitute even when it is chosen by hand.
    EXPECT_EQ(At(answers, 2)->substitute, -1);
    EXPECT_TRUE(At(answers, 2)->flags & kWorkGlobalDefault);
}

TEST_F(MappingDialog, MarkButtonsSetAndClearTheRowsMark) {
    std::vector<std::string> rows;
    bool onChecked = true;
    int asked = 0;
    AnswerQuestion(IDNO, &asked);
    int result = Run([&](HWND dialog) {
        SelectRow(dialog, 1);
        standin::PressDialogButton(dialog, kMarkOn); // already active: nothing changes
        standin::PressDialogButton(dialog, kMarkOff);
        rows = Rows(dialog);
        onChecked = IsDlgButtonChecked(dialog, kMarkOn) == BST_CHECKED;
        standin::PressDialogButton(dialog, IDOK);
    });
    EXPECT_EQ(result, 0);
    // The row keeps its second tab when the mark is gone; only the text of the last column becomes
    // empty.
    EXPECT_EQ(rows[1], "Helvetica Narrow\tCourier New Bold\t");
    EXPECT_FALSE(onChecked);
    // The mask checks both flags at once: the mark is cleared and the answer counts as changed. A
    // changed mark alone is enough for OK to ask.
    EXPECT_EQ(At(answers, 1)->flags & (kWorkMark | kWorkChanged), kWorkChanged);
    EXPECT_EQ(asked, 1);
}

TEST_F(MappingDialog, WithoutMissingFontsOkClosesWithoutAQuestion) {
    FMRecordListFree(answers);
    // The member and the start record must change together: the dialog reads the one, TearDown
    // frees the other.
    answers = start.answers = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
    LRESULT selected = 0, rows = -1;
    int result = Run([&](HWND dialog) {
        rows = SendDlgItemMessageA(dialog, kRows, LB_GETCOUNT, 0, 0);
        selected = SendDlgItemMessageA(dialog, kRows, LB_GETCURSEL, 0, 0);
        standin::PressDialogButton(dialog, IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(selected, LB_ERR);
    EXPECT_TRUE(standin::ShownBoxes().empty());
    // Without a start record the call reports failure.
    EXPECT_EQ(FMShowMappingDialog(nullptr, nullptr), kMapFailure);
}

TEST_F(MappingDialog, LongTextsAreCutBeforeAnEllipsis) {
    HDC dc = GetDC(nullptr);
    // The widths depend on the font in this DC, so the expected widths and FMFitText must both
    // measure with it.
    SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    char out[256];
    SIZE full{};
    GetTextExtentPoint32A(dc, "Wide", 4, &full);
    struct Case {
        const char* text;
        int width;
        const char* expected;
    };
    // The width is an exclusive limit: a text exactly full.cx wide is cut, one more unit lets it
    // stand. A null `expected` means that the cut text is checked by its properties, since where
    // the cut falls depends on the font.
    const Case cases[] = {
        {"Wide", full.cx + 1, "Wide"},
        {"Wi   de", 1000, "Wi de"},
        {"Wide", full.cx, nullptr}, // not below the width: cut
        {"A rather long font name that cannot fit", 60, nullptr},
    };
    for (const Case& c : cases) {
        FMFitText(dc, c.text, c.width, out, sizeof out);
        SIZE size{};
        GetTextExtentPoint32A(dc, out, static_cast<int>(std::strlen(out)), &size);
        if (c.expected) {
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_LT(size.cx, c.width) << c.text;
            EXPECT_TRUE(std::string(out).ends_with("...")) << out;
            // What precedes the ellipsis must be the unaltered start of the text: for "A rat..."
            // the first 8 - 3 = 5 characters are compared.
            EXPECT_EQ(std::strncmp(out, c.text, std::strlen(out) - 3), 0) << out;
        }
    }
    ReleaseDC(nullptr, dc);
}

// Through font-request lists, with a table that asks: silent lists never show the dialog; Cancel
// abandons the list; a chosen and remembered substitute answers this list and the next picture.
TEST_F(FontsTest, MappingAsksUnlessSilentAndRemembersWhatTheUserChose) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string path = std::string(windows) + "\\" + LoadStr(27907);
    // The fixture has already opened the service. It is closed while the asking table is put in
    // place, so that the next FMOpen starts from that file.
    FMClose();
    FontMapTable* table = FMMapTableCreate();
    ASSERT_TRUE(FMMapTableFromResources(table));
    table->ask = 1;
    ASSERT_TRUE(FMMapTableWrite(table, path.c_str()));
    FMMapTableFree(table);
    ASSERT_EQ(FMOpen(), 1);

    int dialogs = 0;
    std::function<void(HWND)> act;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // Each step sets `act` for one dialog. A further call with no `act` left means the dialog
        // did not end, and -99 stops it.
        if (dialogs++ > 0 && !act) return INT_PTR(-99);
        // A moved-from std::function has no specified state, so `act` is emptied explicitly for
        // the test above to work.
        auto once = std::move(act);
        act = nullptr;
        if (once) once(d.dialog);
        return std::nullopt;
    });
    // Resolves a fresh list with a single missing face, so nothing carries over between steps
    // except what the mapping table remembers.
    auto resolve = [](int silent, int* index) {
        FontRequestList* list = FMFontRequestListCreate();
        FMFontRequestListAdd(list, "Quite Missing Face", nullptr, nullptr);
        int result = FMFontRequestListResolve(list, silent, nullptr);
        uint32_t style = 0;
        FMFontRequestListGet(list, 0, index, &style);
        FMFontRequestListFree(list);
        return result;
    };
    int index = -2;
    EXPECT_EQ(resolve(1, &index), 0);
    EXPECT_EQ(dialogs, 0);

    act = [](HWND dialog) { standin::PressDialogButton(dialog, IDCANCEL); };
    // This -2 is the list's result after Cancel, not the index.
    EXPECT_EQ(resolve(0, &index), -2);
    EXPECT_EQ(dialogs, 1);

    standin::SetBoxResponder([](const standin::ShownBox&) { return IDYES; });
    act = [](HWND dialog) {
        ChooseSubstitute(dialog, "DejaVu Serif Regular");
        standin::PressDialogButton(dialog, IDOK);
    };
    dialogs = 0;
    EXPECT_EQ(resolve(0, &index), 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(index, IndexOf("DejaVu Serif"));

    // The next picture, after a restart: the remembered substitute is the dialog's choice.
    FMClose();
    ASSERT_EQ(FMOpen(), 1);
    std::string shown;
    // The dialog appears again although the mapping is remembered, since the table still asks; OK
    // without any choice accepts the remembered font.
    act = [&](HWND dialog) {
        shown = ShownSubstitute(dialog);
        standin::PressDialogButton(dialog, IDOK);
    };
    dialogs = 0;
    EXPECT_EQ(resolve(0, &index), 0);
    EXPECT_EQ(shown, "DejaVu Serif Regular");
    EXPECT_EQ(index, IndexOf("DejaVu Serif"));
    standin::SetDialogResponder(nullptr);
    // The table file is deleted only after closing, as an open service may still write it. The
    // service is then reopened because TearDown closes it.
    FMClose();
    DeleteFileA(path.c_str());
    ASSERT_EQ(FMOpen(), 1);
}
