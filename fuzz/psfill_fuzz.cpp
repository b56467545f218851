// The PostScript fill procedure file: the catalogue it gives (every entry within its sizes and
// named by an atom of its kind letter, sorted by display name) and the body of each procedure.
#include "fuzz_support.h"

#include "psfill.h"
#include "walctl.h"
#include "win32/win32.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    // The static initialiser runs MemInit once per process, on the first input; later inputs reuse
    // its result.
    static const int started = MemInit();
    if (!started) std::abort();
    PsFillEntry entries[kPsFillMaxEntries];
    const char* reason = nullptr;
    const int count = PsFillParseCatalogue(data, size, entries, kPsFillMaxEntries, &reason);
    // A refusal must give its reason. It returns before the atom clean-up at the end, which covers
    // accepted entries only.
    if (count < 0) {
        if (!reason) std::abort();
        return 0;
    }
    if (count > kPsFillMaxEntries) std::abort();
    for (int i = 0; i < count; ++i) {
        const PsFillEntry& e = entries[i];
        if (e.paramCount < 0 || e.paramCount > kPsFillMaxParams) std::abort();
        // The terminator must lie inside the field, since the name is copied and handled as a
        // string below.
        if (!std::memchr(e.displayName, 0, sizeof e.displayName)) std::abort();
        for (const auto& name : e.paramNames)
            if (!std::memchr(name, 0, sizeof name)) std::abort();
        char text[kPsFillMaxLine + 1];
        if (!e.atom || !GlobalGetAtomNameA(e.atom, text, sizeof text)) std::abort();
        if (text[0] != 'S' && text[0] != 'F') std::abort();
        if (i > 0) {
            // PsFillUpper works in place, so the order is checked on copies. Equal names pass;
            // only a descending pair aborts.
            char before[kPsFillNameLength + 1], here[kPsFillNameLength + 1];
            std::memcpy(before, entries[i - 1].displayName, sizeof before);
            std::memcpy(here, e.displayName, sizeof here);
            PsFillUpper(before);
            PsFillUpper(here);
            if (lstrcmpA(before, here) > 0) std::abort();
        }
        // A null body is accepted. Otherwise its first two bytes hold the length, low byte first:
        // 0x34 0x12 means 4660, so the block must hold at least 4662 bytes.
        if (MemHandle body = PsFillLoadBodyFrom(data, size, e.atom)) {
            const auto* bytes = static_cast<const uint8_t*>(MemLock(body, 2));
            const int32_t length = bytes[0] | bytes[1] << 8;
            if (length + 2 > MemSize(body)) std::abort();
            MemFree(body);
        }
    }
    // Global atoms outlive the call, so one reference is dropped per entry, and only after the
    // last body has been looked up by atom.
    for (int i = 0; i < count; ++i)
        GlobalDeleteAtom(entries[i].atom);
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("typical", std::string("%!PS fills\n"
                                      "%@F\n/Grid { 4 0 rect } bind def %Grid,2,Spacing=10,Width=3\n"
                                      "  more of the grid\n"
                                      "%@S\n/Dots{dup mul}%Round dots,0\n"
                                      "%@f\n/Hatch[1 2]%Hatch,6,a=1,b=2,c=3,d=4,e=5,f=6\ntail"));
    // No parameter count after B, and a lower-case section mark.
    fuzz::Seed("crlf", std::string("%@F\r\n/A {} %A,1,x=-3\r\n%@s\r\n/B %B\r\n"));
    fuzz::Seed("bare", std::string("%@F\n%@F\n\n%@S"));
}
