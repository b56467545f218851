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
    for (auto& [text, filed] : filed_)
        const_cast<WatchedText*>(text)->SetWatcher(nullptr);
    filed_.clear();
    byKey_.clear();
    stale_.clear();
}

void TextIndex::Add(WatchedText& text) {
    if (text.Watcher() && text.Watcher() != this) text.Watcher()->TextGone(&text);
    if (Contains(text)) return;
    Filed& filed = filed_[&text];
    filed = {NameKey(text), 0, false};
    File(&text, filed);
    text.SetWatcher(this);
}

void TextIndex::Remove(WatchedText& text) {
    auto it = filed_.find(&text);
    if (it == filed_.end()) return;
    Unfile(it->second);
    filed_.erase(it);
    text.SetWatcher(nullptr);
}

void TextIndex::File(WatchedText* text, Filed& filed) const {
    std::vector<WatchedText*>& texts = byKey_[filed.key];
    filed.slot = static_cast<uint32_t>(texts.size());
    texts.push_back(text);
}

// The last text of the key takes the slot.
void TextIndex::Unfile(const Filed& filed) const {
    auto found = byKey_.find(filed.key);
    std::vector<WatchedText*>& texts = found->second;
    WatchedText* last = texts.back();
    texts[filed.slot] = last;
    filed_.find(last)->second.slot = filed.slot;
    texts.pop_back();
    if (texts.empty()) byKey_.erase(found);
}

void TextIndex::TextChanging(WatchedText* text) {
    auto it = filed_.find(text);
    if (it == filed_.end() || it->second.stale) return;
    it->second.stale = true;
    stale_.push_back(text);
}

void TextIndex::Refile() const {
    for (WatchedText* text : stale_) {
        auto it = filed_.find(text);
        if (it == filed_.end() || !it->second.stale) continue;
        Filed& filed = it->second;
        Unfile(filed);
        filed.key = NameKey(*text);
        filed.stale = false;
        File(text, filed);
    }
    stale_.clear();
}
