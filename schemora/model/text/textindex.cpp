// Watched texts and the index that files them by name key.
#include "text/textindex.h"

// The length and the ASCII units without case; every other unit counts alike, since those
// comparers fold units outside ASCII to units outside ASCII.
uint64_t NameKey(const XText& name) {
    uint64_t key = 14695981039346656037ull ^ name.Length();
    const uint16_t* units = name.Data();
    for (uint16_t i = 0; i < name.Length(); ++i) {
        uint16_t u = units[i];
        if (u >= 'a' && u <= 'z')
            u -= 32;
        else if (u >= 0x80)
            u = 0x80;
        key = (key ^ u) * 1099511628211ull;
    }
    return key;
}

// --- WatchedText --------------------------------------------------------------------------------

WatchedText::~WatchedText() {
    if (watcher_) watcher_->TextGone(this);
}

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

void TextIndex::Clear() {
    for (auto& [key, texts] : byKey_)
        for (WatchedText* text : texts)
            text->SetWatcher(nullptr);
    for (WatchedText* text : stale_) {
        text->SetWatcher(nullptr);
        text->stale_ = false;
    }
    byKey_.clear();
    stale_.clear();
    count_ = 0;
}

void TextIndex::Add(WatchedText& text) {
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
    if (text.stale_) {
        WatchedText* last = stale_.back();
        stale_[text.slot_] = last;
        last->slot_ = text.slot_;
        stale_.pop_back();
        text.stale_ = false;
    } else {
        Unfile(&text);
    }
    text.SetWatcher(nullptr);
    --count_;
}

void TextIndex::File(WatchedText* text) const {
    std::vector<WatchedText*>& texts = byKey_[text->key_];
    text->slot_ = static_cast<uint32_t>(texts.size());
    texts.push_back(text);
}

// The last text of the key takes the slot.
void TextIndex::Unfile(WatchedText* text) const {
    auto found = byKey_.find(text->key_);
    std::vector<WatchedText*>& texts = found->second;
    WatchedText* last = texts.back();
    texts[text->slot_] = last;
    last->slot_ = text->slot_;
    texts.pop_back();
    if (texts.empty()) byKey_.erase(found);
}

void TextIndex::TextChanging(WatchedText* text) {
    if (!Contains(*text) || text->stale_) return;
    Unfile(text);
    text->stale_ = true;
    text->slot_ = static_cast<uint32_t>(stale_.size());
    stale_.push_back(text);
}

void TextIndex::Refile() const {
    for (WatchedText* text : stale_) {
        text->key_ = NameKey(*text);
        text->stale_ = false;
        File(text);
    }
    stale_.clear();
}
