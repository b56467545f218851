// FltWrite and FltWriteData: every text of a run reaches the tagged-text file here. The layout's
// own text obeys the control codes and goes through the character table while translation is
// on; field data never changes the text's structure: its control bytes are dropped (and told),
// its line breaks become the line-break code so that no data ends a paragraph or a table row,
// "@" is written as its character code so that no data starts a paragraph tag, and every other
// character goes through the table. Table rows are captured instead and handed to the table
// writer.
#include "fltmessages.h"
#include "pageemit.h"

#include "win32/user.h"

#include <cstdio>
#include <cstring>

namespace pageemit {
namespace {

// A buffer that does not reach the file whole is a failure; the count is reset either way.
bool Flush(Context& c, HFILE file) {
    if (c.outputCount == 0) return true;
    UINT want = c.outputCount;
    c.outputCount = 0;
    UINT written = _lwrite(file, c.output, want);
    if (written != static_cast<UINT>(HFILE_ERROR) && written > 0) c.atStart = 0;
    return written == want;
}

bool Append(Context& c, HFILE file, const char* text, size_t length) {
    if (c.outputCount + length > kOutputSize && !Flush(c, file)) return false;
    std::memcpy(c.output + c.outputCount, text, length);
    c.outputCount = static_cast<uint16_t>(c.outputCount + length);
    return true;
}

bool AppendByte(Context& c, HFILE file, uint8_t b, bool translate) {
    const char* entry = translate ? StringBlockAt(c.characters, b) : "";
    if (*entry) return Append(c, file, entry, std::strlen(entry));
    return Append(c, file, reinterpret_cast<const char*>(&b), 1);
}

// A character written as its code: "<@64>" for "@".
bool AppendCode(Context& c, HFILE file, uint8_t b) {
    char code[8];
    int n = std::snprintf(code, sizeof code, "<@%u>", static_cast<unsigned>(b));
    return Append(c, file, code, static_cast<size_t>(n));
}

// Data as the text holds it; its control bytes were dropped before.
bool AppendData(Context& c, HFILE file, const std::string& data) {
    static const char kLineBreak[] = "<R>"; // the format's line break inside a paragraph
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(data[i]);
        bool ok;
        if (b == '\r' || b == '\n') {
            if (b == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            ok = Append(c, file, kLineBreak, sizeof kLineBreak - 1);
        } else if (b == '@') {
            ok = AppendCode(c, file, b);
        } else {
            ok = AppendByte(c, file, b, true);
        }
        if (!ok) return false;
    }
    return true;
}

std::string KeptData(Context& c, const uint8_t* bytes, size_t count) {
    std::string kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (FltIsDataControl(bytes[i]))
            ++c.droppedData;
        else
            kept += static_cast<char>(bytes[i]);
    }
    return kept;
}

void StartRow(Context& c) {
    c.capturing = 1;
    c.table->capture.clear();
    c.table->cellTexts.clear();
}

void CaptureLayout(TableCapture& t, uint8_t b) {
    if (t.capture.empty() || t.capture.back().kind != CellPiece::kLayout)
        t.capture.push_back({CellPiece::kLayout, {}});
    t.capture.back().text += static_cast<char>(b);
}

} // namespace

bool Write(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.file = file;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if ((b == kCellEnd || b == kRowStart || b == kRowEnd) && !c.inTable) {
            c.outputCount = 0;
            MessageBoxA(g_owner, Resource(kInvalidFormatMessage).c_str(), nullptr,
                        MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (b == kTranslateOff || b == kTranslateOn) {
            c.translate = b == kTranslateOn;
            continue;
        }
        if (b == kRowStart && c.table) {
            StartRow(c);
            continue;
        }
        if (c.capturing) {
            if (b == kCellEnd || b == kRowEnd) {
                EndCell(c);
                if (b == kRowEnd) {
                    if (!Flush(c, file)) return false;
                    c.capturing = 0;
                    if (!EndRow(c)) return false;
                }
            } else {
                CaptureLayout(*c.table, b);
            }
            continue;
        }
        if (!AppendByte(c, file, b, c.translate)) return false;
    }
    return Flush(c, file);
}

bool WriteData(Context& c, HFILE file, const uint8_t* bytes, size_t count) {
    c.file = file;
    std::string kept = KeptData(c, bytes, count);
    if (c.capturing) {
        if (!kept.empty()) c.table->capture.push_back({CellPiece::kData, std::move(kept)});
        return true;
    }
    return AppendData(c, file, kept) && Flush(c, file);
}

bool WriteRow(Context& c, const CellText& row) {
    for (const CellPiece& piece : row) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.text.data());
        bool ok = true;
        switch (piece.kind) {
        case CellPiece::kLayout:
            ok = Write(c, c.file, bytes, piece.text.size());
            break;
        case CellPiece::kData:
            ok = AppendData(c, c.file, piece.text) && Flush(c, c.file);
            break;
        case CellPiece::kCode:
            for (uint8_t b : piece.text)
                ok = ok && AppendCode(c, c.file, b);
            ok = ok && Flush(c, c.file);
            break;
        }
        if (!ok) return false;
    }
    return true;
}

std::string NameWithout(const std::string& text, const char* breakers) {
    std::string kept;
    for (char ch : text) {
        auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7F || std::strchr(breakers, ch)) {
            if (g_current) ++g_current->droppedName;
        } else {
            kept += ch;
        }
    }
    return kept;
}

} // namespace pageemit

extern "C" int FltWrite(HFILE file, const char* bytes, uint16_t count) {
    pageemit::Context* c = pageemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return pageemit::Write(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}

extern "C" int FltWriteData(HFILE file, const char* bytes, uint16_t count) {
    pageemit::Context* c = pageemit::g_current;
    if (!c) return 0;
    if (count == 0) return 1;
    if (!bytes) return 0;
    return pageemit::WriteData(*c, file, reinterpret_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}
