// Replacing a whole file, the one way every store and every save of the stand-in does it: the
// new content goes to a temporary file in the folder of the file it replaces, which then takes
// that file's name in one rename. A reader sees the old file or the new one, never half of
// one; a crash or a full disk midway leaves the old file whole.
//
// Through a symbolic link the file it names is replaced and the link stays. The replaced file's
// permission bits stay; a new file gets 0666 less the umask. A read-only file (no owner write
// bit) is refused, as Windows refuses to replace one.
//
// Each temporary is held by its writer (an exclusive flock) while the writer lives. A later
// save of the same kind in the same folder removes those nobody holds: what a killed writer
// left behind.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace standin {

// One file under two names: same device, same inode.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a save of a host path replaces.
struct SaveTarget {
    std::string path;    // the host path itself or, through symbolic links, the file they name
    bool exists = false; // false when that file does not exist yet
};

// False with errno-style `err`: ELOOP (links without end), EISDIR (a folder), EACCES (a
// read-only file), ENAMETOOLONG.
bool ResolveSaveTarget(const std::string& hostPath, SaveTarget& target, int& err);

// How the temporaries of one kind are named in their folder.
struct TempKind {
    enum Style {
        kNumbered, // "<stem><1 to 4 hex digits>.TMP", as GetTempFileName names them
        kTagged,   // "<stem>.tmp-<process id>-<serial>", stem being the target's own name
    };
    Style style = kNumbered;
    std::string stem;
};

// Removes the temporaries of `kind` in `folder` that no living writer holds (regular files of
// this user only).
void SweepStaleTemps(const std::string& folder, const TempKind& kind);

// A new temporary file, held while this object lives.
class HeldTemp {
  public:
    HeldTemp() = default;
    ~HeldTemp();
    HeldTemp(HeldTemp&& other) noexcept;
    HeldTemp& operator=(HeldTemp&& other) noexcept;
    HeldTemp(const HeldTemp&) = delete;
    HeldTemp& operator=(const HeldTemp&) = delete;

    // Makes the first free name of `kind` in `folder`. Numbered names count up from `start` (0: from where
    // the last one of this process ended). With `privateWhileWritten` the file is 0600 until Replace gives it
    // its final bits. False with errno-style `err`.
    bool Create(const std::string& folder, const TempKind& kind, bool privateWhileWritten, int& err,
                unsigned start = 0);
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The number of a numbered name.
    unsigned number() const { return number_; }

    // Puts the file in the place of `target`: the permission bits of the file there now (or a
    // new file's), flushed to the disk when `durable`, renamed over it, the folder flushed too.
    // The target is checked again: one that became a folder or read-only meanwhile is refused.
    // False with errno-style `err`; the temporary is then still here (Discard removes it).
    bool Replace(const SaveTarget& target, bool durable, int& err);
    // Removes the file (when its name still leads to it) and lets it go.
    void Discard();
    // Lets the file go as it is: it keeps its name, nobody holds it any more.
    void Release();

  private:
    int fd_ = -1;
    std::string path_;
    mode_t newMode_ = 0644; // what a new file gets: 0666 less the umask
    unsigned number_ = 0;
};

// Temporaries that GetTempFileName made stay held until the process renames or deletes them
// (or ends): the table of them.
void KeepHeldTemp(HeldTemp temp);
// The file at `hostPath` was renamed or removed: its hold goes (nothing when it had none).
void LetGoHeldTemp(const std::string& hostPath);

// The folder part of a host path ("." for a bare name, "/" for one at the root).
std::string HostFolderOf(const std::string& hostPath);

} // namespace standin
