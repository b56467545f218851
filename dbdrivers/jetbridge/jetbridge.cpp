// jetbridge: the driver interface read-only over DAO. Opens a table, an ODBC query or a named
// cell range, trying the connect kinds of the file's extension in turn; moves through the
// records, converts values to the interface's forms, reads memo and long binary fields in
// pieces, and keeps the text of the last data-access error for DB_GetErrorMessage.
// No DAO exception leaves this module.
#include "classlib/dao.h"
#include "dbdriver.h"
#include "jetdialogs.h"

#include "win32/kernel.h"
#include "win32/module_exports.h"
#include "win32/profile.h"
#include "win32/resources.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// jetbridge's own status codes (texts in the string table).
enum JetStatus : DbStatus {
    kJetOpenFailed = 3841,
    kJetFieldValue = 3842,
    kJetMoveFirst = 3843,
    kJetMoveNext = 3844,
    kJetMovePrev = 3845,
    kJetMoveLast = 3846,
    kJetMoveTo = 3847,
    kJetNotScrollable = 3848,
    kJetCollating = 3850,
    kJetExternalFormat = 3852,
};

constexpr size_t kErrorSize = 512;
constexpr size_t kPathSize = 256;
constexpr size_t kProfileValueSize = 2048;
constexpr size_t kNameLimit = 63; // table names handed back to the host
// Passes repeated for an exception with neither an error record nor a status code.
constexpr int kBareExceptionRepeats = 3;

// The library's one set of globals.
char g_error[kErrorSize];
HINSTANCE g_module = nullptr; // this library, for its dialogs
char g_path[kPathSize];
char g_odbcConnect[kProfileValueSize];
char g_odbcDatabase[kProfileValueSize];
char g_odbcSql[kProfileValueSize];

struct JetField {
    char name[66]; // up to 64 characters
    int16_t daoType;
    uint16_t code;
    int32_t size;
    int32_t attributes;
};

// The blocks handed to the host live on the process heap, where an allocation can fail.
template <class T, class... Args> T* HeapNew(Args&&... args) {
    void* p = HeapAlloc(GetProcessHeap(), 0, sizeof(T));
    return p ? new (p) T{std::forward<Args>(args)...} : nullptr;
}

template <class T> void HeapDelete(T* p) {
    if (!p) return;
    p->~T();
    HeapFree(GetProcessHeap(), 0, p);
}

void RecordError(const CDaoException* e) {
    if (e->m_pErrorInfo) {
        std::snprintf(g_error, kErrorSize, "%s   (%d)\n\n", e->m_pErrorInfo->m_strDescription.c_str(),
                      static_cast<int>(e->m_pErrorInfo->m_lErrorCode));
        return;
    }
    uint32_t s = static_cast<uint32_t>(e->m_scode);
    std::snprintf(g_error, kErrorSize,
                  "ERROR:CDaoException\n\nSCODE_CODE\t\t=%d\nSCODE_FACILITY\t=%d\nSCODE_SEVERITY\t=%d\n"
                  "ResultFromScode\t=%d\n",
                  static_cast<int>(s & 0xFFFF), static_cast<int>((s >> 16) & 0x1FFF),
                  static_cast<int>(s >> 31), static_cast<int>(e->m_scode));
}

