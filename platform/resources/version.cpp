// Version records: GetFileVersionInfoSize/GetFileVersionInfo copy a module's VS_VERSIONINFO
// resource (UTF-16 keys and values, as Windows keeps it) and append a cp1252 copy area, in
// which the string values that VerQueryValueA hands out are laid at half their offset.
#include "support/bytes.h"
#include "detail/raise.h"
#include "win32/resources.h"
#include "detail/modules.h"
#include "win32/standin.h"

#include <cstring>
#include <string>
#include <vector>

using standin::Fail;

namespace {

// Marks a buffer whose cp1252 area has been filled.
constexpr BYTE kAnsiMark[4] = {'A', 'N', 'S', 'I'};

DWORD Align4(DWORD n) {
    return (n + 3) & ~3u;
}

bool ReadVersionResource(LPCSTR file, std::vector<BYTE>* out) {
    bool found = false;
    bool any = standin::WithModuleFileResources(file, [&](const standin::ResourceTables& tables) {
        for (const SuiteResourceTable* table : tables) {
            for (DWORD i = 0; i < table->count && !found; ++i) {
                const SuiteResource& r = table->entries[i];
                if (!r.typeName && r.typeId == 16 && r.size >= 6) {
                    out->assign(r.data, r.data + r.size);
                    found = true;
                }
            }
        }
    });
    if (!any) return Fail(ERROR_FILE_NOT_FOUND);
    if (!found) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    // The record's own length bounds it.
    DWORD length = support::ByteReader(*out).U16();
    if (length < 6 || length > out->size()) return Fail(ERROR_INVALID_DATA);
    out->resize(length);
    return true;
}

DWORD TotalSize(DWORD recordSize) {
    return Align4(recordSize) + 4 + Align4(recordSize / 2 + 2);
}

// One node of the record: header, key, value and where its children lie. Offsets are from the
// start of the record; false when the node does not fit in [at, limit).
struct Node {
    DWORD at = 0, end = 0;
    WORD valueLength = 0, type = 0;
    std::string key; // cp1252
    DWORD value = 0, children = 0;
};

bool ReadNode(const BYTE* block, DWORD at, DWORD limit, Node* node) {
    if (at > limit) return false;
    support::ByteReader in(block, limit);
    in.Seek(at);
    WORD length = in.U16();
    if (!in.ok() || length < 6 || length > limit - at) return false;
    in = support::ByteReader(block, at + length);
    in.Seek(at + 2);
    node->at = at;
    node->end = at + length;
    node->valueLength = in.U16();
    node->type = in.U16();
    node->key.clear();
    for (;;) {
        WORD c = in.U16();
        if (!in.ok()) return false;
        if (c == 0) break;
        unsigned char b = standin::UnicodeToCp1252(c);
        node->key.push_back(static_cast<char>(b ? b : '?'));
    }
    node->value = Align4(static_cast<DWORD>(in.offset()));
    DWORD valueBytes = node->type == 1 ? node->valueLength * 2u : node->valueLength;
    if (node->value + valueBytes > node->end) {
        // A node without a value may end right after its key.
        if (valueBytes != 0) return false;
        node->value = node->end;
    }
    node->children = Align4(node->value + valueBytes);
    return true;
}

bool SameText(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Writes the cp1252 copy of every text value (recursively) into the area at `ansi`.
void FillAnsi(const BYTE* block, DWORD at, DWORD limit, BYTE* ansi) {
    Node n;
    if (!ReadNode(block, at, limit, &n)) return;
    if (n.type == 1) {
        BYTE* dst = ansi + n.value / 2;
        support::ByteReader text(block, n.end);
        text.Seek(n.value);
        for (WORD i = 0; i < n.valueLength; ++i) {
            WORD c = text.U16();
            unsigned char b = standin::UnicodeToCp1252(c);
            dst[i] = c == 0 ? 0 : (b ? b : '?');
        }
        if (n.valueLength) dst[n.valueLength - 1] = 0;
    }
    for (DWORD child = n.children; child < n.end;) {
        Node c;
        if (!ReadNode(block, child, n.end, &c)) return;
        FillAnsi(block, child, n.end, ansi);
        child = Align4(c.end);
    }
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    std::vector<BYTE> record;
    if (!ReadVersionResource(lptstrFilename, &record)) return 0;
    return TotalSize(static_cast<DWORD>(record.size()));
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    std::vector<BYTE> record;
    if (!lpData) return Fail(ERROR_INVALID_PARAMETER);
    if (!ReadVersionResource(lptstrFilename, &record)) return FALSE;
    DWORD size = static_cast<DWORD>(record.size());
    auto* out = static_cast<BYTE*>(lpData);
    std::memcpy(out, record.data(), std::min(size, dwLen));
    if (dwLen < TotalSize(size)) return TRUE; // no room for the cp1252 copies: strings are not queried
    std::memset(out + size, 0, TotalSize(size) - size);
    BYTE* ansi = out + Align4(size) + 4;
    std::memcpy(out + Align4(size), kAnsiMark, 4);
    FillAnsi(out, 0, size, ansi);
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (!pBlock || !lpSubBlock || !lplpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    const auto* block = static_cast<const BYTE*>(pBlock);
    Node node;
    // The caller's block gives no size: its first word, the record's own length, bounds it.
    const DWORD length = support::ByteReader(block, 2).U16();
    if (!ReadNode(block, 0, length, &node)) return Fail(ERROR_INVALID_DATA);
    std::string_view path(lpSubBlock);
    while (!path.empty()) {
        while (!path.empty() && path.front() == '\\')
            path.remove_prefix(1);
        if (path.empty()) break;
        size_t sep = path.find('\\');
        std::string_view part = path.substr(0, sep);
        path = sep == std::string_view::npos ? std::string_view() : path.substr(sep);
        bool found = false;
        for (DWORD child = node.children; child < node.end;) {
            Node c;
            if (!ReadNode(block, child, node.end, &c)) break;
            if (SameText(c.key, part)) {
                node = c;
                found = true;
                break;
            }
            child = Align4(c.end);
        }
        if (!found) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    if (node.type != 1) {
        *lplpBuffer = const_cast<BYTE*>(block + node.value);
        if (puLen) *puLen = node.valueLength;
        return TRUE;
    }
    if (std::memcmp(block + Align4(length), kAnsiMark, 4) != 0) return Fail(ERROR_INVALID_DATA);
    *lplpBuffer = const_cast<BYTE*>(block + Align4(length) + 4 + node.value / 2);
    if (puLen) *puLen = node.valueLength;
    return TRUE;
}
