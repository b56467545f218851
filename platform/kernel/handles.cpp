// The handle table: slots in fixed chunks that never move, with a free list; a value packs
// generation and slot. Changes take the table's lock; a look-up reads the slot without it, since
// every drawing call looks up several handles.
#include "detail/handles.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace standin {
namespace {

constexpr uint32_t kSlotBits = 20; // a million live handles
constexpr uint32_t kGenerationBits = 32 - kSlotBits - 2;
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSlots = 1u << kChunkBits;
constexpr uint32_t kChunks = (1u << kSlotBits) / kChunkSlots;

struct Slot {
    std::atomic<Object*> object{nullptr}; // owned while the slot is live
    std::atomic<uint32_t> generation{1};
};

struct Table {
    std::mutex lock;
    std::atomic<Slot*> chunks[kChunks] = {}; // made as slots are first needed, never freed
    uint32_t used = 0;                       // slots handed out so far
    std::vector<uint32_t> free;              // LIFO
};

// In line, like Lookup: every drawing call looks up a handle or several.
[[gnu::always_inline]] inline Table& table() {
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

// The slot a value names, while that slot is of the value's generation; its index in `slot`.
[[gnu::always_inline]] inline Slot* Lookup(const Table& t, uint32_t value, uint32_t& slot) {
    uint32_t generation;
    if (!Unpack(value, slot, generation)) return nullptr;
    Slot* chunk = t.chunks[slot >> kChunkBits].load(std::memory_order_acquire);
    if (!chunk) return nullptr;
    Slot* s = &chunk[slot & (kChunkSlots - 1)];
    return s->generation.load(std::memory_order_acquire) == generation ? s : nullptr;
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
        if (t.used >= (1u << kSlotBits) - 1) return 0;
        slot = t.used;
        std::atomic<Slot*>& chunk = t.chunks[slot >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Slot[kChunkSlots], std::memory_order_release);
        ++t.used;
    }
    Slot& s = t.chunks[slot >> kChunkBits].load(std::memory_order_relaxed)[slot & (kChunkSlots - 1)];
    uint32_t generation = s.generation.load(std::memory_order_relaxed);
    uint32_t value = Pack(slot, generation);
    if (value == 0xFFFFFFFCu) { // keep clear of INVALID_HANDLE_VALUE's neighbourhood
        generation = 1;
        value = Pack(slot, generation);
    }
    s.object.store(object.release(), std::memory_order_release);
    s.generation.store(generation, std::memory_order_release);
    return value;
}

Object* HandleObject(uint32_t value) {
    uint32_t slot;
    const Slot* s = Lookup(table(), value, slot);
    return s ? s->object.load(std::memory_order_acquire) : nullptr;
}

std::unique_ptr<Object> HandleRelease(uint32_t value) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t slot;
    Slot* s = Lookup(t, value, slot);
    if (!s) return nullptr;
    std::unique_ptr<Object> out(s->object.exchange(nullptr, std::memory_order_acq_rel));
    if (!out) return nullptr;
    s->generation.store((s->generation.load(std::memory_order_relaxed) % kGenerationMask) + 1,
                        std::memory_order_release);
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
    return t.used - t.free.size();
}

} // namespace standin
