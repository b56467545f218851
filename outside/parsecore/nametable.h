// The parser's sets of declared names in flat tables: the names side by side in one pool, and
// an open-addressed table of their hashes and numbers, so that a look compares hashes before it
// touches a name and a DTD of many thousand names costs no node (nor a free) for each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NameTable {
  public:
    // Asks for the name's slot ahead of an Insert a while later.
    void Prefetch(std::u16string_view name) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Hash(name) & mask_]);
    }
    // Adds the name unless it is there: its number (in the order added), and whether it is new.
    std::pair<uint32_t, bool> Insert(std::u16string_view name) {
        if ((Count() + 1) * 4 > slots_.size() * 3) Grow();
        uint32_t hash = Hash(name);
        size_t i = hash & mask_;
        for (; slots_[i].number != kFree; i = (i + 1) & mask_)
            if (slots_[i].hash == hash && Name(slots_[i].number) == name) return {slots_[i].number, false};
        uint32_t number = static_cast<uint32_t>(Count());
        slots_[i] = {hash, number};
        units_.append(name);
        ends_.push_back(units_.size());
        return {number, true};
    }
    bool Contains(std::u16string_view name) const {
        if (slots_.empty()) return false;
        uint32_t hash = Hash(name);
        for (size_t i = hash & mask_; slots_[i].number != kFree; i = (i + 1) & mask_)
            if (slots_[i].hash == hash && Name(slots_[i].number) == name) return true;
        return false;
    }
    std::u16string_view Name(uint32_t number) const {
        size_t start = number ? ends_[number - 1] : 0;
        return std::u16string_view(units_).substr(start, ends_[number] - start);
    }
    size_t Count() const { return ends_.size(); }

  private:
    static constexpr uint32_t kFree = UINT32_MAX; // a slot's number when it holds no name
    struct Slot {
        uint32_t hash;
        uint32_t number;
    };
    static uint32_t Hash(std::u16string_view name) {
        uint64_t h = std::hash<std::u16string_view>()(name);
        return static_cast<uint32_t>(h ^ (h >> 32));
    }
    void Grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2, Slot{0, kFree});
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.number == kFree) continue;
            size_t i = slot.hash & mask_;
            while (slots_[i].number != kFree)
                i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_; // a power of two of them, at most three quarters taken
    size_t mask_ = 0;
    std::u16string units_;     // every name, one after another
    std::vector<size_t> ends_; // where each name ends in units_
};
