// The collections: growable arrays, doubly linked lists and hash maps, as templates and as the
// named classes programs use (CStringArray, CPtrList, CMapStringToPtr, ...). Positions in lists
// and maps are opaque POSITION values; null ends an iteration.
#pragma once

#include "classlib/archive.h"
#include "classlib/object.h"
#include "classlib/strings.h"

#include <cstddef>
#include <utility>
#include <vector>

// A POSITION is a node's address under another type: CList casts its Node pointers to it, and CMap
// its Assoc pointers. The struct is only declared, so a caller can't look inside one. A position
// is valid only until its node is deleted.
struct CollectionPosition;
typedef CollectionPosition* POSITION;
// Marks a map iteration that has not started. It has to differ from null, which means the end;
// GetNextAssoc turns it into the first entry.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1))

// How elements go to and come from an archive: raw values by their bytes in order, strings and
// object pointers by their own archive forms.
template <class TYPE> void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
    // The archive's mode decides the direction. SerializeValue handles arithmetic and enum types
    // and throws for others, so a collection of void* can be archived only while it is empty.
    for (INT_PTR i = 0; i < nCount; ++i)
        ar.SerializeValue(pElements[i]);
}
// For CString and CObject* elements these overloads win over the template, whose SerializeValue
// would throw for both types.
void SerializeElements(CArchive& ar, CString* pElements, INT_PTR nCount);
void SerializeElements(CArchive& ar, CObject** pElements, INT_PTR nCount);

// --- arrays -------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
  public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    // -1 for an empty array, so a loop up to and including the upper bound does not run.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // nGrowBy is accepted for compatibility; growth is the vector's.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        (void)nGrowBy;
        // A negative size counts as 0. Added elements are value-initialised: zero, null or an
        // empty string.
        m_items.resize(static_cast<size_t>(nNewSize < 0 ? 0 : nNewSize));
    }
    void FreeExtra() { m_items.shrink_to_fit(); }
    void RemoveAll() { m_items.clear(); }
    // at() throws std::out_of_range for a bad index. A negative one becomes a huge size_t in the
    // cast and throws too.
    TYPE GetAt(INT_PTR i) const { return m_items.at(static_cast<size_t>(i)); }
    void SetAt(INT_PTR i, ARG_TYPE e) { m_items.at(static_cast<size_t>(i)) = e; }
    // The reference lasts only until the array reallocates or the element is removed or shifted.
    TYPE& ElementAt(INT_PTR i) { return m_items.at(static_cast<size_t>(i)); }
    const TYPE* GetData() const { return m_items.data(); }
    TYPE* GetData() { return m_items.data(); }
    // Grows the array as needed.
    void SetAtGrow(INT_PTR i, ARG_TYPE e) {
        // With size 3 and index 5 the array grows to 6: elements 3 and 4 are value-initialised and
        // 5 takes the value.
        if (i >= GetSize()) SetSize(i + 1);
        m_items[static_cast<size_t>(i)] = e;
    }
    INT_PTR Add(ARG_TYPE e) {
        m_items.push_back(e);
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& src) {
        // Taken before the insertion, this is the index where the first appended element lands.
        INT_PTR first = GetSize();
        m_items.insert(m_items.end(), src.m_items.begin(), src.m_items.end());
        return first;
    }
    void Copy(const CArray& src) { m_items = src.m_items; }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
    TYPE operator[](INT_PTR i) const { return GetAt(i); }
    // Inserting past the end grows the array to reach the index.
    void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR nCount = 1) {
        // With size 3 and index 5, two value-initialised elements fill 3 and 4, and the new one
        // lands at 5. At an index equal to the size nothing is filled and this appends.
        if (i >= GetSize()) SetSize(i);
        m_items.insert(m_items.begin() + i, static_cast<size_t>(nCount), e);
    }
    void InsertAt(INT_PTR i, const CArray* pNew) {
        // An empty source still grows the array to the index.
        if (i >= GetSize()) SetSize(i);
        m_items.insert(m_items.begin() + i, pNew->m_items.begin(), pNew->m_items.end());
    }
    void RemoveAt(INT_PTR i, INT_PTR nCount = 1) {
        // The whole range must lie inside the array, as erase does not check it. Removing 2 at
        // index 1 moves the old element 3 to index 1.
        m_items.erase(m_items.begin() + i, m_items.begin() + i + nCount);
    }
    // The count goes first because loading relies on it to know where the elements end. Loading
    // replaces the old contents, and if a read throws midway, the elements already read stay in
    // the array.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
            SerializeElements(ar, m_items.data(), GetSize());
            return;
        }
        // Grown as the elements arrive: a damaged count runs into the end of the file instead
        // of asking for the memory it names.
        m_items.clear();
        for (DWORD_PTR n = ar.ReadCount(); n > 0; --n) {
            TYPE e{};
            SerializeElements(ar, &e, 1);
            m_items.push_back(e);
        }
    }

  private:
    std::vector<TYPE> m_items;
};

