// Where failures were raised. Each layer reports its failures through one raise point of its own
// (the platform's last error, the foundation's error box); that point also records the code and
// the place in the source it was raised from here, so a test can tell which of several checks
// refused. A journal keeps the newest kRaiseJournalSize raises of its thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

namespace support {

struct Raise {
    int64_t code = 0;
    std::source_location where;
    // What the check found, when it says more than its place (text of static duration), or null.
    const char* reason = nullptr;

    // "87 at kernel/files.cpp:120 (ReadFile)": the file from its last two path components, and
    // ": reason" when there is one.
    std::string Text() const {
        std::string file = where.file_name();
        size_t cut = file.rfind('/');
        if (cut != std::string::npos && cut > 0) {
            size_t before = file.rfind('/', cut - 1);
            if (before != std::string::npos) file.erase(0, before + 1);
        }
        std::string text = std::to_string(code) + " at " + file + ":" + std::to_string(where.line()) + " (" +
                           where.function_name() + ")";
        if (reason) text += std::string(": ") + reason;
        return text;
    }
};

// Old raises are dropped when a test never takes them, so the journal stays small.
constexpr size_t kRaiseJournalSize = 64;

class RaiseJournal {
  public:
    void Record(int64_t code, const std::source_location& where, const char* reason = nullptr) {
        ring_[next_ % kRaiseJournalSize] = Raise{code, where, reason};
        ++next_;
    }
    // The raises recorded since the last Take, oldest first; the journal is emptied.
    std::vector<Raise> Take() {
        size_t count = next_ - taken_ < kRaiseJournalSize ? next_ - taken_ : kRaiseJournalSize;
        std::vector<Raise> out;
        out.reserve(count);
        for (size_t i = next_ - count; i < next_; ++i)
            out.push_back(ring_[i % kRaiseJournalSize]);
        taken_ = next_;
        return out;
    }
    // Empties the journal without handing anything out: the same work however much it held.
    void Forget() { taken_ = next_; }

  private:
    std::array<Raise, kRaiseJournalSize> ring_{};
    size_t next_ = 0;  // raises recorded in all
    size_t taken_ = 0; // raises already handed out
};

} // namespace support
