// The field codec of rules files: every fixed record and every rule packet passes between its
// file bytes (little-endian, packed) and its record in memory through a list of field
// descriptors. The codec is the one place that knows a field's width in the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rulesmith {

// File widths: 1/2/4 for the plain types, 3 for the 24-bit ones; arrays are count elements.
// Memory widths: 1 byte, 16-bit words for 2-3 and 9-10, 32-bit words for 4-7 and 11-14.
enum FieldType : uint8_t {
    kFieldEnd = 0,
    kFieldByte = 1,
    kFieldInt16 = 2,
    kFieldUint16 = 3,
    kFieldInt32 = 4,
    kFieldUint32 = 5,
    kFieldInt24 = 6,  // decoding copies bit 23 into the top byte
    kFieldUint24 = 7, // decoding leaves the top byte 0
    kFieldBytes = 8,  // raw bytes (texts of fixed or given length)
    kFieldInt16Array = 9,
    kFieldUint16Array = 10,
    kFieldInt32Array = 11,
    kFieldUint32Array = 12,
    kFieldInt24Array = 13,
    kFieldUint24Array = 14,
    kFieldPlaceholder = 15, // 4 bytes written (the word pointed at, or 0); nothing read
    kFieldTypeCount = 16,
};

// One field: its type, its byte offset in the file buffer, the address of the field in memory
// (may be unaligned; may be null only for a placeholder) and, for types 8 to 14, the element
// count. A list ends with a descriptor of type kFieldEnd.
struct FieldDesc {
    uint8_t type;
    uint32_t fileOffset;
    void* memory;
    uint32_t count;
};

// Copies each field of the list from `file` (fileSize bytes) into memory. Returns 0, or 13 for
// an unknown field type or a field that does not lie within the file buffer: the fields before
// it stay copied, the rest are not touched. A count of 0 copies nothing.
int DecodeFields(const uint8_t* file, size_t fileSize, const FieldDesc* list);
// Writes each field of the list from memory into `file`; 0, or 13 as above.
int EncodeFields(uint8_t* file, size_t fileSize, const FieldDesc* list);

// The bytes a field takes in the file (0 for an unknown type).
size_t FieldFileSize(uint8_t type, uint32_t count);

} // namespace rulesmith
