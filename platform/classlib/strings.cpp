/*
 * Implements the string class over a std::string, m_text, with int positions and -1 for "not
 * found". Positions and counts outside the text are mostly clamped or answered with -1 rather than
 * passed on to std::string, which would throw for some of them. The shorter overloads lead to one
 * full version, such as Left and Right to Mid, and Format and FormatResource to FormatV. GetBuffer
 * opens the text for direct writing, and ReleaseBuffer then sets its length.
 */
#include "classlib/strings.h"

#include "classlib/object.h"
#include "win32/kernel.h"
#include "win32/kernel_crt.h"
#include "win32/resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// strcmp promises only the sign of its result, so it is brought to -1, 0 or 1.
int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The test of c is needed because strchr also finds the terminator, so a zero character would
// match any set. A null set matches nothing.
bool In(LPCSTR set, char c) {
    return set && c && std::strchr(set, c) != nullptr;
}

} // namespace

// Compares byte values, while Collate follows the user's locale. A null argument counts as an
// empty string.
int CString::Compare(LPCSTR psz) const {
    return Sign(std::strcmp(m_text.c_str(), psz ? psz : ""));
}

int CString::Collate(LPCSTR psz) const {
    return lstrcmpA(m_text.c_str(), psz ? psz : "");
}

int CString::CompareNoCase(LPCSTR psz) const {
    return lstrcmpiA(m_text.c_str(), psz ? psz : "");
}

