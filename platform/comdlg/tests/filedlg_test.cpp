// Open and save dialogs answered through the dialog responder: the chosen path and its
// offsets, listing by filter and typed pattern, folders, the checks of an open and a save
// (must exist, overwrite prompt, default extension), hooks that refuse a name, Explorer hooks
// with their notifications and messages, a caller's template, help and a short buffer.
#include "suite_test.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include "detail/dlgtemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tests the open and save dialogs by typing names, choosing rows and pressing buttons in the
// running dialog, then checking the returned path, the error code and the message boxes shown. The
// fixture builds a small folder, fills the OPENFILENAMEA record and installs two global
// responders, one for the dialog and one for boxes. Dialog actions come in numbered rounds, so a
// test can see that a refused name left the dialog open and then answer again. The hooks are plain
// functions and report through globals, which a test must reset before it opens the dialog.
std::string Text(HWND dlg, int id) {
    char buf[MAX_PATH] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// Returns the rows in the order the list shows them, so the expected vectors check sorting as well
// as content.
std::vector<std::string> Items(HWND dlg, int id) {
    std::vector<std::string> out;
    HWND list = GetDlgItem(dlg, id);
    for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
        char buf[MAX_PATH] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        out.push_back(buf);
    }
    return out;
}

class FileDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string root = standin::HostPath("C:\\fd");
        // The folder is removed first, so files left by an earlier test cannot turn up in the
        // lists.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/sub");
        for (const char* f : {"a.mbf", "b.mbf", "notes.txt", "sub/deep.mbf"})
            std::ofstream(root + "/" + f) << "x";
        file_[0] = 0;
        ofn_.lStructSize = sizeof ofn_;
        // The filter is pairs of a label and a pattern, each ended by a zero, with one more zero
        // after the last pair. The literal's own terminator supplies that final one.
        ofn_.lpstrFilter = "MODEL(*.mbf)\0*.mbf\0All(*.*)\0*.*\0";
        ofn_.nFilterIndex = 1;
        ofn_.lpstrFile = file_;
        ofn_.nMaxFile = sizeof file_;
        ofn_.lpstrInitialDir = "C:\\fd";
        ofn_.lpstrDefExt = "mbf";
        boxes_.clear();
        // The answer is read when a box appears, so a test can change boxAnswer_ between two
        // rounds.
        standin::SetBoxResponder([this](const standin::ShownBox& b) {
            boxes_.push_back(b.text);
            return boxAnswer_;
        });
    }
    void TearDown() override {
        // Both responders hold this fixture, and the dialog one also a test's locals, so neither
        // may stay installed after the test.
        standin::SetDialogResponder(nullptr);
        standin::SetBoxResponder(nullptr);
    }
    // Runs `act` on the dialog each time its loop is idle, until it ends the dialog.
    void Respond(const std::function<void(HWND, int round)>& act) {
        round_ = 0;
        standin::SetDialogResponder([this, act](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // Rounds 0 to 20 reach the test's function; after those the dialog is cancelled, so a
            // name refused again and again fails the test and does not hang it.
            if (round_ > 20) return IDCANCEL;
            act(d.dialog, round_++);
            // An empty result leaves the dialog running, so it ends only by what the function did
            // to it.
            return std::nullopt;
        });
    }
    // Pressing OK need not close the dialog: a pattern, a hook or a failed check can keep it open.
    static void Choose(HWND dlg, const char* name) {
        SetDlgItemTextA(dlg, edt1, name);
        standin::PressDialogButton(dlg, IDOK);
    }
    char file_[MAX_PATH];
    OPENFILENAMEA ofn_{};
    std::vector<std::string> boxes_;
    int boxAnswer_ = IDOK;
    int round_ = 0;
};

