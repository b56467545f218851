// Strings and code pages: wsprintf, the lstr* family, character case and classes by the rules
// of code page 1252, comparison by a fixed collation, OEM (page 850) <-> ANSI (page 1252),
// conversion to and from UTF-16, and atom tables.
#pragma once

#include "wintypes.h"

#include <cstdarg>

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// --- formatting ------------------------------------------------------------------------------
// %[-][#][0][width][.precision]type with the types c C d i u x X s S p and the prefixes h, l
// and I64. No floating point. %ld/%lu/%lx read 32-bit values, %S and %lc/%C take WCHARs, and
// %ls takes a narrow string (the old far-string meaning). Writes at most 1024 bytes with the
// terminator and returns the length.
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA

// --- lstr* -----------------------------------------------------------------------------------
int lstrlenA(LPCSTR lpString);
LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 characters and always a terminator (when iMaxLength > 0).
LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);
// -1, 0 or 1 by the collation of CompareStringA (lstrcmpi ignores case).
int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA

// --- characters (code page 1252) ------------------------------------------------------------
// A string pointer whose high bits are zero is a single character in its low word: the result
// is then that character converted, in the low word.
LPSTR CharUpperA(LPSTR lpsz);
LPSTR CharLowerA(LPSTR lpsz);
DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
LPSTR CharNextA(LPCSTR lpsz);
LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
BOOL IsCharAlphaA(CHAR ch);
BOOL IsCharAlphaNumericA(CHAR ch);
BOOL IsCharUpperA(CHAR ch);
BOOL IsCharLowerA(CHAR ch);
// Code page 1252 has no lead bytes.
BOOL IsDBCSLeadByte(BYTE TestChar);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
#define CharUpper CharUpperA
#define CharLower CharLowerA
#define CharUpperBuff CharUpperBuffA
#define CharLowerBuff CharLowerBuffA
#define CharNext CharNextA
#define CharPrev CharPrevA
#define IsCharAlpha IsCharAlphaA
#define IsCharAlphaNumeric IsCharAlphaNumericA
#define IsCharUpper IsCharUpperA
#define IsCharLower IsCharLowerA

// --- comparison ------------------------------------------------------------------------------
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define SORT_STRINGSORT 0x00001000
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3
// Counts of -1 mean "up to the terminator". 0 with ERROR_INVALID_FLAGS / _PARAMETER on misuse.
int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                   int cchCount2);
#define CompareString CompareStringA

// --- code pages ------------------------------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

UINT GetACP();   // 1252
UINT GetOEMCP(); // 850

// OEM page 850 <-> ANSI page 1252 by fixed tables. Characters without a counterpart become a
// look-alike ('+', '-', '|' for line drawing; '?' when there is none). Source and destination
// may be the same buffer.
BOOL OemToCharA(LPCSTR pSrc, LPSTR pDst);
BOOL CharToOemA(LPCSTR pSrc, LPSTR pDst);
BOOL OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
BOOL CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
#define OemToChar OemToCharA
#define CharToOem CharToOemA
#define OemToCharBuff OemToCharBuffA
#define CharToOemBuff CharToOemBuffA

// Code pages CP_ACP, CP_THREAD_ACP, 1252, CP_OEMCP, 850 and CP_UTF8; WCHAR is UTF-16.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

// --- atoms -----------------------------------------------------------------------------------
// String atoms are 0xC000-0xFFFF, compared without regard to case and reference counted;
// "#123" and MAKEINTATOM(123) are the integer atom 123 (1-0xBFFF). The "global" table is the
// process's own: there is no other process to share it with.
#define MAXINTATOM 0xC000
ATOM GlobalAddAtomA(LPCSTR lpString);
ATOM GlobalFindAtomA(LPCSTR lpString);
UINT GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);
// 0 on success; the atom itself when it is not there.
ATOM GlobalDeleteAtom(ATOM nAtom);
#define GlobalAddAtom GlobalAddAtomA
#define GlobalFindAtom GlobalFindAtomA
#define GlobalGetAtomName GlobalGetAtomNameA

BOOL InitAtomTable(DWORD nSize);
ATOM AddAtomA(LPCSTR lpString);
ATOM FindAtomA(LPCSTR lpString);
UINT GetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);
ATOM DeleteAtom(ATOM nAtom);
#define AddAtom AddAtomA
#define FindAtom FindAtomA
#define GetAtomName GetAtomNameA
