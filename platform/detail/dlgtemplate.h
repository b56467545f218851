// Dialog templates built in memory (DLGTEMPLATE with its DLGITEMTEMPLATEs, as Windows keeps
// them), for the dialogs the platform makes itself: property sheets and the common dialogs.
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

} // namespace standin
