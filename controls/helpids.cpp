/*
 * Turns a help-id resource into one flat vector of control and context pairs. LoadHelpIdTable
 * finds and locks the resource and ParseHelpIdTable copies its words, so the table does not depend
 * on the resource afterwards.
 */
#include "helpids.h"

#include "support/bytes.h"

#include "classlib/object.h"

HelpIdTable ParseHelpIdTable(const void* data, size_t size, UINT helpId) {
    HelpIdTable table;
    table.found = true;
    table.dialogContext = helpId;
    support::ByteReader r(data, size);
    if (r.remaining() >= 8) {
        // The first word is tested on a copy, so a table without the header still starts its pairs
        // there; 0, 77, 5, 100 gives context 77 and the pair 5, 100.
        support::ByteReader peek = r;
        if (peek.U32() == 0) {
            r.U32();
            table.dialogContext = r.U32();
        }
    }
    while (r.remaining() >= 8) {
        DWORD control = r.U32();
        DWORD context = r.U32();
        if (control == 0) break;
        table.pairs.push_back(control);
        table.pairs.push_back(context);
    }
    // The loop stops before storing a zero control, so the closing pair is added here.
    table.pairs.push_back(0);
    table.pairs.push_back(0);
    return table;
}

HelpIdTable LoadHelpIdTable(HINSTANCE module, UINT helpId) {
    if (!module) module = AfxGetResourceHandle();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(helpId & 0xFFFF), MAKEINTRESOURCEA(0x1000));
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    HelpIdTable table = ParseHelpIdTable(data, SizeofResource(module, found), helpId);
    FreeResource(loaded);
    return table;
}
