// Rule packets between their file form and their memory form. Every kind from 256 to 347 has a
// layout: its size in the file and in memory and its fields; four kinds are wider in memory
// (their words become 32-bit slots) and seven carry a variable tail whose length a field of
// the packet gives. Kinds outside 256-347 and a few within are dropped on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rulesmith {

constexpr uint16_t kFirstPacketKind = 256;
constexpr uint16_t kLastPacketKind = 347;

enum class PacketFate : uint8_t {
    Keep,
    Drop, // dropped on reading, refused on writing
    Skip, // dropped on reading, left out on writing (kind 260)
};

PacketFate FateOfKind(uint16_t kind);

// Checks a packet in the file (size word at least 5, at least its kind's fixed size, its tail
// within it, and within the `available` bytes) and gives its memory size. False when damaged.
bool FilePacketMemorySize(const uint8_t* file, size_t available, uint16_t& memSize);
// Decodes a checked file packet into `mem` (memSize bytes, zero-filled) and sets its size word
// to the memory size. False on a codec failure.
bool DecodePacket(const uint8_t* file, size_t available, uint8_t* mem, uint16_t memSize);

// The file size of a packet in memory (its kind's layout, its tail); false when the packet does
// not fit in `available` bytes or its kind is refused.
bool MemoryPacketFileSize(const uint8_t* mem, size_t available, uint16_t& fileSize);
// Appends the file form of a memory packet to `out`, its size word the file size.
bool EncodePacket(const uint8_t* mem, size_t available, std::vector<uint8_t>& out);

} // namespace rulesmith