TEST_F(FileDialogs, OpenListsByFilterAndReturnsThePathWithItsOffsets) {
    std::vector<std::string> files, folders, allFiles;
    std::string caption;
    Respond([&](HWND dlg, int round) {
        if (round == 0) {
            files = Items(dlg, lst1);
            folders = Items(dlg, lst2);
            char title[64] = {};
            GetWindowTextA(dlg, title, sizeof title);
            caption = title;
            SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, 1, 0);
            // CB_SETCURSEL sends no notification, so the test sends the CBN_SELCHANGE that a
            // user's choice would.
            SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
            allFiles = Items(dlg, lst1);
            Choose(dlg, "b.mbf");
        }
    });
    ofn_.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(caption, "Open");
    EXPECT_EQ(files, (std::vector<std::string>{"a.mbf", "b.mbf"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"[..]", "[sub]"}));
    EXPECT_EQ(allFiles, (std::vector<std::string>{"a.mbf", "b.mbf", "notes.txt"}));
    EXPECT_STREQ(file_, "C:\\fd\\b.mbf");
    // The path is C:\fd\b.mbf: the name starts after the six characters of C:\fd\, and the
    // extension after the dot at index 7.
    EXPECT_EQ(ofn_.nFileOffset, 6);
    EXPECT_EQ(ofn_.nFileExtension, 8);
    // The record counts filters from 1 and the combo from 0, so row 1 comes back as 2.
    EXPECT_EQ(ofn_.nFilterIndex, 2u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogs, FoldersPatternsAndTheDefaultExtension) {
    std::vector<std::string> inSub, typed;
    std::string shownFolder;
    Respond([&](HWND dlg, int round) {
        if (round > 0) return;
        // Row 0 is [..], so row 1 is the sub folder.
        SendDlgItemMessageA(dlg, lst2, LB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK), 0);
        inSub = Items(dlg, lst1);
        shownFolder = Text(dlg, stc1);
        // A typed pattern lists and does not choose. This one also moves from sub back to its
        // parent, which is why the next name has to start with sub again.
        Choose(dlg, "..\\*.txt");
        typed = Items(dlg, lst1);
        Choose(dlg, "sub\\deep"); // the default extension is added
    });
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(inSub, std::vector<std::string>{"deep.mbf"});
    EXPECT_EQ(shownFolder, "C:\\fd\\sub");
    EXPECT_EQ(typed, std::vector<std::string>{"notes.txt"});
    EXPECT_STREQ(file_, "C:\\fd\\sub\\deep.mbf");
}

// However the dialog is cancelled, the name it started with is no choice: a caller that took
// it as one would save over "memo.mbf" in whatever folder is current.
TEST_F(FileDialogs, EveryCancelIsNoChoice) {
    struct Case {
        const char* what;
        standin::DialogResponder responder;
    };
    const Case cases[] = {
        {"the Cancel button",
         [](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
             standin::PressDialogButton(d.dialog, IDCANCEL);
             return std::nullopt;
         }},
        {"a responder ending it with IDCANCEL",
         [](const standin::ModalDialog&) -> std::optional<INT_PTR> { return IDCANCEL; }},
        {"nobody at the display", nullptr},
    };
    for (const Case& c : cases) {
        for (bool save : {false, true}) {
            // Filled again for each run, so that every cancel starts from a name that could be
            // mistaken for a choice.
            std::strcpy(file_, "memo.mbf");
            standin::SetDialogResponder(c.responder);
            BOOL chosen = save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_);
            EXPECT_FALSE(chosen) << c.what << (save ? " (save)" : " (open)");
            // A zero error code is what tells a cancel from a failure, as both return FALSE.
            EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what;
        }
    }
}

TEST_F(FileDialogs, OpenRefusesAMissingFileAndSaveAsksBeforeReplacing) {
    Respond([&](HWND dlg, int round) {
        if (round == 0) Choose(dlg, "missing.mbf");
        // Round 1 comes only if the dialog survived the refused name.
        if (round == 1) {
            EXPECT_TRUE(IsWindow(dlg)) << "still open after the refusal";
            standin::PressDialogButton(dlg, IDCANCEL);
        }
    });
    ofn_.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    EXPECT_FALSE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "a cancel is no error";
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("File not found"), std::string::npos);

    boxes_.clear();
    // The first answer keeps the file and the dialog stays open. The second round says yes to the
    // same name, which makes two boxes in all.
    boxAnswer_ = IDNO;
    Respond([&](HWND dlg, int round) {
        if (round == 0) Choose(dlg, "a.mbf");
        if (round == 1) {
            boxAnswer_ = IDYES;
            Choose(dlg, "a.mbf");
        }
    });
    ofn_.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].find("already exists"), std::string::npos);
    EXPECT_STREQ(file_, "C:\\fd\\a.mbf");
}

