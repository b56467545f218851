// The clipboard's shared record: one file under the data root that every process of the root
// reads and replaces under a lock, so a copy in one program pastes in another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin::user {

// How a format's data is held in the record.
enum class ClipKind : uint32_t {
    Promised = 0,     // delayed rendering: the owner renders on request
    Memory = 1,       // the bytes of a global memory block
    MetafilePict = 2, // mapping mode, extents (32-bit each), then the metafile's bits
    Bitmap = 3,       // width, height, planes, bits per pixel (32-bit each), then the bits
    Palette = 4,      // the entries, 4 bytes each
    Local = 5,        // a handle that means something only in the process that set it
};

struct ClipEntry {
    uint32_t format = 0;
    ClipKind kind = ClipKind::Promised;
    uint32_t serial = 0; // changes whenever the format's data is set
    uint32_t pid = 0;    // Local: the process the handle belongs to
    uint32_t handle = 0; // Local: the handle
    std::string name;    // a registered format's name, so other programs can tell it
    std::string bytes;
};

struct ClipBoard {
    uint32_t generation = 0; // changes with every EmptyClipboard
    uint32_t serial = 0;     // the last serial handed out
    uint32_t owner = 0;      // window handles
    uint32_t opener = 0;
    uint32_t rendering = 0; // the format being rendered, kRenderingAll, or 0
    std::vector<ClipEntry> formats;
};

constexpr uint32_t kRenderingAll = 0xFFFFFFFFu;

// Reads a record written by WriteClipBoard; false (and an empty board) for damaged bytes.
bool ParseClipBoard(const std::string& bytes, ClipBoard& board);
std::string WriteClipBoard(const ClipBoard& board);

// Formats made from others on request (text of each kind, bitmaps and DIBs):
// the format on the board `format` would be made from, 0 when it is there itself or cannot be
// made; the formats that can be made, in the order they are listed after the real ones; and
// the made data, owned by the caller (null when the source cannot be converted).
uint32_t SynthesisSource(const ClipBoard& b, uint32_t format);
std::vector<uint32_t> SynthesizedFormats(const ClipBoard& b);
void* Synthesize(uint32_t format, uint32_t from, void* source);

} // namespace standin::user
