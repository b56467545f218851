// pixwright started in this process on the virtual screen as the album host starts it: the
// product's configuration naming the album folder C:\album, the sample landscape kept there, a
// host window of the test that records the editor's messages, and the editor's messages and
// dialogs answered by the test.
#include "album_env.h"
#include "dialog_keys.h"
#include "menu_screen.h"
#include "scale_modes.h"
#include "hostproto.h"
#include "numbox.h"
#include "resample.h"
#include "scaledlg.h"
#include "ripapp.h"
#include "ripdoc.h"
#include "ripfile.h"
#include "ripres.h"
#include "ripview.h"

#include "config.h"
#include "suite_test.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char* kAlbumFile = "C:\\album\\landscape.ri";

using album_test::Host;

// Whether a command is enabled for the view.
bool Enabled(CCmdTarget* target, UINT id) {
    struct Probe : CCmdUI {
        bool enabled = false;
        void Enable(BOOL on = TRUE) override { enabled = on != FALSE; }
    } probe;
    probe.m_nID = id;
    probe.DoUpdate(target, FALSE);
    return probe.enabled;
}

class RipAppTest : public album_test::EditorTest<CRIPApp> {
  protected:
    void SetUp() override {
        OpenAlbum(std::string(PIXWRIGHT_SAMPLES_DIR) + "/landscape.ri", kAlbumFile, "RipTestHost");
        standin::SetDialogResponder([this](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (d.dialog == lastDialog) return std::nullopt;
            lastDialog = d.dialog;
            if (toolDialog && GetDlgItem(d.dialog, 215) == nullptr) {
                std::exchange(toolDialog, nullptr)(d.dialog);
                return std::nullopt;
            }
            char text[512] = "";
            if (GetDlgItemTextA(d.dialog, 215, text, sizeof text) > 0) shown.push_back(text);
            LRESULT def = SendMessageA(d.dialog, DM_GETDEFID, 0, 0);
            standin::PressDialogButton(d.dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
            return std::nullopt;
        });
    }

    std::string Line(int conversions = 0xFF, const std::string& path = kAlbumFile,
                     const std::string& title = "Landscape") {
        return HostLine(1, conversions, path, title);
    }

    void Command(UINT id) {
        MainFrame()->SendMessage(WM_COMMAND, id);
        standin::PumpMessages();
    }
    // Paints the view's whole client area now.
    void Paint() {
        ::RedrawWindow(View()->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // A client pixel of the view, read from the screen.
    COLORREF Pixel(int x, int y) {
        POINT p = {x, y};
        ClientToScreen(View()->m_hWnd, &p);
        HDC screen = GetDC(nullptr);
        COLORREF colour = GetPixel(screen, p.x, p.y);
        ReleaseDC(nullptr, screen);
        return colour;
    }

    CRIPDoc* Doc() {
        return MainFrame() ? dynamic_cast<CRIPDoc*>(MainFrame()->GetActiveDocument()) : nullptr;
    }
    CRIPView* View() { return MainFrame() ? dynamic_cast<CRIPView*>(MainFrame()->GetActiveView()) : nullptr; }

    std::vector<std::string> shown;
    std::function<void(HWND)> toolDialog; // acts on the next dialog other than a message
};

TEST_F(RipAppTest, StartsUnderTheHostWithTheImageAndTheConversionMask) {
    ASSERT_TRUE(Start(Line(145)));
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(app.ConversionMask(), 145);
    EXPECT_EQ(app.m_running, 1);
    EXPECT_EQ(app.m_engineFlags, 0x7Au);
    EXPECT_EQ(host.messages, std::vector<UINT>{HostMsgViewerReady});
    ASSERT_NE(Doc()->GetImage(), nullptr);
    ASSERT_NE(View()->Current(), nullptr);
    EXPECT_NE(View()->Current(), Doc()->GetImage()) << "the view edits its own duplicate";
    EXPECT_EQ(View()->Current()->width, 240);
    EXPECT_EQ(std::string(Doc()->GetPathName()), kAlbumFile);
    EXPECT_EQ(std::string(Doc()->GetName()), "Landscape");
    EXPECT_EQ(View()->m_worldPerInch, 96);
    EXPECT_EQ(View()->m_picture.bounds.left, -120);
    EXPECT_EQ(View()->m_picture.bounds.top, 80);
    EXPECT_EQ(View()->m_zoomMode, kZoomActual);
    EXPECT_DOUBLE_EQ(View()->m_map.scaleX, 1.0) << "one image pixel per screen pixel";
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), sample) << "opening leaves the file as it was";

    // 145 = grayscale, RGB, black and white: of those an RGB image can become the first and last.
    const struct {
        UINT id;
        bool enabled;
    } commands[] = {{ID_CONVERT_BLACKWHITE, true}, {ID_CONVERT_16, false},          {ID_CONVERT_GREY, true},
                    {ID_CONVERT_256, false},       {ID_CONVERT_RGB, false},         {ID_IMAGE_RESAMPLE, true},
                    {ID_IMAGE_CROP, false},        {ID_EDIT_UNDO_TRANSFORM, false}, {ID_FILE_UPDATE, false},
                    {ID_EDIT_COPY, true}};
    for (const auto& c : commands)
        EXPECT_EQ(Enabled(View(), c.id), c.enabled) << c.id;

    // Information describes the current image.
    std::string type;
    toolDialog = [&](HWND dialog) {
        char text[64] = "";
        GetDlgItemTextA(dialog, 213, text, sizeof text);
        type = text;
        standin::PressDialogButton(dialog, IDOK);
    };
    Command(ID_IMAGE_INFORMATION);
    EXPECT_EQ(type, "RGB image");

    // Two image pixels across the whole client area is beyond the zoom's reach: a beep, the
    // scale stays, the centre moves all the same.
    standin::ClearUserRecords();
    View()->SetZoomRect({10, 21, 12, 19});
    EXPECT_EQ(standin::Beeps().size(), 1u);
    EXPECT_DOUBLE_EQ(View()->m_map.scaleX, 1.0);
    EXPECT_EQ(View()->m_map.windowOrg.x, 11);
    EXPECT_EQ(View()->m_map.windowOrg.y, 20);

    // The private messages convert whatever the mask says.
    View()->SendMessage(VM_TO_256);
    EXPECT_EQ(View()->Current()->type, RIMG_INDEXED);
    EXPECT_EQ(View()->Current()->bitsPerPixel, 8);
    EXPECT_TRUE(Enabled(View(), ID_FILE_UPDATE));
    EXPECT_TRUE(Enabled(View(), ID_EDIT_UNDO_TRANSFORM));
}

TEST_F(RipAppTest, ContextHelpOnAMenuItemOpensItsContextInTheAlbumsHelp) {
    ASSERT_TRUE(Start(Line()));
    standin::ClearUserRecords();
    MainFrame()->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_IMAGE_RESAMPLE, 0), 0);
    Command(ID_HELP_CURRENT);
    ASSERT_EQ(standin::HelpRequests().size(), 1u);
    EXPECT_EQ(standin::HelpRequests()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(standin::HelpRequests()[0].data, 294925u);
    EXPECT_EQ(standin::HelpRequests()[0].file, "C:\\QUILLON\\pixfolio.hlp");
}

