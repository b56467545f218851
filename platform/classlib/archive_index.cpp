// Kept apart from the archive so that builds measuring coverage can leave it out: the shape of a
// tree ordered by address differs from run to run, and a fuzzer must see the same paths for the
// same input.
#include "archive_index.h"

CArchive::StoredIndex::StoredIndex() = default;
CArchive::StoredIndex::~StoredIndex() = default;

DWORD CArchive::StoredIndex::Find(const void* p) const {
    auto it = m_index.find(p);
    return it == m_index.end() ? 0 : it->second;
}

void CArchive::StoredIndex::Add(const void* p, DWORD index) {
    m_index[p] = index;
}
