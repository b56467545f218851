// Saving a whole file, the one way the suite's programs, drivers and stores replace a file they
// write whole: the content goes to a new temporary file in the folder of the file it replaces,
// which takes that file's name in one rename only when all of it is written. A failure, a full
// disk or a crash midway leaves the old file as it was; two saves at once leave one of them
// whole.
//
// Through a symbolic link the file it names is saved and the link stays. The saved file keeps
// the permission bits, owner and group of the file it replaces (a new one gets 0666 less the
// umask); where the saver may not give them to a new file (another user's file it may write, a
// group it is not in), the content is written into the file itself under a lock instead. A
// read-only file is refused, as MoveFileEx refuses it, and so is a file the saver may not write.
// Hard links to the file keep the old content: a save makes a new file.
//
// The temporary is private (0600, marked with the sticky bit) while it is written and named
// ".~<prefix><8 hex digits>.tmp". Temporaries with that name and mark that no living writer
// holds (a killed save's) are removed by the next save in the folder and by the first open of a
// file there by a program; a file of the user's is never taken for one, however it is named.
// Windows' path limit holds for names under the drives; POSIX paths may be as long as the host
// allows (4095 bytes, a name 255).
#pragma once

#include "wintypes.h"

#include <memory>
#include <string>

namespace standin {
class HeldTemp;
class ChangeLock;
} // namespace standin

class SaveAside {
  public:
    // Begins a save of `lpTargetName` (any path the file calls take). The prefix's first three
    // characters name the temporaries. Ready() tells whether it began; else Error() (and the
    // last error) says why: ERROR_ACCESS_DENIED for a read-only file, a file the saver may not
    // write or a folder, ERROR_PATH_NOT_FOUND for a missing folder, ERROR_FILENAME_EXCED_RANGE for a name
    // past Windows' limit.
    SaveAside(LPCSTR lpTargetName, LPCSTR lpPrefix);
    // A save that was not committed is discarded.
    ~SaveAside();
    SaveAside(const SaveAside&) = delete;
    SaveAside& operator=(const SaveAside&) = delete;

    BOOL Ready() const { return held_ != nullptr; }
    // The temporary file to open, write and close before Commit; empty when not ready.
    LPCSTR TempName() const { return temp_.c_str(); }
    // Puts the written temporary in the target's place (flushed to the disk first). FALSE with
    // Error() and the last error set (ERROR_DISK_FULL when the disk filled up, ERROR_ACCESS_DENIED
    // when the file became read-only meanwhile); the old file is then as it was.
    BOOL Commit();
    // Writes `nSize` bytes as the whole temporary, then commits: FALSE as Commit is, also when
    // the write fails (the old file as it was, nothing left beside it).
    BOOL CommitBytes(LPCVOID lpData, DWORD nSize);
    // Removes the temporary; the old file stays as it was.
    void Discard();
    // Why the last step failed; 0 after a step that succeeded.
    DWORD Error() const { return error_; }

  private:
    BOOL Failed(DWORD error);
    std::string target_; // the file replaced, links followed (a host path)
    std::string temp_;   // the temporary (a host path, which every file call takes as it is)
    std::unique_ptr<standin::HeldTemp> held_;
    DWORD error_ = 0;
};

// Saves `nSize` bytes as the whole of `lpTargetName` through a SaveAside whose temporaries the
// prefix names: TRUE once they are in place; else FALSE with the last error (ERROR_DISK_FULL,
// ERROR_ACCESS_DENIED...), the old file as it was and nothing left beside it.
BOOL SaveWholeFile(LPCSTR lpTargetName, LPCSTR lpPrefix, LPCVOID lpData, DWORD nSize);

// A change of a file that is read and then saved whole again, made as one step among processes
// (a table two programs add to): the file is locked from the read to the save, with a lock a
// killed holder lets go of, so a writer never waits for a dead one nor writes unlocked. A file
// that does not exist yet is not locked: the save then puts it in place only where no other
// process made one meanwhile.
class ChangeAside {
  public:
    // Waits for the lock of `lpTargetName`. Ready() tells whether the change may go on; else
    // Error() (and the last error) says why: ERROR_ACCESS_DENIED for a read-only file, one the
    // saver may not write or a folder.
    explicit ChangeAside(LPCSTR lpTargetName);
    ~ChangeAside();
    ChangeAside(const ChangeAside&) = delete;
    ChangeAside& operator=(const ChangeAside&) = delete;

    BOOL Ready() const { return error_ == 0; }
    DWORD Error() const { return error_; }
    // Saves `nSize` bytes as the whole file, as SaveWholeFile does, while the lock is held.
    // FALSE with the last error; ERROR_FILE_EXISTS when the file was missing and another
    // process made it meanwhile: read it and make the change again.
    BOOL Save(LPCSTR lpPrefix, LPCVOID lpData, DWORD nSize);

  private:
    std::unique_ptr<standin::ChangeLock> lock_;
    DWORD error_ = 0;
};
