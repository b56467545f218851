// The handle table: a slot vector with a free list; a value packs generation and slot.
#include "detail/handles.h"

#include <mutex>
#include <vector>

namespace standin {
namespace {

constexpr uint32_t kSlotBits = 20; // a million live handles
constexpr uint32_t kGenerationBits = 32 - kSlotBits - 2;
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;

struct Slot {
    std::unique_ptr<Object> object;
    uint32_t generation = 1;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<uint32_t> free; // LIFO
};

Table& table() {
    static Table* t = new Table; // lives to the end: handles may close during static destruction
    return *t;
}

uint32_t Pack(uint32_t slot, uint32_t generation) {
    return (generation << (kSlotBits + 2)) | ((slot + 1) << 2);
}

bool Unpack(uint32_t value, uint32_t& slot, uint32_t& generation) {
    if (value == 0 || (value & 3) != 0) return false;
    uint32_t s = (value >> 2) & ((1u << kSlotBits) - 1);
    if (s == 0) return false;
    slot = s - 1;
    generation = value >> (kSlotBits + 2);
    return true;
}

// The slot a value names, while that slot is of the value's generation; t.lock is held.
bool Lookup(const Table& t, uint32_t value, uint32_t& slot) {
    uint32_t generation;
    if (!Unpack(value, slot, generation)) return false;
    return slot < t.slots.size() && t.slots[slot].generation == generation;
}

} // namespace

uint32_t HandleInsert(std::unique_ptr<Object> object) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t slot;
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
    } else {
        if (t.slots.size() >= (1u << kSlotBits) - 1) return 0;
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& s = t.slots[slot];
    s.object = std::move(object);
    uint32_t value = Pack(slot, s.generation);
    if (value == 0xFFFFFFFCu) { // keep clear of INVALID_HANDLE_VALUE's neighbourhood
        s.generation = 1;
        value = Pack(slot, s.generation);
    }
    return value;
}

Object* HandleObject(uint32_t value) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t slot;
    return Lookup(t, value, slot) ? t.slots[slot].object.get() : nullptr;
}

std::unique_ptr<Object> HandleRelease(uint32_t value) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t slot;
    if (!Lookup(t, value, slot)) return nullptr;
    Slot& s = t.slots[slot];
    if (!s.object) return nullptr;
    std::unique_ptr<Object> out = std::move(s.object);
    s.generation = (s.generation % kGenerationMask) + 1;
    t.free.push_back(slot);
    return out;
}

bool HandleDestroy(uint32_t value) {
    std::unique_ptr<Object> object = HandleRelease(value);
    return object != nullptr; // destroyed here, outside the table lock
}

size_t HandleCount() {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.slots.size() - t.free.size();
}

} // namespace standin