class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
// Taking LPCSTR lets callers pass literals; the array stores its own CString made from the text.
class CStringArray : public CArray<CString, LPCSTR> {};

// --- lists --------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject {
    // prev is null in the head and next is null in the tail. The insert methods fill nodes by
    // brace initialisation, so the field order matters.
    struct Node {
        Node* next;
        Node* prev;
        TYPE data;
    };
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

  public:
    explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    // The list owns its nodes but not what pointer elements point to: CPtrList and CObList leave
    // those objects to the caller. Copying is deleted because two lists would delete the same
    // nodes.
    ~CList() override { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }
    // The head and tail accessors and the two Remove methods below dereference without a check, so
    // the list must not be empty.
    TYPE& GetHead() { return m_head->data; }
    const TYPE& GetHead() const { return m_head->data; }
    TYPE& GetTail() { return m_tail->data; }
    const TYPE& GetTail() const { return m_tail->data; }
    TYPE RemoveHead() {
        // Copied first, because RemoveAt deletes the node that holds it.
        TYPE v = m_head->data;
        RemoveAt(P(m_head));
        return v;
    }
    TYPE RemoveTail() {
        TYPE v = m_tail->data;
        RemoveAt(P(m_tail));
        return v;
    }
    // On an empty list the head is null, which InsertBefore takes as "at the head", so no special
    // case is needed.
    POSITION AddHead(ARG_TYPE e) { return InsertBefore(P(m_head), e); }
    POSITION AddTail(ARG_TYPE e) { return InsertAfter(P(m_tail), e); }
    void AddHead(CList* pNew) {
        // Walks the source backwards to keep its order: putting 1, 2 ahead of 3 adds 2, then 1,
        // and gives 1, 2, 3. The source is left unchanged.
        for (POSITION p = pNew->GetTailPosition(); p;)
            AddHead(pNew->GetPrev(p));
    }
    void AddTail(CList* pNew) {
        for (POSITION p = pNew->GetHeadPosition(); p;)
            AddTail(pNew->GetNext(p));
    }
    void RemoveAll() {
        while (m_head) {
            Node* n = m_head;
            m_head = n->next;
            delete n;
        }
        m_tail = nullptr;
        m_count = 0;
    }
    POSITION GetHeadPosition() const { return P(m_head); }
    POSITION GetTailPosition() const { return P(m_tail); }
    // The element at the position; the position moves on (null after the last).
    TYPE& GetNext(POSITION& p) {
        // The position moves on before the element is returned, so a caller that kept the old
        // position may remove that node and go on iterating.
        Node* n = N(p);
        p = P(n->next);
        return n->data;
    }
    const TYPE& GetNext(POSITION& p) const {
        Node* n = N(p);
        p = P(n->next);
        return n->data;
    }
    TYPE& GetPrev(POSITION& p) {
        Node* n = N(p);
        p = P(n->prev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& p) const {
        Node* n = N(p);
        p = P(n->prev);
        return n->data;
    }
    TYPE& GetAt(POSITION p) { return N(p)->data; }
    const TYPE& GetAt(POSITION p) const { return N(p)->data; }
    void SetAt(POSITION p, ARG_TYPE e) { N(p)->data = e; }
    void RemoveAt(POSITION p) {
        // Where a neighbour is missing, the list's own head or tail pointer is updated instead;
        // removing the only node sets both to null.
        Node* n = N(p);
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        delete n;
        --m_count;
    }
    // A null position inserts at the head (before) or the tail (after).
    POSITION InsertBefore(POSITION p, ARG_TYPE e) {
        Node* at = N(p);
        // The new node gets its own links here, and Link then points the neighbours at it. With a
        // null position it goes before the current head.
        Node* n = new Node{at ? at : m_head, at ? at->prev : nullptr, e};
        Link(n);
        return P(n);
    }
    POSITION InsertAfter(POSITION p, ARG_TYPE e) {
        Node* at = N(p);
        Node* n = new Node{at ? at->next : nullptr, at ? at : m_tail, e};
        Link(n);
        return P(n);
    }
    // The first position at or after `startAfter` (exclusive) holding the value, or null.
    POSITION Find(ARG_TYPE search, POSITION startAfter = nullptr) const {
        // Elements are compared with ==. Passing back the position just found moves on to the next
        // equal element.
        for (Node* n = startAfter ? N(startAfter)->next : m_head; n; n = n->next)
            if (n->data == search) return P(n);
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index; an index out of range gives null.
    POSITION FindIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_count) return nullptr;
        Node* n = m_head;
        while (nIndex-- > 0)
            n = n->next;
        return P(n);
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_count));
            for (Node* n = m_head; n; n = n->next)
                SerializeElements(ar, &n->data, 1);
        } else {
            // Loading appends to what the list already holds, whereas CArray empties itself first.
            for (DWORD_PTR i = ar.ReadCount(); i > 0; --i) {
                TYPE v{};
                SerializeElements(ar, &v, 1);
                AddTail(v);
            }
        }
    }

  private:
    // Expects next and prev to be set in the node already. The first node has neither, so it
    // becomes both head and tail.
    void Link(Node* n) {
        (n->prev ? n->prev->next : m_head) = n;
        (n->next ? n->next->prev : m_tail) = n;
        ++m_count;
    }
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};

