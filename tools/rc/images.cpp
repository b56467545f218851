// BITMAP, ICON and CURSOR files: a .bmp becomes a packed DIB; an .ico or .cur file becomes one
// image resource per picture and a group directory that names them.
#include "layouts.h"

#include <fstream>
#include <sstream>

namespace rc {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path, const Location& at) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(at, "cannot read '" + path + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return {s.begin(), s.end()};
}

uint32_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | d[at + i];
    return v;
}

// Bytes of the DIB header and colour table at `at`, or 0 when they do not fit in `end`.
size_t DibHeaderSize(const std::vector<uint8_t>& d, size_t at, size_t end) {
    if (at + 4 > end) return 0;
    uint32_t headerSize = Le(d, at, 4);
    if (headerSize == 12) { // BITMAPCOREHEADER
        if (at + 12 > end) return 0;
        uint32_t bits = Le(d, at + 10, 2);
        size_t table = bits <= 8 ? (size_t(1) << bits) * 3 : 0;
        return at + 12 + table <= end ? 12 + table : 0;
    }
    if (headerSize < 40 || at + headerSize > end) return 0;
    uint32_t bits = Le(d, at + 14, 2);
    uint32_t compression = Le(d, at + 16, 4);
    uint32_t used = Le(d, at + 32, 4);
    if (bits > 32 || used > 256) return 0;
    size_t table = bits <= 8 ? (used ? used : (size_t(1) << bits)) * 4 : used * 4;
    if (headerSize == 40 && (compression == 3 || compression == 6))
        table += compression == 3 ? 12 : 16; // masks
    return at + headerSize + table <= end ? headerSize + table : 0;
}

} // namespace

std::vector<uint8_t> ReadBitmapFile(const std::string& path, const Location& at) {
    std::vector<uint8_t> d = ReadFile(path, at);
    if (d.size() < 14 + 12 || d[0] != 'B' || d[1] != 'M') throw Error(at, "'" + path + "' is not a BMP file");
    size_t header = DibHeaderSize(d, 14, d.size());
    uint32_t bitsAt = Le(d, 10, 4);
    if (header == 0 || bitsAt < 14 + header || bitsAt > d.size())
        throw Error(at, "'" + path + "' is a damaged BMP file");
    // A packed DIB has the bits right after the colour table, whatever gap the file left.
    std::vector<uint8_t> out(d.begin() + 14, d.begin() + 14 + header);
    out.insert(out.end(), d.begin() + bitsAt, d.end());
    return out;
}

IconGroup ReadIconFile(const std::string& path, bool cursor, const Location& at) {
    std::vector<uint8_t> d = ReadFile(path, at);
    const char* kind = cursor ? "cursor" : "icon";
    if (d.size() < 6 || Le(d, 0, 2) != 0 || Le(d, 2, 2) != (cursor ? 2u : 1u))
        throw Error(at, "'" + path + "' is not an " + std::string(cursor ? ".cur" : ".ico") + " file");
    uint32_t count = Le(d, 4, 2);
    if (count == 0 || 6 + size_t(count) * 16 > d.size())
        throw Error(at, "'" + path + "' is a damaged " + kind + " file");
    IconGroup g;
    g.cursor = cursor;
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = 6 + size_t(i) * 16;
        uint32_t size = Le(d, e + 8, 4), offset = Le(d, e + 12, 4);
        if (size < 12 || offset > d.size() || size > d.size() - offset)
            throw Error(at, "'" + path + "' is a damaged " + kind + " file");
        IconGroup::Entry entry{d[e], d[e + 1], d[e + 2], static_cast<uint16_t>(Le(d, e + 4, 2)),
                               static_cast<uint16_t>(Le(d, e + 6, 2))};
        bool png = d[offset] == 0x89 && d[offset + 1] == 'P';
        if (!png && !DibHeaderSize(d, offset, offset + size))
            throw Error(at, "'" + path + "' has a damaged image");
        IconImage image;
        if (cursor) {
            // The file keeps the hot spot where an icon has planes and bit count.
            image.data = {d[e + 4], d[e + 5], d[e + 6], d[e + 7]};
            entry.planes = png ? 1 : static_cast<uint16_t>(Le(d, offset + 12, 2));
            entry.bitCount = png ? 32 : static_cast<uint16_t>(Le(d, offset + 14, 2));
        } else if (!png && (entry.planes == 0 || entry.bitCount == 0)) {
            entry.planes = static_cast<uint16_t>(Le(d, offset + 12, 2));
            entry.bitCount = static_cast<uint16_t>(Le(d, offset + 14, 2));
        }
        image.data.insert(image.data.end(), d.begin() + offset, d.begin() + offset + size);
        g.images.push_back(std::move(image));
        g.entries.push_back(entry);
    }
    return g;
}

std::vector<uint8_t> IconGroup::Directory(uint16_t firstId) const {
    Bytes b;
    b.Word(0);
    b.Word(cursor ? 2 : 1);
    b.Word(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (cursor) {
            // CURSORDIR: width and height (of both masks) as words.
            uint32_t w = e.width ? e.width : 256, h = e.height ? e.height : 256;
            b.Word(w);
            b.Word(h * 2);
        } else {
            b.Byte(e.width);
            b.Byte(e.height);
            b.Byte(e.colors);
            b.Byte(0);
        }
        b.Word(e.planes);
        b.Word(e.bitCount);
        b.Dword(static_cast<uint32_t>(images[i].data.size()));
        b.Word(static_cast<uint32_t>(firstId + i));
    }
    return b.data;
}

} // namespace rc
