// Replacing a whole file, the one way every store and every save of the stand-in does it: the
// new content goes to a temporary file in the folder of the file it replaces, which then takes
// that file's name in one rename. A reader sees the old file or the new one, never half of
// one; a crash or a full disk midway leaves the old file whole.
//
// Through a symbolic link the file it names is replaced and the link stays. The replaced file's
// permission bits, owner and group stay; a new file gets 0666 less the umask. Where the saver may
// not give the new file the old one's owner or group (a file of another user, a group the saver
// is not in), the content is written into the file itself instead, under an flock on it, so that
// nobody loses access. A read-only file (no owner write bit) is refused, as Windows refuses to
// replace one, and so is a file the saver may not write.
//
// A save's temporary is named ".~<stem><8 hex digits>.tmp", a name nobody types, and carries a
// mark while it is written (mode 01600, the sticky bit no user's file has); its writer holds it
// (an exclusive flock) while the writer lives. A sweep of a folder removes the temporaries of
// this user that carry the mark and that nobody holds: what a killed save left behind, and
// nothing of the user's, however it is named.
#pragma once

#include <string>
#include <string_view>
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
// read-only file, or one the saver may not write), ENAMETOOLONG.
bool ResolveSaveTarget(const std::string& hostPath, SaveTarget& target, int& err);

// How the temporaries of one kind are named in their folder.
struct TempKind {
    enum Style {
        kNumbered, // "<stem><1 to 4 hex digits>.TMP", as GetTempFileName names them: files the
                   // program keeps or removes itself, never swept
        kSave,     // ".~<stem><8 hex digits>.tmp", private and marked while written: a save's
                   // temporary, swept once its writer is gone
    };
    Style style = kNumbered;
    std::string stem; // at most 3 characters for a save's
};

// Removes the save temporaries in `folder` that no living writer holds: regular files of this
// user with a save temporary's name and mark.
void SweepStaleTemps(const std::string& folder);
// The first time this process opens a file in a folder, the folder is swept (a program that
// starts and opens a file there clears what a killed save of an earlier run left).
void SweepFolderOnce(const std::string& hostPath);

// A new temporary file, held while this object lives.
class HeldTemp {
  public:
    HeldTemp() = default;
    ~HeldTemp();
    HeldTemp(HeldTemp&& other) noexcept;
    HeldTemp& operator=(HeldTemp&& other) noexcept;
    HeldTemp(const HeldTemp&) = delete;
    HeldTemp& operator=(const HeldTemp&) = delete;

    // Makes the first free name of `kind` in `folder`. Names count up from `start` (0: from where
    // the last one of this process ended). A save's temporary is 01600 until Replace gives it its
    // final bits. False with errno-style `err`.
    bool Create(const std::string& folder, const TempKind& kind, int& err, unsigned start = 0);
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The number of a numbered name.
    unsigned number() const { return number_; }

    // Puts the file in the place of `target`: the permission bits, owner and group of the file
    // there now (or a new file's), flushed to the disk when `durable`, renamed over it, the
    // folder flushed too. Where the owner or group cannot be kept, the content is written into
    // the target itself under an flock on it (`targetLocked`: the caller holds that lock
    // already). The target is checked again: one that became a folder or read-only meanwhile is
    // refused. False with errno-style `err`; the temporary is then still here (Discard removes
    // it).
    bool Replace(const SaveTarget& target, bool durable, int& err, bool targetLocked = false);
    // Puts the file at `target`'s path only where no file is: EEXIST when one appeared.
    bool PlaceNew(const SaveTarget& target, bool durable, int& err);
    // Removes the file (when its name still leads to it) and lets it go.
    void Discard();
    // Lets the file go as it is: it keeps its name, nobody holds it any more.
    void Release();

  private:
    bool WriteInPlace(const std::string& target, bool durable, bool targetLocked, int& err);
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

// The lock of a file that is changed by reading it and writing it whole again (profile files,
// WIN.INI): an flock on the file itself, taken again when the file was replaced while waiting.
// It needs no lock file and no right to list the folder, so a folder of mode 0733 takes changes
// as safely as any. A missing file is not locked: WriteChangedFile then puts the new one in
// place only where none appeared meanwhile (EEXIST: the change is to be made again).
class ChangeLock {
  public:
    explicit ChangeLock(const std::string& hostPath); // waits for the lock
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    // 0 when the file is locked or missing; else errno-style: EACCES for a file that may not be
    // written (read-only, another's), EISDIR, ELOOP.
    int error() const { return error_; }
    const SaveTarget& target() const { return target_; }
    // The locked file, open for reading; -1 when missing.
    int fd() const { return fd_; }

  private:
    SaveTarget target_;
    int fd_ = -1;
    int error_ = 0;
};

// Writes the changed file whole under `lock` (stem: the temporary's). False with errno-style
// `err`; EEXIST when the file was missing and another writer made it meanwhile.
bool WriteChangedFile(const ChangeLock& lock, std::string_view data, const char* stem, int& err);

// The folder part of a host path ("." for a bare name, "/" for one at the root).
std::string HostFolderOf(const std::string& hostPath);

} // namespace standin
