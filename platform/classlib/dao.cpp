// The DAO classes over SQLite: opening databases by connect kind, table definitions, query
// definitions, recordsets read whole at the open, and the conversion of stored values to the
// VARIANTs of each DAO field type.
#include "classlib/dao.h"
#include "classlib/ole.h"

#include "win32/kernel.h"
#include "win32/standin.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

// An open database: the SQLite connection, and the lock that says how the file is held. The
// lock is a flock on a descriptor of its own, so it holds against every other open, in this
// process or another: shared for an ordinary open, exclusive for an exclusive one. (SQLite's own
// locks are POSIX record locks, which flock locks leave alone; no statement of ours stays open
// between calls, so closing the lock's descriptor drops none of them.)
struct DaoEngineDb {
    sqlite3* handle = nullptr;
    int lockFd = -1;
    ~DaoEngineDb() {
        sqlite3_close(handle);
        if (lockFd >= 0) ::close(lockFd);
    }
};

namespace {

std::optional<CDaoErrorInfo> g_failRecord;
std::optional<SCODE> g_failStatus;
int g_termCount = 0;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Names of tables compare by the case rules of code page 1252.
bool SameNameNoCase(std::string a, std::string b) {
    if (a.size() != b.size()) return false;
    CharUpperBuffA(a.data(), static_cast<DWORD>(a.size()));
    CharUpperBuffA(b.data(), static_cast<DWORD>(b.size()));
    return a == b;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

// The installable formats this engine knows by name; none of them reads any file here.
bool IsInstallableKind(const std::string& kind) {
    static const char* const kKinds[] = {
        "dbase iii;",  "dbase iv;",    "dbase 5.0;",   "foxpro 2.0;",  "foxpro 2.5;", "foxpro 2.6;",
        "foxpro 3.0;", "velmora 3.x;", "velmora 4.x;", "velmora 5.x;", "excel 3.0;",  "excel 4.0;",
        "excel 5.0;",  "excel 8.0;",   "lotus wk1;",   "lotus wk3;",   "lotus wk4;",  "text;"};
    std::string k = Lower(kind);
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* x) { return k == x; });
}

// "DATABASE=" of an ODBC connect string.
std::string ConnectAttribute(const std::string& connect, const std::string& key) {
    size_t start = 0;
    while (start <= connect.size()) {
        size_t end = connect.find(';', start);
        if (end == std::string::npos) end = connect.size();
        std::string part = connect.substr(start, end - start);
        if (StartsWithNoCase(part, key + "=")) return part.substr(key.size() + 1);
        start = end + 1;
    }
    return {};
}

std::string Quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The DAO type of a declared column type (Jet's DDL names, with SQLite's common ones).
CDaoFieldInfo FieldOfDeclared(const char* declared, int storage) {
    CDaoFieldInfo f;
    std::string d = Lower(declared ? declared : "");
    size_t paren = d.find('(');
    long size = 0;
    if (paren != std::string::npos) size = std::atol(d.c_str() + paren + 1);
    std::string base = d.substr(0, paren);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    struct Row {
        const char* name;
        short type;
        long size;
    };
    static const Row kTypes[] = {
        {"bit", dbBoolean, 1},      {"boolean", dbBoolean, 1},
        {"yesno", dbBoolean, 1},    {"byte", dbByte, 1},
        {"tinyint", dbByte, 1},     {"short", dbInteger, 2},
        {"smallint", dbInteger, 2}, {"integer", dbLong, 4},
        {"int", dbLong, 4},         {"long", dbLong, 4},
        {"counter", dbLong, 4},     {"currency", dbCurrency, 8},
        {"money", dbCurrency, 8},   {"single", dbSingle, 4},
        {"real", dbDouble, 8},      {"float", dbDouble, 8},
        {"double", dbDouble, 8},    {"date", dbDate, 8},
        {"datetime", dbDate, 8},    {"memo", dbMemo, 0},
        {"longtext", dbMemo, 0},    {"longbinary", dbLongBinary, 0},
        {"blob", dbLongBinary, 0},  {"oleobject", dbLongBinary, 0},
        {"binary", dbBinary, 255},  {"text", dbText, 255},
        {"varchar", dbText, 255},   {"char", dbText, 255},
    };
    for (const Row& r : kTypes) {
        if (base == r.name) {
            f.m_nType = r.type;
            f.m_lSize = (size > 0 && (r.type == dbText || r.type == dbBinary)) ? size : r.size;
            return f;
        }
    }
    // An expression or an undeclared column: the type of what is stored.
    f.m_nType = storage == SQLITE_INTEGER ? dbLong
                : storage == SQLITE_FLOAT ? dbDouble
                : storage == SQLITE_BLOB  ? dbLongBinary
                                          : dbText;
    f.m_lSize = f.m_nType == dbLong ? 4 : f.m_nType == dbDouble ? 8 : f.m_nType == dbText ? 255 : 0;
    return f;
}

