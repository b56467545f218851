/*
 * Creates the class library's exceptions and turns them into messages for the user. The AfxThrow
 * functions throw pointers to heap objects, and a handler ends their life with Delete.
 * GetErrorMessage writes a text into the caller's buffer and returns whether there is one, which
 * ReportError uses to choose between that text and its fallbacks. File errors start as system
 * codes that OsErrorToException reduces to a small set of causes, and these causes in turn index
 * the message tables.
 */
#include "classlib/exceptions.h"

#include "win32/kernel.h"
#include "win32/winerror.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// The text is cut to max - 1 characters and always terminated. The result tells whether there was
// a text, not whether it fitted.
BOOL Put(LPSTR out, UINT max, const CString& text) {
    if (!out || max == 0) return FALSE;
    std::snprintf(out, max, "%s", static_cast<LPCSTR>(text));
    return !text.IsEmpty();
}

CString Named(const char* what, const CString& file) {
    CString s;
    // The pattern may lack %s, as in "No error occurred."; the extra argument is then ignored.
    s.Format(what, file.IsEmpty() ? "an unnamed file" : static_cast<LPCSTR>(file));
    return s;
}

} // namespace

// Handlers call this rather than delete, because an exception without m_bAutoDelete belongs to
// someone else and must survive.
void CException::Delete() {
    if (m_bAutoDelete) delete this;
}

// The base class has no text: it empties the buffer and returns FALSE, which sends ReportError and
// ReportSaveLoadException to their fallback messages.
BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    Put(lpszError, nMaxError, CString());
    return FALSE;
}

// Tries the exception's own text, then the string resource nMessageID, then a fixed sentence, so
// the box is not left empty. Returns the button chosen in the message box.
int CException::ReportError(UINT nType, UINT nMessageID) const {
    char text[512] = {};
    CString shown;
    if (GetErrorMessage(text, sizeof text)) {
        shown = text;
    } else if (nMessageID) {
        shown.LoadString(nMessageID);
    }
    if (shown.IsEmpty()) shown = "An unsupported operation was attempted.";
    char caption[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, caption, sizeof caption);
    CString title(caption);
    // Keeps the part after the last slash: "/opt/app/demo" has it at index 8 and gives "demo".
    // Without a slash ReverseFind returns -1 and the whole name is used.
    title = title.Mid(title.ReverseFind('/') + 1);
    return MessageBoxA(GetActiveWindow(), shown, title, nType);
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    return Put(lpszError, nMaxError, "Out of memory.");
}

BOOL CResourceException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    return Put(lpszError, nMaxError, "A required resource was unavailable.");
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    // Indexed by cause, so the entries must keep the order of the enumeration from none to
    // endOfFile. A new cause needs its text at the matching place.
    static const char* const kTexts[] = {
        "No error occurred.",
        "An unexpected error occurred while accessing %s.",
        "%s was not found.",
        "%s contains an invalid path.",
        "%s could not be opened because there are too many open files.",
        "Access to %s was denied.",
        "An invalid file handle was associated with %s.",
        "%s could not be removed because it is the current directory.",
        "%s could not be created because the directory is full.",
        "Seek failed on %s.",
        "A hardware I/O error was reported while accessing %s.",
        "A sharing violation occurred while accessing %s.",
        "A locking violation occurred while accessing %s.",
        "Disk full while accessing %s.",
        "An attempt was made to access %s past its end.",
    };
    if (pnHelpContext) *pnHelpContext = 0;
    // A cause outside the table falls back to genericException, which keeps the index within
    // bounds.
    int cause = m_cause >= none && m_cause <= endOfFile ? m_cause : genericException;
    return Put(lpszError, nMaxError, Named(kTexts[cause], m_strFileName));
}

// Several system codes share one cause; ERROR_FILE_EXISTS and ERROR_WRITE_PROTECT both become
// accessDenied. The mapping loses detail, which is why the exceptions carry the system code in
// m_lOsError as well.
int CFileException::OsErrorToException(LONG lOsError) {
    switch (lOsError) {
    case ERROR_SUCCESS:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
        return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK:
        return badSeek;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

// Returns normally when the code is 0, so control can continue after a call. Otherwise the
// exception keeps both the translated cause and the original code.
void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

BOOL CArchiveException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    // Follows the order of the archive causes from none to badSchema, under the same rule as the
    // file table.
    static const char* const kTexts[] = {
        "No error occurred.",
        "An unexpected error occurred while reading %s.",
        "An attempt was made to write to %s while it was open for reading.",
        "An attempt was made to read %s past its end.",
        "An attempt was made to read %s while it was open for writing.",
        "%s has an invalid format.",
        "%s contains an unexpected object.",
        "%s contains an incorrectly versioned object.",
    };
    if (pnHelpContext) *pnHelpContext = 0;
    int cause = m_cause >= none && m_cause <= badSchema ? m_cause : genericException;
    return Put(lpszError, nMaxError, Named(kTexts[cause], m_strFileName));
}

// The handler catches a pointer and owns the object from then on; it must call Delete once it has
// finished with it.
void AfxThrowMemoryException() {
    throw new CMemoryException;
}

void AfxThrowNotSupportedException() {
    throw new CNotSupportedException;
}

void AfxThrowUserException() {
    throw new CUserException;
}

void AfxThrowResourceException() {
    throw new CResourceException;
}

// Expects a cause that is already translated. Code holding just a system error goes through
// CFileException::ThrowOsError.
void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    throw new CArchiveException(cause, lpszArchiveName);
}
