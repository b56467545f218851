// File times: reading and setting them on an open file, and the conversions between FILETIME
// (100-ns ticks since 1601-01-01 UTC), SYSTEMTIME and local time.
//
// Local time is the host's zone ($TZ, read again on every call). As on Windows, the local
// conversions apply the zone's offset of the present moment, whatever the date converted.
// The host keeps no settable creation time: SetFileTime sets last access and last write only.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"
#include "files_internal.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace standin;

namespace {

// The int64_t operand makes the product 64-bit: a day is 864,000,000,000 ticks, more than 32 bits
// hold.
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// 30827-12-31 23:59:59.999, the last moment SYSTEMTIME can hold.
constexpr uint64_t kMaxTicks = 0x7FFFFFFFFFFFFFFFull;

// Century years count only when divisible by 400: 1900 is a common year, 2000 a leap year.
bool Leap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` is 1 to 12 and indexes the table directly. SystemTimeToFileTime therefore tests the
// month before the day in its && chain, so that a bad month never gets here.
int DaysInMonth(int64_t year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Leap(year) ? 29 : days[month - 1];
}

// Days from 1601-01-01 to the first of January of `year`.
int64_t DaysBeforeYear(int64_t year) {
    // `y` is the number of whole years gone by. Because 1601 starts a 400-year cycle, plain
    // divisions count the leap days among them: for 1605, y = 4 gives 1460 + 1 = 1461 days; for
    // 1701, y = 100 gives 36500 + 25 - 1 = 36524.
    int64_t y = year - 1601;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// The offset of local time from UTC now, in ticks (east positive).
int64_t LocalBias() {
    ::tzset();
    // tzset comes first because localtime_r need not read the zone again by itself.
    time_t now = standin::WallTime().tv_sec;
    struct tm local;
    // When the time cannot be broken down, local time is taken to be UTC.
    if (!::localtime_r(&now, &local)) return 0;
    return static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

} // namespace

namespace standin {

FILETIME FileTimeFromUnix(const struct timespec& ts) {
    // Nanoseconds are cut to whole ticks, so 1 s and 550 ns after the epoch adds 10000005. A
    // moment before 1601 would be negative and becomes 0.
    int64_t ticks = kUnixEpochTicks + static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
    return MakeFileTime(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

struct timespec UnixFromFileTime(const FILETIME& ft) {
    // Masking off the top bit keeps the cast from going negative, and the subtraction then cannot
    // overflow.
    int64_t rel = static_cast<int64_t>(Ticks(ft) & kMaxTicks) - kUnixEpochTicks;
    int64_t sec = rel / kTicksPerSecond, rem = rel % kTicksPerSecond;
    // Division truncates toward zero, but tv_nsec must not be negative, so a time before 1970
    // borrows a second: rel = -1 gives sec 0 and rem -1, which become -1 and 9999999, that is
    // 999999900 ns.
    if (rem < 0) {
        rem += kTicksPerSecond;
        --sec;
    }
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rem * 100);
    return ts;
}

bool ReadFileTimes(const std::string& hostPath, int fd, FileTimes& out) {
    struct statx sx;
    // With a descriptor the open file itself is asked and hostPath plays no part; otherwise the
    // path is resolved, following links.
    int rc = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                     : ::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
    if (rc != 0) return false;
    auto toTimespec = [](const struct statx_timestamp& t) {
        struct timespec ts;
        ts.tv_sec = static_cast<time_t>(t.tv_sec);
        ts.tv_nsec = t.tv_nsec;
        return ts;
    };
    struct timespec born = toTimespec(sx.stx_mtime);
    // statx succeeds even where the file system keeps no birth time; only the returned mask tells
    // whether stx_btime was filled in.
    if (sx.stx_mask & STATX_BTIME) {
        born = toTimespec(sx.stx_btime);
    } else if (sx.stx_ctime.tv_sec < sx.stx_mtime.tv_sec) {
        born = toTimespec(sx.stx_ctime);
    }
    out.creation = FileTimeFromUnix(born);
    out.access = FileTimeFromUnix(toTimespec(sx.stx_atime));
    out.write = FileTimeFromUnix(toTimespec(sx.stx_mtime));
    return true;
}

} // namespace standin

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) {
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (InjectedFileFailure()) return FALSE;
    FileTimes times;
    if (!ReadFileTimes(file->hostPath, file->fd, times)) return FailErrno(errno);
    if (lpCreationTime) *lpCreationTime = times.creation;
    if (lpLastAccessTime) *lpLastAccessTime = times.access;
    if (lpLastWriteTime) *lpLastWriteTime = times.write;
    return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!(file->access & (GENERIC_WRITE | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED);
    if (InjectedFileFailure()) return FALSE;
    struct timespec times[2];
    // UTIME_OMIT leaves a time as it is, so a null argument keeps the file's present value.
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (lpLastAccessTime) times[0] = UnixFromFileTime(*lpLastAccessTime);
    if (lpLastWriteTime) times[1] = UnixFromFileTime(*lpLastWriteTime);
    if (::futimens(file->fd, times) != 0) return FailErrno(errno);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (!lpFileTime || !lpSystemTime) return Fail(ERROR_INVALID_PARAMETER);
    uint64_t ticks = Ticks(*lpFileTime);
    // Past this check the top bit is clear, so the signed values below cannot be negative.
    if (ticks > kMaxTicks) return Fail(ERROR_INVALID_PARAMETER);
    int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
    int64_t inDay = static_cast<int64_t>(ticks % kTicksPerDay);

    // 400 Gregorian years are exactly 146097 days, and 1601 starts such a cycle.
    int64_t year = 1601 + (days / 146097) * 400;
    // Whole cycles are taken out first, which limits the loop to 399 steps. Day 146097 gives year
    // 2001 with 0 days left.
    days %= 146097;
    while (true) {
        int64_t length = Leap(year) ? 366 : 365;
        if (days < length) break;
        days -= length;
        ++year;
    }
    int month = 1;
    // `days` is less than the year's length here, so the loop stops by December. Day 59 of a
    // common year loses 31 and 28 and ends as 1 March.
    while (days >= DaysInMonth(year, month))
        days -= DaysInMonth(year, month++);

    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(days + 1);
    // Counted from `ticks`, since `days` has been reduced to the day within the month. Sunday is
    // 0, hence the + 1.
    st.wDayOfWeek = static_cast<WORD>((ticks / kTicksPerDay + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = static_cast<WORD>(inDay / (3600 * kTicksPerSecond));
    st.wMinute = static_cast<WORD>(inDay / (60 * kTicksPerSecond) % 60);
    st.wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
    // 10000 ticks make a millisecond; anything finer is dropped.
    st.wMilliseconds = static_cast<WORD>(inDay / 10000 % 1000);
    *lpSystemTime = st;
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (!lpSystemTime || !lpFileTime) return Fail(ERROR_INVALID_PARAMETER);
    const SYSTEMTIME& st = *lpSystemTime;
    // wDayOfWeek is ignored, as on Windows.
    bool valid = st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
                 st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
                 st.wSecond < 60 && st.wMilliseconds < 1000;
    if (!valid) return Fail(ERROR_INVALID_PARAMETER);
    // Adds up whole years, then whole months, then days: 2001-03-01 is 146097 + 31 + 28 + 0 =
    // 146156.
    int64_t days = DaysBeforeYear(st.wYear);
    for (int m = 1; m < st.wMonth; ++m)
        days += DaysInMonth(st.wYear, m);
    days += st.wDay - 1;
    // `days` makes this 64-bit throughout. The end of 30827, the last year accepted, is about
    // 9.2231e18 ticks, just under the int64_t limit of 9.2234e18.
    int64_t seconds = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60 + st.wSecond;
    *lpFileTime = MakeFileTime(static_cast<uint64_t>(seconds * kTicksPerSecond + st.wMilliseconds * 10000LL));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    if (!lpFileTime || !lpLocalFileTime) return Fail(ERROR_INVALID_PARAMETER);
    int64_t local = static_cast<int64_t>(Ticks(*lpFileTime)) + LocalBias();
    // Time 0 in a zone west of UTC would fall before 1601, which FILETIME cannot express.
    if (local < 0) return Fail(ERROR_INVALID_PARAMETER);
    *lpLocalFileTime = MakeFileTime(static_cast<uint64_t>(local));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    if (!lpLocalFileTime || !lpFileTime) return Fail(ERROR_INVALID_PARAMETER);
    // Undoes FileTimeToLocalFileTime as long as the zone's offset is the same at both calls. Here
    // it is zones east of UTC that can push an early time below 0.
    int64_t utc = static_cast<int64_t>(Ticks(*lpLocalFileTime)) - LocalBias();
    if (utc < 0) return Fail(ERROR_INVALID_PARAMETER);
    *lpFileTime = MakeFileTime(static_cast<uint64_t>(utc));
    return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    // The halves are joined first, so the order is that of the full unsigned 64-bit values.
    uint64_t a = Ticks(*lpFileTime1), b = Ticks(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}
