/*
 * Gives files on disk and files in memory one interface for reading, writing and seeking. CFile
 * turns its open flags into CreateFileA arguments and, apart from Open, which reports failure by
 * its result, throws a CFileException when the system refuses an operation. CStdioFile adds lines
 * and the translation between "\n" and "\r\n" on top of Read and Write. CMemFile replaces the
 * handle with a byte string and its own position.
 */
#include "classlib/files.h"

#include "win32/kernel.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

DWORD Access(UINT flags) {
    // The low two bits are read as one value, not as separate flags; whatever is neither write nor
    // read-write opens for reading.
    switch (flags & 3) {
    case CFile::modeWrite:
        return GENERIC_WRITE;
    case CFile::modeReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return GENERIC_READ;
    }
}

DWORD Share(UINT flags) {
    // The flags say what others are denied, the system wants what they are allowed, so denying
    // write becomes FILE_SHARE_READ.
    switch (flags & 0x70) {
    case CFile::shareExclusive:
        return 0;
    case CFile::shareDenyWrite:
        return FILE_SHARE_READ;
    case CFile::shareDenyRead:
        return FILE_SHARE_WRITE;
    default: // compatibility mode shares like deny-none
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

// modeNoTruncate matters only together with modeCreate: it keeps an existing file's contents,
// where modeCreate alone empties it.
DWORD Disposition(UINT flags) {
    if (!(flags & CFile::modeCreate)) return OPEN_EXISTING;
    return (flags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

} // namespace

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
    // Abort ignores a failing CloseHandle, so nothing is thrown from the destructor. Call Close to
    // learn of such an error.
    if (m_hFile != hFileNull) Abort();
}

// A file that is still open is closed first, so after a failed Open the object holds no handle.
// The name is stored even on failure, for use in messages.
BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (m_hFile != hFileNull) Abort();
    m_strFileName = lpszFileName ? lpszFileName : "";
    HANDLE h = CreateFileA(lpszFileName, Access(nOpenFlags), Share(nOpenFlags), nullptr,
                           Disposition(nOpenFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (pError) {
            // Read at once, before another system call can replace the error code.
            LONG os = static_cast<LONG>(GetLastError());
            pError->m_lOsError = os;
            pError->m_cause = CFileException::OsErrorToException(os);
            pError->m_strFileName = m_strFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    return TRUE;
}

// Fewer bytes than asked for, down to 0 at the end of the file, is a normal result and does not
// throw.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    DWORD put = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &put, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // A short write that the system reports as successful is treated as a full disk.
    if (put < nCount) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    LARGE_INTEGER to, now;
    to.QuadPart = lOff;
    // nFrom is passed on unchanged, so begin, current and end must have the values of FILE_BEGIN,
    // FILE_CURRENT and FILE_END.
    if (!SetFilePointerEx(m_hFile, to, &now, nFrom))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(now.QuadPart);
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    // SetEndOfFile cuts or extends at the current position, so the pointer moves there first and
    // stays at the new end.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

ULONGLONG CFile::GetPosition() const {
    LARGE_INTEGER zero, now;
    zero.QuadPart = 0;
    // A move by zero from the current place changes nothing and reports the position.
    if (!SetFilePointerEx(m_hFile, zero, &now, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(now.QuadPart);
}

void CFile::Flush() {
    if (m_hFile != hFileNull && !FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Close() {
    HANDLE h = m_hFile;
    // Cleared before CloseHandle, so that even if this throws, the destructor does not close the
    // same handle again.
    m_hFile = hFileNull;
    if (h != hFileNull && !CloseHandle(h))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Abort() {
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
}

CString CFile::GetFileName() const {
    int cut = std::max(m_strFileName.ReverseFind('\\'), m_strFileName.ReverseFind('/'));
    // The colon covers a drive without a separator: "C:notes.txt" gives "notes.txt". With no
    // separator at all, cut is -1 and the whole name is returned.
    cut = std::max(cut, m_strFileName.ReverseFind(':'));
    return m_strFileName.Mid(cut + 1);
}

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    // Only the last extension goes: "a.tar.gz" becomes "a.tar".
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    if (!MoveFileA(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void CFile::Remove(LPCSTR lpszFileName) {
    if (!DeleteFileA(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}

// --- CStdioFile ---------------------------------------------------------------------------------

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    m_text = !(nOpenFlags & typeBinary);
    // The text and binary flags are dealt with here through m_text and are removed before the base
    // class sees them.
    return CFile::Open(lpszFileName, nOpenFlags & ~(typeText | typeBinary), pError);
}

// Reads byte by byte, so the file position ends right after the newline. An empty line gives TRUE
// with an empty string, FALSE means that nothing was left, and a last line without a newline still
// counts.
BOOL ReadFileLine(CFile& file, CString& rLine, bool dropCarriageReturn) {
    std::string line;
    char c;
    bool any = false;
    while (file.Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (dropCarriageReturn && !line.empty() && line.back() == '\r') line.pop_back();
    rLine = line;
    return any;
}

BOOL CStdioFile::ReadString(CString& rString) {
    return ReadFileLine(*this, rString, m_text);
}

// Unlike the CString version this keeps the newline, and in text mode it drops every carriage
// return. With nMax 4 and "abcdef" it stores "abc", and the next call goes on at "d". With nMax 1
// there is no room for a character, so it returns null.
LPSTR CStdioFile::ReadString(LPSTR lpsz, UINT nMax) {
    if (!lpsz || nMax == 0) return nullptr;
    UINT n = 0;
    char c;
    while (n + 1 < nMax && Read(&c, 1) == 1) {
        if (m_text && c == '\r') continue;
        lpsz[n++] = c;
        if (c == '\n') break;
    }
    lpsz[n] = 0;
    return n ? lpsz : nullptr;
}

void CStdioFile::WriteString(LPCSTR lpsz) {
    if (!lpsz) AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    // The translated text is collected first and written in one call; in text mode "a\nb" goes out
    // as "a\r\nb".
    std::string out;
    for (const char* p = lpsz; *p; ++p) {
        if (m_text && *p == '\n') out += '\r';
        out += *p;
    }
    Write(out.data(), static_cast<UINT>(out.size()));
}

// --- CMemFile -----------------------------------------------------------------------------------

CMemFile::CMemFile(const BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

// The bytes are copied, so the caller keeps its buffer. A null buffer gives an empty file whatever
// the size says.
void CMemFile::Attach(const BYTE* lpBuffer, UINT nBufferSize, UINT) {
    m_bytes.assign(reinterpret_cast<const char*>(lpBuffer), lpBuffer ? nBufferSize : 0);
    m_position = 0;
}

std::string CMemFile::Detach() {
    m_position = 0;
    return std::move(m_bytes);
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    // Seek may leave the position beyond the end; testing that first keeps the subtraction from
    // wrapping around, and the read returns 0.
    size_t n = m_position < m_bytes.size() ? std::min<size_t>(nCount, m_bytes.size() - m_position) : 0;
    if (n) std::memcpy(lpBuf, m_bytes.data() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    // Writing beyond the end fills the gap with zeros: with 3 bytes, position 5 and 2 bytes to
    // write, the size becomes 7 and bytes 3 and 4 are zero.
    if (m_position + nCount > m_bytes.size()) m_bytes.resize(m_position + nCount);
    if (nCount) std::memcpy(m_bytes.data() + m_position, lpBuf, nCount);
    m_position += nCount;
}

// An nFrom other than begin or current counts from the end: with 10 bytes and lOff -4 the position
// is 6. A target before the start throws, while one past the end is accepted and the file grows at
// the next Write.
ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    LONGLONG base = nFrom == begin     ? 0
                    : nFrom == current ? static_cast<LONGLONG>(m_position)
                                       : static_cast<LONGLONG>(m_bytes.size());
    if (base + lOff < 0) AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
    m_position = static_cast<size_t>(base + lOff);
    return m_position;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
    m_bytes.resize(static_cast<size_t>(dwNewLen));
    // The position moves only when the cut would leave it past the end, whereas CFile::SetLength
    // puts it at the new end.
    m_position = std::min(m_position, m_bytes.size());
}
