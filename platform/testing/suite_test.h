// Helpers for tests: temporary folders, the data root of this test program, whole files, the
// program's own folder, pictures of the virtual screen, and child processes for tests of several
// processes at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace suite_test {

// A new empty folder under the system's temporary folder.
std::string MakeTempFolder(const char* tag);
// The data root this test program runs on (also in $SUITE_DATA_ROOT).
std::string& DataRootFolder();

// The folder of this test program: the build's bin folder, beside its helper programs and
// modules.
std::string ProgramFolder();

// Whole files: at a host path, or at a system path under the data root ("C:\\x\\y.ini"). A
// file that cannot be read reads as empty; a write makes the file's folders first.
std::string ReadHostFile(const std::string& hostPath);
std::string ReadSystemFile(const std::string& systemPath);
void WriteSystemFile(const std::string& systemPath, std::string_view bytes);
// The names in a host folder, sorted; empty for none.
std::vector<std::string> Listing(const std::string& hostFolder);

// A picture compared with its reference file. With $SUITE_UPDATE_GOLDEN set, the picture
// becomes the reference instead (Written).
enum class Golden { Matches, Differs, Missing, Written };
Golden CompareWithGolden(const std::string& shotPath, const std::string& goldenPath);

// The colours of a rectangle of the virtual screen (right and bottom excluded), row by row; and
// how many pixels two such pictures differ in (-1 when their sizes differ).
std::vector<uint32_t> ScreenPixels(int left, int top, int right, int bottom);
int DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// Runs `body` in a forked child process, which ends with body's result as its exit code (and
// runs nothing of the test program after it). The child's process id; -1 when none started.
int RunInChild(const std::function<int()>& body);
// Waits for a child: its exit code, or 128 + the signal that ended it, or -1.
int WaitForChild(int pid);

// RunInChild with the child another user: user `uid`, primary group `gid` and the
// supplementary `groups`, given up for good before body runs (the child ends with 126 when it
// could not). -1 when this process may not give a child another user (it is not the superuser).
int RunInChildAs(unsigned uid, unsigned gid, const std::vector<unsigned>& groups,
                 const std::function<int()>& body);

// Runs `body` in a forked child on a file system of its own of `bytes` bytes (a tmpfs mounted
// in a mount namespace of the child's, so the test can fill the disk): body gets the folder and
// its result is the child's exit code, which this returns (or 128 + a signal). kNoSmallDisk when
// no such file system can be had here (no mount namespaces).
constexpr int kNoSmallDisk = 125;
int RunOnSmallDisk(size_t bytes, const std::function<int(const std::string& folder)>& body);
// Fills the disk of `folder` with a file of its own until fewer than `leave` bytes are free.
// False when it could not.
bool FillDisk(const std::string& folder, size_t leave);

} // namespace suite_test
