// The DAO classes of the class library as far as the drivers use them, over SQLite: a database is
// an SQLite file (the native format); the installable formats (dBASE, FoxPro, Velmora, Excel,
// Lotus, Text) are recognised by name and refuse every file as not in their format; "ODBC;"
// databases are SQLite files named by the database name or the connect string's "DATABASE=".
//
// Every object is read-only. A database opened exclusively is refused to every other open
// in the process until it closes, and an exclusive open is refused while others are open. A
// database that another program is writing is waited for a bounded time (SQLite's busy
// timeout), then refused as in use.
// Failures throw CDaoException* (delete it with Delete()), with an
// error record (DAO error code and description) or, from the engine itself, only a status code.
// Names, SQL and messages cross in code page 1252; text values (VT_BSTR) hold the engine's
// Unicode text as UTF-8, as a BSTR holds Unicode, and their readers convert it. SQLite holds UTF-8.
#pragma once

#include "classlib/exceptions.h"
#include "win32/ole_auto.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The engine is one shared library, so every module that uses it sees the same engine state.
#define DAO_API __attribute__((visibility("default")))

// --- values --------------------------------------------------------------------------------------

// A VARIANT of the types a recordset delivers (a type of DAO's own: the class library's
// COleVariant holds text as a BSTR). Text (VT_BSTR) and byte arrays
// (VT_ARRAY | VT_UI1) keep their bytes in `bytes`; a currency is in ten-thousandths.
struct DAO_API CDaoVariant {
    VARTYPE vt = VT_EMPTY;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal; // also VT_DATE: days since 1899-12-30
        int64_t cyVal;
        int16_t boolVal; // -1 true, 0 false
        uint8_t bVal;
    };
    std::string bytes;

    CDaoVariant() : dblVal(0) {}
    void Clear() {
        vt = VT_EMPTY;
        dblVal = 0;
        bytes.clear();
    }
};

// The currency as the class library formats it: the shortest decimal text, '.' and '-'.
DAO_API std::string DaoFormatCurrency(int64_t tenThousandths);
// An OLE date's calendar day; false when out of the range the dates cover (years 100-9999).
DAO_API bool DaoDateParts(double date, int& year, int& month, int& day);

// --- errors -------------------------------------------------------------------------------------
struct DAO_API CDaoErrorInfo {
    long m_lErrorCode = 0;
    std::string m_strSource;
    std::string m_strDescription;
};

class DAO_API CDaoException : public CException {
    DECLARE_DYNAMIC(CDaoException)
  public:
    CDaoErrorInfo* m_pErrorInfo = nullptr; // null when only a status code is known
    SCODE m_scode = 0;
    ~CDaoException() override { delete m_pErrorInfo; }
    // The error record's description.
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// Throws a CDaoException with an error record.
DAO_API [[noreturn]] void AfxThrowDaoException(long errorCode, const std::string& description);
// Throws a CDaoException with only a status code (no error record).
DAO_API [[noreturn]] void AfxThrowDaoStatus(SCODE scode);
// Ends the data-access engine (every database must be closed first).
DAO_API void AfxDaoTerm();

// Error codes of the engine that callers react to.
enum DaoErrorCode : long {
    kDaoNoCurrentRecord = 3021,
    kDaoFileNotFound = 3024,
    kDaoPathNotValid = 3044,
    kDaoFileInUse = 3045,
    kDaoODBCFailed = 3151,
    kDaoNoInstallableIsam = 3170,
    kDaoCollatingSequence = 3220,
    kDaoItemNotFound = 3265,
    kDaoExternalFormat = 3274,
    kDaoExternalFormat2 = 3286,
    kDaoUnrecognisedFormat = 3343,
    kDaoSqlError = 3129,
    kDaoNumericOverflow = 3349,
    kDaoTypeMismatch = 3464,
};

// --- objects ------------------------------------------------------------------------------------
struct DaoEngineDb; // the open SQLite connection

class DAO_API CDaoDatabase {
  public:
    CDaoDatabase() = default;
    ~CDaoDatabase();
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    void Open(const char* name, BOOL exclusive = FALSE, BOOL readOnly = FALSE, const char* connect = "");
    void Close();
    BOOL IsOpen() const { return db_ != nullptr; }
    std::string GetName() const { return name_; }
    std::string GetConnect() const { return connect_; }
    BOOL IsExclusive() const { return exclusive_; }

    // Table definitions in the database's order; attributes as DAO gives them.
    short GetTableDefCount();
    void GetTableDefInfo(int index, std::string& name, long& attributes);

  private:
    friend class CDaoRecordset;
    friend class CDaoTableDef;
    std::shared_ptr<DaoEngineDb> db_;
    std::string name_;
    std::string connect_;
    BOOL exclusive_ = FALSE;
};

// Attribute bits of table definitions that mark system and hidden objects.
constexpr long dbSystemObject = static_cast<long>(0x80000002L);
constexpr long dbHiddenObject = 1;

class DAO_API CDaoTableDef {
  public:
    explicit CDaoTableDef(CDaoDatabase* database) : database_(database) {}
    void Open(const char* name);
    void Close() { open_ = false; }
    BOOL IsOpen() const { return open_; }
    std::string GetName() const { return name_; }
    CDaoDatabase* m_pDatabase() const { return database_; }