TEST_F(RipAppTest, RefusedStartsSayWhy) {
    suite_test::WriteSystemFile("C:\\album\\bad.ri", sample.substr(0, sample.size() - 1));
    const struct {
        const char* what;
        bool hostGone;
        const char* path;
        std::vector<std::string> texts;
    } cases[] = {
        {"host gone", true, kAlbumFile, {"This program requires Zelta PIXFOLIO."}},
        {"missing file",
         false,
         "C:\\album\\none.ri",
         {"Unable to open C:\\album\\none.ri", "This program requires Zelta PIXFOLIO."}},
        {"short file",
         false,
         "C:\\album\\bad.ri",
         {"Unable to open C:\\album\\bad.ri", "This program requires Zelta PIXFOLIO."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        exited = false;
        app.m_failed = 0;
        std::string text = Line(0xFF, c.path);
        if (c.hostGone) {
            HWND gone = CreateWindowExA(0, "RipTestHost", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                        nullptr);
            DestroyWindow(gone);
            text = std::to_string(reinterpret_cast<uintptr_t>(gone)) + text.substr(text.find(' '));
        }
        EXPECT_FALSE(Start(text));
        EXPECT_EQ(app.m_failed, 1);
        EXPECT_EQ(shown, c.texts);
        Close();
        EXPECT_EQ(app.m_engineFlags, 0u);
    }
}

// A view without an image asks for the host's file on its first paint only: later paints show
// the empty client area instead of opening (and failing) again and again.
TEST_F(RipAppTest, PaintingWithoutAnImageTriesTheFileOnce) {
    // Images the size of the sample cannot be made: the file opens, the document holds none.
    standin::SetAllocationLimit(sample.size() - 1000);
    ASSERT_TRUE(Start(Line()));
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(Doc()->GetImage(), nullptr);
    for (int i = 0; i < 4; ++i)
        Paint();
    EXPECT_EQ(View()->m_reopenAttempts, 1);
    EXPECT_EQ(View()->Current(), nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Pixel(20, 20), Pixel(200, 150)) << "the client area is empty";
    EXPECT_FALSE(Enabled(View(), ID_IMAGE_RESAMPLE));
    standin::ResetFailures();
    Close();

    // Stand-alone there is no file to try.
    exited = false;
    app.m_host = HostCommandLine{};
    ASSERT_TRUE(Start(""));
    int paints = View()->m_paintCount;
    for (int i = 0; i < 3; ++i)
        Paint();
    EXPECT_GT(View()->m_paintCount, paints);
    EXPECT_EQ(View()->m_reopenAttempts, 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(RipAppTest, UpdateWritesTheImageBackAndAFailedWriteKeepsTheFile) {
    // The host names the file it reads back by the title.
    ASSERT_TRUE(Start(Line(0xFF, kAlbumFile, kAlbumFile)));
    Command(ID_ROTATE_CLOCKWISE);
    ASSERT_EQ(View()->Current()->width, 160);
    EXPECT_EQ(View()->m_picture.bounds.top, 120);
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_EQ(View()->Current()->width, 240) << "undo";
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_EQ(View()->Current()->width, 160) << "undo of the undo";

    // The file cannot be written aside: the album's file stays, the user hears why.
    host.messages.clear();
    standin::FailFileOperation(1);
    Command(ID_FILE_UPDATE);
    standin::ResetFailures();
    EXPECT_EQ(shown,
              std::vector<std::string>{"Update is not possible for this file.\n Please see Help file."});
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), sample);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(View()->Modified());

    shown.clear();
    Command(ID_FILE_UPDATE);
    EXPECT_EQ(host.messages, std::vector<UINT>{HostMsgUpdated});
    EXPECT_EQ(shown,
              std::vector<std::string>{
                  "Your file has changed.\nThe thumbnail stored in your album may not be up to date."});
    std::string written = suite_test::ReadSystemFile(kAlbumFile);
    RasterImage* image = nullptr;
    ASSERT_EQ(RipDecodeImageFile(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &image),
              kRipFileOk);
    EXPECT_EQ(image->width, 160);
    EXPECT_EQ(image->height, 240);
    EXPECT_EQ(0, std::memcmp(image->pixels, View()->Current()->pixels, image->pixelBytes));
    RipImageFree(image);
    EXPECT_FALSE(View()->Modified());
    EXPECT_FALSE(Enabled(View(), ID_EDIT_UNDO_TRANSFORM)) << "nothing to undo after Update";
    EXPECT_FALSE(Enabled(View(), ID_FILE_UPDATE));
}

// The album's file as a user keeps it: a link to a private file elsewhere. Update writes the
// image into that file, which stays private, and the link stays a link.
TEST_F(RipAppTest, UpdateKeepsTheAlbumFilesLinkAndPermissions) {
    const std::string link = standin::HostPath(kAlbumFile);
    const std::string real = suite_test::MakeTempFolder("album") + "/landscape.ri";
    ASSERT_TRUE(std::filesystem::copy_file(link, real));
    ::chmod(real.c_str(), 0600);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(Start(Line(0xFF, kAlbumFile, kAlbumFile)));
    Command(ID_ROTATE_CLOCKWISE);
    Command(ID_FILE_UPDATE);
    EXPECT_FALSE(View()->Modified());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(suite_test::ReadHostFile(real), sample);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::filesystem::remove(link); // the next test's album file is a plain one
    std::filesystem::remove_all(std::filesystem::path(real).parent_path());
}

TEST_F(RipAppTest, ResampleAppliesAndCancelPutsTheSizeBack) {
    ASSERT_TRUE(Start(Line()));
    auto typeWidth = [](HWND dialog, double width) {
        auto* box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, kIdcScaleWidth)));
        ASSERT_NE(box, nullptr);
        box->SetValueInUnit(width, 6);
        box->NotifyParent(kNbxCommitted);
    };
    // 96 pixels per inch on a 96-pixel screen: "Screen" is preselected.
    int selected = -1;
    toolDialog = [&](HWND dialog) {
        selected = static_cast<int>(SendDlgItemMessageA(dialog, kIdcResolutionList, CB_GETCURSEL, 0, 0));
        typeWidth(dialog, 120);
        standin::PressDialogButton(dialog, kIdcScaleApply);
        EXPECT_EQ(View()->Current()->width, 120) << "Apply resamples at once";
        standin::PressDialogButton(dialog, IDCANCEL);
    };
    Command(ID_IMAGE_RESAMPLE);
    EXPECT_EQ(selected, 5);
    EXPECT_EQ(View()->Current()->width, 240) << "Cancel puts the size back";
    EXPECT_FALSE(Enabled(View(), ID_EDIT_UNDO_TRANSFORM)) << "there was nothing to undo before";

    toolDialog = [&](HWND dialog) {
        typeWidth(dialog, 60);
        SendDlgItemMessageA(dialog, kIdcResolutionList, CB_SETCURSEL, 0, 0);
        standin::PressDialogButton(dialog, IDOK);
    };
    Command(ID_IMAGE_RESAMPLE);
    EXPECT_EQ(View()->Current()->width, 60);
    EXPECT_EQ(View()->Current()->height, 160);
    EXPECT_EQ(RipDpiOfResolution(View()->Current()->xResolution), 300);
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_EQ(View()->Current()->width, 240) << "undo goes back to the image before the dialog";
}

