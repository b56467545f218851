// Helpers of the device-context layer's tests: the GDI journal as call texts, and memory
// contexts on a small white bitmap (cgi_memory.h).
#pragma once

#include "cgi.h"
#include "cgi_memory.h"
#include "foundation_test.h"

#include "win32/gdi.h"
#include "win32/gdi_journal.h"
#include "win32/gdi_standin.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace cgi_test {

// The journal since the last call, kept to the named calls, as "Name(args)".
inline std::vector<std::string> Calls(std::set<std::string> names) {
    std::vector<std::string> out;
    for (const standin::GdiCall& call : standin::TakeGdiJournal())
        if (names.count(call.name)) out.push_back(call.Text());
    return out;
}

// A handle as the journal writes it.
inline std::string HandleText(const void* handle) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(HandleToUlong(const_cast<void*>(handle))));
    return buf;
}

// Every DC is journalled while the fixture runs; each test starts on the default display.
class CgiTest : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        standin::SetDisplayProfile(standin::DisplayProfile{});
        standin::JournalAllDCs(true);
        standin::TakeGdiJournal();
    }
    void TearDown() override {
        standin::JournalAllDCs(false);
        standin::TakeGdiJournal();
        FoundationTest::TearDown();
    }
};

} // namespace cgi_test
