// Profile (INI) files with the behaviour of Windows' private profile calls.
//
// - Section and key names compare without case (code page 1252); blanks around names and
//   values are ignored; one pair of matching quotes (' or ") around a value is dropped when it
//   is read; lines starting with ';' are comments.
// - A file name without a folder is found in the Windows folder (C:\WINDOWS); WIN.INI is the
//   file of the Get/WriteProfile calls.
// - Writes keep every line they do not touch (comments, order, spelling), write CRLF line
//   ends, and replace the file atomically. A file changed by another process is read again.
// - Lists (section names, key names, a section's lines) are NUL-separated with an extra NUL at
//   the end. When a buffer is too small, a single string is cut and the result is nSize - 1;
//   a list is cut, ended with two NULs, and the result is nSize - 2.
#pragma once

#include "wintypes.h"

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
#define GetPrivateProfileString GetPrivateProfileStringA
// The value's leading decimal digits, with an optional sign; 0 when it has none; nDefault when
// the key is missing or its value empty.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
#define GetPrivateProfileInt GetPrivateProfileIntA
// The section's entries as "key=value" strings.
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
#define GetPrivateProfileSection GetPrivateProfileSectionA
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesA
// A null lpString deletes the key, a null lpKeyName the whole section.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
#define WritePrivateProfileString WritePrivateProfileStringA
// Replaces the section's entries with lpString ("key=value" strings, each NUL-terminated, an
// extra NUL at the end); a null lpString deletes the section.
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
#define WritePrivateProfileSection WritePrivateProfileSectionA

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                        DWORD nSize);
#define GetProfileString GetProfileStringA
UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
#define GetProfileInt GetProfileIntA
DWORD GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize);
#define GetProfileSection GetProfileSectionA
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
#define WriteProfileString WriteProfileStringA
BOOL WriteProfileSectionA(LPCSTR lpAppName, LPCSTR lpString);
#define WriteProfileSection WriteProfileSectionA
