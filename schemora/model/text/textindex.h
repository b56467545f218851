// Lookups by name without walking a ring: WatchedText, a string that tells its watcher before it
// changes, and TextIndex, which files watched texts by a key that every name comparer agrees with
// and files a changed text again before its next lookup. The model keeps its names and titles in
// watched texts, so that a text may be changed in any way, directly or through the model.
#pragma once

#include "text/xstring.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// A key of a name that the exact, caseless and reading-order comparers all agree with: equal
// texts under any of them have equal keys.
uint64_t NameKey(const XText& name);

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
    // Where the watching index keeps the text: its key and slot among the texts of the key, or,
    // while stale, its slot among the stale texts.
    uint64_t key_ = 0;
    uint32_t slot_ = 0;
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
    bool Contains(const WatchedText& text) const { return text.Watcher() == this; }
    size_t Count() const { return count_; }

    // Calls visit(holder) for every filed text equal to `text` under the comparer (which must
    // not be null), in no particular order; stops when visit gives false.
    template <class Visit> void ForEachEqual(const XText& text, const XSCmp* comparer, Visit visit) const {
        Refile();
        auto found = byKey_.find(NameKey(text));
        if (found == byKey_.end()) return;
        for (WatchedText* filed : found->second)
            if (filed->Equals(comparer, text) && !visit(filed->Holder())) return;
    }

  private:
    void TextChanging(WatchedText* text) override;
    void TextGone(WatchedText* text) override { Remove(*text); }
    void File(WatchedText* text) const;
    void Unfile(WatchedText* text) const;
    void Refile() const;

    // Brought up to date by lookups, which change nothing else. A key may hold many texts (every
    // empty title has one key), so a text knows its slot and leaves without a search.
    mutable std::unordered_map<uint64_t, std::vector<WatchedText*>> byKey_;
    // Changed texts, out of byKey_ until the next lookup files them by their new key.
    mutable std::vector<WatchedText*> stale_;
    size_t count_ = 0;
};