// The dialog itself: the resolution it preselects, the reach of its percentages and of its
// sizes, and a Cancel without Apply that never calls back.
TEST_F(RipAppTest, TheResampleDialogsListRangesAndCancel) {
    ASSERT_TRUE(Start(Line()));
    struct Seen {
        int selected = -1;
        double percentMax = 0, sizeMax = 0;
        int calls = 0;
    } seen;
    auto procedure = [](void* data, double, double, double) { ++static_cast<Seen*>(data)->calls; };
    toolDialog = [&](HWND dialog) {
        seen.selected = static_cast<int>(SendDlgItemMessageA(dialog, kIdcResolutionList, CB_GETCURSEL, 0, 0));
        auto box = [&](int id) {
            return dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, id)));
        };
        ASSERT_NE(box(kIdcScaleWidthPercent), nullptr);
        seen.percentMax = box(kIdcScaleWidthPercent)->GetMaxInUnit(-1);
        seen.sizeMax = box(kIdcScaleWidth)->GetMaxInUnit(6);
        standin::PressDialogButton(dialog, IDCANCEL);
    };
    CScaleRipDlg dialog("Resample", procedure, &seen, View());
    double width = 4000, height = 3000, resolution = 72;
    EXPECT_EQ(dialog.RunModal(&width, &height, &resolution, 6), IDCANCEL);
    EXPECT_EQ(seen.selected, 0) << "72 is none of the list's: 300 DPI";
    EXPECT_DOUBLE_EQ(seen.percentMax, 250.0);
    EXPECT_NEAR(seen.sizeMax, 10000.0, 1e-6);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(resolution, 72);
}

