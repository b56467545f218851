// The host's side of the driver interface: binding, connection, tables and field values.
#include "host.h"

#include "ctpwin3.h"

#include "win32/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbhost {
namespace {

struct SharedText {
    DbStatus status;
    const char* text;
};

// What the host says for the codes every driver shares (they have no string-table text).
constexpr SharedText kSharedTexts[] = {
    {kDbOutOfMemory, "Out of memory"},
    {kDbFieldTypeNotHandled, "Field type not handled"},
    {kDbNoFirstRecord, "No first record"},
    {kDbNoNextRecord, "No next record"},
    {kDbNoPreviousRecord, "No previous record"},
    {kDbRecordOutOfRange, "Record number out of range"},
    {kDbFieldIndexOutOfRange, "Field index out of range"},
    {kDbFieldNameNotFound, "Field name not found"},
    {kDbCancelled, "Cancelled"},
    {kDbFileNotFound, "File not found"},
    {kDbEngineMissing, "The data-access engine is not present"},
    {kDbNotSupported, "Not supported by this driver"},
};

std::string Number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The indexed-file library's codes, which its drivers hand on as they are.
constexpr SharedText kIndexedFileTexts[] = {
    {CTP_FILE_NOT_FOUND, "File not found"},
    {CTP_ACCESS_DENIED, "The file is read-only"},
    {CTP_READ_ERROR, "The file could not be read"},
    {CTP_WRITE_ERROR, "The file could not be written: the disk may be full"},
    {CTP_DAMAGED_FILE, "The file is damaged"},
    {CTP_DUPLICATE_KEY, "The key is there already"},
    {CTP_KEY_NOT_FOUND, "Key not found"},
    {CTP_NO_MEMORY, "Out of memory"},
    {CTP_FILE_FULL, "The file is full"},
};

} // namespace

Driver::~Driver() {
    Disconnect();
    if (module_) FreeLibrary(module_);
}

bool Driver::Load(const std::string& name, std::string& error) {
    module_ = LoadLibraryA(name.c_str());
    if (!module_) {
        error = "cannot load the driver " + name;
        return false;
    }
    bool bound = DbBindDriver(module_, fn_);
    if (!bound) {
        error = name + " is not a database driver: an entry point is missing";
        FreeLibrary(module_);
        module_ = nullptr;
        return false;
    }
    return true;
}

void Driver::Info(std::string& name, int16_t& kind, int16_t& version) const {
    char text[kDbInfoNameSize + 1] = {};
    int16_t reserved = 0;
    kind = version = 0;
    fn_.GetInfo(module_, text, &kind, &version, &reserved);
    name = text;
}

bool Driver::Connect(Failure& failure) {
    DbStatus status = fn_.Init(&block_, &connection_);
    if (status != kDbOk) {
        connection_ = nullptr;
        failure = Fail("DB_Init", status);
        return false;
    }
    return true;
}

void Driver::Disconnect() {
    if (connection_) fn_.Exit(connection_);
    connection_ = nullptr;
}

std::string Driver::StatusText(DbStatus status) const {
    char text[512] = {};
    if (status > 0 && status <= 0xFFFF &&
        LoadStringA(module_, static_cast<UINT>(status), text, sizeof text) > 0)
        return text;
    for (const SharedText& shared : kSharedTexts)
        if (shared.status == status) return shared.text;
    // The indexed-file drivers (kinds 3 and 4) hand on the indexed-file library's own codes.
    std::string name;
    int16_t kind = 0, version = 0;
    Info(name, kind, version);
    if (kind == 3 || kind == 4)
        for (const SharedText& library : kIndexedFileTexts)
            if (library.status == status) return library.text;
    return "Status " + std::to_string(status);
}

Failure Driver::Fail(const char* function, DbStatus status) const {
    return Failure{function, status, StatusText(status)};
}

// --- tables ---------------------------------------------------------------------------------

Table::~Table() {
    Close();
}

bool Table::Open(const std::string& path, Failure& failure) {
    const DbDriverFunctions& f = driver_.Fn();
    // "database|table" names one table of a database that holds several; '|' cannot stand in a
    // file name, so a plain path is never split.
    std::string file = path;
    char tableName[kDbTableNameSize] = {};
    if (size_t bar = path.rfind('|'); bar != std::string::npos) {
        file = path.substr(0, bar);
        path.copy(tableName, sizeof tableName - 1, bar + 1);
    }
    char connect[256] = {};
    DbStatus status = f.TblOpen(driver_.Connection(), file.c_str(), tableName, connect, nullptr, 0, &table_);
    if (status != kDbOk) {
        table_ = nullptr;
        failure = driver_.Fail("DB_TblOpen", status);
        return false;
    }
    status = f.RecBufOpen(table_, &buffer_);
    if (status != kDbOk) {
        buffer_ = nullptr;
        failure = driver_.Fail("DB_RecBufOpen", status);
        return false;
    }
    int16_t count = 0;
    f.RecNFlds(table_, &count);
    for (int16_t i = 0; i < count; ++i) {
        FieldInfo field;
        char* name = nullptr;
        int16_t type = 0, length = 0;
        auto index = static_cast<uint32_t>(i);
        if ((status = f.FldGetName(table_, index, &name)) != kDbOk ||
            (status = f.FldGetType(table_, index, &type)) != kDbOk ||
            (status = f.FldGetLength(table_, index, &length)) != kDbOk) {
            failure = driver_.Fail("DB_FldGetName", status);
            return false;
        }
        field.name = name ? name : "";
        field.type = static_cast<uint16_t>(type);
        field.length = static_cast<uint16_t>(length);
        fields_.push_back(field);
    }
    return true;
}

