// clipwright started in this process on the virtual screen as the album host starts it: the
// product's configuration naming the album folder C:\album, the sample landscape kept there, a
// host window of the test that records the editor's messages and answers HostMsgUpdated, and
// the editor's messages answered by the test.
#pragma once

#include <gtest/gtest.h>

#include "album_env.h"
#include "hostproto.h"
#include "kvxdoc.h"
#include "kvxapp.h"
#include "mainframe.h"
#include "views.h"

#include "kvxplayer.h"
#include "kvxres.h"

#include "config.h"
#include "suite_test.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <unistd.h>
#include <vector>

namespace clipwright_test {

inline const char* kAlbumFile = "C:\\album\\landscape.kvx";

struct Shown {
    std::string caption, text;
};

using album_test::g_host;
using album_test::Host;

class ClipTest : public album_test::EditorTest<CKVXApp> {
  protected:
    void SetUp() override {
        closeThroughFrame = true;
        OpenAlbum(std::string(CLIPWRIGHT_SAMPLES_DIR) + "/landscape.kvx", kAlbumFile, "ClipTestHost");
        AnswerDialogs();
    }

    // The fixture's answers to the program's dialogs (see the members below).
    void AnswerDialogs() {
        standin::SetDialogResponder([this](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // A closed dialog's handle may come back for the next one: the mark tells a dialog
            // already acted on.
            bool seen = GetPropA(d.dialog, "ClipTest.seen") != nullptr;
            SetPropA(d.dialog, "ClipTest.seen", reinterpret_cast<HANDLE>(1));
            lastDialog = d.dialog;
            // A tool dialog a test acts on itself.
            if (toolDialog && !seen) {
                std::exchange(toolDialog, nullptr)(d.dialog);
                return std::nullopt;
            }
            char text[512] = "";
            bool message = GetDlgItem(d.dialog, 215) != nullptr;
            GetDlgItemTextA(d.dialog, 215, text, sizeof text);
            if (seen) return std::nullopt;
            // The editor's own messages; the colour system's warnings about its data files
            // (not installed here) are message boxes, answered and not recorded.
            if (message) shown.push_back({d.caption, text});
            if (message && onMessage) onMessage(d.dialog);
            int id = answerId;
            if (id == 0) {
                LRESULT def = SendMessageA(d.dialog, DM_GETDEFID, 0, 0);
                id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            }
            standin::PressDialogButton(d.dialog, id);
            return std::nullopt;
        });
    }

    // The host command line for the test's host window and the album file.
    std::string Line(int update = 1, const std::string& path = kAlbumFile,
                     const std::string& title = kAlbumFile) {
        return HostLine(update, 0, path, title);
    }

    CMainFrame* Frame() { return MainFrame(); }
    CKVXDoc* Doc() { return Frame() ? dynamic_cast<CKVXDoc*>(Frame()->GetActiveDocument()) : nullptr; }
    CKVXView* View() { return Frame() ? dynamic_cast<CKVXView*>(Frame()->GetActiveView()) : nullptr; }
    std::string Profile(const char* key) {
        char text[256] = "";
        GetPrivateProfileStringA("Settings", key, "", text, sizeof text, "C:\\album\\ZELTAVW.INI");
        return text;
    }

    std::vector<Shown> shown;
    int answerId = 0;                     // 0: the default button
    std::function<void(HWND)> toolDialog; // acts on the next dialog other than a message
    std::function<void(HWND)> onMessage;  // runs while each message is up, before it is answered
};

} // namespace clipwright_test