  private:
    friend class CDaoRecordset;
    CDaoDatabase* database_;
    std::string name_;       // in code page 1252
    std::string engineName_; // the engine's own (UTF-8, or the bytes a name was stored as)
    bool open_ = false;
};

class DAO_API CDaoQueryDef {
  public:
    explicit CDaoQueryDef(CDaoDatabase* database) : database_(database) {}
    // An empty name or null makes a temporary query definition.
    void Create(const char* name = nullptr, const char* sql = nullptr);
    void SetConnect(const char* connect) { connect_ = connect ? connect : ""; }
    void SetSQL(const char* sql) { sql_ = sql ? sql : ""; }
    void SetReturnsRecords(BOOL returns) { returnsRecords_ = returns; }
    std::string GetSQL() const { return sql_; }
    std::string GetConnect() const { return connect_; }
    BOOL GetReturnsRecords() const { return returnsRecords_; }
    void Close() { open_ = false; }
    BOOL IsOpen() const { return open_; }
    CDaoDatabase* m_pDatabase() const { return database_; }

  private:
    CDaoDatabase* database_;
    std::string sql_;
    std::string connect_;
    BOOL returnsRecords_ = TRUE;
    bool open_ = false;
};

enum DaoOpenType { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4 };

// DAO field types.
enum DaoFieldType : short {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

struct DAO_API CDaoFieldInfo {
    std::string m_strName;
    short m_nType = dbText;
    long m_lSize = 0;
    long m_lAttributes = 0;
};

// A field object of the recordset's fields collection, for reading long values in pieces.
class DAO_API CDaoField {
  public:
    long FieldSize() const;
    // Up to `count` bytes from `offset` into `value` (VT_BSTR for a memo, else a byte array).
    void GetChunk(long offset, long count, CDaoVariant& value) const;

  private:
    friend class CDaoRecordset;
    CDaoVariant value_;
};

// A recordset reads its records as it moves: it holds one record at a time, whatever the
// table's size. From the open to the close it reads inside one read transaction, so it sees the
// table as it was at the open while others may go on writing (in WAL mode) or wait (otherwise).
class DAO_API CDaoRecordset {
  public:
    explicit CDaoRecordset(CDaoDatabase* database);
    ~CDaoRecordset();
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;
    void Open(int openType, const char* source); // a table or query name
    void Open(CDaoTableDef* tableDef, int openType = dbOpenTable);
    void Open(CDaoQueryDef* queryDef, int openType = dbOpenSnapshot);
    void Close();
    BOOL IsOpen() const { return open_; }
    BOOL CanScroll() const { return open_; }

    short GetFieldCount() const { return static_cast<short>(fields_.size()); }
    void GetFieldInfo(int index, CDaoFieldInfo& info) const;
    // The records counted so far: every record once the last one has been reached.
    long GetRecordCount() const;

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrev();
    void Move(long rows);
    BOOL IsBOF() const { return current_ < 0; }
    BOOL IsEOF() const { return current_ >= count_; }
    BOOL IsDeleted() const;
    void GetFieldValue(int index, CDaoVariant& value) const;

    // The fields collection (null while closed) and a field object from it by index.
    BOOL HasFieldsCollection() const { return open_; }
    std::unique_ptr<CDaoField> GetFieldObject(int index) const;

  private:
    struct Cursor; // the statement that reads the records, and where it stands
    struct Survey; // what the open learns of the records
    void Load(const std::string& sql, const std::string& tableName, const std::string& engineTable);
    static void SurveyTable(Cursor& cursor, const std::string& table, const std::string& rowId,
                            const std::vector<std::string>& names, Survey& survey);
    static void SurveyRows(Cursor& cursor, Survey& survey);
    void CheckCurrent() const;
    CDaoDatabase* database_;
    bool open_ = false;
    std::vector<CDaoFieldInfo> fields_;
    std::unique_ptr<Cursor> cursor_;
    long count_ = 0; // records of the result, counted at the open
    long current_ = -1;
    long reached_ = 0; // records visited, for the count of a snapshot
    bool snapshot_ = false;
};

// Makes (or replaces) the database file at a system path by running `sql`, for tools and tests
// that need a database; false with SQLite's message in `error` when a statement fails.
DAO_API bool DaoMakeDatabase(const char* path, const char* sql, std::string* error = nullptr);

// Test hooks of the stand-in engine: the next database open fails as told (once).
namespace daostandin {
DAO_API void FailNextOpen(long errorCode, const std::string& description);
DAO_API void FailNextOpenStatus(SCODE scode);
// Number of times the engine has been ended.
DAO_API int TermCount();
// How long an open waits for a database that another program is writing (5000 ms unless set).
DAO_API void SetBusyTimeout(int milliseconds);
} // namespace daostandin
