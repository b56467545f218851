// The DAO classes over SQLite: opening databases by connect kind, table definitions, query
// definitions, recordsets that read their records as they move, and the conversion of stored
// values to the VARIANTs of each DAO field type.
#include "classlib/dao.h"

#include "win32/kernel.h"
#include "win32/standin.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The flock descriptors of our open databases, by file. Closing any descriptor of a file drops
// every POSIX record lock the process holds on it, SQLite's among them; so a descriptor whose
// database closes while another connection of ours has the same file open is kept (unlocked)
// until the last of them closes, as SQLite does with its own descriptors.
struct HeldFile {
    dev_t device;
    ino_t inode;
    int users;
    std::vector<int> parked;
};
std::vector<HeldFile> g_heldFiles;

HeldFile* HeldFileOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return nullptr;
    for (HeldFile& f : g_heldFiles)
        if (f.device == st.st_dev && f.inode == st.st_ino) return &f;
    g_heldFiles.push_back(HeldFile{st.st_dev, st.st_ino, 0, {}});
    return &g_heldFiles.back();
}

void ReleaseLockFd(int fd) {
    ::flock(fd, LOCK_UN);
    HeldFile* held = HeldFileOf(fd);
    if (held && --held->users > 0) {
        held->parked.push_back(fd);
        return;
    }
    if (held) {
        for (int parked : held->parked)
            ::close(parked);
        std::erase_if(g_heldFiles, [held](const HeldFile& f) { return &f == held; });
    }
    ::close(fd);
}

} // namespace

// An open database: the SQLite connection, and the lock that says how the file is held. The
// lock is a flock on a descriptor of its own, so it holds against every other open, in this
// process or another: shared for an ordinary open, exclusive for an exclusive one. (SQLite's own
// locks are POSIX record locks, which flock locks leave alone.) Recordsets read inside one read
// transaction of the connection, begun by the first and ended by the last.
struct DaoEngineDb {
    sqlite3* handle = nullptr;
    int lockFd = -1;
    int readers = 0;
    ~DaoEngineDb() {
        sqlite3_close(handle);
        if (lockFd >= 0) ReleaseLockFd(lockFd);
    }
    void BeginRead() {
        if (readers++ == 0) sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    }
    void EndRead() {
        if (--readers == 0) sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }
};

namespace {

std::optional<CDaoErrorInfo> g_failRecord;
std::optional<SCODE> g_failStatus;
int g_termCount = 0;
int g_busyTimeout = 5000; // milliseconds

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

// Whether the bytes are UTF-8 throughout (overlong forms and surrogates are not looked for);
// `characters` receives how many characters they hold.
bool IsUtf8(std::string_view text, size_t* characters = nullptr) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        // Runs of plain ASCII, most text, a word at a time.
        uint64_t word;
        if (i + 8 <= text.size() &&
            (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
            i += 8;
            count += 8;
            continue;
        }
        auto b = static_cast<unsigned char>(text[i]);
        size_t extra = b < 0x80                ? 0
                       : b >= 0xC2 && b < 0xE0 ? 1
                       : b >= 0xE0 && b < 0xF0 ? 2
                       : b >= 0xF0 && b < 0xF5 ? 3
                                               : 4;
        if (extra == 4 || extra >= text.size() - i) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
        ++count;
    }
    if (characters) *characters = count;
    return true;
}

// Text as the engine holds it, in code page 1252: UTF-8 as SQLite keeps text, or bytes another
// program stored as they were (code page 1252), which are taken as what they are.
std::string HostTextOf(std::string_view stored) {
    return IsUtf8(stored) ? standin::Utf8ToCp1252(stored) : std::string(stored);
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
    auto digits = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    int n = 0;
    // The common form "YYYY-MM-DD" without the cost of scanning it by format.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && (y = digits(0, 4)) >= 0 &&
        (mo = digits(5, 2)) >= 0 && (d = digits(8, 2)) >= 0)
        n = 3;
    else
        n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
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