int32_t Table::RecordCount() const {
    int32_t count = 0;
    driver_.Fn().TblNRecs(table_, &count);
    return count;
}

bool Table::FieldText(uint32_t index, std::string& text, Failure& failure) {
    const DbDriverFunctions& f = driver_.Fn();
    DbFieldRequest request{table_, buffer_, index, 0, 0, nullptr};
    DbStatus status = f.FldGet(&request);
    text.clear();
    if (status != kDbOk) {
        failure = driver_.Fail("DB_FldGet", status);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(request.value);
    switch (DbFieldKindOf(request.type)) {
    case kDbKindByte:
        if (request.length >= 1) text = std::to_string(bytes[0]);
        return true;
    case kDbKindLong: {
        int32_t v = 0;
        if (request.length < 4) return true;
        std::memcpy(&v, bytes, 4);
        text = std::to_string(v);
        return true;
    }
    case kDbKindInteger: {
        int16_t v = 0;
        if (request.length < 2) return true;
        std::memcpy(&v, bytes, 2);
        text = std::to_string(v);
        return true;
    }
    case kDbKindSingle: {
        float v = 0;
        if (request.length < 4) return true;
        std::memcpy(&v, bytes, 4);
        text = Number("%g", v);
        return true;
    }
    case kDbKindDouble: {
        double v = 0;
        if (request.length < 8) return true;
        std::memcpy(&v, bytes, 8);
        text = Number("%.15g", v);
        return true;
    }
    case kDbKindMemo:
    case kDbKindLongBinary: {
        // Long values come in pieces: start, next pieces until none is left, end.
        std::string& value = text;
        char piece[INT16_MAX]; // the most one piece can bring
        int16_t got = 0;
        for (int16_t mode = 1;
             f.FldGetByte(buffer_, index, mode, piece, sizeof piece, &got) == kDbOk && got > 0; mode = 0)
            value.append(piece, static_cast<size_t>(got));
        f.FldGetByte(buffer_, index, 2, piece, 0, &got);
        if (DbFieldKindOf(request.type) != kDbKindMemo) text = "<" + std::to_string(value.size()) + " bytes>";
        return true;
    }
    default: {
        // Text and the kinds delivered as text; a key's padding of zero bytes is not shown.
        if (!bytes) return true;
        const void* end = std::memchr(bytes, 0, request.length);
        size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : request.length;
        text.assign(reinterpret_cast<const char*>(bytes), n);
        return true;
    }
    }
}

bool Table::ReadRecord(std::vector<std::string>& values, Failure& failure) {
    DbStatus status = driver_.Fn().RecGet(table_, buffer_);
    if (status != kDbOk) {
        failure = driver_.Fail("DB_RecGet", status);
        return false;
    }
    values.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        if (!FieldText(static_cast<uint32_t>(i), values[i], failure)) return false;
    return true;
}

bool Table::PutField(const std::string& name, const std::string& text, Failure& failure) {
    const DbDriverFunctions& f = driver_.Fn();
    int32_t index = -1;
    DbStatus status = f.FldGetHandle(table_, name.c_str(), &index);
    if (status != kDbOk) {
        failure = driver_.Fail("DB_FldGetHandle", status);
        failure.text += ": " + name;
        return false;
    }
    if (index < 0 || static_cast<size_t>(index) >= fields_.size()) {
        failure = driver_.Fail("DB_FldGetHandle", kDbFieldIndexOutOfRange);
        return false;
    }
    uint16_t kind = DbFieldKindOf(fields_[static_cast<size_t>(index)].type);
    std::string bytes;
    auto raw = [&bytes](const auto& value) {
        bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
    };
    char* end = nullptr;
    switch (kind) {
    case kDbKindByte:
        raw(static_cast<uint8_t>(std::strtoul(text.c_str(), &end, 10)));
        break;
    case kDbKindLong:
        raw(static_cast<int32_t>(std::strtol(text.c_str(), &end, 10)));
        break;
    case kDbKindInteger:
        raw(static_cast<int16_t>(std::strtol(text.c_str(), &end, 10)));
        break;
    case kDbKindSingle:
        raw(std::strtof(text.c_str(), &end));
        break;
    case kDbKindDouble:
        raw(std::strtod(text.c_str(), &end));
        break;
    default:
        bytes = text;
        break;
    }
    if (end && (end == text.c_str() || *end != '\0')) {
        failure = Failure{"", kDbOk, "not a number for " + name + ": " + text};
        return false;
    }
    status =
        f.FldPut(buffer_, static_cast<uint32_t>(index), static_cast<uint16_t>(bytes.size()), bytes.data());
    if (status != kDbOk) {
        failure = driver_.Fail("DB_FldPut", status);
        return false;
    }
    return true;
}

DbStatus Table::Close() {
    DbStatus status = kDbOk;
    if (buffer_) driver_.Fn().RecBufClose(buffer_);
    if (table_) status = driver_.Fn().TblClose(table_);
    buffer_ = nullptr;
    table_ = nullptr;
    return status;
}

} // namespace dbhost
