// Starting programs (CreateProcess, WinExec, ShellExecute) over posix_spawn, process and thread
// handles that can be waited on, exit codes, and the recorder that tests switch on instead.
//
// A command line is split by the Windows rules: the program token ends at the next blank (or at
// the closing quote when it starts with one); the arguments follow the C run-time's rules for
// quotes and backslashes. A process ended by a signal reports 128 + the signal number as its
// exit code, as a shell would.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"
#include "waitable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts host programs for the Windows calls and keeps track of their ends. CreateProcessA splits
// the command line, StartProgram finds the file and spawns it, and HandOut wraps the child in a
// process and a thread handle that share one ProcessCore; WinExec goes through CreateProcessA,
// while ShellExecuteA calls StartProgram itself or passes the target to the desktop's opener. A
// child whose core goes away before its end was seen, or that never had one, is put in g_orphans,
// which ReapOrphans empties as children end. While recording is on, starts are only noted in
// g_starts and nothing is spawned.
extern char** environ;

using namespace standin;

namespace {

// --- the recorder ------------------------------------------------------------------------------

std::mutex g_recordLock;
bool g_recording = false;
std::vector<ProcessStart> g_starts;
// Raised by 4 before it is returned, so the first recorded start gets 0x10004.
DWORD g_nextRecordedId = 0x10000;

bool Recording() {
    std::lock_guard<std::mutex> g(g_recordLock);
    return g_recording;
}

// CreateProcessA reports the returned number as the process id; ShellExecuteA has nowhere to
// report it and drops it.
DWORD Record(ProcessStart start) {
    std::lock_guard<std::mutex> g(g_recordLock);
    g_starts.push_back(std::move(start));
    return g_nextRecordedId += 4;
}

// --- process objects ---------------------------------------------------------------------------

std::mutex g_orphansLock;
std::vector<pid_t> g_orphans; // children nobody waits for: reaped at the next start

void ReapOrphans() {
    std::lock_guard<std::mutex> g(g_orphansLock);
    // waitpid gives 0 only while the child still runs, and that entry stays. Both a reaped child
    // and an error (no such child any more) take the pid off the list.
    std::erase_if(g_orphans, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A child that calls exit(3) gives 3; one killed by SIGKILL, signal 9, gives 137.
DWORD ExitCodeOf(int status) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
    return 0;
}

// The state of one child, shared by its two handles and destroyed with the last reference. `lock`
// guards `exited` and `exitCode`; once `exited` is set the pid must not be used again, since the
// host may give it to another process.
struct ProcessCore {
    std::mutex lock;
    pid_t pid = 0;
    int pidfd = -1;
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;

    ~ProcessCore() {
        if (pidfd >= 0) ::close(pidfd);
        // Dropping the handles does not stop the child. It goes on running, and its pid is kept so
        // that it does not stay a zombie after it ends.
        if (!exited && pid > 0) {
            std::lock_guard<std::mutex> g(g_orphansLock);
            g_orphans.push_back(pid);
        }
    }

    // Collects the exit status when the child has ended; `block` waits for it.
    bool Ended(bool block) {
        // The lock is held across waitpid because a child's status can be collected just once;
        // later callers find `exited` set and return at once.
        std::lock_guard<std::mutex> g(lock);
        if (exited) return true;
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        // Possible only with WNOHANG: the child is still running.
        if (got == 0) return false;
        exited = true;
        exitCode = got == pid ? ExitCodeOf(status) : 0; // reaped elsewhere: nothing to tell
        return true;
    }
};

// The process handle and the handle of its (only) thread both wait for the process's end.
struct ProcessObject : Waitable {
    std::shared_ptr<ProcessCore> core;
    // Acquiring uses nothing up: once the child has ended, each later wait on either handle
    // succeeds too.
    bool TryAcquire() override { return core->Ended(false); }
    WaitOutcome AcquireFor(uint32_t milliseconds) override {
        // Without a time limit a blocking waitpid is enough, so no pidfd is needed.
        if (milliseconds == INFINITE) return core->Ended(true) ? WaitOutcome::Acquired : WaitOutcome::Failed;
        if (core->pidfd >= 0) {
            pollfd p{core->pidfd, POLLIN, 0};
            // A pidfd becomes readable when its process ends. The time is capped at INT_MAX
            // because a larger value would turn negative as an int, which poll takes as no limit
            // at all.
            int ready = ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(milliseconds, INT_MAX)));
            return ready > 0 && core->Ended(false) ? WaitOutcome::Acquired : WaitOutcome::TimedOut;
        }
        // Without a pidfd the child is looked at every 5 ms. A wait of 12 ms checks at 0, 5 and
        // 10, then once more after the loop; a wait of 0 makes just that last check.
        for (uint32_t waited = 0; waited < milliseconds; waited += 5) {
            if (core->Ended(false)) return WaitOutcome::Acquired;
            ::usleep(5000);
        }
        return core->Ended(false) ? WaitOutcome::Acquired : WaitOutcome::TimedOut;
    }
};
// Waits like its base; the separate type lets GetExitCodeProcess and TerminateProcess tell a
// thread handle from a process handle and refuse it.
struct ThreadObject : ProcessObject {};