UINT g_fileOk = 0;
int g_refusals = 0;
std::vector<std::string> g_hookSaw;

// Records what it is shown and refuses as often as g_refusals says. With 1, the first OK compares
// 1 > 0 and is refused, the second compares 0 > 0 and passes.
UINT_PTR CALLBACK OldHook(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG)
        g_hookSaw.push_back("init " + std::to_string(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData));
    if (msg == g_fileOk && g_fileOk) {
        auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
        g_hookSaw.push_back(std::string("ok ") + ofn->lpstrFile);
        if (g_refusals-- > 0) return 1;
    }
    (void)dlg;
    return 0;
}

TEST_F(FileDialogs, AnOldStyleHookSeesTheNameFirstAndMayRefuseIt) {
    g_fileOk = RegisterWindowMessageA(FILEOKSTRINGA);
    g_refusals = 1;
    g_hookSaw.clear();
    // The same name is chosen in every round, so the refused OK is followed by one that the hook
    // lets through.
    Respond([&](HWND dlg, int) { Choose(dlg, "a.mbf"); });
    ofn_.Flags = OFN_ENABLEHOOK;
    ofn_.lpfnHook = OldHook;
    ofn_.lCustData = 42;
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(g_hookSaw, (std::vector<std::string>{"init 42", "ok C:\\fd\\a.mbf", "ok C:\\fd\\a.mbf"}));
    // The flag without a function must fail with CDERR_NOHOOK, which is not the zero of a cancel.
    ofn_.lpfnHook = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
}

std::vector<UINT> g_notes;
std::string g_folderSeen;

// The window given to an Explorer hook is a child of the file dialog, so the CDM_ messages go to
// its parent.
UINT_PTR CALLBACK ExplorerHook(HWND child, UINT msg, WPARAM, LPARAM lParam) {
    if (msg != WM_NOTIFY) return 0;
    auto* nm = reinterpret_cast<OFNOTIFYA*>(lParam);
    g_notes.push_back(nm->hdr.code);
    if (nm->hdr.code == CDN_FOLDERCHANGE) {
        char folder[MAX_PATH] = {};
        SendMessageA(GetParent(child), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        g_folderSeen = folder;
        SendMessageA(GetParent(child), CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(folder));
    }
    if (nm->hdr.code == CDN_FILEOK) {
        // A dialog procedure passes a notification's result through DWLP_MSGRESULT, and returning
        // 1 says that it was set. Nonzero in it refuses the name.
        SetWindowLongPtrA(child, DWLP_MSGRESULT, g_refusals-- > 0 ? 1 : 0);
        return 1;
    }
    return 0;
}

TEST_F(FileDialogs, ExplorerHooksGetNotificationsAndAskTheDialog) {
    g_notes.clear();
    g_refusals = 1;
    std::string nameField;
    Respond([&](HWND dlg, int round) {
        if (round > 0) return;
        SendDlgItemMessageA(dlg, lst2, LB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK), 0);
        nameField = Text(dlg, edt1);
        // Two choices in one round: the hook refuses the first, and the second returns the path.
        // They account for the two CDN_FILEOK entries expected below.
        Choose(dlg, "deep.mbf");
        Choose(dlg, "deep.mbf");
    });
    ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn_.lpfnHook = ExplorerHook;
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(g_folderSeen, "C:\\fd\\sub");
    EXPECT_EQ(nameField, "C:\\fd\\sub") << "CDM_SETCONTROLTEXT";
    EXPECT_EQ(g_notes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_FILEOK, CDN_FILEOK}));
    EXPECT_STREQ(file_, "C:\\fd\\sub\\deep.mbf");
}

