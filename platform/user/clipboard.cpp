// The clipboard of the window system, one for every program of a data root: one opener at a
// time, an owner that is told when its data goes, formats held as data the clipboard frees,
// formats promised for delayed rendering (WM_RENDERFORMAT when asked for, WM_RENDERALLFORMATS
// when the owner goes), and registered formats from the table of registered window messages.
//
// The record lives in <data root>/clipboard/board, replaced whole under clipboard/board.lock;
// the opener holds an flock on clipboard/open.lock while the clipboard is open, so a program
// that dies with it open does not keep it. Each process turns the record's bytes into handles
// of its own when asked and frees them when the data goes (another process emptying the
// clipboard is noticed on the next call). Handles that only make sense in one process (private
// formats, GDI objects without a portable form) are given out in that process only.
#include "clipstore.h"
#include "detail/raise.h"
#include "detail/storefile.h"
#include "detail/user_events.h"
#include "support/bytes.h"
#include "wnd.h"

#include "win32/standin_user.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace standin::user {

namespace {
constexpr uint32_t kMagic = 0x42434C5Au; // "ZLCB"
constexpr uint32_t kVersion = 2;
constexpr size_t kEntryFixed = 25;
} // namespace

bool ParseClipBoard(const std::string& bytes, ClipBoard& board) {
    board = ClipBoard{};
    support::ByteReader in(bytes.data(), bytes.size());
    if (in.U32() != kMagic || in.U32() != kVersion) return false;
    ClipBoard b;
    b.generation = in.U32();
    b.serial = in.U32();
    b.owner = in.U32();
    b.opener = in.U32();
    b.rendering = in.U32();
    uint32_t count = in.U32();
    if (!in.CountFits(count, kEntryFixed)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        ClipEntry e;
        e.format = in.U32();
        uint32_t kind = in.U32();
        e.serial = in.U32();
        e.pid = in.U32();
        e.handle = in.U32();
        e.name = in.Text(in.U8());
        uint32_t size = in.U32();
        e.bytes = in.Text(size);
        if (!in.ok() || kind > static_cast<uint32_t>(ClipKind::Local) || e.format == 0) return false;
        e.kind = static_cast<ClipKind>(kind);
        for (const ClipEntry& other : b.formats)
            if (other.format == e.format) return false;
        b.formats.push_back(std::move(e));
    }
    if (!in.ok() || !in.atEnd()) return false;
    board = std::move(b);
    return true;
}

std::string WriteClipBoard(const ClipBoard& board) {
    support::ByteWriter out;
    out.U32(kMagic);
    out.U32(kVersion);
    out.U32(board.generation);
    out.U32(board.serial);
    out.U32(board.owner);
    out.U32(board.opener);
    out.U32(board.rendering);
    out.U32(static_cast<uint32_t>(board.formats.size()));
    for (const ClipEntry& e : board.formats) {
        out.U32(e.format);
        out.U32(static_cast<uint32_t>(e.kind));
        out.U32(e.serial);
        out.U32(e.pid);
        out.U32(e.handle);
        out.U8(static_cast<uint32_t>(std::min<size_t>(e.name.size(), 255)));
        out.Bytes(e.name.data(), std::min<size_t>(e.name.size(), 255));
        out.U32(static_cast<uint32_t>(e.bytes.size()));
        out.Text(e.bytes);
    }
    return std::string(out.bytes().begin(), out.bytes().end());
}