int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr size_t kShortValueLimit = 255; // bytes of a text or binary field

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

constexpr int64_t kOleEpoch = -25569; // 1899-12-30 in days from 1970-01-01

// "YYYY-MM-DD[ HH:MM[:SS]]" as an OLE date.
std::optional<double> DateOfText(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (n < 3 || y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 ||
        h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    double days = static_cast<double>(DaysFromCivil(y, mo, d) - kOleEpoch);
    double time = (h * 3600 + mi * 60 + s) / 86400.0;
    return days >= 0 ? days + time : days - time;
}

[[noreturn]] void Throw(long code, const std::string& description) {
    AfxThrowDaoException(code, description);
}

// A stored value that does not fit its field is the engine's overflow error, never a value cut
// to the field's width.
[[noreturn]] void Overflow() {
    Throw(kDaoNumericOverflow, "Numeric field overflow.");
}

// A stored number as a whole number within lo..hi (rounded to the nearest).
int64_t WholeIn(int kind, int64_t integer, double number, int64_t lo, int64_t hi) {
    if (kind == SQLITE_INTEGER) {
        if (integer < lo || integer > hi) Overflow();
        return integer;
    }
    double rounded = std::round(number);
    if (!(rounded >= static_cast<double>(lo) && rounded <= static_cast<double>(hi))) Overflow();
    return static_cast<int64_t>(rounded);
}

// A currency in ten-thousandths. The REAL that stores a currency cannot hold its two limits
// exactly: the REAL nearest to each stands for that limit.
int64_t CurrencyOf(int kind, int64_t integer, double number) {
    constexpr double kNearestMax = 922337203685477.5807, kNearestMin = -922337203685477.5808;
    if (kind == SQLITE_INTEGER) {
        int64_t scaled = 0;
        if (__builtin_mul_overflow(integer, int64_t{10000}, &scaled)) Overflow();
        return scaled;
    }
    if (number == kNearestMax) return INT64_MAX;
    if (number == kNearestMin) return INT64_MIN;
    long double scaled = std::roundl(static_cast<long double>(number) * 10000.0L);
    if (!(scaled >= static_cast<long double>(INT64_MIN) && scaled <= static_cast<long double>(INT64_MAX)))
        Overflow();
    return static_cast<int64_t>(scaled);
}

} // namespace

// --- values and errors -------------------------------------------------------------------------

std::string DaoFormatCurrency(int64_t v) {
    CURRENCY cy;
    cy.int64 = v;
    return std::string(static_cast<LPCSTR>(COleCurrency(cy).Format()));
}

bool DaoDateParts(double date, int& year, int& month, int& day) {
    if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) return false;
    int64_t z = static_cast<int64_t>(std::trunc(date)) + kOleEpoch + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return true;
}

IMPLEMENT_DYNAMIC(CDaoException, CException)

BOOL CDaoException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0) return FALSE;
    std::snprintf(lpszError, nMaxError, "%s", m_pErrorInfo ? m_pErrorInfo->m_strDescription.c_str() : "");
    return m_pErrorInfo && !m_pErrorInfo->m_strDescription.empty();
}

