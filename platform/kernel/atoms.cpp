// Atom tables, global and local: strings of up to 255 characters kept under 16-bit numbers
// 0xC000-0xFFFF, matched without regard to case (code page 1252 rules) and reference counted;
// integer atoms 1-0xBFFF ("#123" or MAKEINTATOM) are their own number and need no entry.
// The global table is per process here: there is no other process to share it with.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "charset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

using standin::Fail;

namespace {

constexpr ATOM kFirstString = 0xC000;
constexpr size_t kMaxName = 255;

struct Entry {
    std::string name;
    uint32_t references = 0;
};

bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (standin::charset::Upper(static_cast<unsigned char>(a[i])) !=
            standin::charset::Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What a name argument stands for: an integer atom, a string, or nothing valid.
struct Parsed {
    bool valid = false;
    ATOM integer = 0; // nonzero for an integer atom
};

Parsed Parse(LPCSTR text) {
    Parsed p;
    if ((reinterpret_cast<uintptr_t>(text) >> 16) == 0) { // MAKEINTATOM
        auto n = static_cast<ATOM>(reinterpret_cast<uintptr_t>(text));
        p.valid = n != 0 && n < kFirstString;
        p.integer = n;
        return p;
    }
    size_t length = std::strlen(text);
    if (length == 0 || length > kMaxName) return p;
    if (text[0] == '#' && length > 1 && std::strspn(text + 1, "0123456789") == length - 1) {
        unsigned long n = length - 1 > 5 ? 0x10000 : std::strtoul(text + 1, nullptr, 10);
        p.valid = n != 0 && n < kFirstString;
        p.integer = static_cast<ATOM>(n);
        return p;
    }
    p.valid = true;
    return p;
}

class AtomTable {
  public:
    ATOM Add(LPCSTR text) {
        Parsed p = Parse(text);
        if (!p.valid) return Fail(ERROR_INVALID_PARAMETER);
        if (p.integer) return p.integer;
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = FindLocked(text); it != entries_.end()) {
            ++it->second.references;
            return it->first;
        }
        ATOM atom = kFirstString;
        for (const auto& [used, entry] : entries_) { // the lowest free number
            if (used != atom) break;
            if (atom == 0xFFFF) return Fail(ERROR_NOT_ENOUGH_MEMORY);
            ++atom;
        }
        entries_[atom] = Entry{text, 1};
        return atom;
    }

    ATOM Find(LPCSTR text) {
        Parsed p = Parse(text);
        if (!p.valid) return Fail(ERROR_INVALID_PARAMETER);
        if (p.integer) return p.integer;
        std::lock_guard<std::mutex> g(lock_);
        auto it = FindLocked(text);
        if (it == entries_.end()) return Fail(ERROR_FILE_NOT_FOUND);
        return it->first;
    }

    UINT Name(ATOM atom, LPSTR buffer, int size) {
        if (!buffer || size <= 0) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::string name;
        if (atom == 0) return Fail(ERROR_INVALID_PARAMETER);
        if (atom < kFirstString) {
            name = "#" + std::to_string(atom);
        } else {
            std::lock_guard<std::mutex> g(lock_);
            auto it = entries_.find(atom);
            if (it == entries_.end()) return Fail(ERROR_INVALID_HANDLE);
            name = it->second.name;
        }
        size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
        return static_cast<UINT>(n);
    }

    ATOM Delete(ATOM atom) {
        if (atom < kFirstString) return 0; // integer atoms have nothing to delete
        std::lock_guard<std::mutex> g(lock_);
        auto it = entries_.find(atom);
        if (it == entries_.end()) return Fail(ERROR_INVALID_HANDLE, atom);
        if (--it->second.references == 0) entries_.erase(it);
        return 0;
    }

  private:
    std::map<ATOM, Entry>::iterator FindLocked(LPCSTR text) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (SameName(it->second.name, text)) return it;
        return entries_.end();
    }

    std::mutex lock_;
    std::map<ATOM, Entry> entries_;
};

AtomTable& GlobalTable() {
    static auto* table = new AtomTable;
    return *table;
}
AtomTable& LocalTable() {
    static auto* table = new AtomTable;
    return *table;
}

} // namespace

ATOM GlobalAddAtomA(LPCSTR lpString) {
    return GlobalTable().Add(lpString);
}
ATOM GlobalFindAtomA(LPCSTR lpString) {
    return GlobalTable().Find(lpString);
}
UINT GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize) {
    return GlobalTable().Name(nAtom, lpBuffer, nSize);
}
ATOM GlobalDeleteAtom(ATOM nAtom) {
    return GlobalTable().Delete(nAtom);
}

BOOL InitAtomTable(DWORD) {
    return TRUE;
}
ATOM AddAtomA(LPCSTR lpString) {
    return LocalTable().Add(lpString);
}
ATOM FindAtomA(LPCSTR lpString) {
    return LocalTable().Find(lpString);
}
UINT GetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize) {
    return LocalTable().Name(nAtom, lpBuffer, nSize);
}
ATOM DeleteAtom(ATOM nAtom) {
    return LocalTable().Delete(nAtom);
}
