// RECFMT stand-in: a field format is a map from property numbers to values; each value keeps the
// kind it was stored with, so a one-byte property reads back as its byte.
#include "recfmt.h"

#include "win32/module_exports.h"

#include <map>
#include <new>
#include <string>

struct FieldFormat {
    enum class Kind { Text, Byte, Number };
    struct Value {
        Kind kind = Kind::Text;
        std::string text;
        int32_t number = 0;
    };
    std::map<int, Value> properties;
};

namespace {

const FieldFormat::Value* Find(int property, const FieldFormat* format) {
    if (!format) return nullptr;
    auto it = format->properties.find(property);
    return it == format->properties.end() ? nullptr : &it->second;
}

} // namespace

extern "C" {

FieldFormat* WINAPI RecFmtNew() {
    return new (std::nothrow) FieldFormat;
}

void WINAPI RecFmtDelete(FieldFormat* format) {
    delete format;
}

void WINAPI RecFmtSetText(int property, const char* text, FieldFormat* format) {
    if (!format) return;
    FieldFormat::Value& v = format->properties[property];
    v.kind = FieldFormat::Kind::Text;
    v.text = text ? text : "";
    v.number = 0;
}

void WINAPI RecFmtSetByte(int property, int value, FieldFormat* format) {
    if (!format) return;
    FieldFormat::Value& v = format->properties[property];
    v.kind = FieldFormat::Kind::Byte;
    v.text.clear();
    v.number = value & 0xFF;
}

void WINAPI RecFmtSetNumber(int property, int32_t value, FieldFormat* format) {
    if (!format) return;
    FieldFormat::Value& v = format->properties[property];
    v.kind = FieldFormat::Kind::Number;
    v.text.clear();
    v.number = value;
}

// Numbers have no text; "" stands for every property without one.
const char* WINAPI RecFmtText(int property, const FieldFormat* format) {
    const FieldFormat::Value* v = Find(property, format);
    return v && v->kind == FieldFormat::Kind::Text ? v->text.c_str() : "";
}

int32_t WINAPI RecFmtNumber(int property, const FieldFormat* format) {
    const FieldFormat::Value* v = Find(property, format);
    return v && v->kind != FieldFormat::Kind::Text ? v->number : 0;
}

// A text's first character, a byte or a number's low byte; 0 for none.
char WINAPI RecFmtChar(int property, const FieldFormat* format) {
    const FieldFormat::Value* v = Find(property, format);
    if (!v) return 0;
    if (v->kind == FieldFormat::Kind::Text) return v->text.empty() ? 0 : v->text[0];
    return static_cast<char>(v->number & 0xFF);
}

} // extern "C"

BOOL WINAPI RecFmtMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(RecFmtNew, kRecFmtOrdNew)
SUITE_EXPORT_ENTRY(RecFmtDelete, kRecFmtOrdDelete)
SUITE_EXPORT_ENTRY(RecFmtSetText, kRecFmtOrdSetText)
SUITE_EXPORT_ENTRY(RecFmtSetByte, kRecFmtOrdSetByte)
SUITE_EXPORT_ENTRY(RecFmtSetNumber, kRecFmtOrdSetNumber)
SUITE_EXPORT_ENTRY(RecFmtText, kRecFmtOrdText)
SUITE_EXPORT_ENTRY(RecFmtNumber, kRecFmtOrdNumber)
SUITE_EXPORT_ENTRY(RecFmtChar, kRecFmtOrdChar)
SUITE_EXPORTS_END
