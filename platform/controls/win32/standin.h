// Controls of the platform stand-in itself, for our tests and tools: the data root, the path
// mapper, code-page conversion, the clock, captured debug output and failure injection.
// Nothing of the system calls these; they have no Windows counterpart.
#pragma once

#include "support/raise.h"
#include "win32/wintypes.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// --- data root -----------------------------------------------------------------------------
// The one folder that holds the registry, the drives, WIN.INI and temporary files. Default:
// $SUITE_DATA_ROOT, else $XDG_CONFIG_HOME/zelta-suite, else ~/.config/zelta-suite.
const std::string& DataRoot();
void SetDataRoot(const std::string& hostPath);

// --- paths ---------------------------------------------------------------------------------
// Maps a system path ('\' or '/', drive letters) to a host path (UTF-8):
//   "X:\dir\f"  -> <root>/drives/x/dir/f       "\dir\f" -> the current drive's root
//   "\\srv\shr\f" -> <root>/unc/srv/shr/f      "/tmp/f" -> "/tmp/f" (POSIX passes through)
// Names under the drives and shares are Windows names: cp1252, and existing components are
// found case-insensitively when the exact case does not exist. A POSIX path (and a relative
// one off the drives) names its files as typed: exact case, UTF-8 as is; only a component that
// is no UTF-8 and names no file as it stands is read as cp1252. A host path maps to itself.
std::string HostPath(std::string_view systemPath);
// The reverse: a host path under a drive folder becomes "X:\..." (cp1252), others stay as they
// are. HostPath(SystemPath(p)) is p again.
std::string SystemPath(std::string_view hostPath);

// --- files ---------------------------------------------------------------------------------
// Replaces the file at a system path with `bytes`: written to a temporary file of its own in the
// same folder, flushed and renamed over the old one, so a crash or a second writer never leaves
// half a file. False, with the old file untouched, when any step fails.
bool ReplaceSystemFile(std::string_view systemPath, std::string_view bytes);

// --- drives --------------------------------------------------------------------------------
// A drive letter's folder under the data root makes a fixed drive; a missing one is no drive.
// Tests may give a letter another kind (DRIVE_REMOVABLE, DRIVE_REMOTE, DRIVE_CDROM,
// DRIVE_RAMDISK...) for GetDriveType and GetLogicalDrives; 0 returns it to the default.
// A drive so marked whose folder is missing is a drive without a medium (ERROR_NOT_READY).
void SetDriveType(char letter, unsigned type);

// --- text ----------------------------------------------------------------------------------
std::string Cp1252ToUtf8(std::string_view text);
// Characters without a cp1252 form become '?'.
std::string Utf8ToCp1252(std::string_view text);
char32_t Cp1252ToUnicode(unsigned char c);
// 0 when the character has no cp1252 form.
unsigned char UnicodeToCp1252(char32_t c);

// --- clock ---------------------------------------------------------------------------------
// In manual mode the tick count moves only by AdvanceClock (and Sleep); otherwise it follows
// the monotonic wall clock.
void SetManualClock(bool manual, uint32_t startTicks = 0);
bool ManualClock();
void AdvanceClock(uint32_t milliseconds);
uint32_t TickCount();
// The calendar time (UTC) of the system's date and time calls: the real time, or on the manual
// clock a fixed moment (2000-01-01 00:00:00) plus the manual ticks, so that nothing run on the
// manual clock sees the date.
timespec WallTime();

// --- debug output --------------------------------------------------------------------------
// OutputDebugString text is collected here; it is also written to stderr when
// $SUITE_DEBUG_OUTPUT is set or EchoDebugOutput(true) was called.
std::string TakeDebugOutput();
void EchoDebugOutput(bool echo);

// --- locale --------------------------------------------------------------------------------
// GetLocaleInfo answers as Windows does for US English. A test may give one item (a LOCALE_*
// number) its own text; ResetLocaleItems puts every item back.
void SetLocaleItem(uint32_t lctype, std::string_view value);
void ResetLocaleItems();