int CString::CollateNoCase(LPCSTR psz) const {
    return lstrcmpiA(m_text.c_str(), psz ? psz : "");
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    // The start is clamped first, so that the room left for the count is not negative. On "hello",
    // Mid(3, 10) gives "lo" and Mid(9, 1) gives an empty string.
    nFirst = std::clamp(nFirst, 0, GetLength());
    nCount = std::clamp(nCount, 0, GetLength() - nFirst);
    return CString(m_text.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const {
    // The start is worked out from the count, so the count is clamped before it: Right(9) of
    // "hello" is Mid(0, 5).
    nCount = std::clamp(nCount, 0, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

// Takes the leading run: "12ab" with the set "0123456789" gives "12".
CString CString::SpanIncluding(LPCSTR pszCharSet) const {
    size_t n = 0;
    while (n < m_text.size() && In(pszCharSet, m_text[n]))
        ++n;
    return CString(m_text.substr(0, n));
}

CString CString::SpanExcluding(LPCSTR pszCharSet) const {
    size_t n = 0;
    while (n < m_text.size() && !In(pszCharSet, m_text[n]))
        ++n;
    return CString(m_text.substr(0, n));
}

CString& CString::MakeUpper() {
    // The length is passed along, so the conversion does not stop at a zero character.
    CharUpperBuffA(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::MakeLower() {
    CharLowerBuffA(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

int CString::Replace(char chOld, char chNew) {
    int n = 0;
    for (char& c : m_text) {
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    }
    return n;
}

int CString::Replace(LPCSTR pszOld, LPCSTR pszNew) {
    // An empty search text would be found at the same place for ever.
    if (!pszOld || !*pszOld) return 0;
    const std::string from = pszOld, to = pszNew ? pszNew : "";
    std::string out;
    int n = 0;
    size_t at = 0;
    // The search goes on behind each hit in the old text, so inserted text is not searched again
    // and replacing "a" with "aa" ends. In "aaa", replacing "aa" with "b" finds one hit and gives
    // "ba".
    for (size_t hit; (hit = m_text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(m_text, at, hit - at);
        out += to;
        ++n;
    }
    out.append(m_text, at, std::string::npos);
    m_text = std::move(out);
    return n;
}

int CString::Remove(char ch) {
    size_t before = m_text.size();
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int nIndex, char ch) {
    return Insert(nIndex, std::string(1, ch).c_str());
}

int CString::Insert(int nIndex, LPCSTR psz) {
    // A negative index inserts at the front, one past the end appends.
    nIndex = std::clamp(nIndex, 0, GetLength());
    m_text.insert(static_cast<size_t>(nIndex), psz ? psz : "");
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    // An index outside the text changes nothing. A count that is too large is cut by erase at the
    // end of the text.
    if (nIndex >= 0 && nIndex < GetLength() && nCount > 0)
        m_text.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    return GetLength();
}

CString& CString::TrimLeft() {
    return TrimLeft(" \t\r\n\v\f");
}

CString& CString::TrimLeft(char chTarget) {
    const char set[2] = {chTarget, 0};
    return TrimLeft(set);
}

CString& CString::TrimLeft(LPCSTR pszTargets) {
    size_t n = 0;
    while (n < m_text.size() && In(pszTargets, m_text[n]))
        ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    return TrimRight(" \t\r\n\v\f");
}

CString& CString::TrimRight(char chTarget) {
    const char set[2] = {chTarget, 0};
    return TrimRight(set);
}

CString& CString::TrimRight(LPCSTR pszTargets) {
    size_t n = m_text.size();
    while (n > 0 && In(pszTargets, m_text[n - 1]))
        --n;
    m_text.resize(n);
    return *this;
}

int CString::Find(char ch, int nStart) const {
    if (nStart < 0 || nStart >= GetLength()) return -1;
    size_t at = m_text.find(ch, static_cast<size_t>(nStart));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR pszSub, int nStart) const {
    // Unlike the search for a character, a start equal to the length is allowed, so an empty text
    // is found there.
    if (!pszSub || nStart < 0 || nStart > GetLength()) return -1;
    size_t at = m_text.find(pszSub, static_cast<size_t>(nStart));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    size_t at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCSTR pszCharSet) const {
    for (size_t i = 0; i < m_text.size(); ++i)
        if (In(pszCharSet, m_text[i])) return static_cast<int>(i);
    return -1;
}

void CString::Format(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

// Runs twice, first to measure and then to write. Measuring uses up an argument list, hence the
// copy. m_text is replaced only after the output is built, so an argument may point into this very
// string.
void CString::FormatV(LPCSTR pszFormat, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int n = WinVsnprintf(nullptr, 0, pszFormat, measure);
    va_end(measure);
    // Empty output and a formatting error both leave an empty string.
    if (n <= 0) {
        m_text.clear();
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    WinVsnprintf(buf.data(), buf.size(), pszFormat, args);
    m_text.assign(buf.data(), static_cast<size_t>(n));
}

BOOL CString::FormatResource(UINT nFormatID, ...) {
    CString format;
    // If the format can't be loaded, this string keeps its old text.
    if (!format.LoadString(nFormatID)) return FALSE;
    va_list args;
    va_start(args, nFormatID);
    FormatV(format, args);
    va_end(args);
    return TRUE;
}

BOOL CString::LoadString(UINT nID) {
    return LoadString(AfxGetResourceHandle(), nID);
}

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
    // A string table entry holds at most 4096 characters.
    std::vector<char> buf(4097);
    int n = ::LoadStringA(hInstance, nID, buf.data(), static_cast<int>(buf.size()));
    // A missing entry empties the string as well as returning FALSE.
    m_text.assign(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
    return n > 0;
}

// Until ReleaseBuffer is called, the length counts the whole buffer, including the part not yet
// written. The pointer holds until the string next changes.
LPSTR CString::GetBuffer(int nMinBufLength) {
    if (nMinBufLength > GetLength()) m_text.resize(static_cast<size_t>(nMinBufLength));
    return m_text.data();
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
    m_text.resize(static_cast<size_t>(nNewLength < 0 ? 0 : nNewLength));
    return m_text.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    // A negative length means up to the first zero: after GetBuffer(260) and writing "a.txt", the
    // length becomes 5. A given length can shorten the text but not extend it.
    if (nNewLength < 0) nNewLength = static_cast<int>(std::strlen(m_text.c_str()));
    m_text.resize(static_cast<size_t>(std::min(nNewLength, GetLength())));
}
