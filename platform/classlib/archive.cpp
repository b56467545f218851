/*
 * Stores and loads values, strings and graphs of objects over a CFile, in one direction fixed at
 * construction. An object is written as a tag that names its class or refers back to something
 * stored earlier, and its own Serialize then calls back into the archive. Writer and reader number
 * classes and objects in the same order of first appearance, in m_stored and m_loaded, so the two
 * sides must change together. Close and Abort let go of the file without closing it, and nothing
 * may be read or written after that.
 */
#include "classlib/archive.h"

#include "archive_index.h"

#include "classlib/files.h"

#include <vector>

namespace {
// A word opens each object: 0 for null, 0xFFFF for the first use of a class, 0x8000 plus an index
// for a known class, a bare index for a known object. Indexes from 0x7FFF up do not fit, so 0x7FFF
// announces a DWORD with the index, its top bit set for a class.
constexpr WORD kNullTag = 0, kNewClassTag = 0xFFFF, kClassTag = 0x8000, kBigTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000;
constexpr DWORD kMaxIndex = 0x3FFFFFFE;
} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int, void*)
    : m_pFile(pFile), m_loading((nMode & load) != 0), m_stored(std::make_unique<StoredIndex>()) {
    // Takes up index 0, which is the null tag, so real entries begin at 1.
    m_loaded.emplace_back(nullptr, nullptr);
}

CArchive::~CArchive() = default;

void CArchive::Close() {
    if (IsStoring() && m_pFile) m_pFile->Flush();
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_pFile = nullptr;
}

// Serialize has to ask before it reads a nested object, because ReadObject overwrites m_schema.
UINT CArchive::GetObjectSchema() {
    UINT schema = m_schema;
    m_schema = static_cast<UINT>(-1); // told once per object
    return schema;
}

void CArchive::Fail(int cause) {
    AfxThrowArchiveException(cause, m_pFile ? static_cast<LPCSTR>(m_pFile->GetFilePath()) : nullptr);
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
    if (IsStoring()) Fail(CArchiveException::writeOnly);
    return nMax ? m_pFile->Read(lpBuf, nMax) : 0;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    if (IsLoading()) Fail(CArchiveException::readOnly);
    if (nMax) m_pFile->Write(lpBuf, nMax);
}

void CArchive::ReadExactly(void* lpBuf, UINT n) {
    if (Read(lpBuf, n) != n) Fail(CArchiveException::endOfFile);
}

WORD CArchive::ReadWord() {
    WORD w = 0;
    LoadValue(w);
    return w;
}

void CArchive::WriteWord(WORD w) {
    StoreValue(w);
}

BOOL CArchive::ReadString(CString& rString) {
    if (IsStoring()) Fail(CArchiveException::writeOnly);
    return ReadFileLine(*m_pFile, rString, true);
}

void CArchive::WriteString(LPCSTR lpsz) {
    CString s(lpsz);
    Write(static_cast<LPCSTR>(s), static_cast<UINT>(s.GetLength()));
}

// 65534 takes one word; 65535 takes 0xFFFF and then a DWORD, and ReadCount goes by that 0xFFFF.
void CArchive::WriteCount(DWORD_PTR dwCount) {
    if (dwCount < 0xFFFF) {
        WriteWord(static_cast<WORD>(dwCount));
    } else {
        WriteWord(0xFFFF);
        DWORD d = static_cast<DWORD>(dwCount);
        SerializeValue(d);
    }
}

DWORD_PTR CArchive::ReadCount() {
    WORD w = ReadWord();
    if (w != 0xFFFF) return w;
    DWORD d = 0;
    SerializeValue(d);
    return d;
}

// A length up to 254 takes one byte; 300 is written as 0xFF and then a word.
CArchive& CArchive::operator<<(const CString& s) {
    DWORD n = static_cast<DWORD>(s.GetLength());
    if (n < 0xFF) {
        BYTE b = static_cast<BYTE>(n);
        SerializeValue(b);
    } else {
        BYTE b = 0xFF;
        SerializeValue(b);
        // 0xFFFE in the word marks wide text for readers, so it takes the long form too.
        if (n < 0xFFFE) {
            WriteWord(static_cast<WORD>(n));
        } else {
            WriteWord(0xFFFF);
            SerializeValue(n);
        }
    }
    Write(static_cast<LPCSTR>(s), n);
    return *this;
}

