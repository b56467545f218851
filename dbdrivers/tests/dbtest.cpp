// Test support for the drivers.
#include "dbtest.h"

#include "ctpwin3.h"
#include "datafile.h"
#include "keyfile.h"

#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace dbtest {
namespace {

// Cuts text longer than `length` without a warning and fills shorter text with zero bytes: "ONE"
// at length 8 becomes three letters and five zeros.
std::string Padded(const std::string& text, size_t length) {
    std::string out = text.substr(0, length);
    out.resize(length, '\0');
    return out;
}

} // namespace

// The handle is stored before binding, so it can still be freed when binding fails; a null handle
// never reaches the binder.
bool DriverApi::Load(const char* name) {
    module = LoadLibraryA(name);
    return module && DbBindDriver(module, *this);
}

FARPROC DriverApi::At(WORD ordinal) const {
    return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

Session::Session(const DriverApi& driver) : api(driver) {
    EXPECT_EQ(api.Init(&block, &connection), kDbOk);
}

// Runs while the module must still be loaded, so a session has to end before the library is freed.
Session::~Session() {
    if (connection) {
        EXPECT_EQ(api.Exit(connection), kDbOk);
    }
}

DbStatus Session::Open(const std::string& path, DbTable& table, DbTableDef* definition,
                       const std::string& tableName) {
    char name[kDbTableNameSize] = {};
    // std::string::copy writes no terminator; the zeroed array and the byte held back supply it,
    // and a longer name is cut.
    tableName.copy(name, sizeof name - 1);
    char connect[64] = {};
    return api.TblOpen(connection, path.c_str(), name, connect, definition, 0, &table);
}

std::string Field(const DriverApi& api, DbTable table, DbRecBuf buffer, uint32_t index) {
    DbFieldRequest request{table, buffer, index, 0, 0, nullptr};
    if (api.FldGet(&request) != kDbOk) return "<error>";
    // Built from pointer and length, so zero padding stays in the result and a comparison with a
    // plain literal may need a prefix.
    return std::string(static_cast<const char*>(request.value), request.length);
}

int32_t FieldNumber(const DriverApi& api, DbTable table, DbRecBuf buffer, uint32_t index) {
    DbFieldRequest request{table, buffer, index, 0, 0, nullptr};
    int32_t number = -1;
    // A failed read and a value that is not four bytes long both come back as -1.
    if (api.FldGet(&request) == kDbOk && request.length == 4) std::memcpy(&number, request.value, 4);
    return number;
}

std::string Folder(const std::string& name) {
    std::string system = "C:\\" + name;
    std::string host = standin::HostPath(system);
    // Deletes whatever an earlier run left there, so two tests sharing a folder name would destroy
    // each other's files.
    std::filesystem::remove_all(host);
    std::filesystem::create_directories(host);
    return system + "\\";
}

void MakeDictionary(const std::string& path, uint16_t keyLength, uint16_t recordLength,
                    const std::vector<std::pair<std::string, std::string>>& terms, bool duplicates) {
    std::string data = standin::HostPath(path);
    std::string index = data;
    // Only the last letter changes: "TERMS.DAT" gives "TERMS.DAX", while a lower-case ".dat" gives
    // ".daX".
    index.back() = 'X';
    std::unique_ptr<ctp::DataFile> dataFile;
    ASSERT_EQ(ctp::DataFile::Create(data, recordLength, dataFile), CTP_OK);
    std::unique_ptr<ctp::KeyFile> indexFile;
    ctp::IndexOptions options;
    options.keyLength = keyLength;
    options.duplicates = duplicates;
    ASSERT_EQ(ctp::KeyFile::Create(index, options, indexFile), CTP_OK);
    for (const auto& [left, right] : terms) {
        // `recordLength` must not be below `keyLength`, or the subtraction goes negative and turns
        // into a huge size. With 8 and 24 the right term gets 16 bytes.
        std::string record = Padded(left, keyLength) + Padded(right, recordLength - keyLength);
        uint32_t position = 0;
        ASSERT_EQ(ctp::AddKeyedRecord(*dataFile, *indexFile, reinterpret_cast<const uint8_t*>(record.data()),
                                      position),
                  CTP_OK);
    }
}

void MakeKeyTable(const std::string& path, uint16_t keyLength,
                  const std::vector<std::pair<std::string, int32_t>>& entries) {
    std::unique_ptr<ctp::KeyFile> index;
    ctp::IndexOptions options;
    options.keyLength = keyLength;
    // Set for every key table, so that a test may list the same key more than once.
    options.duplicates = true;
    ASSERT_EQ(ctp::KeyFile::Create(standin::HostPath(path), options, index), CTP_OK);
    for (const auto& [key, position] : entries) {
        std::string padded = Padded(key, keyLength);
        ASSERT_EQ(
            index->Add(reinterpret_cast<const uint8_t*>(padded.data()), static_cast<uint32_t>(position)),
            CTP_OK);
    }
}

} // namespace dbtest
