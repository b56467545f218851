// Dialog templates built in memory (DLGTEMPLATE with its DLGITEMTEMPLATEs, as Windows keeps
// them), for the dialogs the platform makes itself: property sheets, the common dialogs and the
// pick-one-of-a-list dialogs (File New's kinds, More Windows).
#pragma once

#include "support/bytes.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "win32/user.h"

#include <cstring>
#include <string>
#include <vector>

namespace standin {

class DialogTemplateWriter {
  public:
    // Units are dialog units of the font (8 point "MS Sans Serif" unless given).
    DialogTemplateWriter(DWORD style, const std::string& caption, short x, short y, short cx, short cy,
                         WORD pointSize = 8, const std::string& face = "MS Sans Serif") {
        w_.U32(style | DS_SETFONT);
        w_.U32(0);
        countAt_ = w_.bytes().size();
        w_.U16(0);
        w_.I16(x);
        w_.I16(y);
        w_.I16(cx);
        w_.I16(cy);
        w_.U16(0); // no menu
        w_.U16(0); // the dialog class
        Text(caption);
        w_.U16(pointSize);
        Text(face);
    }
    // Classes "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" are written as
    // their ordinals; every control is WS_CHILD | WS_VISIBLE.
    DialogTemplateWriter& Item(const std::string& cls, const std::string& text, WORD id, DWORD style, short x,
                               short y, short cx, short cy) {
        w_.Align(4);
        w_.U32(style | WS_CHILD | WS_VISIBLE);
        w_.U32(0);
        w_.I16(x);
        w_.I16(y);
        w_.I16(cx);
        w_.I16(cy);
        w_.U16(id);
        static const char* const kOrdinals[] = {"Button",  "Edit",      "Static",
                                                "ListBox", "ScrollBar", "ComboBox"};
        bool ordinal = false;
        for (WORD k = 0; k < 6; ++k)
            if (cls == kOrdinals[k]) {
                w_.U16(0xFFFF);
                w_.U16(static_cast<uint32_t>(0x80 + k));
                ordinal = true;
            }
        if (!ordinal) Text(cls);
        Text(text);
        w_.U16(0); // no creation data
        ++count_;
        return *this;
    }
    // The template, aligned for DialogBoxIndirect.
    const DLGTEMPLATE* Get() {
        std::vector<uint8_t> bytes = w_.bytes();
        bytes[countAt_] = static_cast<uint8_t>(count_);
        bytes[countAt_ + 1] = static_cast<uint8_t>(count_ >> 8);
        size_ = bytes.size();
        words_.assign((bytes.size() + 1) / 2, 0);
        std::memcpy(words_.data(), bytes.data(), bytes.size());
        return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
    }

    // Bytes of the template Get returned.
    size_t Size() const { return size_; }

  private:
    void Text(const std::string& s) {
        for (unsigned char c : s)
            w_.U16(static_cast<uint32_t>(Cp1252ToUnicode(c)));
        w_.U16(0);
    }
    support::ByteWriter w_;
    size_t countAt_ = 0;
    int count_ = 0;
    std::vector<uint16_t> words_;
    size_t size_ = 0;
};

// The list box of a pick-one dialog: its template holds it (with LBS_NOTIFY), OK and Cancel.
constexpr WORD kListPickList = 100;

// What a pick-one dialog shows and what was picked, handed to ListPickProc as its parameter.
struct ListPick {
    std::vector<std::string> items;
    int selected = -1; // the item selected at the start; none when negative
    int chosen = -1;   // the item picked with OK or a double click, or -1
};

inline INT_PTR CALLBACK ListPickProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* pick = reinterpret_cast<ListPick*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        pick = reinterpret_cast<ListPick*>(lParam);
        for (const std::string& item : pick->items)
            SendDlgItemMessageA(dlg, kListPickList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        if (pick->selected >= 0)
            SendDlgItemMessageA(dlg, kListPickList, LB_SETCURSEL, static_cast<WPARAM>(pick->selected), 0);
        return TRUE;
    case WM_COMMAND: {
        WORD id = LOWORD(wParam);
        if (id == IDOK || (id == kListPickList && HIWORD(wParam) == LBN_DBLCLK)) {
            LRESULT sel = SendDlgItemMessageA(dlg, kListPickList, LB_GETCURSEL, 0, 0);
            if (pick && sel >= 0 && static_cast<size_t>(sel) < pick->items.size())
                pick->chosen = static_cast<int>(sel);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace standin