void AfxThrowDaoException(long errorCode, const std::string& description) {
    auto* e = new CDaoException;
    e->m_pErrorInfo = new CDaoErrorInfo;
    e->m_pErrorInfo->m_lErrorCode = errorCode;
    e->m_pErrorInfo->m_strSource = "DAO.Database";
    e->m_pErrorInfo->m_strDescription = description;
    throw e;
}

void AfxThrowDaoStatus(SCODE scode) {
    auto* e = new CDaoException;
    e->m_scode = scode;
    throw e;
}

void AfxDaoTerm() {
    ++g_termCount;
}

namespace daostandin {
void FailNextOpen(long errorCode, const std::string& description) {
    g_failRecord = CDaoErrorInfo{errorCode, "DAO.Database", description};
}
void FailNextOpenStatus(SCODE scode) {
    g_failStatus = scode;
}
int TermCount() {
    return g_termCount;
}
} // namespace daostandin

// --- database ------------------------------------------------------------------------------------

CDaoDatabase::~CDaoDatabase() {
    Close();
}

void CDaoDatabase::Open(const char* name, BOOL exclusive, BOOL, const char* connect) {
    Close();
    std::string file = name ? name : "";
    std::string conn = connect ? connect : "";
    if (g_failRecord) {
        CDaoErrorInfo info = *g_failRecord;
        g_failRecord.reset();
        Throw(info.m_lErrorCode, info.m_strDescription);
    }
    if (g_failStatus) {
        SCODE s = *g_failStatus;
        g_failStatus.reset();
        AfxThrowDaoStatus(s);
    }
    std::string kind = conn.substr(0, conn.find(';') == std::string::npos ? conn.size() : conn.find(';') + 1);
    bool odbc = StartsWithNoCase(kind, "ODBC;");
    if (!kind.empty() && !odbc) {
        if (!IsInstallableKind(kind)) Throw(kDaoNoInstallableIsam, "Couldn't find installable ISAM.");
        std::error_code ec;
        if (!std::filesystem::exists(standin::HostPath(file), ec))
            Throw(kDaoPathNotValid, "'" + file + "' isn't a valid path.");
        Throw(kDaoExternalFormat, "External table isn't in the expected format.");
    }
    if (odbc && file.empty()) file = ConnectAttribute(conn, "DATABASE");
    if (odbc && file.empty()) Throw(kDaoODBCFailed, "ODBC--connection to '" + conn + "' failed.");
    std::string host = standin::HostPath(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec)) {
        if (odbc) Throw(kDaoODBCFailed, "ODBC--connection to '" + file + "' failed.");
        Throw(kDaoFileNotFound, "Couldn't find file '" + file + "'.");
    }
    auto db = std::make_shared<DaoEngineDb>();
    db->lockFd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (db->lockFd < 0) Throw(kDaoFileNotFound, "Couldn't find file '" + file + "'.");
    if (::flock(db->lockFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        Throw(kDaoFileInUse, "Couldn't use '" + file + "'; file already in use.");
    if (sqlite3_open_v2(host.c_str(), &db->handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(db->handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
        Throw(kDaoUnrecognisedFormat, "Unrecognized database format '" + file + "'.");
    db_ = std::move(db);
    name_ = file;
    connect_ = conn;
    exclusive_ = exclusive;
}

void CDaoDatabase::Close() {
    db_.reset();
}

namespace {
struct TableDefRow {
    std::string name;
    long attributes;
};

std::vector<TableDefRow> ListTables(sqlite3* db) {
    std::vector<TableDefRow> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", -1, &st,
                           nullptr) != SQLITE_OK)
        Throw(kDaoSqlError, sqlite3_errmsg(db));
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string name = standin::Utf8ToCp1252(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        long attributes = 0;
        if (StartsWithNoCase(name, "MSys") || StartsWithNoCase(name, "sqlite_"))
            attributes = dbSystemObject;
        else if (!name.empty() && name[0] == '~')
            attributes = dbHiddenObject;
        out.push_back({name, attributes});
    }
    sqlite3_finalize(st);
    return out;
}
} // namespace

short CDaoDatabase::GetTableDefCount() {
    if (!db_) Throw(3420, "Object invalid or no longer set.");
    return static_cast<short>(ListTables(db_->handle).size());
}

void CDaoDatabase::GetTableDefInfo(int index, std::string& name, long& attributes) {
    if (!db_) Throw(3420, "Object invalid or no longer set.");
    auto tables = ListTables(db_->handle);
    if (index < 0 || index >= static_cast<int>(tables.size()))
        Throw(kDaoItemNotFound, "Item not found in this collection.");
    name = tables[index].name;
    attributes = tables[index].attributes;
}

// --- definitions -----------------------------------------------------------------------------------

void CDaoTableDef::Open(const char* name) {
    if (!database_ || !database_->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    std::string wanted = name ? name : "";
    for (int i = 0, n = database_->GetTableDefCount(); i < n; ++i) {
        std::string found;
        long attributes = 0;
        database_->GetTableDefInfo(i, found, attributes);
        if (SameNameNoCase(found, wanted)) {
            name_ = found;
            open_ = true;
            return;
        }
    }
    Throw(kDaoItemNotFound, "Item not found in this collection.");
}

void CDaoQueryDef::Create(const char* name, const char* sql) {
    if (!database_ || !database_->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    (void)name; // named or temporary: neither is stored in a read-only database
    sql_ = sql ? sql : "";
    connect_ = database_->GetConnect();
    open_ = true;
}

// --- recordset -------------------------------------------------------------------------------------

CDaoRecordset::~CDaoRecordset() {
    Close();
}

void CDaoRecordset::Close() {
    open_ = false;
    fields_.clear();
    rows_.clear();
    current_ = -1;
    reached_ = 0;
}

void CDaoRecordset::Load(const std::string& sql, const std::string& tableName) {
    Close();
    if (!database_ || !database_->db_) Throw(3420, "Object invalid or no longer set.");
    sqlite3* db = database_->db_->handle;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        if (!tableName.empty())
            Throw(3078, "The Microsoft Jet database engine cannot find the input table or query '" +
                            tableName + "'.");
        Throw(kDaoSqlError, "Invalid SQL statement: " + standin::Utf8ToCp1252(message));
    }
    int columns = sqlite3_column_count(st);
    std::vector<int> storage(columns, SQLITE_NULL);
    std::vector<size_t> longest(columns, 0); // the longest text (code page 1252) or bytes
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<Stored> row(columns);
        for (int c = 0; c < columns; ++c) {
            Stored& v = row[c];
            v.kind = sqlite3_column_type(st, c);
            if (storage[c] == SQLITE_NULL) storage[c] = v.kind;
            if (v.kind == SQLITE_INTEGER)
                v.integer = sqlite3_column_int64(st, c);
            else if (v.kind == SQLITE_FLOAT)
                v.real = sqlite3_column_double(st, c);
            else if (v.kind == SQLITE_TEXT || v.kind == SQLITE_BLOB) {
                const void* p = v.kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, c))
                                                      : sqlite3_column_blob(st, c);
                int n = sqlite3_column_bytes(st, c);
                if (p && n > 0) v.bytes.assign(static_cast<const char*>(p), n);
                size_t length = v.bytes.size();
                if (v.kind == SQLITE_TEXT && length > kShortValueLimit)
                    length = standin::Utf8ToCp1252(v.bytes).size();
                longest[c] = std::max(longest[c], length);
            }
        }
        rows_.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        rows_.clear();
        Throw(kDaoSqlError, standin::Utf8ToCp1252(message));
    }
    for (int c = 0; c < columns; ++c) {
        CDaoFieldInfo f = FieldOfDeclared(sqlite3_column_decltype(st, c), storage[c]);
        // Text and binary fields hold at most 255 bytes; longer values are memo and long binary
        // fields, which are read in pieces.
        if ((f.m_nType == dbText || f.m_nType == dbBinary) &&
            (f.m_lSize > static_cast<long>(kShortValueLimit) || longest[c] > kShortValueLimit)) {
            f.m_nType = f.m_nType == dbText ? dbMemo : dbLongBinary;
            f.m_lSize = 0;
        }
        f.m_strName = standin::Utf8ToCp1252(sqlite3_column_name(st, c));
        fields_.push_back(f);
    }
    sqlite3_finalize(st);
    open_ = true;
    current_ = 0;
    reached_ = rows_.empty() ? 0 : 1;
}

