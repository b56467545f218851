// The index an archive gives each object and class it stores, found by address.
#pragma once

#include "classlib/archive.h"

#include <map>

class CArchive::StoredIndex {
  public:
    StoredIndex();
    ~StoredIndex();
    // 0 when nothing at this address has been stored yet.
    DWORD Find(const void* p) const;
    void Add(const void* p, DWORD index);

  private:
    struct AddressOrder {
        bool operator()(const void* a, const void* b) const { return a < b; }
    };
    std::map<const void*, DWORD, AddressOrder> m_index;
};
