// C run-time functions whose Windows results differ from the host's: printf-style formatting
// with the Windows size prefixes, the time text of ctime, the time of day with milliseconds,
// the pseudo-random generator and the multibyte comparisons of a single-byte code page.
//
// Names that the host's C library already uses for something else carry a Win prefix
// (WinSprintf, WinRand); the others keep their Windows names. The C run-time's file helpers
// (_splitpath, _stat, _fsopen, WinFopen) are in kernel_files.h.
#pragma once

#include "wintypes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// --- formatting ------------------------------------------------------------------------------
// printf with the rules of the Windows C run-time where they differ from the host's:
// - l and I32 on an integer conversion mean 32 bits (long is 32 bits on Windows), ll and I64
//   64 bits, I pointer-sized, h 16 bits and hh 8 bits;
// - F and N before a conversion letter (the old far and near sizes) are ignored: "%Fs" prints a
//   string;
// - %S, %ls, %ws and %C, %lc, %wc take WCHARs, written in code page 1252; %hs and %hc are narrow;
// - a null string prints "(null)", cut like any string by the precision;
// - %p prints the address in upper-case hexadecimal, zero-padded to the width of a pointer;
// - %n writes nothing (its argument is taken and ignored).
// Flags, width, precision and the floating-point conversions are the host's.
//
// WinSprintf writes the whole text and its terminator, as sprintf does; the n forms write at
// most `count` bytes with the terminator (when count > 0). All return the length of the whole
// text, or -1 for a null format.
int WinSprintf(char* buffer, const char* format, ...);
int WinVsprintf(char* buffer, const char* format, va_list args);
int WinSnprintf(char* buffer, size_t count, const char* format, ...);
int WinVsnprintf(char* buffer, size_t count, const char* format, va_list args);
// The same into a stream: the characters written, or -1 when the stream fails.
int WinFprintf(FILE* stream, const char* format, ...);
int WinVfprintf(FILE* stream, const char* format, va_list args);

// --- time ------------------------------------------------------------------------------------
// The 24-character local time text and a line feed, "Wed Jan 02 02:03:55 1980\n", with the day
// of the month in two digits. Null for a time before 1970 or after 3000. The text lives in a
// buffer of the calling thread that the next call overwrites.
char* _ctime64(const long long* sourceTime);

// The time of day: seconds since 1970 (UTC), milliseconds, the standard zone's minutes west of
// UTC and whether daylight saving time is in effect.
struct _timeb {
    long long time;
    unsigned short millitm;
    short timezone;
    short dstflag;
};
void _ftime(struct _timeb* timeptr);

// --- pseudo-random numbers -------------------------------------------------------------------
// The Windows generator: 0 to 32767 (RAND_MAX of Windows), the same sequence as on Windows for
// the same seed; each thread starts as if seeded with 1.
#define WIN_RAND_MAX 0x7FFF
int WinRand();
void WinSrand(unsigned int seed);

// --- multibyte strings (code page 1252, which has no lead bytes) ----------------------------
// Compares after lower-casing each byte by the rules of code page 1252: <0, 0 or >0.
int _mbsicmp(const unsigned char* string1, const unsigned char* string2);
// A letter of code page 1252; 0 for codes above 255, which a single-byte page does not have.
int _ismbcalpha(unsigned int c);
