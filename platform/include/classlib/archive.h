// CArchive: values, strings and objects to and from a CFile.
//
// Numbers are little-endian. A string is its length and its bytes: a byte below 0xFF, else 0xFF
// and a 16-bit length below 0xFFFF, else 0xFF, 0xFFFF and a 32-bit length. A count is 16 bits,
// or 0xFFFF and 32 bits. An object is 0 (null); or 0xFFFF, its class's schema (16 bits), the
// class name's length (16 bits) and name, then the object's own Serialize; or 0x8000 | the
// index of a class seen before, then the object; or the index (below 0x7FFF) of an object seen
// before. Indices count classes and objects together from 1 in the order they first appear;
// from 0x7FFF on, a reference is 0x7FFF and 32 bits (with bit 31 set for a class).
#pragma once

#include "classlib/exceptions.h"
#include "classlib/object.h"
#include "classlib/strings.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class CFile;
class CDocument;

class CArchive {
  public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_loading; }
    BOOL IsStoring() const { return !m_loading; }
    CFile* GetFile() const { return m_pFile; }
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_schema = nSchema; }
    void Flush() {}
    void Close();
    void Abort();

    // Bytes as they are; Read returns how many there were.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // A line of text without its end (FALSE at the end), and text written as it is.
    BOOL ReadString(CString& rString);
    void WriteString(LPCSTR lpsz);

    void WriteCount(DWORD_PTR dwCount);
    DWORD_PTR ReadCount();
    void WriteObject(const CObject* pOb);
    // The object read (made through its run-time class); throws badClass when it is not of
    // the class asked for.
    CObject* ReadObject(const CRuntimeClass* pClass);

    // A number of its own size, little-endian; a short read throws endOfFile.
    template <class T> void StoreValue(const T& v) {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            uint64_t raw = 0;
            std::memcpy(&raw, &v, sizeof(T));
            uint8_t bytes[sizeof(T)];
            for (size_t i = 0; i < sizeof(T); ++i)
                bytes[i] = static_cast<uint8_t>(raw >> (8 * i));
            Write(bytes, sizeof(T));
        } else {
            AfxThrowNotSupportedException(); // addresses mean nothing in a file
        }
    }
    template <class T> void LoadValue(T& v) {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            uint8_t bytes[sizeof(T)];
            ReadExactly(bytes, sizeof(T));
            uint64_t raw = 0;
            for (size_t i = 0; i < sizeof(T); ++i)
                raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
            std::memcpy(&v, &raw, sizeof(T));
        } else {
            (void)v;
            AfxThrowNotSupportedException();
        }
    }
    template <class T> void SerializeValue(T& v) {
        if (IsStoring()) {
            StoreValue(v);
        } else {
            LoadValue(v);
        }
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>> CArchive& operator<<(T v) {
        StoreValue(v);
        return *this;
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>> CArchive& operator>>(T& v) {
        LoadValue(v);
        return *this;
    }
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(LPCSTR s) { return *this << CString(s); }
    CArchive& operator>>(CString& s);
    CArchive& operator<<(const CObject* pOb) {
        WriteObject(pOb);
        return *this;
    }
    CArchive& operator>>(CObject*& pOb) {
        pOb = ReadObject(nullptr);
        return *this;
    }

    CDocument* m_pDocument = nullptr;

  private:
    void ReadExactly(void* lpBuf, UINT n);
    WORD ReadWord();
    void WriteWord(WORD w);
    [[noreturn]] void Fail(int cause);

    CFile* m_pFile;
    bool m_loading;
    UINT m_schema = static_cast<UINT>(-1);
    // Storing: what has an index; loading: what each index stands for.
    class StoredIndex;
    std::unique_ptr<StoredIndex> m_stored;
    std::vector<std::pair<const CRuntimeClass*, CObject*>> m_loaded; // [0] unused
    DWORD m_nextIndex = 1;
};
