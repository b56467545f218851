#include "text/inifile.h"

#include "win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

std::string ConfigFolder;
std::string SettingsPath;

namespace {

std::string BytesOf(const XBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}

bool SetBytes(XBytes& b, const std::string& s) {
    if (s.size() > ByteString::kMaxBytes) return false;
    return b.AssignBytes(s.data(), static_cast<uint16_t>(s.size()));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty value, one without its zero or one ending in "$" gets "$" and a new zero after its
// end, so that the profile functions cannot lose where it ends.
std::string GuardDollar(std::string v) {
    bool terminated = !v.empty() && v.back() == '\0';
    bool emptyText = v.size() <= 1;
    bool endsInDollar = terminated && v.size() >= 2 && v[v.size() - 2] == '$';
    if (emptyText || endsInDollar || !terminated) v += std::string("$\0", 2);
    return v;
}

// A value whose last byte before its zero is "$" loses the "$" and that zero.
std::string DropDollar(std::string v) {
    if (v.size() >= 2 && v[v.size() - 2] == '$') v.resize(v.size() - 2);
    return v;
}

bool StartsEscape(const std::string& s, size_t i) {
    return s[i] == '&' && i + 2 < s.size() && s[i + 1] == '#' && IsDigit(s[i + 2]);
}

std::string EscapeChars(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E || StartsEscape(text, i)) {
            out += "&#" + std::to_string(c);
            if (i + 1 < text.size() && (IsDigit(text[i + 1]) || text[i + 1] == ';')) out += ';';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string QuoteValue(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            out += "&#34;";
        else if (c == ' ' && i == 0)
            out += "&#32;";
        else if (c == ' ' && i + 1 == text.size())
            out += "&#32";
        else
            out += c;
    }
    return out;
}

std::string TrimValue(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string out;
    for (size_t i = begin; i < end; ++i)
        if (text[i] != '"') out += text[i];
    return out;
}

std::string UnescapeChars(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (StartsEscape(text, i)) {
            size_t j = i + 2;
            unsigned code = 0;
            while (j < text.size() && IsDigit(text[j]))
                code = (code * 10 + (text[j++] - '0')) % 256;
            if (j < text.size() && text[j] == ';') ++j;
            out += static_cast<char>(code);
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string LoadText(UINT id, int size) {
    std::vector<char> buffer(size + 1);
    int n = LoadStringA(StringResourceModule(), id, buffer.data(), size + 1);
    return n > 0 ? std::string(buffer.data(), n) : std::string();
}

bool FileUsable(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false; // there, but not writable
    // Whether a file of that name can be made: a probe, removed again.
    file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, "Text", 4, &written, nullptr) && written == 4;
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return ok;
}

// Item texts of a list as stored (escapes kept), without the list's zero.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::string item;
    for (size_t i = text[0] == ',' ? 1 : 0; i < text.size(); ++i) {
        if (text[i] == '~' && i + 1 < text.size()) {
            item += text[i];
            item += text[++i];
        } else if (text[i] == ',') {
            items.push_back(item);
            item.clear();
        } else {
            item += text[i];
        }
    }
    items.push_back(item);
    return items;
}

std::string WithoutZero(const std::string& s) {
    return !s.empty() && s.back() == '\0' ? s.substr(0, s.size() - 1) : s;
}

} // namespace

std::string IniFile::Encode(const std::string& value) {
    std::string guarded = GuardDollar(value);
    return QuoteValue(EscapeChars(guarded.substr(0, guarded.size() - 1)));
}

std::string IniFile::Decode(const std::string& stored) {
    std::string text = UnescapeChars(TrimValue(stored));
    return DropDollar(text + '\0');
}

IniFile::IniFile(UINT fileNameId) {
    std::string path = ConfigFolder + "\\" + LoadText(fileNameId, 255);
    SettingsPath = path;
    if (FileUsable(path)) SetBytes(path_, path + '\0');
}

bool IniFile::SetKey(UINT sectionId, UINT keyId, int index) {
    std::string section = LoadText(sectionId, 79);
    std::string key = LoadText(keyId, 79);
    if (section.empty() || key.empty()) {
        section_.Clear();
        key_.Clear();
        return false;
    }
    if (index >= 0) key += std::to_string(static_cast<uint16_t>(index));
    return SetBytes(section_, section + '\0') && SetBytes(key_, key + '\0');
}

int IniFile::Write(const XBytes& value, UINT sectionId, UINT keyId, int index) {
    if (!value_.Assign(value)) return 0;
    if (!SetKey(sectionId, keyId, index) || path_.Length() == 0) return 0;
    std::string stored = Encode(BytesOf(value_));
    return WritePrivateProfileStringA(reinterpret_cast<const char*>(section_.Data()),
                                      reinterpret_cast<const char*>(key_.Data()), stored.c_str(),
                                      reinterpret_cast<const char*>(path_.Data()))
               ? 1
               : 0;
}

int IniFile::Read(XBytes& out, UINT sectionId, UINT keyId, int index) {
    if (!SetKey(sectionId, keyId, index) || path_.Length() == 0) return 0;
    // The profile functions cut what does not fit without saying so: read again with more room
    // until the text ends inside the buffer.
    std::vector<char> buffer(512);
    DWORD n = 0;
    for (;;) {
        n = GetPrivateProfileStringA(
            reinterpret_cast<const char*>(section_.Data()), reinterpret_cast<const char*>(key_.Data()), "",
            buffer.data(), static_cast<DWORD>(buffer.size()), reinterpret_cast<const char*>(path_.Data()));
        if (n + 1 < buffer.size() || buffer.size() > ByteString::kMaxBytes) break;
        buffer.resize(buffer.size() * 2);
    }
    if (n == 0) return 0;
    std::string value = Decode(std::string(buffer.data(), n));
    if (!SetBytes(value_, value)) return 0;
    return out.Assign(value_) ? 1 : 0;
}

std::string IniValue::Text() const {
    return WithoutZero(BytesOf(*this));
}

void IniValue::SetText(const std::string& text) {
    SetBytes(*this, text + '\0');
}

int IniInt::Get() const {
    std::string t = Text();
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    long long v = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i)
        v = (v * 10 + (t[i] - '0')) & 0xFFFFFFFFLL;
    return static_cast<int>(static_cast<uint32_t>(negative ? -v : v));
}