// --- processes -----------------------------------------------------------------------------
// With recording on, CreateProcess, WinExec and ShellExecute start nothing: each start is
// recorded here (cp1252 texts as the system gave them) and succeeds with exit code 0.
struct ProcessStart {
    std::string program;     // application name, or the command line's first token, or the file
    std::string commandLine; // the whole command line (empty for ShellExecute)
    std::string parameters;  // ShellExecute's parameters
    std::string directory;   // working directory asked for, empty for the current one
    std::string verb;        // ShellExecute's operation ("open" when none was given)
    int show = 0;            // the show command
};
void RecordProcessStarts(bool record);
std::vector<ProcessStart> TakeProcessStarts();

// --- failure injection ---------------------------------------------------------------------
// Fail the nth allocation from now (1 = the next one) of global, local and heap memory and of
// the allocation helpers below; 0 switches it off.
void FailAllocation(unsigned nth);
// Every allocation larger than this fails; 0 = no limit.
void SetAllocationLimit(size_t bytes);
// Fail the nth file operation from now (open, read, write, seek, delete...); 0 = off.
void FailFileOperation(unsigned nth);
// The process is killed (SIGKILL) at the nth file operation from now, as a writer killed
// midway is; 0 = off. For tests that run the writer in a child process.
void KillAtFileOperation(unsigned nth);
// What GetDiskFreeSpace(Ex) reports for every drive; UINT64_MAX = the real figure.
void SetFreeDiskSpace(uint64_t bytes);
uint64_t FreeDiskSpaceOverride();
// The same for one drive letter, winning over SetFreeDiskSpace; UINT64_MAX clears it.
void SetDriveFreeSpace(char letter, uint64_t bytes);
uint64_t DriveFreeSpaceOverride(char letter);
// Clears every injected failure.
void ResetFailures();

// For allocators outside the kernel (and our own C++ helpers): false when this allocation is
// to fail. Counts as one allocation.
bool AllocationAllowed(size_t bytes);
// For file operations outside the kernel (mmio procedures, the C run-time wrappers).
bool FileOperationAllowed();

// --- raise points --------------------------------------------------------------------------
// Every failure a platform call reports through the last error is raised at one point, which
// records the code and where in the platform it was raised: the raises of this thread since the
// last call (the newest 64 at most), oldest first; the journal is emptied.
std::vector<support::Raise> TakeRaises();
// Empties this thread's journal, whatever it held.
void ForgetRaises();

// --- registry (win32_registry) ---------------------------------------------------------------
// Adds keys and values to the hive of `root` from text, then saves the hive. Lines:
//   [Software\Zelta\Zelta Pavonex\7.0]   a key, relative to root, created with every level
//   "ConfigDir"=sz:C:\ZELTA\             a value of the last key (before any: of root itself)
//   @=sz:text                            the default value
//   types: sz:, expand: (text to the end of the line), multi:a|b|c, dword:<number, 0x.. for
//   hex>, hex:01,02,ff (REG_BINARY), hex(<type>):.. (any type, REG_NONE = hex(0):)
//   blank lines and lines starting with ';' are skipped.
// Nothing is applied when a line is malformed: false, with the line's number and text in
// `error` when given.
bool RegistrySeed(HKEY root, std::string_view text, std::string* error = nullptr);
// Empties the hive of `root` (for HKEY_CLASSES_ROOT, its subtree) and saves it.
void RegistryErase(HKEY root);
// Forgets every hive held in memory, as a new process would start: the next call reads the
// store files again. Open keys stay valid.
void RegistryForget();
// The host path of the store file that holds `root`.
std::string RegistryStorePath(HKEY root);
// While set, the process runs as an ordinary user: opening a key of HKEY_LOCAL_MACHINE asking
// for any write right is refused with ERROR_ACCESS_DENIED (MAXIMUM_ALLOWED gets read rights).
void RegistrySetOrdinaryUser(bool ordinary);

} // namespace standin