TEST_F(RipAppTest, ASelectionDraggedOnTheImageCropsToIt) {
    ASSERT_TRUE(Start(Line()));
    Command(ID_IMAGE_SELECT_AREA);
    EXPECT_EQ(View()->m_selectArmed, 1);
    // Client points at one screen pixel per image pixel: from right-bottom to left-top.
    POINT centre = View()->m_map.viewportOrg;
    HWND view = View()->m_hWnd;
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x + 30, centre.y + 20));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(centre.x - 10, centre.y - 5));
    standin::PumpMessages();
    EXPECT_EQ(View()->m_selectShown, 1);
    EXPECT_EQ(View()->m_selection[0], -10);
    EXPECT_EQ(View()->m_selection[1], -20);
    EXPECT_EQ(View()->m_selection[2], 30);
    EXPECT_EQ(View()->m_selection[3], 5);
    EXPECT_TRUE(Enabled(View(), ID_IMAGE_CROP));
    Command(ID_IMAGE_CROP);
    EXPECT_EQ(View()->Current()->width, 40);
    EXPECT_EQ(View()->Current()->height, 25);
    EXPECT_EQ(View()->m_selectShown, 0);
}

// What scrolling shows is what a repaint draws: after keys and scroll-bar steps at a zoom of no
// whole ratio, a Refresh leaves every pixel of the view as scrolling left it.
TEST_F(RipAppTest, ScrolledPixelsEqualARefresh) {
    ASSERT_TRUE(Start(Line()));
    CRIPView* view = View();
    ASSERT_NE(view, nullptr);
    auto pixels = [view] {
        standin::PumpMessages();
        view->UpdateWindow(); // what is pending is painted
        CRect client;
        view->GetClientRect(&client);
        view->ClientToScreen(&client);
        return suite_test::ScreenPixels(client.left, client.top, client.right, client.bottom);
    };
    Command(ID_ZOOM_FIT);
    Command(ID_ZOOM_IN);
    CRect picture;
    view->GetViewRect(&picture);
    picture.NormalizeRect();
    const LPARAM at = MAKELPARAM(picture.left + picture.Width() / 3, picture.top + picture.Height() / 2);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    view->SendMessage(WM_LBUTTONUP, 0, at);
    standin::PumpMessages();
    ASSERT_TRUE(view->m_hbar.active);
    ASSERT_TRUE(view->m_vbar.active);
    ASSERT_NE(view->m_map.scaleX, static_cast<double>(static_cast<int>(view->m_map.scaleX)));
    struct Step {
        const char* what;
        UINT key; // 0: a scroll-bar message instead
        int repeats;
        UINT bar, code;
    };
    const Step steps[] = {
        {"Page Down", VK_NEXT, 1, 0, 0},
        {"Right held", VK_RIGHT, 3, 0, 0},
        {"Up held", VK_UP, 2, 0, 0},
        {"Left held", VK_LEFT, 5, 0, 0},
        {"Page Up", VK_PRIOR, 1, 0, 0},
        {"bar line down", 0, 3, WM_VSCROLL, SB_LINEDOWN},
        {"bar line right", 0, 7, WM_HSCROLL, SB_LINERIGHT},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const POINT origin = view->m_map.windowOrg;
        if (s.key) {
            // Queued as a keyboard queues a held key: presses, then the release.
            for (int i = 0; i < s.repeats; ++i)
                view->PostMessage(WM_KEYDOWN, s.key, 1);
            view->PostMessage(WM_KEYUP, s.key, 0xC0000001);
        } else {
            for (int i = 0; i < s.repeats; ++i)
                view->SendMessage(s.bar, s.code);
            view->SendMessage(s.bar, SB_ENDSCROLL);
        }
        const std::vector<uint32_t> scrolled = pixels();
        EXPECT_TRUE(origin.x != view->m_map.windowOrg.x || origin.y != view->m_map.windowOrg.y);
        Command(ID_VIEW_REFRESH);
        EXPECT_EQ(suite_test::DifferingPixels(scrolled, pixels()), 0);
    }
}