CArchive& CArchive::operator>>(CString& s) {
    BYTE b = 0;
    SerializeValue(b);
    DWORD n = b;
    if (b == 0xFF) {
        n = ReadWord();
        if (n == 0xFFFF) SerializeValue(n);
    }
    // Read in pieces so that a damaged length cannot ask for more memory than the file holds.
    std::string text;
    char piece[4096];
    while (n > 0) {
        UINT want = n < sizeof piece ? n : static_cast<UINT>(sizeof piece);
        ReadExactly(piece, want);
        text.append(piece, want);
        n -= want;
    }
    // Assigned only once the whole text is in, so a file that ends too soon leaves s as it was.
    s = text;
    return *this;
}

void CArchive::WriteObject(const CObject* pOb) {
    if (!pOb) {
        WriteWord(kNullTag);
        return;
    }
    if (DWORD known = m_stored->Find(pOb)) {
        if (known < kBigTag) {
            WriteWord(static_cast<WORD>(known));
        } else {
            WriteWord(kBigTag);
            SerializeValue(known);
        }
        return;
    }
    const CRuntimeClass* cls = pOb->GetRuntimeClass();
    if (cls->m_wSchema == 0xFFFF) AfxThrowNotSupportedException(); // not serialisable
    DWORD seen = m_stored->Find(cls);
    if (!seen) {
        WriteWord(kNewClassTag);
        WriteWord(static_cast<WORD>(cls->m_wSchema));
        CString name(cls->m_lpszClassName);
        WriteWord(static_cast<WORD>(name.GetLength()));
        Write(static_cast<LPCSTR>(name), static_cast<UINT>(name.GetLength()));
        m_stored->Add(cls, m_nextIndex++);
    } else if (seen < kBigTag) {
        WriteWord(static_cast<WORD>(kClassTag | seen));
    } else {
        WriteWord(kBigTag);
        DWORD d = kBigClassTag | seen;
        SerializeValue(d);
    }
    // Numbered before Serialize runs, so an object that leads back to itself is stored as a
    // reference and the recursion ends.
    m_stored->Add(pOb, m_nextIndex++);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClass) {
    WORD tag = ReadWord();
    if (tag == kNullTag) return nullptr;
    const CRuntimeClass* cls = nullptr;
    UINT schema = 0;
    if (tag == kNewClassTag) {
        schema = ReadWord();
        WORD length = ReadWord();
        std::vector<char> name(static_cast<size_t>(length) + 1, 0);
        ReadExactly(name.data(), length);
        cls = CRuntimeClass::FromName(name.data());
        if (!cls || !cls->m_pfnCreateObject) Fail(CArchiveException::badClass);
        if (cls->m_wSchema != schema) Fail(CArchiveException::badSchema);
        m_loaded.emplace_back(cls, nullptr);
    } else {
        DWORD index = tag;
        if (tag == kBigTag)
            SerializeValue(index);
        else if (tag & kClassTag)
            index = kBigClassTag | (tag & ~kClassTag);
        if (!(index & kBigClassTag)) {
            // An object read before.
            if (index == 0 || index >= m_loaded.size() || !m_loaded[index].second)
                Fail(CArchiveException::badIndex);
            CObject* ob = m_loaded[index].second;
            if (pClass && !ob->IsKindOf(pClass)) Fail(CArchiveException::badClass);
            return ob;
        }
        index &= ~kBigClassTag;
        // A class entry has first set and an object entry has second set, so an index of the wrong
        // kind is refused.
        if (index == 0 || index >= m_loaded.size() || !m_loaded[index].first || m_loaded[index].second)
            Fail(CArchiveException::badIndex);
        cls = m_loaded[index].first;
        schema = cls->m_wSchema;
    }
    if (pClass && !cls->IsDerivedFrom(pClass)) Fail(CArchiveException::badClass);
    if (m_loaded.size() > kMaxIndex) Fail(CArchiveException::badIndex);
    CObject* ob = cls->CreateObject();
    size_t at = m_loaded.size();
    // Entered before Serialize so that references back to this object resolve. The first object
    // read has its class at 1 and itself at 2; if it holds no others, a second of that class
    // arrives with tag 0x8001 and becomes 3.
    m_loaded.emplace_back(nullptr, ob);
    m_schema = schema;
    try {
        ob->Serialize(*this);
    } catch (...) {
        // The object is half read; the caller never sees it.
        m_loaded[at].second = nullptr;
        delete ob;
        throw;
    }
    return ob;
}
