// System services: the version and machine answers, the tick clock and time of day, Sleep,
// environment variables, computer and user names, and MulDiv.
//
// Fixed answers, so that what the system shows or writes from them is reproducible:
//   version   Windows NT 4.0, build 1381, "Service Pack 6" (GetVersion 0x05650004)
//   machine   one Pentium-class processor (type 586, level 5), 4 KB pages, 64 KB granularity
//   memory    256 MB physical (128 MB free), 512 MB paging file (384 MB free), 2 GB address space
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <string>
#include <strings.h>
#include <unistd.h>

using standin::Fail;

extern char** environ;

namespace {

constexpr DWORD kMajor = 4, kMinor = 0, kBuild = 1381;
constexpr char kServicePack[] = "Service Pack 6";

// Copies `text` and its terminator when it fits `size`; returns whether it did.
bool CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    // The size must exceed the length to leave room for the terminator: "abc" needs 4. A null
    // buffer counts as too small, which lets callers ask for the size.
    if (!buffer || size <= text.size()) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// std::tm counts years from 1900 and months from 0, hence the offsets; weekdays start with Sunday
// as 0 in both structures. Nanoseconds are cut, not rounded, so 999,999,999 gives 999 and never
// 1000.
void ToSystemTime(const std::tm& t, long nanoseconds, LPSYSTEMTIME out) {
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    out->wSecond = static_cast<WORD>(t.tm_sec);
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

// The environment entry whose name matches, exactly or else without regard to case.
const char* FindVariable(const std::string& name, std::string* spelling) {
    const char* folded = nullptr;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Comparing lengths first keeps PATH from matching PATHEXT, and makes comparing
        // name.size() characters a full comparison.
        if (!eq || static_cast<size_t>(eq - *e) != name.size()) continue;
        if (std::strncmp(*e, name.c_str(), name.size()) == 0) {
            if (spelling) *spelling = name;
            return eq + 1;
        }
        if (!folded && strncasecmp(*e, name.c_str(), name.size()) == 0) {
            folded = *e;
        }
    }
    if (!folded) return nullptr;
    const char* eq = std::strchr(folded, '=');
    if (spelling) spelling->assign(folded, eq - folded);
    return eq + 1;
}

} // namespace

// --- version and machine -------------------------------------------------------------------------

DWORD GetVersion() {
    // Build 1381 is 0x0565 and lands in the high word; the low word holds the minor version above
    // the major one, giving 0x05650004. The clear top bit is how callers recognise the NT family.
    return (kBuild << 16) | (kMinor << 8) | kMajor;
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation) return Fail(ERROR_INVALID_PARAMETER);
    // The caller states by size which structure it passed. Any other size is refused before a
    // field is written, since the extended fields may be touched only when there is room for them.
    DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    lpVersionInformation->dwMajorVersion = kMajor;
    lpVersionInformation->dwMinorVersion = kMinor;
    lpVersionInformation->dwBuildNumber = kBuild;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    // sizeof counts the terminator, so 15 bytes are copied; the memset has already zeroed the rest
    // of the field.
    std::memcpy(lpVersionInformation->szCSDVersion, kServicePack, sizeof kServicePack);
    if (size == sizeof(OSVERSIONINFOEXA)) {
        // The extended structure begins with the same fields as the plain one, so the cast only
        // adds the tail to what is already filled in.
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
        ex->wServicePackMajor = 6;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    if (!lpSystemInfo) return;
    std::memset(lpSystemInfo, 0, sizeof *lpSystemInfo);
    lpSystemInfo->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    lpSystemInfo->dwPageSize = 4096;
    lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x00010000);
    // The last usable byte lies 64 KB below the 2 GB line: 0x80000000 - 0x10000 - 1. The lowest
    // address likewise leaves the first 64 KB out.
    lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFEFFFF);
    // Bit 0 set: a mask for the single processor reported on the next line.
    lpSystemInfo->dwActiveProcessorMask = 1;
    lpSystemInfo->dwNumberOfProcessors = 1;
    lpSystemInfo->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    lpSystemInfo->dwAllocationGranularity = 0x10000;
    lpSystemInfo->wProcessorLevel = 5;
    lpSystemInfo->wProcessorRevision = 0x0201;
}

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
    if (!lpBuffer) return;
    constexpr SIZE_T MB = 1024 * 1024;
    lpBuffer->dwLength = sizeof *lpBuffer;
    // Percentage in use, which has to agree with the figures below: 128 of 256 MB.
    lpBuffer->dwMemoryLoad = 50;
    lpBuffer->dwTotalPhys = 256 * MB;
    lpBuffer->dwAvailPhys = 128 * MB;
    lpBuffer->dwTotalPageFile = 512 * MB;
    lpBuffer->dwAvailPageFile = 384 * MB;
    // Matches the address range given by GetSystemInfo: 2 GB less 64 KB at each end.
    lpBuffer->dwTotalVirtual = 2048 * MB - 128 * 1024;
    lpBuffer->dwAvailVirtual = 1536 * MB;
}

