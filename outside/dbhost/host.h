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
    const DbDriverFunctions& Fn() const { return fn_; }
    HMODULE Module() const { return module_; }

    // DB_GetInfo: the name (display name and file filter for drivers that have them), kind, version.
    void Info(std::string& name, int16_t& kind, int16_t& version) const;
    bool Connect(Failure& failure);
    void Disconnect();
    DbConnection Connection() const { return connection_; }

    // DB_GetInfo's kind.
    int16_t Kind() const;
    // The text of a status: the driver's string table first, then the shared codes' meanings.
    std::string StatusText(DbStatus status) const;
    // A failed call with the text of its status and what the driver recorded of it; a text may
    // hold a second line, what to do about it.
    Failure Fail(const char* function, DbStatus status) const;

  private:
    HMODULE module_ = nullptr;
    DbDriverFunctions fn_;
    DbDriverBlock block_{};
    DbConnection connection_ = nullptr;
};

// "database|table": a table of a database that holds several. The database is the part before
// the first "|" that names an existing file, as table names may hold "|"; a path that names a
// file as it stands is not split, as a file name may hold "|" too.
void SplitTablePath(const std::string& path, std::string& file, std::string& table);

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
    // The tables the driver offered to choose from when the last Open named none.
    const std::vector<std::string>& Offered() const { return offered_; }
    DbTable Handle() const { return table_; }
    DbRecBuf Buffer() const { return buffer_; }
    const std::vector<FieldInfo>& Fields() const { return fields_; }
    int32_t RecordCount() const;

    // The current record's field values as text, after DB_RecGet (`values` is reused).
    bool ReadRecord(std::vector<std::string>& values, Failure& failure);
    // Puts a value given as text into the buffer, converted by the field's type.
    bool PutField(const std::string& name, const std::string& text, Failure& failure);
    // Closes the buffer and the table; the status of DB_TblClose.
    DbStatus Close();

  private:
    // The value of a field as text; false, with the failure, when the driver does not give it.
    bool FieldText(uint32_t index, std::string& text, Failure& failure);
    const Driver& driver_;
    DbTable table_ = nullptr;
    DbRecBuf buffer_ = nullptr;
    std::vector<FieldInfo> fields_;
    std::vector<std::string> offered_;
};

} // namespace dbhost