// The text COleCurrency::Format gives, without its round trip through a VARIANT and a BSTR: every
// currency value of a table comes this way.
std::string DaoFormatCurrency(int64_t v) {
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    uint64_t whole = magnitude / 10000;
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    int digits = 4; // of the fraction, without its trailing zeros
    for (; digits > 0 && fraction % 10 == 0; --digits)
        fraction /= 10;
    char text[32];
    char* const end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < digits; ++i, fraction /= 10)
        *--p = static_cast<char>('0' + fraction % 10);
    if (digits) *--p = '.';
    do
        *--p = static_cast<char>('0' + whole % 10);
    while ((whole /= 10) != 0);
    if (v < 0) *--p = '-';
    return std::string(p, end);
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
void SetBusyTimeout(int milliseconds) {
    g_busyTimeout = std::max(milliseconds, 0);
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
    if (HeldFile* held = HeldFileOf(db->lockFd)) ++held->users;
    const std::string inUse = "Couldn't use '" + file + "'; file already in use.";
    if (::flock(db->lockFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) Throw(kDaoFileInUse, inUse);
    // A connection is used by one thread at a time: it takes no lock of its own at every call.
    if (sqlite3_open_v2(host.c_str(), &db->handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        Throw(kDaoUnrecognisedFormat, "Unrecognized database format '" + file + "'.");
    // A database another program is writing is waited for, a bounded time.
    sqlite3_busy_timeout(db->handle, g_busyTimeout);
    int rc = sqlite3_exec(db->handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) Throw(kDaoFileInUse, inUse);
    if (rc != SQLITE_OK) Throw(kDaoUnrecognisedFormat, "Unrecognized database format '" + file + "'.");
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
    std::string name;       // code page 1252
    std::string engineName; // as the engine has it
    long attributes;
};

std::vector<TableDefRow> ListTables(sqlite3* db) {
    std::vector<TableDefRow> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", -1, &st,
                           nullptr) != SQLITE_OK)
        Throw(kDaoSqlError, sqlite3_errmsg(db));
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string engineName(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                               static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        std::string name = HostTextOf(engineName);
        long attributes = 0;
        if (StartsWithNoCase(name, "MSys") || StartsWithNoCase(name, "sqlite_"))
            attributes = dbSystemObject;
        else if (!name.empty() && name[0] == '~')
            attributes = dbHiddenObject;
        out.push_back({name, engineName, attributes});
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
    // Names compare without regard to case; a name that differs from another only in case finds
    // the table of that very spelling.
    std::vector<TableDefRow> tables = ListTables(database_->db_->handle);
    auto found =
        std::find_if(tables.begin(), tables.end(), [&](const TableDefRow& t) { return t.name == wanted; });
    if (found == tables.end())
        found = std::find_if(tables.begin(), tables.end(),
                             [&](const TableDefRow& t) { return SameNameNoCase(t.name, wanted); });
    if (found == tables.end()) Throw(kDaoItemNotFound, "Item not found in this collection.");
    name_ = found->name;
    engineName_ = found->engineName;
    open_ = true;
}

void CDaoQueryDef::Create(const char* name, const char* sql) {
    if (!database_ || !database_->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    (void)name; // named or temporary: neither is stored in a read-only database
    sql_ = sql ? sql : "";
    connect_ = database_->GetConnect();
    open_ = true;
}

// --- recordset -------------------------------------------------------------------------------------

namespace {

constexpr long kMarkEvery = 1024; // records between two marks of a table's row ids

[[noreturn]] void ThrowStepFailure(sqlite3* db, int rc, const std::string& file) {
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        Throw(kDaoFileInUse, "Couldn't use '" + file + "'; file already in use.");
    Throw(kDaoSqlError, HostTextOf(sqlite3_errmsg(db)));
}

// The name by which a table's row id can be selected beside its columns: one of SQLite's three
// names that no column takes for itself; empty for a table without row ids (or a view).
std::string RowIdName(sqlite3* db, const std::string& table, const std::vector<std::string>& columns) {
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        bool taken = std::any_of(columns.begin(), columns.end(),
                                 [&](const std::string& c) { return Lower(c) == candidate; });
        if (taken) continue;
        sqlite3_stmt* st = nullptr;
        std::string sql = std::string("SELECT ") + candidate + " FROM " + Quoted(table) + " LIMIT 0";
        bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
        sqlite3_finalize(st);
        return ok ? candidate : "";
    }
    return "";
}

} // namespace

// The statements that read the records, and the one record they stand on. Every record comes
// from `rows`, stepped forward; a table with row ids also has `from`, which starts at a marked
// row id, so that going back or far ahead starts from the nearest mark instead of the first
// record. The connection's read transaction lasts as long as the cursor.
struct CDaoRecordset::Cursor {
    std::shared_ptr<DaoEngineDb> db;
    std::string file;
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* from = nullptr;
    sqlite3_stmt* on = nullptr; // the statement the current row comes from
    long at = -1;               // index of that row; -1 none
    int rowIdColumn = -1;       // the column after the fields that holds the row id (with `from`)
    std::vector<int64_t> marks; // the row id of every kMarkEvery-th record, as far as read

    Cursor(std::shared_ptr<DaoEngineDb> engine, std::string name)
        : db(std::move(engine)), file(std::move(name)) {
        db->BeginRead();
    }
    ~Cursor() {
        sqlite3_finalize(rows);
        sqlite3_finalize(from);
        db->EndRead();
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool Step() {
        int rc = sqlite3_step(on);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) ThrowStepFailure(db->handle, rc, file);
        ++at;
        if (rowIdColumn >= 0 && at % kMarkEvery == 0 && marks.size() == static_cast<size_t>(at / kMarkEvery))
            marks.push_back(sqlite3_column_int64(on, rowIdColumn));
        return true;
    }
    void Restart(sqlite3_stmt* statement, long row) {
        sqlite3_reset(statement);
        on = statement;
        at = row - 1;
    }
    // Stands on record `target` (which exists).
    void Seek(long target) {
        if (target == at && on) return;
        long mark =
            marks.empty() ? -1 : std::min<long>(target / kMarkEvery, static_cast<long>(marks.size()) - 1);
        bool fromMark = mark >= 0 && (target < at || !on || mark * kMarkEvery > at);
        if (fromMark) {
            sqlite3_reset(from);
            sqlite3_bind_int64(from, 1, marks[static_cast<size_t>(mark)]);
            Restart(from, mark * kMarkEvery);
        } else if (target < at || !on) {
            Restart(rows, 0);
        }
        while (at < target)
            if (!Step()) Throw(kDaoNoCurrentRecord, "No current record.");
    }
};

// What a recordset's open learns of its records without holding them: their number, the storage
// of the first value of each column whose declaration does not say its type, and the longest
// text (in characters) or bytes of each column that may hold them.
struct CDaoRecordset::Survey {
    std::vector<bool> needsStorage, needsLength;
    std::vector<int> storage;
    std::vector<size_t> longest;
    long count = 0;
};

namespace {

int StorageOfName(const unsigned char* name) {
    std::string n = name ? reinterpret_cast<const char*>(name) : "";
    return n == "integer" ? SQLITE_INTEGER
           : n == "real"  ? SQLITE_FLOAT
           : n == "text"  ? SQLITE_TEXT
           : n == "blob"  ? SQLITE_BLOB
                          : SQLITE_NULL;
}

} // namespace

// A table's survey in statements the engine runs through by itself: the count and the longest
// values in bytes; then, for a column with values longer than a short field, whether one of them
// is also longer in characters (text counts in characters, as it is delivered), which the first
// such value answers.
void CDaoRecordset::SurveyTable(Cursor& cursor, const std::string& table, const std::string& rowId,
                                const std::vector<std::string>& names, Survey& survey) {
    sqlite3* db = cursor.db->handle;
    const std::string from = " FROM " + Quoted(table);
    auto run = [&](const std::string& sql, const auto& take) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            Throw(kDaoSqlError, HostTextOf(sqlite3_errmsg(db)));
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) take(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) ThrowStepFailure(db, rc, cursor.file);
    };
    std::string sql = "SELECT count(*)";
    for (size_t c = 0; c < names.size(); ++c) {
        const std::string q = Quoted(names[c]);
        if (survey.needsLength[c]) sql += ", max(length(CAST(" + q + " AS BLOB)))";
        if (survey.needsStorage[c])
            sql += ", (SELECT typeof(" + q + ")" + from + " WHERE " + q + " IS NOT NULL ORDER BY " + rowId +
                   " LIMIT 1)";
    }
    run(sql + from, [&](sqlite3_stmt* st) {
        int at = 0;
        survey.count = static_cast<long>(sqlite3_column_int64(st, at++));
        for (size_t c = 0; c < names.size(); ++c) {
            if (survey.needsLength[c])
                survey.longest[c] = static_cast<size_t>(sqlite3_column_int64(st, at++));
            if (survey.needsStorage[c]) survey.storage[c] = StorageOfName(sqlite3_column_text(st, at++));
        }
    });
    const std::string limit = std::to_string(kShortValueLimit);
    for (size_t c = 0; c < names.size(); ++c) {
        if (survey.longest[c] <= kShortValueLimit) continue;
        const std::string q = Quoted(names[c]);
        run("SELECT EXISTS(SELECT 1" + from + " WHERE length(CAST(" + q + " AS BLOB)) > " + limit +
                " AND (typeof(" + q + ") <> 'text' OR length(" + q + ") > " + limit + "))",
            [&](sqlite3_stmt* st) {
                survey.longest[c] = sqlite3_column_int(st, 0) ? kShortValueLimit + 1 : kShortValueLimit;
            });
    }
}