// --- time ----------------------------------------------------------------------------------------

DWORD GetTickCount() {
    return standin::TickCount();
}
// Reads the same clock as GetTickCount, so values from the two can be compared.
DWORD GetCurrentTime() {
    return standin::TickCount();
}

void Sleep(DWORD dwMilliseconds) {
    // With the manual clock a sleep costs no real time; it moves the clock on by the full amount
    // and returns.
    if (standin::ManualClock()) {
        standin::AdvanceClock(dwMilliseconds);
        return;
    }
    // Whole seconds and the remainder go in separately, because nanosleep rejects a nanosecond
    // part of a full second or more: 1500 ms becomes 1 s and 500,000,000 ns.
    timespec rest{static_cast<time_t>(dwMilliseconds / 1000),
                  static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // When a signal interrupts it, nanosleep writes the time left back into rest, so the loop
    // sleeps only the remainder and not the whole period again.
    while (::nanosleep(&rest, &rest) != 0) {
    }
}

// UTC, whereas GetLocalTime converts to the local zone. Both read the clock once, so the
// milliseconds belong to the same instant as the seconds.
void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    const timespec now = standin::WallTime();
    std::tm t;
    ::gmtime_r(&now.tv_sec, &t);
    ToSystemTime(t, now.tv_nsec, lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    const timespec now = standin::WallTime();
    std::tm t;
    ::localtime_r(&now.tv_sec, &t);
    ToSystemTime(t, now.tv_nsec, lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (!lpSystemTimeAsFileTime) return;
    constexpr uint64_t kEpochDifference = 11644473600ull; // 1601-01-01 to 1970-01-01, seconds
    const timespec now = standin::WallTime();
    // A FILETIME counts 100 ns units from 1601: seconds are multiplied by 10,000,000 and
    // nanoseconds divided by 100. The start of 1970 gives 116444736000000000, split into high
    // 0x019DB1DE and low 0xD53E8000.
    uint64_t ticks = (static_cast<uint64_t>(now.tv_sec) + kEpochDifference) * 10000000ull +
                     static_cast<uint64_t>(now.tv_nsec) / 100;
    lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// --- environment ---------------------------------------------------------------------------------

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    if (!lpName || !*lpName) return Fail(ERROR_INVALID_PARAMETER);
    const char* found = FindVariable(standin::Cp1252ToUtf8(lpName), nullptr);
    if (!found) return Fail(ERROR_ENVVAR_NOT_FOUND);
    // Converted before measuring, because lengths are in code page 1252 bytes: é takes two bytes
    // in UTF-8 but one here.
    std::string value = standin::Utf8ToCp1252(found);
    // The two results count differently: for "abc" a buffer of 4 returns 3, the length without
    // terminator, while a buffer of 3 returns 4, the size to allocate.
    if (!CopyOut(value, lpBuffer, nSize)) return static_cast<DWORD>(value.size() + 1); // size needed
    SetLastError(ERROR_SUCCESS); // tells an empty value from a missing one
    return static_cast<DWORD>(value.size());
}

BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
    if (!lpName || !*lpName || std::strchr(lpName, '=')) return Fail(ERROR_INVALID_PARAMETER);
    std::string name = standin::Cp1252ToUtf8(lpName);
    // Starts as the requested name and is replaced by the existing spelling if there is one.
    // Setting "Path" where "PATH" exists thus updates that entry instead of adding a second that
    // differs only in case.
    std::string spelling = name;
    bool existed = FindVariable(name, &spelling) != nullptr;
    // A null value deletes the variable, while an empty string is stored as an empty value.
    // Deleting a name that does not exist also returns TRUE.
    if (!lpValue) {
        if (existed) ::unsetenv(spelling.c_str());
        return TRUE;
    }
    if (::setenv(spelling.c_str(), standin::Cp1252ToUtf8(lpValue).c_str(), 1) != 0) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return TRUE;
}

// --- names ---------------------------------------------------------------------------------------

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    if (!nSize) return Fail(ERROR_INVALID_PARAMETER);
    // Zero-filled and passed as one byte shorter, so the name is terminated even if gethostname
    // cuts it.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !*host) std::strcpy(host, "localhost");
    // Only the part before the first dot is kept, then cut to the Windows limit and put in
    // capitals: "print01.lan" becomes "PRINT01".
    std::string name(host, std::strcspn(host, "."));
    if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // On failure the size needed includes the terminator; on success the length does not.
    // GetUserNameA counts it in both cases.
    if (!CopyOut(name, lpBuffer, *nSize)) {
        *nSize = static_cast<DWORD>(name.size() + 1);
        return Fail(ERROR_BUFFER_OVERFLOW);
    }
    *nSize = static_cast<DWORD>(name.size());
    return TRUE;
}

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    if (!pcbBuffer) return Fail(ERROR_INVALID_PARAMETER);
    std::string name;
    passwd entry, *found = nullptr;
    char buf[4096];
    // A return of 0 with a null `found` means the user has no entry, so both are tested. The
    // strings of the entry live in buf, and pw_name is copied out at once. The fallbacks are USER
    // and then a fixed name.
    if (::getpwuid_r(::geteuid(), &entry, buf, sizeof buf, &found) == 0 && found) name = found->pw_name;
    if (name.empty()) {
        const char* env = std::getenv("USER");
        name = env && *env ? env : "user";
    }
    name = standin::Utf8ToCp1252(name);
    if (!CopyOut(name, lpBuffer, *pcbBuffer)) {
        *pcbBuffer = static_cast<DWORD>(name.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    *pcbBuffer = static_cast<DWORD>(name.size() + 1); // this one counts the terminator
    return TRUE;
}

// --- arithmetic ----------------------------------------------------------------------------------

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
    bool negative = (product < 0) != (nDenominator < 0);
    // |product| <= 2^62 and |divisor| <= 2^31: twice the product plus the divisor fits 64 bits.
    uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    // Widened before negating, since the lowest int has no positive counterpart in 32 bits.
    uint64_t divisor = nDenominator < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(nDenominator))
                                        : static_cast<uint64_t>(nDenominator);
    // Adding half the divisor before dividing does the rounding, doubled throughout to stay in
    // integers. For 7 * 1 / 2 it is (14 + 2) / 4 = 4, and -7 gives -4 as the sign is applied
    // afterwards.
    uint64_t quotient = (2 * magnitude + divisor) / (2 * divisor); // half away from zero
    // The negative range reaches one further: 2^31 is accepted as -2^31 but is too large as a
    // positive result.
    if (negative ? quotient > 0x80000000ull : quotient > 0x7FFFFFFFull) return -1;
    return negative ? static_cast<int>(0 - static_cast<int64_t>(quotient)) : static_cast<int>(quotient);
}
