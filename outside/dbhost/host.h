// The database-publishing host's side of the driver interface: a driver loaded by name and
// bound by ordinal, a connection, and an open table with one record buffer, in the host's
// sequence (information; initialise; open the table; open a buffer; move and read; close in
// reverse order).
#pragma once

#include "dbdriver.h"

#include "win32/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbhost {

struct DriverFunctions {
    decltype(&DB_Init) Init = nullptr;
    decltype(&DB_Exit) Exit = nullptr;
    decltype(&DB_TblOpen) TblOpen = nullptr;
    decltype(&DB_TblClose) TblClose = nullptr;
    decltype(&DB_TblNRecs) TblNRecs = nullptr;
    decltype(&DB_TblCreate) TblCreate = nullptr;
    decltype(&DB_RecBufOpen) RecBufOpen = nullptr;
    decltype(&DB_RecBufClose) RecBufClose = nullptr;
    decltype(&DB_RecBufEmpty) RecBufEmpty = nullptr;
    decltype(&DB_RecGet) RecGet = nullptr;
    decltype(&DB_RecInsert) RecInsert = nullptr;
    decltype(&DB_RecDelete) RecDelete = nullptr;
    decltype(&DB_RecFirst) RecFirst = nullptr;
    decltype(&DB_RecNext) RecNext = nullptr;
    decltype(&DB_RecGoto) RecGoto = nullptr;
    decltype(&DB_RecNFlds) RecNFlds = nullptr;
    decltype(&DB_RecNum) RecNum = nullptr;
    decltype(&DB_FldGetName) FldGetName = nullptr;
    decltype(&DB_FldGetLength) FldGetLength = nullptr;
    decltype(&DB_FldGetType) FldGetType = nullptr;
    decltype(&DB_FldGetHandle) FldGetHandle = nullptr;
    decltype(&DB_FldGet) FldGet = nullptr;
    decltype(&DB_FldPut) FldPut = nullptr;
    decltype(&DB_FldGetByte) FldGetByte = nullptr;
    decltype(&DB_FldFind) FldFind = nullptr;
    decltype(&DB_GetInfo) GetInfo = nullptr;
};

// A failed call: which function, its status and the status's text.
struct Failure {
    std::string function;
    DbStatus status = kDbOk;
    std::string text;
};

class Driver {
  public:
    Driver() = default;
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Loads the driver module (a system name such as "isambridge", or a path) and binds it.
    bool Load(const std::string& name, std::string& error);
    const DriverFunctions& Fn() const { return fn_; }
    HMODULE Module() const { return module_; }

    // DB_GetInfo: the name (display name and file filter for drivers that have them), kind, version.
    void Info(std::string& name, int16_t& kind, int16_t& version) const;
    bool Connect(Failure& failure);
    void Disconnect();
    DbConnection Connection() const { return connection_; }

    // The text of a status: the driver's string table first, then the shared codes' meanings.
    std::string StatusText(DbStatus status) const;
    Failure Fail(const char* function, DbStatus status) const;

  private:
    HMODULE module_ = nullptr;
    DriverFunctions fn_;
    DbDriverBlock block_{};
    DbConnection connection_ = nullptr;
};

struct FieldInfo {
    std::string name;
    uint16_t type = 0;
    uint16_t length = 0;
};

// An open table and one record buffer; both are closed, buffer first, when it goes.
class Table {
  public:
    explicit Table(const Driver& driver) : driver_(driver) {}
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool Open(const std::string& path, Failure& failure);
    DbTable Handle() const { return table_; }
    DbRecBuf Buffer() const { return buffer_; }
    const std::vector<FieldInfo>& Fields() const { return fields_; }
    int32_t RecordCount() const;

    // The current record's field values as text, after DB_RecGet.
    bool ReadRecord(std::vector<std::string>& values, Failure& failure);
    // Puts a value given as text into the buffer, converted by the field's type.
    bool PutField(const std::string& name, const std::string& text, Failure& failure);
    // Closes the buffer and the table; the status of DB_TblClose.
    DbStatus Close();

  private:
    std::string FieldText(uint32_t index, Failure& failure);
    const Driver& driver_;
    DbTable table_ = nullptr;
    DbRecBuf buffer_ = nullptr;
    std::vector<FieldInfo> fields_;
};

} // namespace dbhost