namespace {

// A handle this process holds for a format of the clipboard: data given to SetClipboardData
// or made from the record for GetClipboardData. The clipboard frees it when the data goes, as
// what the record says it is: programs put plain memory under the numbers of pictures and
// objects, and objects under other numbers.
struct Held {
    UINT format;
    uint32_t serial;
    HANDLE data;
    ClipKind kind;     // how the record holds it
    bool made = false; // made here from the record, not given by this process
    UINT from = 0;     // made from this format's data (serial is that data's)
};

struct Local {
    std::string root; // the data root the state below belongs to
    int openFd = -1;  // holds open.lock while this process has the clipboard open
    HWND opener = nullptr;
    bool mayOwn = false; // a window of this process became the owner at some time
    bool rendering = false;
    bool known = false;
    uint32_t generation = 0;
    std::vector<Held> held;
    bool failOpen = false;
};

Local& Here() {
    static Local l;
    return l;
}

std::string Folder() {
    return DataRoot() + "/clipboard";
}

// A picture block: its metafile goes with it. Only a block the size of one holds a metafile.
void FreePicture(HGLOBAL data) {
    if (GlobalSize(data) >= sizeof(METAFILEPICT)) {
        auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(data));
        if (mfp && mfp->hMF) DeleteMetaFile(mfp->hMF);
        GlobalUnlock(data);
    }
    GlobalFree(data);
}

// A handle the record could not carry, as this process gave it.
void FreeGiven(UINT id, HANDLE data) {
    switch (GetObjectType(data)) {
    case 0:
        break;
    case OBJ_ENHMETAFILE:
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
        return;
    default:
        // Objects under other numbers belong to the program (it may still be drawing with them).
        if (id == CF_BITMAP || id == CF_DSPBITMAP || id == CF_PALETTE ||
            (id >= CF_GDIOBJFIRST && id <= CF_GDIOBJLAST))
            DeleteObject(data);
        return;
    }
    if (id >= CF_PRIVATEFIRST && id <= CF_PRIVATELAST) return; // the owner frees these
    if (id == CF_METAFILEPICT || id == CF_DSPMETAFILEPICT)
        FreePicture(data);
    else
        GlobalFree(data);
}

void Release(Held& h) {
    HANDLE data = h.data;
    h.data = nullptr;
    if (!data) return;
    switch (h.kind) {
    case ClipKind::Memory:
        // The owner frees its private data; our copy of another program's is ours.
        if (!h.made && h.format >= CF_PRIVATEFIRST && h.format <= CF_PRIVATELAST) return;
        GlobalFree(data);
        return;
    case ClipKind::MetafilePict:
        FreePicture(data);
        return;
    case ClipKind::Bitmap:
    case ClipKind::Palette:
        DeleteObject(data);
        return;
    case ClipKind::Promised:
    case ClipKind::Local:
        FreeGiven(h.format, data);
        return;
    }
}

// The state of this process for the data root in use (tests move it between runs).
Local& Current() {
    Local& l = Here();
    if (l.root != DataRoot()) {
        if (l.openFd >= 0) ::close(l.openFd);
        bool failOpen = l.failOpen;
        l = Local{};
        l.root = DataRoot();
        l.failOpen = failOpen;
    }
    return l;
}

ClipBoard Load() {
    ClipBoard b;
    std::string bytes;
    int err = 0;
    if (ReadWholeFile(Folder() + "/board", bytes, err)) ParseClipBoard(bytes, b);
    return b;
}

// Lets the display bring in text another of its clients copied before the clipboard is read.
void BeforeReading() {
    if (const auto& reading = GetDisplayHooks().clipboardReading) reading();
}

// Frees what this process holds of data that is no longer on the clipboard.
void Sync(const ClipBoard& b) {
    Local& l = Current();
    bool emptied = l.known && l.generation != b.generation;
    l.known = true;
    l.generation = b.generation;
    std::vector<Held> keep;
    for (Held& h : l.held) {
        auto it = std::find_if(b.formats.begin(), b.formats.end(), [&](const ClipEntry& e) {
            return e.format == (h.from ? h.from : h.format) && e.serial == h.serial;
        });
        if (emptied || it == b.formats.end())
            Release(h);
        else
            keep.push_back(h);
    }
    l.held.swap(keep);
}

ClipBoard Read() {
    ClipBoard b = Load();
    Sync(b);
    return b;
}

// Changes the record under its lock: `change` edits it and says whether to write it back.
template <class F> bool Change(F change) {
    std::error_code ec;
    std::filesystem::create_directories(Folder(), ec);
    StoreLock lock(Folder() + "/board.lock");
    if (!lock.held()) return false;
    ClipBoard b = Load();
    if (!change(b)) return true;
    int err = 0;
    // Replaced whole, never half written; a clipboard need not outlive the machine's power.
    return WriteFileAtomically(Folder() + "/board", WriteClipBoard(b), err, false);
}