// The dialog opens over its owner, wherever that window is, and whole on the screen, also when
// the owner lies near the screen's edge and a hook's part makes the dialog taller.
TEST_F(FileDialogs, TheDialogOpensOverItsOwnerAndOnTheScreen) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A part without controls, 400 units tall, serves only to stretch the dialog.
    standin::DialogTemplateWriter part(WS_CHILD | DS_CONTROL, "", 0, 0, 200, 400);
    const DLGTEMPLATE* t = part.Get();
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, part.Size());
    std::memcpy(GlobalLock(handle), t, part.Size());
    GlobalUnlock(handle);
    struct Case {
        RECT owner;
        // The third owner sits low and to the right, where a centred dialog might not fit the
        // screen, so only the screen limits are checked for it.
        bool centred;
    } cases[] = {{{0, 0, 640, 480}, true}, {{600, 400, 1200, 900}, true}, {{900, 800, 1280, 1024}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner.left);
        HWND owner = CreateWindowExA(0, "Static", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.owner.left,
                                     c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, nullptr, nullptr);
        for (bool tall : {false, true}) {
            RECT r{};
            Respond([&](HWND dlg, int) {
                // The rectangle has to be read while the dialog is open, as its window is gone
                // after the call.
                GetWindowRect(dlg, &r);
                standin::PressDialogButton(dlg, IDCANCEL);
            });
            ofn_.hwndOwner = owner;
            ofn_.Flags = OFN_EXPLORER | (tall ? OFN_ENABLETEMPLATEHANDLE : 0);
            // With OFN_ENABLETEMPLATEHANDLE this field carries the memory handle of the template,
            // not a module.
            ofn_.hInstance = tall ? reinterpret_cast<HINSTANCE>(handle) : nullptr;
            GetSaveFileNameA(&ofn_);
            EXPECT_GE(r.left, work.left);
            EXPECT_GE(r.top, work.top);
            EXPECT_LE(r.right, work.right);
            EXPECT_LE(r.bottom, work.bottom);
            if (c.centred && !tall) {
                // One pixel of tolerance covers the rounding when odd sums are halved.
                EXPECT_NEAR((r.left + r.right) / 2, (c.owner.left + c.owner.right) / 2, 1);
                EXPECT_NEAR((r.top + r.bottom) / 2, (c.owner.top + c.owner.bottom) / 2, 1);
            }
        }
        DestroyWindow(owner);
    }
    GlobalFree(handle);
}

// A caller's template (old style) holds the standard controls by their ids plus its own.
TEST_F(FileDialogs, ACallersTemplateWorksByControlIds) {
    standin::DialogTemplateWriter w(DS_MODALFRAME | WS_POPUP | WS_CAPTION, "Choose Directory", 0, 0, 200,
                                    120);
    w.Item("Edit", "", edt1, WS_BORDER | ES_AUTOHSCROLL, 4, 4, 120, 12)
        .Item("ListBox", "", lst1, LBS_SORT | LBS_NOTIFY | WS_BORDER, 4, 20, 80, 60)
        .Item("Static", "", stc1, SS_LEFT, 90, 20, 100, 9)
        .Item("ListBox", "", lst2, LBS_SORT | LBS_NOTIFY | WS_BORDER, 90, 32, 80, 60)
        .Item("Static", "Select an I/O filter &folder", stc2, SS_LEFT, 4, 84, 120, 9)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON, 140, 100, 50, 14)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON, 84, 100, 50, 14)
        .Item("Button", "&Help", pshHelp, BS_PUSHBUTTON, 28, 100, 50, 14);
    const DLGTEMPLATE* t = w.Get();
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(t),
                               reinterpret_cast<const uint8_t*>(t) + w.Size());
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(handle), bytes.data(), bytes.size());
    GlobalUnlock(handle);
    // The help button tells the owner through "commdlg_help".
    static int helpCalls = 0;
    WNDCLASSA wc{};
    // A window procedure must be a plain function, so the lambda captures nothing, and the counter
    // it raises is static.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == RegisterWindowMessageA(HELPMSGSTRINGA)) ++helpCalls;
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "FileDlgOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "FileDlgOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    std::string caption;
    Respond([&](HWND dlg, int) {
        char title[64] = {};
        GetWindowTextA(dlg, title, sizeof title);
        caption = title;
        // Help only tells the owner; the dialog stays open for the choice on the next line.
        standin::PressDialogButton(dlg, pshHelp);
        Choose(dlg, "DUMMY.BAK");
    });
    std::strcpy(file_, "DUMMY.BAK");
    ofn_.hwndOwner = owner;
    ofn_.lpstrTitle = "Choose Directory";
    ofn_.lpstrDefExt = nullptr;
    // Only the folder must exist: SetUp makes no DUMMY.BAK, and the open still succeeds.
    ofn_.Flags = OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATEHANDLE | OFN_SHOWHELP;
    ofn_.hInstance = reinterpret_cast<HINSTANCE>(handle);
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(caption, "Choose Directory");
    EXPECT_EQ(helpCalls, 1);
    std::string path = file_;
    // Cutting the path at nFileOffset must give the folder with its backslash and then the bare
    // name.
    EXPECT_EQ(path.substr(0, ofn_.nFileOffset), "C:\\fd\\");
    EXPECT_EQ(path.substr(ofn_.nFileOffset), "DUMMY.BAK");
    DestroyWindow(owner);
    GlobalFree(handle);
}

