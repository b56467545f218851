// The resource library and the shared ring buffer of loaded strings.
#include "loadstr.h"

#include "win32/win32.h"

#include <cstdio>

HINSTANCE LibResourceModule = nullptr;

namespace {
constexpr int kRingSize = 2560;
constexpr int kWrapAt = 2304;
constexpr int kMaxString = 255;
char g_ring[kRingSize];
int g_position = 0;
} // namespace

HINSTANCE CommonLibLoadResources(const char* fileName) {
    HINSTANCE module = LoadLibraryA(fileName);
    if (module) return module;
    char text[296];
    std::snprintf(text, sizeof text, "Unable to load resource DLL \n%s!", fileName ? fileName : "");
    MessageBoxA(nullptr, text, "Initialization Error", MB_TASKMODAL | MB_ICONWARNING);
    return nullptr;
}

const char* LoadStr(UINT id) {
    char* at = g_ring + g_position;
    int length = LoadStringA(LibResourceModule, id, at, kMaxString + 1);
    if (length <= 0) {
        at[0] = '\0';
        length = 0;
    }
    g_position += length + 1;
    if (g_position > kWrapAt) g_position = 0;
    return at;
}