const ClipEntry* Find(const ClipBoard& b, UINT format) {
    for (const ClipEntry& e : b.formats)
        if (e.format == format) return &e;
    return nullptr;
}

Held* FindHeld(UINT format) {
    for (Held& h : Current().held)
        if (h.format == format) return &h;
    return nullptr;
}

bool IsLocalWindow(uint32_t value) {
    return value && Get(HandleFrom<HWND>(value)) != nullptr;
}

void PutI32(std::string& s, int32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// The record's form of a handle given to SetClipboardData.
ClipEntry Capture(UINT format, HANDLE data) {
    ClipEntry e;
    e.format = format;
    if (!data) return e;
    auto local = [&] {
        e.kind = ClipKind::Local;
        e.pid = static_cast<uint32_t>(::getpid());
        e.handle = HandleValue(data);
        e.bytes.clear();
        return e;
    };
    switch (format) {
    case CF_BITMAP:
    case CF_DSPBITMAP: {
        BITMAP bm{};
        if (GetObjectA(data, sizeof bm, &bm) != sizeof bm) return local();
        LONG size = bm.bmWidthBytes * bm.bmHeight;
        std::string bits(static_cast<size_t>(size), '\0');
        if (size > 0 && GetBitmapBits(static_cast<HBITMAP>(data), size, bits.data()) != size) return local();
        e.kind = ClipKind::Bitmap;
        PutI32(e.bytes, bm.bmWidth);
        PutI32(e.bytes, bm.bmHeight);
        PutI32(e.bytes, bm.bmPlanes);
        PutI32(e.bytes, bm.bmBitsPixel);
        e.bytes += bits;
        return e;
    }
    case CF_PALETTE: {
        UINT n = GetPaletteEntries(static_cast<HPALETTE>(data), 0, 0, nullptr);
        std::vector<PALETTEENTRY> entries(n);
        if (n && GetPaletteEntries(static_cast<HPALETTE>(data), 0, n, entries.data()) != n) return local();
        e.kind = ClipKind::Palette;
        for (const PALETTEENTRY& p : entries) {
            e.bytes.push_back(static_cast<char>(p.peRed));
            e.bytes.push_back(static_cast<char>(p.peGreen));
            e.bytes.push_back(static_cast<char>(p.peBlue));
            e.bytes.push_back(static_cast<char>(p.peFlags));
        }
        return e;
    }
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT: {
        auto* mfp = static_cast<const METAFILEPICT*>(GlobalLock(data));
        if (!mfp || GlobalSize(data) < sizeof(METAFILEPICT)) {
            if (mfp) GlobalUnlock(data);
            return local();
        }
        METAFILEPICT pict = *mfp;
        GlobalUnlock(data);
        UINT size = pict.hMF ? GetMetaFileBitsEx(pict.hMF, 0, nullptr) : 0;
        std::string bits(size, '\0');
        if (size && GetMetaFileBitsEx(pict.hMF, size, bits.data()) != size) return local();
        e.kind = ClipKind::MetafilePict;
        PutI32(e.bytes, pict.mm);
        PutI32(e.bytes, pict.xExt);
        PutI32(e.bytes, pict.yExt);
        e.bytes += bits;
        return e;
    }
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE:
        return local();
    default:
        break;
    }
    if (GetObjectType(data) != 0) return local();
    const void* p = GlobalLock(data);
    if (!p) return local();
    e.kind = ClipKind::Memory;
    e.bytes.assign(static_cast<const char*>(p), GlobalSize(data));
    GlobalUnlock(data);
    return e;
}

HGLOBAL GlobalCopy(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size ? size : 1);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (size) std::memcpy(p, bytes, size);
    GlobalUnlock(h);
    return h;
}