void IniInt::Set(int value) {
    SetText(std::to_string(value));
}

unsigned IniHex::Get() const {
    unsigned v = 0;
    for (char c : Text()) {
        int digit = IsDigit(c)               ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
        if (digit < 0) break;
        v = v * 16 + static_cast<unsigned>(digit);
    }
    return v;
}

void IniHex::Set(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    SetText(text);
}

int IniBool::Get() const {
    std::string t = Text();
    if (t.empty()) return 0;
    char c = t[0];
    if ((c >= '1' && c <= '9') || c == 'A' || c == 'T' || c == 'Y' || c == 'a' || c == 't' || c == 'y')
        return 1;
    if ((c == 'O' || c == 'o') && t.size() > 1) {
        char d = t[1];
        return d == 'K' || d == 'N' || d == 'k' || d == 'n';
    }
    return 0;
}

void IniBool::Set(bool flag) {
    SetText(flag ? "True" : "False");
}

double IniFloat::Get() const {
    return std::strtod(Text().c_str(), nullptr);
}

void IniFloat::Set(double value, int precision) {
    int size = std::snprintf(nullptr, 0, "%01.*f", precision, value);
    std::vector<char> text(size + 1);
    std::snprintf(text.data(), text.size(), "%01.*f", precision, value);
    SetText(text.data());
}

int IniList::Count() const {
    return static_cast<int>(SplitList(Text()).size());
}

int IniList::GetItem(int n, XBytes& out) const {
    std::vector<std::string> items = SplitList(Text());
    if (n < 0 || n >= static_cast<int>(items.size())) return 0;
    std::string item;
    const std::string& raw = items[n];
    for (size_t i = 0; i < raw.size(); ++i)
        item += raw[i] == '~' && i + 1 < raw.size() ? raw[++i] : raw[i];
    return SetBytes(out, DropDollar(item + '\0')) ? 1 : 0;
}

int IniList::SetItem(int n, const XBytes& value) {
    if (Length() == 0) return 0;
    std::string guarded = GuardDollar(BytesOf(value));
    std::string item;
    for (char c : guarded.substr(0, guarded.size() - 1)) {
        if (c == ',' || c == '~') item += '~';
        item += c;
    }
    std::vector<std::string> items = SplitList(Text());
    size_t at = n < 0 ? 0 : std::min(static_cast<size_t>(n), items.size());
    items.insert(items.begin() + at, item);
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + items[i];
    SetText(text);
    return 1;
}
