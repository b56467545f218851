// Debugger output: OutputDebugString text is collected for tests (standin::TakeDebugOutput) and,
// when $SUITE_DEBUG_OUTPUT is set or echo was switched on, also written to stderr in UTF-8.
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string g_collected;
bool g_echo = false;

bool Echo() {
    const char* env = std::getenv("SUITE_DEBUG_OUTPUT");
    return g_echo || (env && *env);
}
} // namespace

namespace standin {

std::string TakeDebugOutput() {
    std::lock_guard<std::mutex> g(g_lock);
    std::string out = std::move(g_collected);
    g_collected.clear();
    return out;
}

void EchoDebugOutput(bool echo) {
    std::lock_guard<std::mutex> g(g_lock);
    g_echo = echo;
}

} // namespace standin

void OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    std::lock_guard<std::mutex> g(g_lock);
    g_collected += lpOutputString;
    if (Echo()) {
        std::string text = standin::Cp1252ToUtf8(lpOutputString);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}