// Any other result's survey, stepping through its records once.
void CDaoRecordset::SurveyRows(Cursor& cursor, Survey& survey) {
    sqlite3_stmt* st = cursor.rows;
    cursor.Restart(st, 0);
    while (cursor.Step()) {
        for (size_t c = 0; c < survey.storage.size(); ++c) {
            if (!survey.needsStorage[c] && !survey.needsLength[c]) continue;
            int col = static_cast<int>(c);
            int kind = sqlite3_column_type(st, col);
            if (survey.storage[c] == SQLITE_NULL) survey.storage[c] = kind;
            if (!survey.needsLength[c] || (kind != SQLITE_TEXT && kind != SQLITE_BLOB)) continue;
            const char* p = kind == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(st, col))
                                                : static_cast<const char*>(sqlite3_column_blob(st, col));
            size_t length = static_cast<size_t>(sqlite3_column_bytes(st, col));
            if (kind == SQLITE_TEXT && length > kShortValueLimit && p) IsUtf8({p, length}, &length);
            survey.longest[c] = std::max(survey.longest[c], length);
        }
    }
    survey.count = cursor.at + 1;
}

CDaoRecordset::CDaoRecordset(CDaoDatabase* database) : database_(database) {}

CDaoRecordset::~CDaoRecordset() {
    Close();
}