// The Resample dialog at the keyboard: Tab and Shift+Tab go round every control, also out of the
// numeric boxes, Alt and a mnemonic reach their control from inside a box, and the dialog looks
// as its reference picture shows it once the focus has gone round. The Image Information dialog
// keeps the focus on its one button.
TEST_F(RipAppTest, ResampleAndInformationAtTheKeyboard) {
    using dialog_keys::FocusedControl;
    const std::string golden = std::string(PIXWRIGHT_TEST_SOURCE_DIR) + "/golden";
    ASSERT_TRUE(Start(Line()));
    const std::vector<int> order = {
        kIdcScaleAbsolute, kIdcScaleWidth, kIdcScaleHeight, kIdcScaleKeepAspect, kIdcResolutionList, IDOK,
        IDCANCEL,          kIdcScaleApply, IDHELP};
    std::vector<int> forward, backward, afterMnemonic;
    std::string widthUnit;
    auto steps = dialog_keys::TabRound(static_cast<int>(order.size()), &forward, &backward, [&](HWND d) {
        char text[64] = "";
        GetDlgItemTextA(d, kIdcScaleWidthUnit, text, sizeof text);
        widthUnit = text;
        dialog_keys::ExpectDialogScreen(d, golden, "resample");
    });
    steps.push_back([&](HWND d) {
        backward.push_back(FocusedControl(d));
        standin::PressKey(VK_TAB); // into the width box
    });
    steps.push_back([&](HWND) { standin::PressKey('R', false, false, true); }); // &Resolution :
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        standin::PressKey('E', false, false, true); // H&eight :
    });
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        standin::PressKey(VK_ESCAPE);
    });
    dialog_keys::TypeInto([&] { MainFrame()->SendMessage(WM_COMMAND, ID_IMAGE_RESAMPLE); }, steps);
    std::vector<int> round = order;
    round.push_back(order.front());
    EXPECT_EQ(forward, round);
    EXPECT_EQ(backward, std::vector<int>(round.rbegin(), round.rend()));
    EXPECT_EQ(afterMnemonic, (std::vector<int>{kIdcResolutionList, kIdcScaleHeight}));
    EXPECT_EQ(widthUnit, "px") << "the unit's short name, from the program's resource library";

    std::vector<int> info;
    dialog_keys::TypeInto([&] { MainFrame()->SendMessage(WM_COMMAND, ID_IMAGE_INFORMATION); },
                          {[&](HWND d) {
                               info.push_back(FocusedControl(d));
                               standin::PressKey(VK_TAB);
                           },
                           [&](HWND d) {
                               info.push_back(FocusedControl(d));
                               dialog_keys::ExpectDialogScreen(d, golden, "image_information");
                               standin::PressKey(VK_RETURN);
                           }});
    EXPECT_EQ(info, (std::vector<int>{IDOK, IDOK}));
}

// The Resample dialog's Absolute and Proportional are one group, as the Scale dialog's.
TEST_F(RipAppTest, ResampleSwitchesBetweenAbsoluteAndProportionalBothWays) {
    ASSERT_TRUE(Start(Line()));
    std::vector<std::string> seen;
    dialog_keys::TypeInto([&] { MainFrame()->SendMessage(WM_COMMAND, ID_IMAGE_RESAMPLE); },
                          dialog_keys::ModeSwitches(&seen));
    EXPECT_EQ(seen, dialog_keys::ModeSwitchesExpected());
}

// Each command chosen from the menu leaves the screen as painting it all again shows it: what the
// menu and its pop-ups covered is painted again, also over the view that the command redrew.
TEST_F(RipAppTest, EveryMenuCommandLeavesTheScreenAsARepaintShowsIt) {
    ASSERT_TRUE(Start(Line()));
    menu_screen::ExpectEveryCommandLeavesTheScreenAsARepaint(MainFrame()->m_hWnd, ID_APP_EXIT, 20u);
}

} // namespace
