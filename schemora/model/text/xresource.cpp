// Loading string-table entries into XStrings.
#include "text/xstring.h"
#include "win32/resources.h"

#include <cstring>

namespace {

// Loads a string-table entry from one module shared by the whole program, which
// SetStringResourceModule must set beforehand. With a string type, the entry is read straight into
// the string's own buffer and decoded there; without one, its bytes are widened one by one. A
// failed load gives the text of kMissing.
HINSTANCE g_resources = nullptr;
constexpr char kMissing[] = "Error loading resource string";

} // namespace

void SetStringResourceModule(HINSTANCE module) {
    g_resources = module;
}
HINSTANCE StringResourceModule() {
    return g_resources;
}

uint16_t XString::LoadResource(const XSFormat* type, unsigned int resourceId) {
    Clear();
    if (!type) {
        // No string type: the entry's bytes stand for themselves.
        char bytes[256];
        int n = LoadStringA(g_resources, resourceId, bytes, sizeof bytes);
        const char* text = n > 0 ? bytes : kMissing;
        size_t length = n > 0 ? size_t(n) : sizeof kMissing - 1;
        if (!Reserve(uint32_t(length) * 2 + 2)) return 0;
        for (size_t i = 0; i < length; ++i)
            units_[i] = static_cast<unsigned char>(text[i]);
        SetLength(static_cast<uint16_t>(length));
        Compact();
        return length_;
    }
    SetType(type);
    if (!Reserve(256)) {
        SetType(nullptr);
        return 0;
    }
    // The capacity in bytes less one: at least 255 characters.
    char* bytes = reinterpret_cast<char*>(units_);
    if (LoadStringA(g_resources, resourceId, bytes, static_cast<int>(Capacity() - 1)) <= 0)
        std::memcpy(bytes, kMissing, sizeof kMissing);
    // Finds the length from the terminator while the type is still set; SetType then decodes that
    // many characters, and Compact drops the spare room.
    Resync();
    SetType(nullptr);
    Compact();
    return length_;
}