void CDaoRecordset::Open(int openType, const char* source) {
    std::string name = source ? source : "";
    snapshot_ = openType != dbOpenTable;
    if (openType == dbOpenTable) {
        CDaoTableDef def(database_);
        try {
            def.Open(name.c_str());
        } catch (CDaoException* e) {
            e->Delete();
            Throw(3078,
                  "The Microsoft Jet database engine cannot find the input table or query '" + name + "'.");
        }
        Load("SELECT * FROM " + Quoted(standin::Cp1252ToUtf8(def.GetName())), name);
    } else {
        Load(standin::Cp1252ToUtf8(name), {});
    }
    snapshot_ = openType != dbOpenTable;
}

void CDaoRecordset::Open(CDaoTableDef* tableDef, int) {
    if (!tableDef || !tableDef->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    Load("SELECT * FROM " + Quoted(standin::Cp1252ToUtf8(tableDef->GetName())), tableDef->GetName());
    snapshot_ = false;
}

void CDaoRecordset::Open(CDaoQueryDef* queryDef, int openType) {
    if (!queryDef || !queryDef->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    if (!queryDef->GetReturnsRecords()) Throw(3219, "Invalid operation.");
    Load(standin::Cp1252ToUtf8(queryDef->GetSQL()), {});
    snapshot_ = openType != dbOpenTable;
}

void CDaoRecordset::GetFieldInfo(int index, CDaoFieldInfo& info) const {
    if (index < 0 || index >= GetFieldCount()) Throw(kDaoItemNotFound, "Item not found in this collection.");
    info = fields_[index];
}

long CDaoRecordset::GetRecordCount() const {
    if (!open_) Throw(3420, "Object invalid or no longer set.");
    return snapshot_ ? reached_ : static_cast<long>(rows_.size());
}

void CDaoRecordset::CheckCurrent() const {
    if (!open_ || current_ < 0 || current_ >= static_cast<long>(rows_.size()))
        Throw(kDaoNoCurrentRecord, "No current record.");
}

void CDaoRecordset::MoveFirst() {
    if (!open_ || rows_.empty()) Throw(kDaoNoCurrentRecord, "No current record.");
    current_ = 0;
    reached_ = std::max(reached_, 1L);
}

void CDaoRecordset::MoveLast() {
    if (!open_ || rows_.empty()) Throw(kDaoNoCurrentRecord, "No current record.");
    current_ = static_cast<long>(rows_.size()) - 1;
    reached_ = static_cast<long>(rows_.size());
}

void CDaoRecordset::MoveNext() {
    if (!open_ || IsEOF()) Throw(kDaoNoCurrentRecord, "No current record.");
    ++current_;
    reached_ = std::max(reached_, std::min(current_ + 1, static_cast<long>(rows_.size())));
}

void CDaoRecordset::MovePrev() {
    if (!open_ || current_ < 0 || rows_.empty()) Throw(kDaoNoCurrentRecord, "No current record.");
    --current_;
}

void CDaoRecordset::Move(long rows) {
    CheckCurrent();
    long target = current_ + rows;
    long size = static_cast<long>(rows_.size());
    current_ = std::clamp(target, -1L, size);
    reached_ = std::max(reached_, std::min(current_ + 1, size));
}

BOOL CDaoRecordset::IsDeleted() const {
    CheckCurrent();
    return FALSE;
}

void CDaoRecordset::GetFieldValue(int index, CDaoVariant& value) const {
    CheckCurrent();
    if (index < 0 || index >= GetFieldCount()) Throw(kDaoItemNotFound, "Item not found in this collection.");
    const Stored& s = rows_[current_][index];
    value.Clear();
    if (s.kind == SQLITE_NULL) {
        value.vt = VT_NULL;
        return;
    }
    double number = s.kind == SQLITE_INTEGER ? static_cast<double>(s.integer)
                    : s.kind == SQLITE_FLOAT ? s.real
                                             : std::atof(s.bytes.c_str());
    switch (fields_[index].m_nType) {
    case dbBoolean:
        value.vt = VT_BOOL;
        value.boolVal = (s.kind == SQLITE_INTEGER ? s.integer != 0 : number != 0) ? -1 : 0;
        return;
    case dbByte:
        value.vt = VT_UI1;
        value.bVal = static_cast<uint8_t>(WholeIn(s.kind, s.integer, number, 0, UINT8_MAX));
        return;
    case dbInteger:
        value.vt = VT_I2;
        value.iVal = static_cast<int16_t>(WholeIn(s.kind, s.integer, number, INT16_MIN, INT16_MAX));
        return;
    case dbLong:
        value.vt = VT_I4;
        value.lVal = static_cast<int32_t>(WholeIn(s.kind, s.integer, number, INT32_MIN, INT32_MAX));
        return;
    case dbCurrency:
        value.vt = VT_CY;
        value.cyVal = CurrencyOf(s.kind, s.integer, number);
        return;
    case dbSingle:
        if (std::fabs(number) > std::numeric_limits<float>::max()) Overflow();
        value.vt = VT_R4;
        value.fltVal = static_cast<float>(number);
        return;
    case dbDouble:
        value.vt = VT_R8;
        value.dblVal = number;
        return;
    case dbDate: {
        std::optional<double> date =
            s.kind == SQLITE_TEXT ? DateOfText(s.bytes) : std::optional<double>(number);
        int y, m, d;
        if (!date || !DaoDateParts(*date, y, m, d))
            Throw(kDaoTypeMismatch, "Data type mismatch in criteria expression.");
        value.vt = VT_DATE;
        value.dblVal = *date;
        return;
    }
    case dbLongBinary:
    case dbBinary:
        value.vt = VT_ARRAY | VT_UI1;
        value.bytes = s.kind == SQLITE_TEXT || s.kind == SQLITE_BLOB ? s.bytes : std::string();
        return;
    default:
        value.vt = VT_BSTR;
        if (s.kind == SQLITE_TEXT)
            value.bytes = s.bytes;
        else if (s.kind == SQLITE_BLOB) // bytes stored in a text field are the code page's
            value.bytes = standin::Cp1252ToUtf8(s.bytes);
        else if (s.kind == SQLITE_INTEGER)
            value.bytes = std::to_string(s.integer);
        else {
            char text[32];
            std::snprintf(text, sizeof text, "%.15g", s.real);
            value.bytes = text;
        }
        return;
    }
}

std::unique_ptr<CDaoField> CDaoRecordset::GetFieldObject(int index) const {
    if (!open_ || index < 0 || index >= GetFieldCount())
        Throw(kDaoItemNotFound, "Item not found in this collection.");
    auto field = std::make_unique<CDaoField>();
    GetFieldValue(index, field->value_);
    return field;
}

long CDaoField::FieldSize() const {
    return static_cast<long>(value_.bytes.size());
}

void CDaoField::GetChunk(long offset, long count, CDaoVariant& value) const {
    value.Clear();
    if (offset < 0 || count < 0) Throw(3003, "Invalid argument.");
    value.vt = value_.vt == VT_BSTR ? VARTYPE(VT_BSTR) : VARTYPE(VT_ARRAY | VT_UI1);
    if (static_cast<size_t>(offset) < value_.bytes.size()) value.bytes = value_.bytes.substr(offset, count);
}

bool DaoMakeDatabase(const char* path, const char* sql, std::string* error) {
    std::string host = standin::HostPath(path ? path : "");
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(host).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::filesystem::remove(host, ec);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(host.c_str(), &db) == SQLITE_OK;
    char* message = nullptr;
    ok = ok && sqlite3_exec(db, standin::Cp1252ToUtf8(sql ? sql : "").c_str(), nullptr, nullptr, &message) ==
                   SQLITE_OK;
    if (!ok && error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}