// --- command lines -----------------------------------------------------------------------------

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program token of a command line, and where the arguments begin.
std::string ProgramToken(const std::string& line, size_t& rest) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    std::string token;
    if (i < line.size() && line[i] == '"') {
        // Backslashes do not escape a quote in the program token. `"C:\My App\a.exe" /x` gives
        // C:\My App\a.exe with `rest` at 17, just past the closing quote; without a closing quote
        // the token takes the whole remainder.
        size_t close = line.find('"', i + 1);
        token = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        token = line.substr(start, i - start);
    }
    rest = i;
    return token;
}

// Arguments by the C run-time's rules: 2n backslashes before a quote give n and the quote
// toggles quoting; 2n+1 give n and a literal quote; "" inside quotes is a literal quote.
std::vector<std::string> SplitArguments(const std::string& line, size_t from = 0) {
    std::vector<std::string> args;
    size_t i = from;
    while (true) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // A blank ends the argument only outside quotes, and an unclosed quote runs to the end of
        // the line. A lone "" still reaches push_back and yields an empty argument.
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\')
                    ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    // In `a\\"b c"` the two backslashes leave one and the quote stays unread, so
                    // the next round opens quoting and the argument is `a\b c`. With three
                    // backslashes, one is kept and the quote is consumed here as text.
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    // Backslashes not followed by a quote are plain text, so C:\dir\file passes
                    // unchanged.
                    arg.append(n, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    // Both quotes are skipped and `quoted` stays true, so the argument goes on.
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += line[i++];
        }
        args.push_back(arg);
    }
    return args;
}

// --- finding programs --------------------------------------------------------------------------

bool EndsWithNoCase(const std::string& text, const char* tail) {
    size_t n = std::strlen(tail);
    // The text must be longer than the tail, so a file named just ".exe" does not match and
    // FindProgram never strips a name down to nothing.
    return text.size() > n && strncasecmp(text.c_str() + text.size() - n, tail, n) == 0;
}

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no closing null, so the string takes its length from the return value.
    std::string path(buf, n);
    return path.substr(0, path.find_last_of('/'));
}

// `name` in the host folder, exactly or else without regard to (ASCII) case.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    // The exact path is also the answer when nothing matches or the folder cannot be read, so a
    // result does not prove that the file exists; FindProgram checks it with stat.
    std::string exact = folder + "/" + name;
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return exact;
    std::string found = exact;
    while (dirent* entry = ::readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = folder + "/" + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The host path of the program, or empty with `error` set (file not found / access denied).
std::string FindProgram(const std::string& name, DWORD& error) {
    // The default answer, changed below when a file is found but may not be run. Callers may read
    // `error` only when the returned path is empty.
    error = ERROR_FILE_NOT_FOUND;
    if (name.empty()) return {};
    // A host program usually has no extension, so "tool.exe" is tried as it stands first and then
    // as "tool".
    std::vector<std::string> names{name};
    for (const char* ext : {".exe", ".com"})
        if (EndsWithNoCase(name, ext)) names.push_back(name.substr(0, name.size() - 4));

    std::vector<std::string> candidates;
    // A name with a separator or a drive colon, such as "C:tool", is mapped by HostPath and not
    // searched for in the folders.
    bool hasFolder = name.find_first_of("\\/:") != std::string::npos;
    if (hasFolder) {
        for (const std::string& n : names)
            candidates.push_back(HostPath(n));
    } else {
        // The order decides which program wins: the folder of the running program, then the
        // current folder, then those of PATH. All spellings of the name are tried in one folder
        // before the next.
        std::vector<std::string> folders{ProgramFolder()};
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) folders.push_back(cwd);
        if (const char* path = std::getenv("PATH")) {
            std::string list = path;
            for (size_t start = 0; start <= list.size();) {
                size_t colon = list.find(':', start);
                if (colon == std::string::npos) colon = list.size();
                // Empty entries are skipped, so "/bin::/opt" gives two folders.
                if (colon > start) folders.push_back(list.substr(start, colon - start));
                start = colon + 1;
            }
        }
        for (const std::string& folder : folders)
            for (const std::string& n : names)
                candidates.push_back(FindInFolder(folder, Cp1252ToUtf8(n)));
    }
    for (const std::string& candidate : candidates) {
        struct stat st;
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        // The search goes on, as a later folder may hold a copy that can be run; the error counts
        // only if none does.
        error = ERROR_ACCESS_DENIED;
    }
    return {};
}

