// The stand-in's state between runs. Each client connects, calls and lets go, so the server
// process ends between uses; what is open lives in "C:\Pavonex\Pavonex.ini" under the data root,
// and every call is written to the journal "C:\Pavonex\journal.txt" for tests to read.
//
// A publication file is a profile file: sections "Paragraph Tags" and "Character Tags" with
// keys "Count" and "1" to "<Count>". An untitled publication has the empty name and no tags.
#pragma once

#include <string>
#include <vector>

namespace pavonex {

inline constexpr const char* kStateFile = "C:\\Pavonex\\Pavonex.ini";
inline constexpr const char* kJournalFile = "C:\\Pavonex\\journal.txt";
inline constexpr const char* kStyleMessage = "Pavonex7 Style Updated";

struct Publication {
    std::string name;
    long id = 0;
};

class State {
  public:
    State(); // reads the state file
    void Save() const;

    const std::vector<Publication>& Open() const { return open_; }
    long Current() const { return current_; } // index from 1; 0 none
    bool Select(long index);
    // Opens a publication (an untitled one for an empty name) and makes it current.
    void Add(const std::string& name);
    // Closes the current publication; the first one left becomes current.
    void Close();
    void Next(int step); // the next (1) or previous (-1) open publication becomes current
    // The current publication's tags of a kind ("Paragraph Tags" or "Character Tags").
    std::vector<std::string> Tags(const char* section) const;

  private:
    std::vector<Publication> open_;
    long current_ = 0;
    long nextId_ = 1;
};

// A whole file's bytes ("" when it cannot be read).
std::string ReadWhole(const std::string& path);
// Appends one line to the journal.
void Journal(const std::string& line);

} // namespace pavonex
