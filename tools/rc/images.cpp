// BITMAP, ICON and CURSOR files: a .bmp becomes a packed DIB; an .ico or .cur file becomes one
// image resource per picture and a group directory that names them.
#include "layouts.h"

#include <fstream>
#include <sstream>

namespace rc {
namespace {

// An icon or cursor file's directory entry.
constexpr size_t kIconDirEntry = 16;

std::vector<uint8_t> ReadFile(const std::string& path, const Location& at) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(at, "cannot read '" + path + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return {s.begin(), s.end()};
}

// Bytes of the DIB header and colour table at the start of `dib`, or 0 when they do not fit.
size_t DibHeaderSize(support::ByteReader dib) {
    uint32_t headerSize = dib.U32();
    if (headerSize == 12) { // BITMAPCOREHEADER
        dib.Skip(6);
        uint32_t bits = dib.U16();
        size_t table = bits <= 8 ? (size_t(1) << bits) * 3 : 0;
        return dib.ok() && 12 + table <= dib.size() ? 12 + table : 0;
    }
    if (headerSize < 40 || headerSize > dib.size()) return 0;
    dib.Skip(10);
    uint32_t bits = dib.U16();
    uint32_t compression = dib.U32();
    dib.Skip(12);
    uint32_t used = dib.U32();
    if (!dib.ok() || bits > 32 || used > 256) return 0;
    size_t table = bits <= 8 ? (used ? used : (size_t(1) << bits)) * 4 : used * 4;
    if (headerSize == 40 && (compression == 3 || compression == 6))
        table += compression == 3 ? 12 : 16; // masks
    return headerSize + table <= dib.size() ? headerSize + table : 0;
}

// Planes and bit count of a DIB with an info header (0 where the image does not hold them).
void DibDepth(support::ByteReader dib, uint16_t& planes, uint16_t& bitCount) {
    dib.Skip(12);
    planes = dib.U16();
    bitCount = dib.U16();
}

} // namespace

std::vector<uint8_t> ReadBitmapFile(const std::string& path, const Location& at) {
    std::vector<uint8_t> d = ReadFile(path, at);
    support::ByteReader in(d);
    if (in.U16() != 0x4D42 || d.size() < 14 + 12) throw Error(at, "'" + path + "' is not a BMP file");
    in.Skip(8);
    uint32_t bitsAt = in.U32();
    size_t header = DibHeaderSize(in.Sub(in.remaining()));
    if (header == 0 || bitsAt < 14 + header || bitsAt > d.size())
        throw Error(at, "'" + path + "' is a damaged BMP file");
    // A packed DIB has the bits right after the colour table, whatever gap the file left.
    std::vector<uint8_t> out(d.begin() + 14, d.begin() + 14 + static_cast<std::ptrdiff_t>(header));
    out.insert(out.end(), d.begin() + bitsAt, d.end());
    return out;
}

IconGroup ReadIconFile(const std::string& path, bool cursor, const Location& at) {
    std::vector<uint8_t> d = ReadFile(path, at);
    const char* kind = cursor ? "cursor" : "icon";
    support::ByteReader in(d);
    uint32_t reserved = in.U16(), type = in.U16(), count = in.U16();
    if (!in.ok() || reserved != 0 || type != (cursor ? 2u : 1u))
        throw Error(at, "'" + path + "' is not an " + std::string(cursor ? ".cur" : ".ico") + " file");
    if (count == 0 || !in.CountFits(count, kIconDirEntry))
        throw Error(at, "'" + path + "' is a damaged " + kind + " file");
    IconGroup g;
    g.cursor = cursor;
    for (uint32_t i = 0; i < count; ++i) {
        support::ByteReader e = in.Sub(kIconDirEntry);
        IconGroup::Entry entry{};
        entry.width = e.U8();
        entry.height = e.U8();
        entry.colors = e.U8();
        e.Skip(1);
        const uint8_t* planesOrHotSpot = e.Take(4);
        support::ByteReader fields(planesOrHotSpot, 4);
        entry.planes = fields.U16();
        entry.bitCount = fields.U16();
        uint32_t size = e.U32(), offset = e.U32();
        if (size < 12 || offset > d.size() || size > d.size() - offset)
            throw Error(at, "'" + path + "' is a damaged " + kind + " file");
        support::ByteReader picture = support::ByteReader(d).At(offset, size);
        bool png = d[offset] == 0x89 && d[offset + 1] == 'P';
        if (!png && !DibHeaderSize(picture)) throw Error(at, "'" + path + "' has a damaged image");
        IconImage image;
        if (cursor) {
            // The file keeps the hot spot where an icon has planes and bit count.
            image.data.assign(planesOrHotSpot, planesOrHotSpot + 4);
            entry.planes = 1;
            entry.bitCount = 32;
            if (!png) DibDepth(picture, entry.planes, entry.bitCount);
        } else if (!png && (entry.planes == 0 || entry.bitCount == 0)) {
            DibDepth(picture, entry.planes, entry.bitCount);
        }
        image.data.insert(image.data.end(), d.begin() + offset, d.begin() + offset + size);
        g.images.push_back(std::move(image));
        g.entries.push_back(entry);
    }
    return g;
}

std::vector<uint8_t> IconGroup::Directory(uint16_t firstId) const {
    Bytes b;
    b.U16(0);
    b.U16(cursor ? 2 : 1);
    b.U16(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (cursor) {
            // CURSORDIR: width and height (of both masks) as words.
            uint32_t w = e.width ? e.width : 256, h = e.height ? e.height : 256;
            b.U16(w);
            b.U16(h * 2);
        } else {
            b.U8(e.width);
            b.U8(e.height);
            b.U8(e.colors);
            b.U8(0);
        }
        b.U16(e.planes);
        b.U16(e.bitCount);
        b.U32(static_cast<uint32_t>(images[i].data.size()));
        b.U16(static_cast<uint32_t>(firstId + i));
    }
    return b.Take();
}

} // namespace rc