void CDaoRecordset::Close() {
    open_ = false;
    fields_.clear();
    cursor_.reset();
    count_ = 0;
    current_ = -1;
    reached_ = 0;
}

// Prepares the statement of the records and reads them once, holding none: their number, the
// storage of the first value of each column whose declaration does not say its type, the
// longest text or bytes of each column that may hold them, and the marks of the row ids.
// `engineTable` names a table whose records are read in row-id order ("" for a query).
void CDaoRecordset::Load(const std::string& sql, const std::string& tableName,
                         const std::string& engineTable) {
    Close();
    if (!database_ || !database_->db_) Throw(3420, "Object invalid or no longer set.");
    sqlite3* db = database_->db_->handle;
    auto cursor = std::make_unique<Cursor>(database_->db_, database_->GetName());
    auto prepare = [&](const std::string& text, sqlite3_stmt*& st) {
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) == SQLITE_OK) return;
        if (!tableName.empty())
            Throw(3078, "The Microsoft Jet database engine cannot find the input table or query '" +
                            tableName + "'.");
        Throw(kDaoSqlError, "Invalid SQL statement: " + HostTextOf(sqlite3_errmsg(db)));
    };
    prepare(sql, cursor->rows);
    int columns = sqlite3_column_count(cursor->rows);
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.emplace_back(sqlite3_column_name(cursor->rows, c));
    std::string rowId = engineTable.empty() ? "" : RowIdName(db, engineTable, names);
    if (!rowId.empty()) {
        sqlite3_finalize(cursor->rows);
        cursor->rows = nullptr;
        std::string select = "SELECT *, " + rowId + " FROM " + Quoted(engineTable);
        prepare(select + " ORDER BY " + rowId, cursor->rows);
        prepare(select + " WHERE " + rowId + " >= ?1 ORDER BY " + rowId, cursor->from);
    }

    // What each column's declaration leaves open.
    std::vector<CDaoFieldInfo> declared;
    Survey survey;
    survey.needsStorage.resize(columns);
    survey.needsLength.resize(columns);
    for (int c = 0; c < columns; ++c) {
        const char* type = sqlite3_column_decltype(cursor->rows, c);
        CDaoFieldInfo f = FieldOfDeclared(type, SQLITE_NULL);
        survey.needsStorage[c] = FieldOfDeclared(type, SQLITE_INTEGER).m_nType != f.m_nType;
        survey.needsLength[c] = survey.needsStorage[c] || ((f.m_nType == dbText || f.m_nType == dbBinary) &&
                                                           f.m_lSize <= static_cast<long>(kShortValueLimit));
        declared.push_back(f);
    }
    survey.storage.assign(columns, SQLITE_NULL);
    survey.longest.assign(columns, 0);
    if (!rowId.empty()) {
        cursor->rowIdColumn = columns;
        SurveyTable(*cursor, engineTable, rowId, names, survey);
    } else {
        SurveyRows(*cursor, survey);
    }
    const std::vector<int>& storage = survey.storage;
    const std::vector<size_t>& longest = survey.longest;
    for (int c = 0; c < columns; ++c) {
        CDaoFieldInfo f = survey.needsStorage[c]
                              ? FieldOfDeclared(sqlite3_column_decltype(cursor->rows, c), storage[c])
                              : declared[c];
        // Text and binary fields hold at most 255 bytes; longer values are memo and long binary
        // fields, which are read in pieces.
        if ((f.m_nType == dbText || f.m_nType == dbBinary) &&
            (f.m_lSize > static_cast<long>(kShortValueLimit) || longest[c] > kShortValueLimit)) {
            f.m_nType = f.m_nType == dbText ? dbMemo : dbLongBinary;
            f.m_lSize = 0;
        }
        f.m_strName = HostTextOf(names[c]);
        fields_.push_back(f);
    }
    cursor->Restart(cursor->rows, 0);
    cursor->on = nullptr;
    cursor_ = std::move(cursor);
    count_ = survey.count;
    open_ = true;
    current_ = 0;
    reached_ = count_ == 0 ? 0 : 1;
}

