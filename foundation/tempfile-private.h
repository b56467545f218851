// What the files of the temporary-file service share: the service state, entries, their shared
// storage records, the folder table and the I/O procedure. Only the service and its tests see it.
#pragma once

#include "tempfile.h"

#include "win32/kernel.h"
#include "win32/mmio.h"

#include <map>
#include <string>
#include <vector>

namespace tempfile {

constexpr FOURCC kProcFourcc = mmioFOURCC('C', 'T', 'M', 'P');
constexpr char kPatternName[] = "~JX60000.TMP";
constexpr int kPatternDigits = 4; // "0000" starts 8 characters before the end
constexpr DWORD kMaxEntries = 65534;
constexpr DWORD kMaxReferences = 65534;
// Counts the processes that use the service; the same text in every program of the system.
constexpr char kServiceSemaphore[] = "Zelta.TempFileService";
// Prefix of the named semaphore that marks a file number as live in some process.
constexpr char kHolderPrefix[] = "Zelta.TempFile.";

enum Kind : uint8_t { kKindFile = 1, kKindPath = 2, kKindMmio = 3 };

// The storage behind an entry, shared with the views made of it, and counted by them and by
// the handles open on it; it goes with its last user (a temporary file is deleted then, unless
// the service ended first: such files stay for a later clean-up).
struct Storage {
    Kind kind = kKindFile;
    char digits[kPatternDigits] = {}; // kind 1: the file number, not terminated
    int folder = -1;                  // kind 1: index in the folder table, -1 before the file exists
    std::string path;                 // kind 2
    HMMIO registered = nullptr;       // kind 3, its owner's
    HANDLE holder = nullptr;          // kind 1: marks the file number as live for other processes
    int users = 0;
    bool abandoned = false;
    std::vector<MMIOINFO*> open; // handles open through the procedure on this storage
};

struct Entry {
    TempStreamId id = 0;
    DWORD references = 0;
    Kind kind = kKindFile;
    uint8_t view = 0;
    Storage* storage = nullptr;
    DWORD tag = 0;
    LONG viewStart = 0;
    LONG viewLength = 0;
};

struct Folder {
    int digits = 0;           // index of "0000" in path
    char path[MAX_PATH] = ""; // folder and pattern name; empty = to be dropped by validation
};

struct Service {
    int usage = 0;
    CRITICAL_SECTION lock;
    std::vector<Entry> entries; // ascending ids
    std::vector<Folder> folders;
    bool procInstalled = false;
    HANDLE semaphore = nullptr;
    LONG join = 0;                               // the process count before this process joined
    size_t cursor = 0;                           // where the last search ended
    std::map<const MMIOINFO*, Storage*> handles; // open handles of the procedure

    Service() { InitializeCriticalSection(&lock); }
};

Service& State();

// Holds the service lock for its scope (re-entrant).
class Guard {
  public:
    Guard() { EnterCriticalSection(&State().lock); }
    ~Guard() { LeaveCriticalSection(&State().lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Folders (tempfold.cpp).
void FolderBuildTable();
void FolderValidate();
// Deletes the pattern files of every folder that no live process holds; the number of files deleted.
int RemoveStale();
// The folder's pattern path with `digits` in the digit field.
std::string FolderFile(int folder, const char* digits);
// The folder part of a folder record ("C:\TEMP\").
std::string FolderPart(int folder);
// Claims a file number for the storage in a folder: marks it live and creates the file
// exclusively, stepping to the next number while one is taken. Sets storage->digits.
bool ClaimFileNumber(Storage& storage, int folder, unsigned& number);
// The first candidate number of an entry: "%04x" of (join << 12) | id, first four characters.
unsigned FirstFileNumber(LONG join, TempStreamId id);
void ReleaseHolder(Storage& storage);

// Storage users.
void StorageRelease(Storage* storage);

// The I/O procedure (tempproc.cpp).
LRESULT CALLBACK IOProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);

} // namespace tempfile

// For tests: the stale-file removal that a first start runs.
int TempRemoveStale();