class CPtrList : public CList<void*, void*> {
  public:
    using CList::CList;
};
class CObList : public CList<CObject*, CObject*> {
  public:
    using CList::CList;
};
class CStringList : public CList<CString, LPCSTR> {
  public:
    using CList::CList;
};

// --- maps ---------------------------------------------------------------------------------------
// The bucket of a key: integers and pointers by their value without the low four bits, strings
// by their bytes.
template <class KEY> UINT HashKey(KEY key) {
    // Callers reduce the result by the table size: key 0x125 gives 0x12, or 18, which is bucket 1
    // of 17. Keys that differ only in the low four bits share a bucket.
    return static_cast<UINT>(static_cast<UINT_PTR>(key) >> 4);
}
template <class T> UINT HashKey(T* key) {
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
}
// Preferred over the pointer template for LPCSTR, so equal texts at different addresses reach the
// same bucket.
UINT HashKey(LPCSTR key);
inline UINT HashKey(const CString& key) {
    return HashKey(static_cast<LPCSTR>(key));
}

// A hash table of 17 buckets unless InitHashTable says otherwise; an iteration walks the
// buckets in order and each bucket from its newest key.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
    struct Assoc {
        Assoc* next;
        // The bucket index, already reduced by the table size, not the full hash. GetNextAssoc
        // uses it to find the next bucket.
        UINT hash;
        KEY key;
        VALUE value;
    };

  public:
    explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CMap() override { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }
    UINT GetHashTableSize() const { return m_hashSize; }
    // Takes effect on an empty map only.
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE) {
        (void)bAllocNow;
        // Refused while entries exist, since their bucket indices depend on the old size. Emptying
        // the vector makes the next insertion allocate it at the new size.
        if (m_count == 0 && nHashSize > 0) {
            m_buckets.assign(0, nullptr);
            m_hashSize = nHashSize;
        }
    }
    // When the key is missing, rValue is left as it was.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        const Assoc* a = Find(key);
        if (!a) return FALSE;
        rValue = a->value;
        return TRUE;
    }
    // Adds a missing key with a value-initialised value, so even reading through it can grow the
    // map; Lookup does not. The reference stays valid until its key is removed, because each entry
    // is allocated separately.
    VALUE& operator[](ARG_KEY key) {
        if (Assoc* a = Find(key)) return a->value;
        if (m_buckets.empty()) m_buckets.assign(m_hashSize, nullptr);
        UINT h = HashKey(key) % m_hashSize;
        Assoc* a = new Assoc{m_buckets[h], h, key, VALUE{}};
        m_buckets[h] = a;
        ++m_count;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key) {
        if (m_buckets.empty()) return FALSE;
        // link addresses the pointer that leads to the entry, either the bucket's head or the
        // previous entry's next, so unlinking is the same for both.
        for (Assoc** link = &m_buckets[HashKey(key) % m_hashSize]; *link; link = &(*link)->next) {
            if (KeysEqual((*link)->key, key)) {
                Assoc* a = *link;
                *link = a->next;
                delete a;
                --m_count;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        for (Assoc*& head : m_buckets) {
            while (head) {
                Assoc* a = head;
                head = a->next;
                delete a;
            }
        }
        // The next insertion builds the table again with the same m_hashSize.
        m_buckets.clear();
        m_count = 0;
    }
    // Null for an empty map, so GetNextAssoc can count on there being an entry.
    POSITION GetStartPosition() const { return m_count ? BEFORE_START_POSITION : nullptr; }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
        const Assoc* a = rNextPosition == BEFORE_START_POSITION
                             ? FirstFrom(0)
                             : reinterpret_cast<const Assoc*>(rNextPosition);
        rKey = a->key;
        rValue = a->value;
        // At the end of a chain the search goes on from the following bucket. With entries only in
        // buckets 2 and 5, FirstFrom(3) finds 5 and FirstFrom(6) gives null, which ends the
        // iteration. The position already refers to the next entry, so removing the key just
        // returned is fine, but removing the next one is not.
        const Assoc* next = a->next ? a->next : FirstFrom(a->hash + 1);
        rNextPosition = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_count));
            for (POSITION p = GetStartPosition(); p;) {
                KEY k;
                VALUE v;
                GetNextAssoc(p, k, v);
                SerializeElements(ar, &k, 1);
                SerializeElements(ar, &v, 1);
            }
        } else {
            // Loaded pairs are merged into the map through SetAt: a key already present gets the
            // new value, and other entries stay.
            for (DWORD_PTR i = ar.ReadCount(); i > 0; --i) {
                KEY k{};
                VALUE v{};
                SerializeElements(ar, &k, 1);
                SerializeElements(ar, &v, 1);
                SetAt(k, v);
            }
        }
    }

  private:
    static bool KeysEqual(const KEY& a, ARG_KEY b) { return a == b; }
    const Assoc* FirstFrom(UINT bucket) const {
        for (UINT b = bucket; b < m_buckets.size(); ++b)
            if (m_buckets[b]) return m_buckets[b];
        return nullptr;
    }
    Assoc* Find(ARG_KEY key) const {
        // No table exists before the first insertion or after RemoveAll.
        if (m_buckets.empty()) return nullptr;
        for (Assoc* a = m_buckets[HashKey(key) % m_hashSize]; a; a = a->next)
            if (KeysEqual(a->key, key)) return a;
        return nullptr;
    }
    std::vector<Assoc*> m_buckets;
    // Must stay fixed while there are entries, as it decides each key's bucket.
    UINT m_hashSize = 17;
    INT_PTR m_count = 0;
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {};
// Keys are looked up by LPCSTR but stored as CString, so the map keeps its own key text. The
// values are bare pointers that the map never deletes.
class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {};
class CMapStringToOb : public CMap<CString, LPCSTR, CObject*, CObject*> {};
class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {};