TEST_F(FileDialogs, AShortBufferGetsTheSizeItNeeds) {
    char small[8] = {};
    ofn_.lpstrFile = small;
    ofn_.nMaxFile = sizeof small;
    Respond([&](HWND dlg, int) { Choose(dlg, "a.mbf"); });
    EXPECT_FALSE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // The needed size comes back in the first two bytes, low byte first: C:\fd\a.mbf has 11
    // characters, and the terminator makes 12.
    EXPECT_EQ(static_cast<unsigned char>(small[0]) | static_cast<unsigned char>(small[1]) << 8, 12);
    // A wrong structure size must be reported as such, although the buffer is still too short.
    ofn_.lStructSize = 10;
    EXPECT_FALSE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// Linux takes paths of up to 4095 bytes: a path of 300 characters typed into the save dialog is
// the choice, whole. Past a limit that remains the dialog stays and says which limit it is.
TEST_F(FileDialogs, LongPathsAreTakenAndTheLimitsAreNamed) {
    static char chosen[MAX_HOST_PATH];
    ofn_.lpstrFile = chosen;
    ofn_.nMaxFile = sizeof chosen;
    // Two names of 150 characters take the path past 300, while each stays below the limit of 255
    // for a single name.
    std::string folder =
        suite_test::MakeTempFolder("longpath") + "/" + std::string(150, 'a') + "/" + std::string(150, 'b');
    std::filesystem::create_directories(folder);
    std::string path = folder + "/model.mbf";
    Respond([&](HWND dlg, int) { Choose(dlg, path.c_str()); });
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_EQ(std::string(chosen), path);

    std::string deep = "/";
    // Each step adds a name of 200 characters and a slash, so the path alone grows too long and no
    // single name does.
    while (deep.size() < MAX_HOST_PATH)
        deep += std::string(200, 'd') + "/";
    struct Case {
        std::string typed;
        const char* limit;
    } cases[] = {
        {folder + "/" + std::string(252, 'n') + ".mbf",
         "The name is longer than 255 bytes, the most Linux takes."},
        {deep + "x.mbf", "The path is longer than 4095 bytes, the most Linux takes."},
        {"C:\\fd\\" + std::string(200, 'w') + "\\" + std::string(60, 'x') + ".mbf",
         "The path is longer than 259 characters, the most a name under the drives may have."},
    };
    // Each case breaks one limit only. The first name is 252 + 4 = 256 bytes, one too many. The
    // drive path is 6 + 200 + 1 + 64 = 271 characters, over 259, though both of its names are
    // under 255.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        boxes_.clear();
        Respond([&](HWND dlg, int round) {
            if (round == 0)
                Choose(dlg, c.typed.c_str());
            else
                standin::PressDialogButton(dlg, IDCANCEL); // the dialog stayed
        });
        EXPECT_FALSE(GetSaveFileNameA(&ofn_));
        ASSERT_EQ(boxes_.size(), 1u);
        // The box must repeat the typed path whole and then name the limit on a line of its own.
        EXPECT_EQ(boxes_[0], c.typed + "\n" + c.limit);
    }
}

} // namespace
