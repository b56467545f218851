/*
 * Keeps the list of open publications in memory and moves it to and from a profile file.
 * Constructing a State loads the list, the other methods change only the loaded copy, and Save
 * must follow for a change to outlast the object. Positions count from 1 both in the file and in
 * current_, so each vector access subtracts one. Two free functions read a file whole and append
 * to the journal without touching a State.
 */
#include "standin.h"

#include "win32/win32.h"

#include <string>

namespace pavonex {

namespace {

// A missing key or file gives an empty string; a longer value is cut to 1023 characters.
std::string ReadText(const char* section, const char* key, const char* file) {
    char text[1024] = "";
    GetPrivateProfileStringA(section, key, "", text, sizeof text, file);
    return text;
}

} // namespace

State::State() {
    CreateDirectoryA("C:\\Pavonex", nullptr);
    long count = static_cast<long>(GetPrivateProfileIntA("Open", "Count", 0, kStateFile));
    for (long i = 1; i <= count; ++i) {
        std::string key = std::to_string(i);
        Publication p;
        p.name = ReadText("Open", key.c_str(), kStateFile);
        p.id = static_cast<long>(GetPrivateProfileIntA("Ids", key.c_str(), 0, kStateFile));
        open_.push_back(p);
    }
    current_ = static_cast<long>(GetPrivateProfileIntA("Open", "Current", 0, kStateFile));
    // A position outside the list becomes 0, so the other methods can index open_ with current_ -
    // 1 once they know it is at least 1.
    if (current_ < 0 || current_ > count) current_ = 0;
    nextId_ = static_cast<long>(GetPrivateProfileIntA("Open", "NextId", 1, kStateFile));
}

void State::Save() const {
    // A null key deletes the whole section. Without this, going from three publications to two
    // would leave key "3" behind.
    WritePrivateProfileStringA("Open", nullptr, nullptr, kStateFile);
    WritePrivateProfileStringA("Ids", nullptr, nullptr, kStateFile);
    WritePrivateProfileStringA("Open", "Count", std::to_string(open_.size()).c_str(), kStateFile);
    WritePrivateProfileStringA("Open", "Current", std::to_string(current_).c_str(), kStateFile);
    WritePrivateProfileStringA("Open", "NextId", std::to_string(nextId_).c_str(), kStateFile);
    for (size_t i = 0; i < open_.size(); ++i) {
        std::string key = std::to_string(i + 1);
        WritePrivateProfileStringA("Open", key.c_str(), open_[i].name.c_str(), kStateFile);
        WritePrivateProfileStringA("Ids", key.c_str(), std::to_string(open_[i].id).c_str(), kStateFile);
    }
}

bool State::Select(long index) {
    if (index < 1 || index > static_cast<long>(open_.size())) return false;
    current_ = index;
    return true;
}

void State::Add(const std::string& name) {
    // Ids come from a counter that Close never lowers, so a closed publication's id is not handed
    // out again.
    open_.push_back({name, nextId_++});
    current_ = static_cast<long>(open_.size());
}

void State::Close() {
    if (current_ < 1) return;
    open_.erase(open_.begin() + (current_ - 1));
    current_ = open_.empty() ? 0 : 1;
}

void State::Next(int step) {
    long n = static_cast<long>(open_.size());
    // Adding n keeps the left side of % from going negative for a step of -1: with n = 3, position
    // 1 gives (0 - 1 + 3) % 3 + 1 = 3, and a step of 1 from 3 gives 1.
    if (n > 0 && current_ > 0) current_ = (current_ - 1 + step + n) % n + 1;
}

std::vector<std::string> State::Tags(const char* section) const {
    std::vector<std::string> tags;
    if (current_ < 1 || open_[static_cast<size_t>(current_ - 1)].name.empty()) return tags;
    // The publication's name doubles as the path of its profile file.
    const char* file = open_[static_cast<size_t>(current_ - 1)].name.c_str();
    long count = static_cast<long>(GetPrivateProfileIntA(section, "Count", 0, file));
    for (long i = 1; i <= count; ++i)
        tags.push_back(ReadText(section, std::to_string(i).c_str(), file));
    return tags;
}

std::string ReadWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

void Journal(const std::string& line) {
    CreateDirectoryA("C:\\Pavonex", nullptr);
    HANDLE file = CreateFileA(kJournalFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    // OPEN_ALWAYS keeps existing contents but starts at offset 0, so without this move the new
    // line would overwrite the oldest ones.
    SetFilePointer(file, 0, nullptr, FILE_END);
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace pavonex