// A handle of this process made from the record's form; null when there is none here.
HANDLE Materialize(const ClipEntry& e) {
    support::ByteReader in(e.bytes.data(), e.bytes.size());
    switch (e.kind) {
    case ClipKind::Promised:
        return nullptr;
    case ClipKind::Local:
        return nullptr; // only the process that set it has it, as data it holds
    case ClipKind::Memory:
        return GlobalCopy(e.bytes.data(), e.bytes.size());
    case ClipKind::Bitmap: {
        int32_t w = in.I32(), h = in.I32(), planes = in.I32(), bpp = in.I32();
        if (!in.ok() || w <= 0 || h <= 0 || planes != 1 || bpp <= 0 || bpp > 32) return nullptr;
        size_t row = ((static_cast<size_t>(w) * static_cast<size_t>(bpp) + 15) / 16) * 2;
        if (in.remaining() / row < static_cast<size_t>(h)) return nullptr;
        return CreateBitmap(w, h, 1, static_cast<UINT>(bpp), in.data() + in.offset());
    }
    case ClipKind::Palette: {
        size_t n = e.bytes.size() / 4;
        if (n == 0 || n > 256) return nullptr;
        std::vector<uint8_t> block(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
        auto* pal = reinterpret_cast<LOGPALETTE*>(block.data());
        pal->palVersion = 0x300;
        pal->palNumEntries = static_cast<WORD>(n);
        for (size_t i = 0; i < n; ++i) {
            pal->palPalEntry[i].peRed = in.U8();
            pal->palPalEntry[i].peGreen = in.U8();
            pal->palPalEntry[i].peBlue = in.U8();
            pal->palPalEntry[i].peFlags = in.U8();
        }
        return CreatePalette(pal);
    }
    case ClipKind::MetafilePict: {
        METAFILEPICT pict{};
        pict.mm = in.I32();
        pict.xExt = in.I32();
        pict.yExt = in.I32();
        if (!in.ok()) return nullptr;
        if (in.remaining()) {
            pict.hMF = SetMetaFileBitsEx(static_cast<UINT>(in.remaining()), in.data() + in.offset());
            if (!pict.hMF) return nullptr;
        }
        HGLOBAL h = GlobalCopy(&pict, sizeof pict);
        if (!h && pict.hMF) DeleteMetaFile(pict.hMF);
        return h;
    }
    }
    return nullptr;
}

// Asks the owner to render (format, or kRenderingAll): while it does, its SetClipboardData
// calls fill the promised formats whether or not it has the clipboard open.
void AskOwner(HWND owner, uint32_t what) {
    Local& l = Current();
    Change([&](ClipBoard& b) {
        b.rendering = what;
        return true;
    });
    l.rendering = true;
    if (what == kRenderingAll)
        SendMessageA(owner, WM_RENDERALLFORMATS, 0, 0);
    else
        SendMessageA(owner, WM_RENDERFORMAT, what, 0);
    l.rendering = false;
    Change([&](ClipBoard& b) {
        b.rendering = 0;
        return true;
    });
}

// The formats as programs see them: those put on the board, then those that can be made.
std::vector<UINT> ListedFormats(const ClipBoard& b) {
    std::vector<UINT> all;
    for (const ClipEntry& e : b.formats)
        all.push_back(e.format);
    for (uint32_t f : SynthesizedFormats(b))
        all.push_back(f);
    return all;
}

// A format made from another on the board; held like data read from the record, and made again
// only when the source's data changes.
HANDLE SynthesizedData(const ClipBoard& b, UINT format) {
    UINT from = SynthesisSource(b, format);
    if (!from) return nullptr;
    HANDLE source = GetClipboardData(from);
    ClipBoard now = Read(); // the source may have been rendered just now
    const ClipEntry* e = Find(now, from);
    if (!source || !e) return nullptr;
    if (Held* h = FindHeld(format); h && h->from == from && h->serial == e->serial) return h->data;
    HANDLE data = Synthesize(format, from, source);
    if (!data) return nullptr;
    // A made bitmap is a GDI object; every other made format is a memory block.
    ClipKind kind = format == CF_BITMAP ? ClipKind::Bitmap : ClipKind::Memory;
    if (Held* h = FindHeld(format)) {
        Release(*h);
        *h = Held{format, e->serial, data, kind, true, from};
    } else {
        Current().held.push_back(Held{format, e->serial, data, kind, true, from});
    }
    return data;
}

void CloseHere(Local& l) {
    if (l.openFd >= 0) ::close(l.openFd); // closing releases the lock
    l.openFd = -1;
    l.opener = nullptr;
}

} // namespace