// --- spawning ----------------------------------------------------------------------------------

struct SpawnRequest {
    std::string program;           // host path
    std::vector<std::string> argv; // UTF-8
    std::string directory;         // host path, empty for ours
    std::vector<std::string> env;  // UTF-8 "NAME=VALUE"; empty for ours
    // Tells an empty block given by the caller, which leaves the child without variables, from no
    // block at all, which passes on our own `environ`.
    bool useEnv = false;
    // -1 leaves that stream as the child inherits it from us.
    int stdFds[3] = {-1, -1, -1};
};

// 0 and the child's pid, or an errno value.
int Spawn(const SpawnRequest& request, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int target = 0; target < 3; ++target)
        if (request.stdFds[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, request.stdFds[target], target);
    // The folder changes in the child alone. A chdir here would move the current folder for all
    // threads of this process.
    if (!request.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.directory.c_str());

    // The pointers refer to the strings inside `request`, which must stay unchanged until
    // posix_spawn returns. Both lists need the closing null pointer.
    std::vector<char*> argv;
    for (const std::string& a : request.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : request.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // posix_spawn returns the error number itself and does not report through errno; `pid` is
    // meaningful only when it returns 0.
    int rc = ::posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(),
                           request.useEnv ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// WinExec turns some of these codes into its own return values, so a change here can show there as
// well.
DWORD ErrorFromSpawn(int err) {
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Where the kernel lacks the call this gives -1, and ProcessObject::AcquireFor falls back to
    // checking at intervals.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Handles for a new process (started or recorded) into `info`.
bool HandOut(std::shared_ptr<ProcessCore> core, DWORD processId, LPPROCESS_INFORMATION info) {
    auto process = std::make_unique<ProcessObject>();
    process->core = core;
    auto thread = std::make_unique<ThreadObject>();
    thread->core = core;
    HANDLE hp = HandleNew(std::move(process));
    HANDLE ht = HandleNew(std::move(thread));
    // Either both handles are handed out or neither is: the one that was made is destroyed again.
    if (!hp || !ht) {
        if (hp) HandleDestroy(HandleValue(hp));
        if (ht) HandleDestroy(HandleValue(ht));
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (info) {
        info->hProcess = hp;
        info->hThread = ht;
        info->dwProcessId = processId;
        // The first thread of a Linux process has the process id as its thread id, so one number
        // serves for both.
        info->dwThreadId = processId;
    } else {
        // The caller wants no handles. When the last reference to the core goes, a child still
        // running moves to g_orphans.
        HandleDestroy(HandleValue(hp));
        HandleDestroy(HandleValue(ht));
    }
    return true;
}

std::vector<std::string> EnvironmentBlock(LPVOID block) {
    std::vector<std::string> env;
    // The block is a run of null-terminated strings closed by an empty one: "A=1\0B=2\0\0" gives
    // two entries. Without that closing null the loop would run past the block.
    for (const char* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
        env.push_back(Cp1252ToUtf8(p));
    return env;
}

// Starts `program` (system text) with `args` (system texts); the last error is set on failure.
bool StartProgram(const std::string& program, const std::vector<std::string>& args, LPCSTR directory,
                  LPVOID environment, const int stdFds[3], pid_t& pid) {
    ReapOrphans();
    DWORD error;
    SpawnRequest request;
    request.program = FindProgram(program, error);
    if (request.program.empty()) return Fail(error);
    // The child sees its name as the caller wrote it, not the host path that was found.
    request.argv.push_back(Cp1252ToUtf8(program));
    for (const std::string& a : args)
        request.argv.push_back(Cp1252ToUtf8(a));
    if (directory && *directory) {
        request.directory = HostPath(directory);
        struct stat st;
        // Checked before the spawn because a failed change of folder in the child would come back
        // as ENOENT and be reported as a missing program.
        if (::stat(request.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    }
    if (environment) {
        request.env = EnvironmentBlock(environment);
        request.useEnv = true;
    }
    if (stdFds)
        for (int k = 0; k < 3; ++k)
            request.stdFds[k] = stdFds[k];
    int rc = Spawn(request, pid);
    if (rc != 0) return Fail(ErrorFromSpawn(rc));
    return true;
}

std::shared_ptr<ProcessCore> StartedCore(pid_t pid) {
    auto core = std::make_shared<ProcessCore>();
    core->pid = pid;
    // The child has not been waited for yet, so even if it has already ended its pid cannot belong
    // to another process.
    core->pidfd = PidFd(pid);
    return core;
}

std::shared_ptr<ProcessCore> RecordedCore() {
    auto core = std::make_shared<ProcessCore>();
    // Marked as ended from the start, so waits succeed at once with exit code 0 and waitpid is
    // never called with pid 0, which would mean any child of our process group.
    core->exited = true;
    core->exitCode = 0;
    return core;
}

bool IsUrl(const std::string& text) {
    size_t colon = text.find(':');
    // "mailto:x" passes; "C:\a" fails on the position of the colon, and "dir/a:b" fails below
    // because a slash may not stand in a scheme.
    if (colon == std::string::npos || colon < 2) return false; // "C:" is a drive
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '+' && text[i] != '-' &&
            text[i] != '.')
            return false;
    return true;
}

// Hands a document, folder or URL to the desktop's opener; false when there is none.
bool OpenWithDesktop(const std::string& target) {
    DWORD error;
    SpawnRequest request;
    request.program = FindProgram("xdg-open", error);
    if (request.program.empty()) return false;
    // The target must already be a host path or URL in UTF-8, as no conversion is done here.
    request.argv = {"xdg-open", target};
    pid_t pid;
    if (Spawn(request, pid) != 0) return false;
    std::lock_guard<std::mutex> g(g_orphansLock);
    // No handle is given out for the opener, so it is left to ReapOrphans. A true result says that
    // the opener started, not that it could show the target.
    g_orphans.push_back(pid);
    return true;
}

} // namespace

namespace standin {

void RecordProcessStarts(bool record) {
    std::lock_guard<std::mutex> g(g_recordLock);
    // Switching does not clear g_starts: what was recorded stays until TakeProcessStarts fetches
    // it.
    g_recording = record;
}

std::vector<ProcessStart> TakeProcessStarts() {
    std::lock_guard<std::mutex> g(g_recordLock);
    std::vector<ProcessStart> out = std::move(g_starts);
    // A moved-from vector has no promised content, so it is cleared to make sure the next
    // recording starts empty.
    g_starts.clear();
    return out;
}

} // namespace standin

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
    std::string line = lpCommandLine ? lpCommandLine : "";
    size_t rest = 0;
    std::string token = ProgramToken(line, rest);
    // An application name is used whole, blanks included; the token of the command line counts
    // only without one.
    std::string program = lpApplicationName ? std::string(lpApplicationName) : token;
    if (program.empty()) return Fail(ERROR_INVALID_PARAMETER);
    int show = 1;
    if (lpStartupInfo && (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW)) show = lpStartupInfo->wShowWindow;

    // Comes before any search for the file, so a recorded program need not exist on the host.
    if (Recording()) {
        ProcessStart start;
        start.program = program;
        start.commandLine = line;
        start.directory = lpCurrentDirectory ? lpCurrentDirectory : "";
        start.show = show;
        DWORD id = Record(std::move(start));
        if (!HandOut(RecordedCore(), id, lpProcessInformation)) return FALSE;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    // With an application name the whole command line is the arguments' source, its first token
    // being the program's own name by custom.
    std::vector<std::string> args = SplitArguments(line, lpCommandLine ? rest : line.size());
    int fds[3] = {-1, -1, -1};
    if (lpStartupInfo && (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        HANDLE handles[3] = {lpStartupInfo->hStdInput, lpStartupInfo->hStdOutput, lpStartupInfo->hStdError};
        // A handle that is not one of our files leaves -1, and the child then keeps our own stream
        // in that place.
        for (int k = 0; k < 3; ++k)
            if (FileObject* file = FileFromHandle(handles[k])) fds[k] = file->fd;
    }
    pid_t pid;
    if (!StartProgram(program, args, lpCurrentDirectory, lpEnvironment, fds, pid)) return FALSE;
    if (!HandOut(StartedCore(pid), static_cast<DWORD>(pid), lpProcessInformation)) return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
    if (!lpCmdLine) return 0;
    // CreateProcessA takes a writable command line, so it gets a copy and not the caller's
    // constant text.
    std::string line = lpCmdLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(uCmdShow);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return 2;
        case ERROR_PATH_NOT_FOUND:
            return 3;
        case ERROR_BAD_EXE_FORMAT:
            return 11;
        default:
            return 0;
        }
    }
    // Closing both handles leaves the program running; if it has not been seen to end, its core
    // passes the pid to g_orphans.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // By the rule of WinExec a value above 31 means success, and the lower ones are error codes.
    return 33;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd) {
    // The returned HINSTANCE is a number in disguise: above 32 means success, and the SE_ERR codes
    // lie below that.
    auto result = [](uintptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    std::string verb = lpOperation && *lpOperation ? lpOperation : "open";
    if (!lpFile || !*lpFile) return result(SE_ERR_FNF);
    std::string file = lpFile;
    if (Recording()) {
        ProcessStart start;
        start.program = file;
        start.parameters = lpParameters ? lpParameters : "";
        start.directory = lpDirectory ? lpDirectory : "";
        start.verb = verb;
        start.show = nShowCmd;
        Record(std::move(start));
        return result(42);
    }
    ReapOrphans();
    // Tested before HostPath, which would take the URL for a relative file name. The verb plays no
    // part for URLs.
    if (IsUrl(file)) return result(OpenWithDesktop(Cp1252ToUtf8(file)) ? 42 : SE_ERR_NOASSOC);

    std::string host = HostPath(file);
    struct stat st;
    bool exists = ::stat(host.c_str(), &st) == 0;
    if (strcasecmp(verb.c_str(), "open") == 0) {
        DWORD error;
        // Folders and files without execute permission give an empty path here and go on to the
        // desktop's opener if they exist.
        if (!FindProgram(file, error).empty()) {
            pid_t pid;
            std::vector<std::string> args = SplitArguments(lpParameters ? lpParameters : "");
            if (!StartProgram(file, args, lpDirectory, nullptr, nullptr, pid))
                return result(GetLastError() == ERROR_DIRECTORY ? SE_ERR_PNF : SE_ERR_ACCESSDENIED);
            std::lock_guard<std::mutex> g(g_orphansLock);
            // The caller gets no process handle, so the child is left to ReapOrphans straight
            // away.
            g_orphans.push_back(pid);
            return result(42);
        }
        // `exists` looks at the one mapped path, while FindProgram also searches PATH; access
        // denied therefore means that a file of this name was found there but may not be run.
        if (!exists) return result(error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
        return result(OpenWithDesktop(host) ? 42 : SE_ERR_NOASSOC);
    }
    if (!exists) return result(SE_ERR_FNF);
    // Other verbs are served only for "explore" on a folder; "print", for one, ends in
    // SE_ERR_NOASSOC.
    if (strcasecmp(verb.c_str(), "explore") == 0 && S_ISDIR(st.st_mode))
        return result(OpenWithDesktop(host) ? 42 : SE_ERR_NOASSOC);
    return result(SE_ERR_NOASSOC);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto* object = HandleGet<ProcessObject>(hProcess);
    if (!object || dynamic_cast<ThreadObject*>(object) || !lpExitCode) {
        return Fail(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    }
    ProcessCore& core = *object->core;
    // Refreshes the state without waiting. Ended takes the core's lock itself and the mutex is not
    // recursive, so the lock below must come after this call.
    core.Ended(false);
    std::lock_guard<std::mutex> g(core.lock);
    *lpExitCode = core.exited ? core.exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto* object = HandleGet<ProcessObject>(hProcess);
    if (!object || dynamic_cast<ThreadObject*>(object)) return Fail(ERROR_INVALID_HANDLE);
    ProcessCore& core = *object->core;
    // Also keeps the signal from going to a pid that has been reaped and may since belong to
    // another process.
    if (core.Ended(false)) {
        return Fail(ERROR_ACCESS_DENIED); // as Windows says of a process that has ended
    }
    ::kill(core.pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait is for the kernel to finish the child. It collects
    // 137 as the exit code, which the caller's own code then replaces.
    core.Ended(true);
    std::lock_guard<std::mutex> g(core.lock);
    core.exitCode = uExitCode;
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}
DWORD GetCurrentThreadId() {
    return CurrentThreadId();
}

void ExitProcess(UINT uExitCode) {
    std::fflush(nullptr);
    // std::exit runs the atexit handlers and the destructors of static objects. The host passes on
    // just the low 8 bits of the code, so a parent sees 256 as 0.
    std::exit(static_cast<int>(uExitCode));
}
