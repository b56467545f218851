// Lookups by name without walking a ring: WatchedText, a string that tells its watcher before it
// changes, and TextIndex, which files watched texts by a key that every name comparer agrees with
// and files a changed text again before its next lookup. The model keeps its names and titles in
// watched texts, so that a text may be changed in any way, directly or through the model.
#pragma once

#include "text/xstring.h"

#include <cstdint>
#include <vector>

// A key of a name that the exact, caseless and reading-order comparers all agree with: equal
// texts under any of them have equal keys.
uint64_t NameKey(const XText& name);
// The same of `length` units.
uint64_t NameKey(const uint16_t* units, uint16_t length);

class WatchedText;

class TextWatcher {
  public:
    // The text is about to change.
    virtual void TextChanging(WatchedText* text) = 0;
    // The text is being destroyed.
    virtual void TextGone(WatchedText* text) = 0;

  protected:
    ~TextWatcher() = default;
};

class WatchedText : public XString {
  public:
    // `holder`: the object the text belongs to, handed back by the index.
    explicit WatchedText(void* holder) : holder_(holder) {}
    WatchedText(const WatchedText&) = delete;
    ~WatchedText() override;
    using XString::operator=;
    WatchedText& operator=(const WatchedText& other) {
        XString::operator=(other);
        return *this;
    }

    void* Holder() const { return holder_; }
    TextWatcher* Watcher() const { return watcher_; }
    void SetWatcher(TextWatcher* watcher) { watcher_ = watcher; }

    XString& Clear() override;
    XString& Truncate(uint16_t length) override;
    XString& SetType(const XSFormat* type) override;
    uint16_t* Reserve(uint32_t bytes) override;
    uint16_t* ReserveAgain(uint32_t bytes) override { return Reserve(bytes); }
    uint16_t Resync() override;
    uint16_t SetLength(uint16_t length) override;
    // The edits that work through a window of the text.
    bool Append(const XText& other);
    bool AppendText(const XSFormat* type, const void* text);
    void Remove(uint16_t start, uint16_t count);
    void TrimLeading(const XSType* type);

  private:
    friend class TextIndex;
    void Changing() {
        if (watcher_) watcher_->TextChanging(this);
    }

    void* holder_;
    TextWatcher* watcher_ = nullptr;
    // The watching index chains the texts of one key through them, and the stale texts apart.
    uint64_t key_ = 0;
    WatchedText* previous_ = nullptr;
    WatchedText* next_ = nullptr;
    bool stale_ = false;
};

class TextIndex final : public TextWatcher {
  public:
    TextIndex() = default;
    // Texts still filed are let go (they may outlive the index).
    ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    // Files the text and watches it (a text has one watcher at a time).
    void Add(WatchedText& text);
    void Remove(WatchedText& text);
    // Lets every text go at once (before their holders are deleted together).
    void Clear();
    // Lets every text go at once without visiting them, for an owner that deletes every holder
    // next in an order of its own: a text still naming the index leaves it when it changes or
    // goes, touching nothing else. Nothing is filed again before Clear.
    void Abandon();
    bool Contains(const WatchedText& text) const { return text.Watcher() == this; }
    size_t Count() const { return count_; }

    // Ahead of a lookup of the key, in two steps for a batch of keys: its slot is asked for, then
    // (once the slots are in) the first text filed there. Nothing changes; a text changed since
    // it was filed is still found by its old key.
    void PrefetchSlot(uint64_t key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
    }
    const WatchedText* FirstFiled(uint64_t key) const {
        return slots_.empty() ? nullptr : slots_[Find(key)].head;
    }
    // Ahead of lookups of a batch of keys: each key's slot is asked for, and a few keys later,
    // once it is in, the first text filed there with the lines after it (a lookup compares the
    // text and reads its filing; what it finds is used next).
    void Prefetch(const uint64_t* keys, size_t count) const;

    // Calls visit(holder) for every filed text equal to `text` under the comparer (which must
    // not be null), in no particular order; stops when visit gives false.
    template <class Visit> void ForEachEqual(const XText& text, const XSCmp* comparer, Visit visit) const {
        Refile();
        if (slots_.empty()) return;
        for (WatchedText* filed = slots_[Find(NameKey(text))].head; filed; filed = filed->next_)
            if (filed->Equals(comparer, text) && !visit(filed->Holder())) return;
    }

  private:
    // A key and the first of its texts; no text: a free slot.
    struct Slot {
        uint64_t key;
        WatchedText* head;
    };
    void TextChanging(WatchedText* text) override;
    void TextGone(WatchedText* text) override { Remove(*text); }
    size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    // The key's slot, or the free slot where it would go.
    size_t Find(uint64_t key) const;
    void Grow() const;
    void File(WatchedText* text) const;
    void Unfile(WatchedText* text) const;
    void Refile() const;

    // Brought up to date by lookups, which change nothing else. Open addressing keeps a lookup to
    // one slot and the texts of its key (every empty title has one key).
    mutable std::vector<Slot> slots_; // a power of two of them, at most three quarters taken
    mutable unsigned shift_ = 64;
    mutable size_t taken_ = 0;
    // Changed texts, out of their keys until the next lookup files them by their new key.
    mutable WatchedText* stale_ = nullptr;
    size_t count_ = 0;
    bool abandoned_ = false;
};
