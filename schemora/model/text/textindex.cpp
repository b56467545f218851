// Watched texts and the index that files them by name key.
#include "text/textindex.h"

#include "text/containers.h"

namespace {

// Each ASCII unit as the key takes it (letters in upper case), made once.
struct AsciiKeyUnits {
    uint8_t units[128];
    // The whole table is computed at compile time. 'a' (97) and 'A' (65) both map to 65, while
    // digits and punctuation map to themselves.
    constexpr AsciiKeyUnits() : units() {
        for (int u = 0; u < 128; ++u)
            units[u] = static_cast<uint8_t>(u >= 'a' && u <= 'z' ? u - 32 : u);
    }
};
constexpr AsciiKeyUnits kAsciiKeyUnits;

} // namespace

// The length and the ASCII units without case; every other unit counts alike, since those
// comparers fold units outside ASCII to units outside ASCII.
uint64_t NameKey(const XText& name) {
    // The length asked once: it is a virtual call.
    return NameKey(name.Data(), name.Length());
}

// The length seeds the hash and each unit is then xored in and multiplied, so order matters as
// well as content. "Ab" and "AB" give one key; "A" and "AB" start from different seeds.
uint64_t NameKey(const uint16_t* units, uint16_t length) {
    uint64_t key = 14695981039346656037ull ^ length;
    auto unit = [](uint16_t u) -> uint64_t { return u < 0x80 ? kAsciiKeyUnits.units[u] : 0x80; };
    // Four units a turn: the loop's own upkeep was a third of its work.
    const uint16_t* end = units + length;
    for (; end - units >= 4; units += 4) {
        key = (key ^ unit(units[0])) * 1099511628211ull;
        key = (key ^ unit(units[1])) * 1099511628211ull;
        key = (key ^ unit(units[2])) * 1099511628211ull;
        key = (key ^ unit(units[3])) * 1099511628211ull;
    }
    // Takes the zero to three units left over: a name of seven has one turn above and three here.
    for (; units != end; ++units)
        key = (key ^ unit(*units)) * 1099511628211ull;
    return key;
}

// --- WatchedText --------------------------------------------------------------------------------

WatchedText::~WatchedText() {
    // Leaving the index needs only the stored key and links, not the units, and those members are
    // still intact here.
    if (watcher_) watcher_->TextGone(this);
}

// Like the edits below, this reports first and then lets the base do the work. A second report for
// a text already stale returns at once, so nested edits do no harm.
XString& WatchedText::Clear() {
    Changing();
    return XString::Clear();
}

XString& WatchedText::Truncate(uint16_t length) {
    Changing();
    return XString::Truncate(length);
}

XString& WatchedText::SetType(const XSFormat* type) {
    Changing();
    return XString::SetType(type);
}

uint16_t* WatchedText::Reserve(uint32_t bytes) {
    Changing();
    return XString::Reserve(bytes);
}

uint16_t WatchedText::Resync() {
    Changing();
    return XString::Resync();
}

uint16_t WatchedText::SetLength(uint16_t length) {
    Changing();
    return XString::SetLength(length);
}

bool WatchedText::Append(const XText& other) {
    Changing();
    return XString::Append(other);
}

bool WatchedText::AppendText(const XSFormat* type, const void* text) {
    Changing();
    return XString::AppendText(type, text);
}

void WatchedText::Remove(uint16_t start, uint16_t count) {
    Changing();
    XString::Remove(start, count);
}

void WatchedText::TrimLeading(const XSType* type) {
    Changing();
    XString::TrimLeading(type);
}

// --- TextIndex ----------------------------------------------------------------------------------

TextIndex::~TextIndex() {
    Clear();
}

// Filed and stale texts sit in separate chains, so both are walked. Old keys and links may stay in
// the texts, since filing overwrites them.
void TextIndex::Clear() {
    for (Slot& slot : slots_)
        for (WatchedText* text = slot.head; text; text = text->next_)
            text->SetWatcher(nullptr);
    for (WatchedText* text = stale_; text; text = text->next_) {
        text->SetWatcher(nullptr);
        text->stale_ = false;
    }
    Abandon();
    abandoned_ = false; // every text let go already
}

void TextIndex::Abandon() {
    slots_.clear();
    // Home must not run with this shift, as shifting 64 bits by 64 is undefined. Lookups therefore
    // test for an empty table first, and File grows it before calling Find.
    shift_ = 64;
    taken_ = 0;
    stale_ = nullptr;
    count_ = 0;
    abandoned_ = true;
}