// The engine's Unicode text in the host's code page 1252, as the interface hands text over. A
// character the code page lacks becomes its default character "?": the host's filters take a
// value as plain text, so a character reference made here would reach a page as text. Plain
// ASCII, most text, is the same in both.
// Where the first byte beyond ASCII is, from `at` on; the text's size when there is none.
size_t BeyondAscii(std::string_view text, size_t at = 0) {
    for (uint64_t word; at + 8 <= text.size(); at += 8) {
        std::memcpy(&word, text.data() + at, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    return at;
}

bool IsAscii(std::string_view text) {
    return BeyondAscii(text) == text.size();
}

// The engine's Unicode text in the host's code page 1252, as the interface hands text over. A
// character the code page lacks becomes its default character "?": the host's filters take a
// value as plain text, so a character reference made here would reach a page as text. Plain
// ASCII, most of any text, is the same in both: only what lies between goes through the
// conversions.
std::string HostText(std::string unicode) {
    size_t at = BeyondAscii(unicode);
    if (at == unicode.size() || unicode.size() > INT_MAX) return unicode;
    std::string out(unicode, 0, at);
    std::vector<WCHAR> wide;
    while (at < unicode.size()) {
        size_t end = at;
        while (end < unicode.size() && static_cast<unsigned char>(unicode[end]) >= 0x80)
            ++end;
        // UTF-8 takes at least as many bytes as UTF-16 units, and those at least as many as the
        // code page's bytes: each conversion fits a buffer of the input's size.
        int size = static_cast<int>(end - at);
        wide.resize(static_cast<size_t>(size));
        int units = MultiByteToWideChar(CP_UTF8, 0, unicode.data() + at, size, wide.data(), size);
        size_t base = out.size();
        out.resize(base + static_cast<size_t>(std::max(units, 0)));
        int bytes = units > 0 ? WideCharToMultiByte(1252, 0, wide.data(), units, out.data() + base, units,
                                                    nullptr, nullptr)
                              : 0;
        out.resize(base + static_cast<size_t>(std::max(bytes, 0)));
        at = BeyondAscii(unicode, end);
        out.append(unicode, end, at - end);
    }
    return out;
}

// Records the exception's text and discards it.
void RecordAndDelete(CDaoException* e) {
    RecordError(e);
    e->Delete();
}

uint16_t CodeOfDaoType(int16_t daoType) {
    switch (daoType) {
    case dbBoolean:
        return DbFieldType(kDbDriverJet, kDbKindBoolean);
    case dbByte:
        return DbFieldType(kDbDriverJet, kDbKindByte);
    case dbInteger:
        return DbFieldType(kDbDriverJet, kDbKindInteger);
    case dbLong:
        return DbFieldType(kDbDriverJet, kDbKindLong);
    case dbCurrency:
        return DbFieldType(kDbDriverJet, kDbKindCurrency);
    case dbSingle:
        return DbFieldType(kDbDriverJet, kDbKindSingle);
    case dbDouble:
        return DbFieldType(kDbDriverJet, kDbKindDouble);
    case dbDate:
        return DbFieldType(kDbDriverJet, kDbKindDate);
    case dbLongBinary:
        return DbFieldType(kDbDriverJet, kDbKindLongBinary);
    case dbMemo:
        return DbFieldType(kDbDriverJet, kDbKindMemo);
    default:
        return DbFieldType(kDbDriverJet, kDbKindText);
    }
}

bool EqualNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool IsSpreadsheetKind(const std::string& kind) {
    for (const char* k : {"Excel 5.0;", "Excel 4.0;", "Excel 3.0;", "Lotus WK4;", "Lotus WK3;", "Lotus WK1;"})
        if (EqualNoCase(kind, k)) return true;
    return false;
}

std::vector<std::string> KindsForExtension(const std::string& ext) {
    if (EqualNoCase(ext, "dbf"))
        return {"dBASE 5.0;", "FoxPro 2.6;", "dBASE IV;", "dBASE III;", "FoxPro 2.5;", "FoxPro 2.0;"};
    if (EqualNoCase(ext, "db")) return {"Velmora 5.X;", "Velmora 4.X;", "Velmora 3.X;"};
    if (EqualNoCase(ext, "xls")) return {"Excel 5.0;", "Excel 4.0;", "Excel 3.0;"};
    return {""};
}

// The data-access engine is linked into this module, so it is always loaded in the process.
bool EngineLoaded() {
    return true;
}

void CopyName(char* destination, const std::string& name) {
    if (!destination) return;
    size_t n = std::min(name.size(), kNameLimit);
    std::memcpy(destination, name.data(), n);
    destination[n] = '\0';
}

} // namespace

struct DbConnectionBlock {
    uint32_t value;
};

struct DbTableBlock {
    std::unique_ptr<CDaoDatabase> database;
    std::unique_ptr<CDaoRecordset> recordset;
    std::unique_ptr<CDaoTableDef> tableDef;
    std::unique_ptr<CDaoQueryDef> queryDef;
    int32_t position = 0;
    int32_t count = 0;
    uint16_t fieldCount = 0;
    std::vector<JetField> fields;

    // Closes and deletes every DAO object, the recordset first.
    void CloseAll() {
        fields.clear();
        fieldCount = 0;
        recordset.reset();
        queryDef.reset();
        tableDef.reset();
        database.reset();
    }
};

struct DbRecBufBlock {
    DbTable table;
    std::vector<CDaoVariant> values;
    std::string text; // the last converted currency, date or boolean
    std::unique_ptr<CDaoField> longField;
    std::string longValue; // a long value in the host's form, handed out in pieces
    int32_t longOffset = 0;
};

namespace {

struct OpenRequest {
    std::string path;
    std::string directory;
    std::string baseName;
    std::string extension;
    char* tableName;
    uint32_t flags;
};

// The name of the table that a host's name stands for. A host passes at most 63 characters, so
// the 63 characters the driver hands back for a longer name stand for the one table whose name
// begins with them (unless a table has just those 63 characters); any other name stands for
// itself.
std::string FullTableName(CDaoDatabase& database, const std::string& name) {
    if (name.size() != kNameLimit) return name;
    std::string longer;
    int found = 0;
    for (short i = 0, n = database.GetTableDefCount(); i < n; ++i) {
        std::string table;
        long attributes = 0;
        database.GetTableDefInfo(i, table, attributes);
        if (table.size() == kNameLimit && lstrcmpiA(table.c_str(), name.c_str()) == 0) return name;
        if (table.size() > kNameLimit && lstrcmpiA(table.substr(0, kNameLimit).c_str(), name.c_str()) == 0) {
            longer = table;
            ++found;
        }
    }
    return found == 1 ? longer : name;
}

// A table of the data source by the host's name for it, as the query names it: the source's own
// name of the table, quoted as an identifier. Only a table of the source reaches the query; any
// other name is DAO's "item not found", as for a table of a native database.
std::string QuotedSourceTable(CDaoDatabase& database, const std::string& wanted) {
    CDaoTableDef table(&database);
    table.Open(FullTableName(database, wanted).c_str());
    std::string name = table.GetName();
    if (name.find(']') != std::string::npos)
        AfxThrowDaoException(kDaoItemNotFound, "Item not found in this collection.");
    return "[" + name + "]";
}

// One pass of the open with one kind: database, recordset. Throws what DAO throws; returns
// kDbCancelled when a name was needed and the user cancelled its dialog.
DbStatus OpenPass(DbTableBlock& t, const std::string& kind, const OpenRequest& r) {
    const BOOL exclusive = (r.flags & 0x10) != 0;
    const bool odbc = EqualNoCase(kind, "ODBC;");
    const std::string argument = r.tableName ? r.tableName : "";
    t.database = std::make_unique<CDaoDatabase>();
    std::string queryConnect;
    bool describedDatabase = false;
    if (kind.empty() || IsSpreadsheetKind(kind)) {
        t.database->Open(r.path.c_str(), exclusive, TRUE, kind.c_str());
    } else if (odbc) {
        GetPrivateProfileStringA("ODBC", "Connect", "", g_odbcConnect, kProfileValueSize, r.path.c_str());
        GetPrivateProfileStringA("ODBC", "Database", "", g_odbcDatabase, kProfileValueSize, r.path.c_str());
        describedDatabase = g_odbcConnect[0] && g_odbcDatabase[0];
        if (g_odbcConnect[0] || g_odbcDatabase[0])
            t.database->Open(g_odbcDatabase, FALSE, TRUE, g_odbcConnect);
        else
            t.database->Open("", FALSE, TRUE, "ODBC;");
        queryConnect = t.database->GetConnect();
    } else {
        t.database->Open(r.directory.c_str(), exclusive, TRUE, kind.c_str());
    }
    t.recordset = std::make_unique<CDaoRecordset>(t.database.get());

    if (kind.empty()) {
        std::string name = argument;
        if (name.empty() && !SelectTable(g_module, *t.database, name)) return kDbCancelled;
        name = name.substr(0, kNameLimit);
        t.tableDef = std::make_unique<CDaoTableDef>(t.database.get());
        t.tableDef->Open(FullTableName(*t.database, name).c_str());
        t.recordset->Open(t.tableDef.get(), dbOpenTable);
        CopyName(r.tableName, name);
    } else if (IsSpreadsheetKind(kind)) {
        std::string name = argument;
        if (name.empty() && !SelectCellRange(g_module, *t.database, *t.recordset, r.path, name))
            return kDbCancelled;
        name = name.substr(0, kNameLimit);
        t.recordset->Open(dbOpenTable, name.c_str());
        CopyName(r.tableName, name);
    } else if (EqualNoCase(kind, "Text;")) {
        t.recordset->Open(dbOpenTable, (r.baseName + "#" + r.extension).c_str());
    } else if (odbc) {
        GetPrivateProfileStringA("ODBC", "SQL", "", g_odbcSql, kProfileValueSize, r.path.c_str());
        std::string sql = g_odbcSql;
        if (sql.empty()) {
            std::string name = argument;
            if (name.empty() && !SelectTable(g_module, *t.database, name)) return kDbCancelled;
            name = name.substr(0, kNameLimit);
            CopyName(r.tableName, name);
            sql = "SELECT * FROM " + QuotedSourceTable(*t.database, name);
        }
        t.queryDef = std::make_unique<CDaoQueryDef>(t.database.get());
        if (describedDatabase) {
            t.queryDef->Create("", sql.c_str());
        } else {
            t.queryDef->Create(nullptr, nullptr);
            t.queryDef->SetConnect(queryConnect.c_str());
            t.queryDef->SetSQL(sql.c_str());
        }
        t.queryDef->SetReturnsRecords(TRUE);
        t.recordset->Open(t.queryDef.get(), dbOpenSnapshot);
    } else {
        t.recordset->Open(dbOpenTable, r.baseName.c_str());
    }
    return kDbOk;
}

// Field descriptors and the record count of a freshly opened recordset (steps that may throw).
DbStatus Describe(DbTableBlock& t) {
    if (!t.recordset->CanScroll()) return kJetNotScrollable;
    short n = t.recordset->GetFieldCount();
    t.fields.assign(std::max<short>(n, 0), JetField{});
    for (short i = 0; i < n; ++i) {
        CDaoFieldInfo info;
        t.recordset->GetFieldInfo(i, info);
        JetField& f = t.fields[i];
        std::snprintf(f.name, sizeof f.name, "%.64s", info.m_strName.c_str());
        f.daoType = info.m_nType;
        f.code = CodeOfDaoType(info.m_nType);
        f.size = info.m_lSize;
        f.attributes = info.m_lAttributes;
    }
    t.fieldCount = static_cast<uint16_t>(t.fields.size());
    long count = t.recordset->GetRecordCount();
    if (count == -1) return kJetOpenFailed;
    if (count != 0) {
        t.recordset->MoveLast();
        count = t.recordset->GetRecordCount();
        t.recordset->MoveFirst();
    }
    t.count = static_cast<int32_t>(count);
    t.position = count != 0 ? 1 : 0;
    return kDbOk;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct TableDeleter {
    void operator()(DbTableBlock* table) const { HeapDelete(table); }
};

DbStatus TblOpen(const char* path, char* tableName, char* connect, uint32_t flags, DbTable* out) {
    // A longer path would be cut into the name of some other file.
    if (!path || std::strlen(path) >= kPathSize) return kDbFileNotFound;
    std::unique_ptr<DbTableBlock, TableDeleter> table(HeapNew<DbTableBlock>());
    if (!table) return kDbOutOfMemory;
    std::snprintf(g_path, kPathSize, "%s", path);

    OpenRequest r{g_path, ".", g_path, "", tableName, flags};
    size_t slash = r.path.find_last_of("\\/");
    size_t dot = r.path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        r.extension = r.path.substr(dot + 1);
    } else {
        dot = r.path.size();
    }
    if (slash != std::string::npos) r.directory = r.path.substr(0, slash == 0 ? 1 : slash);
    size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    r.baseName = r.path.substr(baseStart, dot - baseStart);

    const std::string argument = connect ? connect : "";
    std::vector<std::string> kinds;
    if (argument.empty())
        kinds = KindsForExtension(r.extension);
    else if (argument == "MS Access;")
        kinds = {""};
    else if (argument == "SQL;")
        kinds = {"ODBC;"};
    else
        kinds = {argument};

    size_t k = 0;
    bool retried = false;
    int bareRepeats = 0;
    for (; k < kinds.size();) {
        DbStatus status;
        try {
            status = OpenPass(*table, kinds[k], r);
        } catch (CDaoException* e) {
            table->CloseAll();
            if (!e->m_pErrorInfo) {
                if (e->m_scode != 0) {
                    RecordAndDelete(e);
                    return EngineLoaded() ? kDbNotSupported : kDbEngineMissing;
                }
                e->Delete();
                if (++bareRepeats > kBareExceptionRepeats) return kJetOpenFailed;
                continue;
            }
            long code = e->m_pErrorInfo->m_lErrorCode;
            if (code == kDaoCollatingSequence) {
                e->Delete();
                return kJetCollating;
            }
            if (code == kDaoFileNotFound || code == kDaoPathNotValid || code == kDaoItemNotFound) {
                e->Delete();
                if (retried || !FileExists(r.path)) return kDbFileNotFound;
                retried = true;
                continue;
            }
            if (!argument.empty()) {
                if (EqualNoCase(r.extension, "db") && code == kDaoExternalFormat) {
                    e->Delete();
                    return kJetExternalFormat;
                }
                RecordAndDelete(e);
                return kJetOpenFailed;
            }
            if (code == kDaoExternalFormat || code == kDaoExternalFormat2) {
                e->Delete();
                ++k;
                continue;
            }
            RecordAndDelete(e);
            return kJetOpenFailed;
        }
        if (status != kDbOk) return status; // the unique_ptr closes what was made
        break;
    }
    if (k >= kinds.size()) return kJetOpenFailed;

    try {
        DbStatus status = Describe(*table);
        if (status != kDbOk) return status;
    } catch (CDaoException* e) {
        RecordAndDelete(e);
        return kJetOpenFailed;
    }
    if (connect && argument.empty()) std::strcpy(connect, kinds[k].c_str());
    *out = table.release();
    return kDbOk;
}

// One move through the recordset, its failure recorded and turned into `failure`.
template <class Fn> DbStatus Move(Fn fn, DbStatus failure) {
    try {
        fn();
        return kDbOk;
    } catch (CDaoException* e) {
        RecordAndDelete(e);
        return failure;
    }
}

} // namespace

extern "C" DbStatus DB_Init(DbDriverBlock* block, DbConnection* connection) {
    DbConnectionBlock* made = HeapNew<DbConnectionBlock>(block ? block->connectValue : 0u);
    if (!made) return kDbOutOfMemory;
    *connection = made;
    return kDbOk;
}

extern "C" DbStatus DB_Exit(DbConnection connection) {
    HeapDelete(connection);
    AfxDaoTerm();
    return kDbOk;
}

extern "C" DbStatus DB_TblOpen(DbConnection, const char* path, char* tableName, char* connect, DbTableDef*,
                               uint32_t flags, DbTable* table) {
    return TblOpen(path, tableName, connect, flags, table);
}

extern "C" DbStatus DB_TblClose(DbTable table) {
    if (table) table->CloseAll();
    HeapDelete(table);
    return kDbOk;
}

extern "C" DbStatus DB_TblNRecs(DbTable table, int32_t* count) {
    *count = table->count;
    return kDbOk;
}

extern "C" DbStatus DB_TblCreate(DbConnection, DbTableDef*) {
    return kDbNotSupported;
}

extern "C" DbStatus DB_RecBufOpen(DbTable table, DbRecBuf* buffer) {
    DbRecBufBlock* b = HeapNew<DbRecBufBlock>();
    if (!b) return kDbOutOfMemory;
    b->table = table;
    b->values.resize(table->fieldCount);
    *buffer = b;
    return kDbOk;
}

extern "C" DbStatus DB_RecBufClose(DbRecBuf buffer) {
    HeapDelete(buffer);
    return kDbOk;
}

extern "C" DbStatus DB_RecBufEmpty(DbRecBuf buffer) {
    for (CDaoVariant& v : buffer->values)
        v.Clear();
    return kDbOk;
}

extern "C" DbStatus DB_RecBufCopy(DbRecBuf source, DbRecBuf destination) {
    // Buffers of different tables share only their leading fields.
    size_t n = std::min(source->values.size(), destination->values.size());
    std::copy_n(source->values.begin(), n, destination->values.begin());
    return kDbOk;
}

extern "C" DbStatus DB_RecGet(DbTable table, DbRecBuf buffer) {
    size_t n = std::min<size_t>(table->fieldCount, buffer->values.size());
    try {
        if (table->recordset->IsDeleted()) {
            for (CDaoVariant& v : buffer->values)
                v.Clear();
            return kDbOk;
        }
        for (size_t i = 0; i < n; ++i) {
            int16_t type = table->fields[i].daoType;
            if (type == dbMemo || type == dbLongBinary)
                buffer->values[i].Clear();
            else
                table->recordset->GetFieldValue(static_cast<int>(i), buffer->values[i]);
        }
    } catch (CDaoException* e) {
        RecordAndDelete(e);
        return kJetFieldValue;
    }
    return kDbOk;
}

extern "C" DbStatus DB_RecAppend(DbTable, DbRecBuf) {
    return kDbNotSupported;
}
extern "C" DbStatus DB_RecInsert(DbTable, DbRecBuf) {
    return kDbNotSupported;
}
extern "C" DbStatus DB_RecDelete(DbTable) {
    return kDbNotSupported;
}

extern "C" DbStatus DB_RecFirst(DbTable table) {
    if (table->count == 0) return kDbNoFirstRecord;
    DbStatus s = Move([&] { table->recordset->MoveFirst(); }, kJetMoveFirst);
    if (s == kDbOk) table->position = 1;
    return s;
}

extern "C" DbStatus DB_RecNext(DbTable table) {
    if (table->count == 0) return kDbNoFirstRecord;
    if (table->position == table->count) return kDbNoNextRecord;
    DbStatus s = Move([&] { table->recordset->MoveNext(); }, kJetMoveNext);
    if (s == kDbOk) ++table->position;
    return s;
}

extern "C" DbStatus DB_RecPrev(DbTable table) {
    if (table->count == 0) return kDbNoFirstRecord;
    if (table->position == 1) return kDbNoPreviousRecord;
    DbStatus s = Move([&] { table->recordset->MovePrev(); }, kJetMovePrev);
    if (s == kDbOk) --table->position;
    return s;
}

extern "C" DbStatus DB_RecLast(DbTable table) {
    if (table->count == 0) return kDbNoFirstRecord;
    DbStatus s = Move([&] { table->recordset->MoveLast(); }, kJetMoveLast);
    if (s == kDbOk) table->position = table->count;
    return s;
}

extern "C" DbStatus DB_RecGoto(DbTable table, uint32_t number) {
    if (number == 0 || number > static_cast<uint32_t>(table->count)) return kDbRecordOutOfRange;
    if (static_cast<int32_t>(number) == table->position) return kDbOk;
    long rows = static_cast<long>(number) - table->position;
    DbStatus s = Move([&] { table->recordset->Move(rows); }, kJetMoveTo);
    if (s == kDbOk) table->position = static_cast<int32_t>(number);
    return s;
}

extern "C" DbStatus DB_RecNFlds(DbTable table, int16_t* count) {
    *count = static_cast<int16_t>(table->fieldCount);
    return kDbOk;
}

extern "C" DbStatus DB_RecNum(DbTable table, int32_t* number) {
    *number = table->position;
    return kDbOk;
}

extern "C" DbStatus DB_FldGetName(DbTable table, uint32_t index, char** name) {
    if (index >= table->fieldCount) return kDbFieldIndexOutOfRange;
    *name = table->fields[index].name;
    return kDbOk;
}

extern "C" DbStatus DB_FldGetLength(DbTable table, uint32_t index, int16_t* length) {
    if (index >= table->fieldCount) return kDbFieldIndexOutOfRange;
    *length = static_cast<int16_t>(table->fields[index].size);
    return kDbOk;
}

extern "C" DbStatus DB_FldGetType(DbTable table, uint32_t index, int16_t* type) {
    if (index >= table->fieldCount) return kDbFieldIndexOutOfRange;
    *type = static_cast<int16_t>(table->fields[index].code);
    return kDbOk;
}

extern "C" DbStatus DB_FldGetHandle(DbTable table, const char* name, int32_t* index) {
    if (!name) return kDbFieldNameNotFound;
    for (uint16_t i = 0; i < table->fieldCount; ++i) {
        if (std::strcmp(table->fields[i].name, name) == 0) {
            *index = i;
            return kDbOk;
        }
    }
    return kDbFieldNameNotFound;
}

// The host passes only indexes below the field count; any other is refused, not followed.
extern "C" DbStatus DB_FldBlank(DbRecBuf buffer, uint32_t index, int16_t* blank) {
    if (index >= buffer->values.size()) return kDbFieldIndexOutOfRange;
    VARTYPE vt = buffer->values[index].vt;
    *blank = vt == VT_EMPTY || vt == VT_NULL ? 1 : 0;
    return kDbOk;
}

extern "C" DbStatus DB_FldPutBlank(DbRecBuf buffer, uint32_t index) {
    if (index >= buffer->values.size()) return kDbFieldIndexOutOfRange;
    buffer->values[index].Clear();
    return kDbOk;
}

extern "C" DbStatus DB_FldGet(DbFieldRequest* request) {
    DbTable table = request->table;
    DbRecBuf buffer = request->buffer;
    uint32_t index = request->index;
    if (index >= table->fieldCount || index >= buffer->values.size()) return kDbFieldIndexOutOfRange;
    request->type = table->fields[index].code;
    const CDaoVariant& v = buffer->values[index];
    auto text = [&](std::string value) {
        buffer->text = std::move(value);
        request->length = static_cast<uint16_t>(buffer->text.size());
        request->value = buffer->text.c_str();
    };
    switch (v.vt) {
    case VT_I2:
        request->length = 2;
        request->value = &v.iVal;
        break;
    case VT_I4:
        request->length = 4;
        request->value = &v.lVal;
        break;
    case VT_R4:
        request->length = 4;
        request->value = &v.fltVal;
        break;
    case VT_R8:
        request->length = 8;
        request->value = &v.dblVal;
        break;
    case VT_UI1:
        request->length = 1;
        request->value = &v.bVal;
        break;
    case VT_CY:
        text(DaoFormatCurrency(v.cyVal));
        break;
    case VT_BOOL:
        text(v.boolVal ? "T" : "F");
        break;
    case VT_DATE: {
        // "%Y%m%d"; the engine's dates have years 100 to 9999, written in four digits.
        int y = 0, m = 0, d = 0;
        if (!DaoDateParts(v.dblVal, y, m, d)) {
            text("");
            break;
        }
        const int parts[] = {y / 100, y % 100, m, d};
        char date[8];
        for (int i = 0; i < 4; ++i) {
            date[2 * i] = static_cast<char>('0' + parts[i] / 10);
            date[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
        }
        text(std::string(date, sizeof date));
        break;
    }
    case VT_BSTR: {
        // Longer texts are memo fields, read in pieces; a length must fit its 16 bits.
        std::string_view plain(v.bytes.c_str());
        if (IsAscii(plain)) { // the same in the code page: handed out as it is
            if (plain.size() > UINT16_MAX) return kJetFieldValue;
            request->length = static_cast<uint16_t>(plain.size());
            request->value = plain.data();
            break;
        }
        std::string converted = HostText(std::string(plain));
        if (converted.size() > UINT16_MAX) return kJetFieldValue;
        text(std::move(converted));
        break;
    }
    default:
        request->length = 0;
        request->value = "";
        break;
    }
    return kDbOk;
}

extern "C" DbStatus DB_FldPut(DbRecBuf, uint32_t, uint16_t, const void*) {
    return kDbNotSupported;
}

extern "C" DbStatus DB_FldGetByte(DbRecBuf buffer, uint32_t index, int16_t mode, void* destination,
                                  uint16_t count, int16_t* got) {
    *got = 0;
    if (index >= buffer->values.size()) return kDbFieldIndexOutOfRange;
    CDaoRecordset* rs = buffer->table->recordset.get();
    if (!rs || !rs->HasFieldsCollection()) return kJetFieldValue;
    try {
        if (mode == 1) {
            // A memo's text is converted whole, so no character is split between pieces.
            buffer->longOffset = 0;
            buffer->longField = rs->GetFieldObject(static_cast<int>(index));
            CDaoVariant& v = buffer->values[index];
            buffer->longField->GetChunk(0, buffer->longField->FieldSize(), v);
            buffer->longValue = v.vt == VT_BSTR ? HostText(std::move(v.bytes)) : std::move(v.bytes);
            v.Clear();
            mode = 0;
        }
        if (mode == 2) {
            buffer->longField.reset();
            buffer->longValue.clear();
            return kDbOk;
        }
        if (mode != 0) return kDbOk;
        // A piece asked for before the start has no field to read.
        if (!buffer->longField) return kJetFieldValue;
        // A piece is at most what `got` can count.
        int32_t left =
            static_cast<int32_t>(std::min<size_t>(buffer->longValue.size() - buffer->longOffset, INT32_MAX));
        int32_t n = std::min<int32_t>({count, INT16_MAX, left});
        if (n <= 0) return kDbOk;
        std::memcpy(destination, buffer->longValue.data() + buffer->longOffset, n);
        buffer->longOffset += n;
        *got = static_cast<int16_t>(n);
        return kDbOk;
    } catch (CDaoException* e) {
        RecordAndDelete(e);
        return kJetFieldValue;
    }
}

extern "C" DbStatus DB_FldFind(DbTable, const void*, uint16_t, int16_t) {
    return kDbNotSupported;
}

extern "C" DbStatus DB_GetInfo(HMODULE module, char* name, int16_t* kind, int16_t* version,
                               int16_t* reserved) {
    name[0] = '\0';
    LoadStringA(module, 0, name, static_cast<int>(kDbInfoNameSize));
    *kind = kDbKindDao;
    *version = kDbInterfaceVersion;
    *reserved = 0;
    return kDbOk;
}

extern "C" DbStatus DB_RecSearch(DbTable, DbRecBuf, uint32_t, int16_t) {
    return kDbNotSupported;
}

extern "C" DbStatus DB_NetRecLock(uint32_t, DbLockToken* token) {
    int32_t* held = HeapNew<int32_t>(1);
    if (!held) return kDbOutOfMemory;
    *token = held;
    return kDbOk;
}

extern "C" DbStatus DB_NetRecUnlock(uint32_t, DbLockToken token) {
    HeapDelete(static_cast<int32_t*>(token));
    return kDbOk;
}

extern "C" DbStatus DB_NetRecLocked(uint32_t, int16_t* locked) {
    *locked = 1;
    return kDbOk;
}

extern "C" DbStatus DB_GetErrorMessage(char* buffer) {
    std::snprintf(buffer, kErrorSize, "%s", g_error);
    g_error[0] = '\0';
    return kDbOk;
}

// Every load and unload reason is accepted; the module's handle finds its dialogs and strings.
BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
    g_module = module;
    return TRUE;
}

SUITE_EXPORTS_BEGIN
DB_ENTRY_POINTS(DB_EXPORT)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(DllMain)