void ClipboardWindowLeaving(HWND hwnd) {
    Local& l = Current();
    if (l.mayOwn) {
        ClipBoard b = Read();
        if (b.owner == HandleValue(hwnd)) {
            bool promised = std::any_of(b.formats.begin(), b.formats.end(),
                                        [](const ClipEntry& e) { return e.kind == ClipKind::Promised; });
            if (promised) AskOwner(hwnd, kRenderingAll);
            // What the owner did not render is gone.
            Change([&](ClipBoard& b2) {
                if (b2.owner != HandleValue(hwnd)) return false;
                std::erase_if(b2.formats, [](const ClipEntry& e) { return e.kind == ClipKind::Promised; });
                b2.owner = 0;
                return true;
            });
        }
    }
    if (l.openFd >= 0 && l.opener == hwnd) {
        Change([&](ClipBoard& b) {
            b.opener = 0;
            return true;
        });
        CloseHere(l);
    }
}

} // namespace standin::user

namespace standin {
void SetClipboardFailure(bool fail) {
    user::Current().failOpen = fail;
}

void ForgetClipboard() {
    user::Local& l = user::Here();
    for (user::Held& h : l.held)
        user::Release(h);
    if (l.openFd >= 0) ::close(l.openFd);
    l = user::Local{};
}
} // namespace standin

using namespace standin;
using namespace standin::user;