void CDaoRecordset::Open(int openType, const char* source) {
    std::string name = source ? source : "";
    if (openType == dbOpenTable) {
        CDaoTableDef def(database_);
        try {
            def.Open(name.c_str());
        } catch (CDaoException* e) {
            e->Delete();
            Throw(3078,
                  "The Microsoft Jet database engine cannot find the input table or query '" + name + "'.");
        }
        Open(&def, openType);
    } else {
        Load(standin::Cp1252ToUtf8(name), {}, {});
    }
    snapshot_ = openType != dbOpenTable;
}

void CDaoRecordset::Open(CDaoTableDef* tableDef, int) {
    if (!tableDef || !tableDef->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    Load("SELECT * FROM " + Quoted(tableDef->engineName_), tableDef->GetName(), tableDef->engineName_);
    snapshot_ = false;
}

void CDaoRecordset::Open(CDaoQueryDef* queryDef, int openType) {
    if (!queryDef || !queryDef->IsOpen()) Throw(3420, "Object invalid or no longer set.");
    if (!queryDef->GetReturnsRecords()) Throw(3219, "Invalid operation.");
    Load(standin::Cp1252ToUtf8(queryDef->GetSQL()), {}, {});
    snapshot_ = openType != dbOpenTable;
}

void CDaoRecordset::GetFieldInfo(int index, CDaoFieldInfo& info) const {
    if (index < 0 || index >= GetFieldCount()) Throw(kDaoItemNotFound, "Item not found in this collection.");
    info = fields_[index];
}

long CDaoRecordset::GetRecordCount() const {
    if (!open_) Throw(3420, "Object invalid or no longer set.");
    return snapshot_ ? reached_ : count_;
}

void CDaoRecordset::CheckCurrent() const {
    if (!open_ || current_ < 0 || current_ >= count_) Throw(kDaoNoCurrentRecord, "No current record.");
}

void CDaoRecordset::MoveFirst() {
    if (!open_ || count_ == 0) Throw(kDaoNoCurrentRecord, "No current record.");
    current_ = 0;
    reached_ = std::max(reached_, 1L);
}

void CDaoRecordset::MoveLast() {
    if (!open_ || count_ == 0) Throw(kDaoNoCurrentRecord, "No current record.");
    current_ = count_ - 1;
    reached_ = count_;
}

void CDaoRecordset::MoveNext() {
    if (!open_ || IsEOF()) Throw(kDaoNoCurrentRecord, "No current record.");
    ++current_;
    reached_ = std::max(reached_, std::min(current_ + 1, count_));
}

void CDaoRecordset::MovePrev() {
    if (!open_ || current_ < 0 || count_ == 0) Throw(kDaoNoCurrentRecord, "No current record.");
    --current_;
}

void CDaoRecordset::Move(long rows) {
    CheckCurrent();
    long target = current_ + rows;
    current_ = std::clamp(target, -1L, count_);
    reached_ = std::max(reached_, std::min(current_ + 1, count_));
}

BOOL CDaoRecordset::IsDeleted() const {
    CheckCurrent();
    return FALSE;
}

void CDaoRecordset::GetFieldValue(int index, CDaoVariant& value) const {
    CheckCurrent();
    if (index < 0 || index >= GetFieldCount()) Throw(kDaoItemNotFound, "Item not found in this collection.");
    cursor_->Seek(current_);
    sqlite3_stmt* st = cursor_->on;
    const int kind = sqlite3_column_type(st, index);
    value.Clear();
    if (kind == SQLITE_NULL) {
        value.vt = VT_NULL;
        return;
    }
    auto bytes = [&]() -> std::string_view {
        const char* p = kind == SQLITE_BLOB ? static_cast<const char*>(sqlite3_column_blob(st, index))
                                            : reinterpret_cast<const char*>(sqlite3_column_text(st, index));
        int n = sqlite3_column_bytes(st, index);
        return p && n > 0 ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
    };
    const int64_t integer = kind == SQLITE_INTEGER ? sqlite3_column_int64(st, index) : 0;
    const short type = fields_[index].m_nType;
    // The value as a number, for the fields that hold numbers (a date in text is read as a date).
    const bool numeric = type != dbText && type != dbMemo && type != dbBinary && type != dbLongBinary &&
                         !(type == dbDate && kind == SQLITE_TEXT);
    const double number = !numeric                 ? 0
                          : kind == SQLITE_INTEGER ? static_cast<double>(integer)
                          : kind == SQLITE_FLOAT   ? sqlite3_column_double(st, index)
                                                   : std::atof(std::string(bytes()).c_str());
    switch (type) {
    case dbBoolean:
        value.vt = VT_BOOL;
        value.boolVal = (kind == SQLITE_INTEGER ? integer != 0 : number != 0) ? -1 : 0;
        return;
    case dbByte:
        value.vt = VT_UI1;
        value.bVal = static_cast<uint8_t>(WholeIn(kind, integer, number, 0, UINT8_MAX));
        return;
    case dbInteger:
        value.vt = VT_I2;
        value.iVal = static_cast<int16_t>(WholeIn(kind, integer, number, INT16_MIN, INT16_MAX));
        return;
    case dbLong:
        value.vt = VT_I4;
        value.lVal = static_cast<int32_t>(WholeIn(kind, integer, number, INT32_MIN, INT32_MAX));
        return;
    case dbCurrency:
        value.vt = VT_CY;
        value.cyVal = CurrencyOf(kind, integer, number);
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
            kind == SQLITE_TEXT ? DateOfText(std::string(bytes())) : std::optional<double>(number);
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
        if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) value.bytes.assign(bytes());
        return;
    default:
        value.vt = VT_BSTR;
        if (kind == SQLITE_TEXT) {
            // Text another program stored as code page 1252 bytes is read as what it is.
            std::string_view text = bytes();
            if (IsUtf8(text))
                value.bytes.assign(text);
            else
                value.bytes = standin::Cp1252ToUtf8(text);
        } else if (kind == SQLITE_BLOB) { // bytes stored in a text field are the code page's
            value.bytes = standin::Cp1252ToUtf8(bytes());
        } else if (kind == SQLITE_INTEGER) {
            value.bytes = std::to_string(integer);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(st, index));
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