void TextIndex::Add(WatchedText& text) {
    // The former watcher must let go before filing overwrites the key and links it needs to unlink
    // the text.
    if (text.Watcher() && text.Watcher() != this) text.Watcher()->TextGone(&text);
    if (Contains(text)) return;
    text.key_ = NameKey(text);
    text.stale_ = false;
    File(&text);
    text.SetWatcher(this);
    ++count_;
}

void TextIndex::Remove(WatchedText& text) {
    if (!Contains(text)) return;
    // After Abandon the neighbours in the chain may already be deleted, so only the text's own
    // watcher is cleared.
    if (abandoned_) {
        text.SetWatcher(nullptr);
        return;
    }
    if (text.stale_) {
        (text.previous_ ? text.previous_->next_ : stale_) = text.next_;
        if (text.next_) text.next_->previous_ = text.previous_;
        text.stale_ = false;
    } else {
        Unfile(&text);
    }
    text.SetWatcher(nullptr);
    --count_;
}

void TextIndex::Prefetch(const uint64_t* keys, size_t count) const {
    if (slots_.empty()) return;
    // As many slots on their way at a time as a core has misses outstanding.
    constexpr size_t kAhead = 8;
    // The extra eight turns drain the tail: with three keys, turns 0 to 2 ask for slots and turns
    // 8 to 10 for texts.
    for (size_t i = 0; i < count + kAhead; ++i) {
        if (i < count) PrefetchSlot(keys[i]);
        if (i < kAhead) continue;
        if (const WatchedText* text = FirstFiled(keys[i - kAhead])) {
            const char* at = reinterpret_cast<const char*>(text);
            for (size_t offset = 0; offset < 192; offset += 64)
                __builtin_prefetch(at + offset);
        }
    }
}

// Linear probing that wraps by the mask. It ends because a quarter of the slots at least stay
// free, and it needs a table that isn't empty.
size_t TextIndex::Find(uint64_t key) const {
    size_t mask = slots_.size() - 1;
    size_t i = Home(key);
    while (slots_[i].head && slots_[i].key != key)
        i = (i + 1) & mask;
    return i;
}

void TextIndex::Grow() const {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2, Slot{0, nullptr});
    old.swap(slots_);
    // The shift keeps the top bits of the product: 16 slots give 60, hence homes 0 to 15. It must
    // be set before Find places the old slots, whose chains move whole.
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(slots_.size()));
    for (const Slot& slot : old)
        if (slot.head) slots_[Find(slot.key)] = slot;
}

void TextIndex::File(WatchedText* text) const {
    // Of 16 slots 12 may be taken; filing with 12 taken doubles the table (52 > 48). This comes
    // before Find because growing moves the slots.
    if ((taken_ + 1) * 4 > slots_.size() * 3) Grow();
    Slot& slot = slots_[Find(text->key_)];
    text->previous_ = nullptr;
    text->next_ = slot.head;
    if (slot.head)
        slot.head->previous_ = text;
    else
        ++taken_;
    slot = {text->key_, text};
}

void TextIndex::Unfile(WatchedText* text) const {
    if (text->next_) text->next_->previous_ = text->previous_;
    // Only a chain's first text is named by its slot, so removing a later one needs no lookup.
    if (text->previous_) {
        text->previous_->next_ = text->next_;
        return;
    }
    size_t i = Find(text->key_);
    if ((slots_[i].head = text->next_)) return;
    // The key's last text: its slot empties.
    ProbeTableErase(
        slots_, i, [](const Slot& slot) { return slot.head != nullptr; },
        [this](const Slot& slot) { return Home(slot.key); }, Slot{0, nullptr});
    --taken_;
}

// Unfiling relies on the key the text was filed under, so that key stays until Refile. The count
// stays too, as a stale text still belongs to the index.
void TextIndex::TextChanging(WatchedText* text) {
    if (abandoned_) {
        Remove(*text);
        return;
    }
    if (!Contains(*text) || text->stale_) return;
    Unfile(text);
    text->stale_ = true;
    text->previous_ = nullptr;
    text->next_ = stale_;
    if (stale_) stale_->previous_ = text;
    stale_ = text;
}

void TextIndex::Refile() const {
    while (WatchedText* text = stale_) {
        // The next link is read before File overwrites it. However often a text changed since the
        // last lookup, it is hashed once here.
        stale_ = text->next_;
        text->key_ = NameKey(*text);
        text->stale_ = false;
        File(text);
    }
}