BOOL OpenClipboard(HWND hWndNewOwner) {
    Local& l = Current();
    if (l.failOpen || (hWndNewOwner && !IsWindow(hWndNewOwner))) return Fail(ERROR_ACCESS_DENIED);
    if (l.openFd >= 0) {
        if (l.opener != hWndNewOwner) return Fail(ERROR_ACCESS_DENIED);
        return TRUE;
    }
    BeforeReading();
    std::error_code ec;
    std::filesystem::create_directories(Folder(), ec);
    int fd = ::open((Folder() + "/open.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(ERROR_ACCESS_DENIED);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Fail(ERROR_ACCESS_DENIED); // another program has it open
    }
    l.openFd = fd;
    l.opener = hWndNewOwner;
    if (!Change([&](ClipBoard& b) {
            b.opener = HandleValue(hWndNewOwner);
            return true;
        })) {
        CloseHere(l);
        return Fail(ERROR_ACCESS_DENIED);
    }
    return TRUE;
}

BOOL CloseClipboard() {
    Local& l = Current();
    if (l.openFd < 0) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    Change([&](ClipBoard& b) {
        b.opener = 0;
        return true;
    });
    CloseHere(l);
    return TRUE;
}

BOOL EmptyClipboard() {
    Local& l = Current();
    if (l.openFd < 0) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    HWND old = HandleFrom<HWND>(Read().owner);
    if (old && IsWindow(old)) SendMessageA(old, WM_DESTROYCLIPBOARD, 0, 0);
    uint32_t generation = 0;
    if (!Change([&](ClipBoard& b) {
            b.formats.clear();
            b.owner = HandleValue(l.opener);
            b.rendering = 0;
            ++b.serial;
            generation = ++b.generation;
            return true;
        }))
        return Fail(ERROR_ACCESS_DENIED);
    for (Held& h : l.held)
        Release(h);
    l.held.clear();
    l.known = true;
    l.generation = generation;
    if (l.opener) l.mayOwn = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    Local& l = Current();
    if (!uFormat) return Fail(ERROR_INVALID_PARAMETER);
    ClipBoard now = Read();
    // Outside rendering, the data goes in only while the window that owns the clipboard has it
    // open; while the owner renders, its process may fill in what it promised.
    bool opened = l.openFd >= 0 && now.owner && now.owner == HandleValue(l.opener);
    bool rendering = now.rendering && IsLocalWindow(now.owner);
    if (!opened && !rendering) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    ClipEntry entry = Capture(uFormat, hMem);
    if (!RegisteredMessageName(uFormat, entry.name)) entry.name.clear();
    if (entry.name.size() > 255) entry.name.resize(255);
    bool stored = Change([&](ClipBoard& b) {
        entry.serial = ++b.serial;
        auto it = std::find_if(b.formats.begin(), b.formats.end(),
                               [&](const ClipEntry& e) { return e.format == uFormat; });
        if (it != b.formats.end())
            *it = entry;
        else
            b.formats.push_back(entry);
        return true;
    });
    if (!stored) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (Held* h = FindHeld(uFormat)) {
        if (h->data != hMem) Release(*h);
        *h = Held{uFormat, entry.serial, hMem, entry.kind};
    } else {
        l.held.push_back(Held{uFormat, entry.serial, hMem, entry.kind});
    }
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
    Local& l = Current();
    if (l.openFd < 0) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    ClipBoard b = Read();
    const ClipEntry* e = Find(b, uFormat);
    if (!e) return SynthesizedData(b, uFormat);
    if (e->kind == ClipKind::Promised) {
        HWND owner = HandleFrom<HWND>(b.owner);
        if (!owner || l.rendering || !IsWindow(owner)) return nullptr;
        AskOwner(owner, uFormat);
        b = Read();
        e = Find(b, uFormat);
        if (!e || e->kind == ClipKind::Promised) return nullptr;
    }
    if (Held* h = FindHeld(uFormat); h && h->serial == e->serial) return h->data;
    HANDLE data = Materialize(*e);
    if (!data) return nullptr;
    if (Held* h = FindHeld(uFormat)) {
        Release(*h);
        *h = Held{uFormat, e->serial, data, e->kind, true};
    } else {
        l.held.push_back(Held{uFormat, e->serial, data, e->kind, true});
    }
    return data;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    BeforeReading();
    ClipBoard b = Read();
    return Find(b, format) != nullptr || SynthesisSource(b, format) != 0;
}

UINT EnumClipboardFormats(UINT format) {
    if (Current().openFd < 0) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    std::vector<UINT> all = ListedFormats(Read());
    SetLastError(ERROR_SUCCESS);
    if (format == 0) return all.empty() ? 0 : all.front();
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i] == format) return all[i + 1];
    return 0;
}

int CountClipboardFormats() {
    return static_cast<int>(ListedFormats(Read()).size());
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat) {
    return RegisterWindowMessageA(lpszFormat);
}

int GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
    std::string name;
    if (!lpszFormatName || cchMaxCount <= 0) return 0;
    if (!RegisteredMessageName(format, name)) {
        // A format another program registered and put on the clipboard.
        ClipBoard b = Read();
        const ClipEntry* e = format >= 0xC000 ? Find(b, format) : nullptr;
        if (!e || e->name.empty()) return 0;
        name = e->name;
    }
    int n = std::min<int>(static_cast<int>(name.size()), cchMaxCount - 1);
    std::copy(name.begin(), name.begin() + n, lpszFormatName);
    lpszFormatName[n] = 0;
    return n;
}

HWND GetClipboardOwner() {
    return HandleFrom<HWND>(Read().owner);
}

HWND GetOpenClipboardWindow() {
    Local& l = Current();
    if (l.openFd >= 0) return l.opener;
    // The record names the opener; the lock says whether it still has the clipboard open.
    int fd = ::open((Folder() + "/open.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free ? nullptr : HandleFrom<HWND>(Read().opener);
}

// Read from the record's header alone, each time: a caller that asks often (the presenter's
// bridge) pays one small read, and sees every change whichever process made it.
DWORD GetClipboardSequenceNumber() {
    int fd = ::open((Folder() + "/board").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char head[16];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof head)) return 0;
    support::ByteReader in(head, sizeof head);
    if (in.U32() != kMagic || in.U32() != kVersion) return 0;
    in.U32(); // the generation
    return in.U32();
}
