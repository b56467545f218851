// Which index entries carry a record number, read through the indexed-file library.
#include "records.h"

#include "ctpimport.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dbhost {
namespace {

// File numbers below those the drivers take (keybridge's start at 32, isambridge's at 96).
constexpr int16_t kHostFiles = 32;

} // namespace

std::string IndexFileOf(const std::string& table, int16_t kind) {
    std::string index = table;
    // back() on an empty string is undefined, hence the check; an empty path stays empty.
    if (kind == kDbKindDictionary && !index.empty()) index.back() = 'X';
    return index;
}

bool EntriesOfRecord(const std::string& indexFile, uint32_t record, std::vector<EntryOfRecord>& entries,
                     std::string& error) {
    entries.clear();
    const dbix::CtpLibrary* ctp = dbix::BindCtpLibrary();
    if (!ctp) return error = "the indexed-file library cannot be loaded", false;
    int16_t file = 0, status = CTP_FILE_NUMBER_BUSY;
    // Moves to the next number only while the current one is busy; any other status ends the
    // search at once.
    for (; file < kHostFiles && status == CTP_FILE_NUMBER_BUSY; ++file)
        status = ctp->open(file, indexFile.c_str(), CTP_MODE_READONLY);
    if (status != CTP_OK) return error = "cannot read the index " + indexFile, false;
    // The loop's increment also runs after the open that succeeded: an open on number 0 leaves 1
    // here.
    --file;
    int16_t keyLength = ctp->length(file, CTP_LENGTH_KEY);
    std::array<char, 256> key{};
    uint32_t place = 1;
    // A position of 0 ends the walk. Entries that don't match count too, so with keys cic, cicero
    // and cm, record 8 under the first two gives places 1 and 2.
    for (int32_t at = ctp->first(file, key.data()); at != 0; at = ctp->next(file, key.data()), ++place)
        if (static_cast<uint32_t>(at) == record)
            entries.push_back(
                {place, std::string(key.data(), strnlen(key.data(), std::max<int16_t>(keyLength, 0)))});
    ctp->close(file, 0);
    return true;
}

} // namespace dbhost
