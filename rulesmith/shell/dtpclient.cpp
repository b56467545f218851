/*
 * Turns numbered methods and typed argument lists into Automation calls, and builds the
 * publication search, the listing and the start-up step on them. The member functions go through
 * Call, which turns MFC exceptions into a false result. The free functions that do the work
 * connect with ConnectDtp and hand the wrapper to ReleaseDtp before returning. Reading one
 * publication takes two calls in order, SelectPublication and then CurrentPublication, so a scan
 * also changes which publication is selected in the application.
 */
#include "dtpclient.h"

#include "win32/win32.h"

#include <cstdarg>

// The arguments after params must agree with its type bytes in number, order and size, and out
// must fit the result type, since the compiler checks neither.
bool CDtpDispatch::Call(DISPID id, VARTYPE result, void* out, const BYTE* params, ...) {
    va_list args;
    va_start(args, params);
    bool ok = true;
    try {
        InvokeHelperV(id, DISPATCH_METHOD, result, out, params, args);
    } catch (CException* e) {
        // An error of the application's, or the application gone: not reachable.
        e->Delete();
        ok = false;
    }
    va_end(args);
    return ok;
}

bool CDtpDispatch::Open(const std::string& path) {
    // The VTS_ macros are string literals that join into one zero-terminated list of types. The L
    // suffixes below match VTS_I4, which is read as a long.
    static const BYTE params[] = VTS_BSTR VTS_BSTR VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_I4;
    return Call(702, VT_EMPTY, nullptr, params, path.c_str(), path.c_str(), TRUE, 0L, TRUE, FALSE, -1L);
}

bool CDtpDispatch::SetEmptyPublication(const std::string& name) {
    static const BYTE params[] = VTS_BSTR;
    return Call(701, VT_EMPTY, nullptr, params, name.c_str());
}

bool CDtpDispatch::SelectPublication(long index) {
    static const BYTE params[] = VTS_I4;
    return Call(706, VT_EMPTY, nullptr, params, index);
}

bool CDtpDispatch::StartUp(bool first, bool second) {
    static const BYTE params[] = VTS_BOOL VTS_BOOL;
    return Call(708, VT_EMPTY, nullptr, params, first ? TRUE : FALSE, second ? TRUE : FALSE);
}

bool CDtpDispatch::CurrentPublication(std::string& name, long& id) {
    static const BYTE params[] = VTS_PI4;
    CString text;
    // VTS_PI4 passes id by address, so the application fills it in while the name comes back as
    // the return value. On failure name is left unchanged.
    id = -1;
    if (!Call(919, VT_BSTR, &text, params, &id)) return false;
    name = static_cast<const char*>(text);
    return true;
}

bool CDtpDispatch::Count(DISPID id, long& count) {
    count = 0;
    return Call(id, VT_I4, &count, nullptr);
}

bool CDtpDispatch::Name(DISPID id, long index, std::string& name) {
    static const BYTE params[] = VTS_I4;
    CString text;
    if (!Call(id, VT_BSTR, &text, params, index)) return false;
    name = static_cast<const char*>(text);
    return true;
}

int ConnectDtp(CDtpDispatch*& dtp) {
    // The old pointer value is overwritten without being released, so callers pass a null one. On
    // success they own the wrapper and must end with ReleaseDtp.
    dtp = new CDtpDispatch;
    bool created = false;
    // A second try reaches a new server when the first met one that was just ending.
    for (int attempt = 0; attempt < 2 && !created; ++attempt) {
        try {
            created = dtp->CreateDispatch(kDtpProgId) != FALSE;
        } catch (CException* e) {
            e->Delete();
        }
    }
    if (created) return 1;
    delete dtp;
    dtp = nullptr;
    return 0;
}

void ReleaseDtp(CDtpDispatch*& dtp) {
    if (!dtp) return;
    dtp->ReleaseDispatch();
    delete dtp;
    dtp = nullptr;
}

namespace {

// The first open publication named `path` (case aside); false also when a call failed.
bool FindOpen(CDtpDispatch& dtp, const std::string& path, long& id) {
    // Indexes run from 1 to count. With three open and the match second, the scan stops there and
    // leaves number 2 selected.
    long count = 0;
    if (!dtp.PublicationCount(count)) return false;
    for (long i = 1; i <= count; ++i) {
        std::string name;
        long pubId = -1;
        if (!dtp.SelectPublication(i) || !dtp.CurrentPublication(name, pubId)) return false;
        if (lstrcmpiA(name.c_str(), path.c_str()) == 0) {
            id = pubId;
            return true;
        }
    }
    return false;
}

} // namespace

int FindOrOpenPublication(const std::string& path, long& id) {
    id = -1;
    CDtpDispatch* dtp = nullptr;
    if (!ConnectDtp(dtp)) return 0;
    bool found = FindOpen(*dtp, path, id);
    if (!found) {
        // Only a file that can be read is handed to the application.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // The handle only tests that the file can be read, and is closed before the
            // application opens the file itself.
            CloseHandle(file);
            // Open gives back no id, so a second scan finds it.
            if (dtp->Open(path)) found = FindOpen(*dtp, path, id);
        }
    }
    ReleaseDtp(dtp);
    if (!found) id = -1;
    return found ? 1 : 0;
}

bool ListPublications(std::vector<DtpPublication>& out) {
    out.clear();
    CDtpDispatch* dtp = nullptr;
    if (!ConnectDtp(dtp)) return false;
    long count = 0;
    bool ok = dtp->PublicationCount(count);
    for (long i = 1; ok && i <= count; ++i) {
        DtpPublication pub;
        // The first failed call ends the loop. If the third fails, the two entries already read
        // stay in out and the result is false.
        ok = dtp->SelectPublication(i) && dtp->CurrentPublication(pub.name, pub.id);
        if (ok) out.push_back(pub);
    }
    ReleaseDtp(dtp);
    return ok;
}

void StartDtp() {
    CDtpDispatch* dtp = nullptr;
    if (!ConnectDtp(dtp)) return;
    long count = 0;
    // When the count cannot be read, neither call below is made.
    if (dtp->PublicationCount(count)) {
        if (count == 0) dtp->SetEmptyPublication("");
        dtp->StartUp(true, false);
    }
    ReleaseDtp(dtp);
}
