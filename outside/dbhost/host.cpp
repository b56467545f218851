// The host's side of the driver interface: binding, connection, tables and field values.
#include "host.h"

#include "ctpwin3.h"

#include "win32/resources.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbhost {
namespace {

// Turns calls on a bound database driver into results a caller can print, and text back into field
// bytes. A module is loaded and bound, then connected, and a table is opened on that connection
// with one record buffer, through which values are read and put. The caller moves to a record and
// saves a changed one through the driver's own functions; here only the buffer is filled and
// decoded. A table keeps a reference to its driver, so the driver must outlive it. Driver calls
// that fail pass through one routine, which joins the status's text with what the driver recorded.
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

// The formats passed here, %g and %.15g, give some two dozen characters at the longest, so 64
// bytes hold them.
std::string Number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The indexed-file library's codes, which its drivers hand on as they are.
constexpr SharedText kIndexedFileTexts[] = {
    {CTP_NOT_STARTED, "The indexed-file library was not started"},
    {CTP_BAD_FILE_NUMBER, "No such file number in the indexed-file library"},
    {CTP_FILE_NUMBER_BUSY, "The file number is taken"},
    {CTP_FILE_NOT_OPEN, "The file is not open"},
    {CTP_FILE_NOT_FOUND, "File not found"},
    {CTP_FILE_EXISTS, "The file exists already"},
    {CTP_ACCESS_DENIED, "The file is read-only"},
    {CTP_READ_ERROR, "The file could not be read"},
    {CTP_WRITE_ERROR, "The file could not be written: the disk may be full"},
    {CTP_DAMAGED_FILE, "The file is damaged"},
    {CTP_WRONG_FILE_KIND, "A data file where an index was wanted, or the reverse"},
    {CTP_BAD_KEY_LENGTH, "Key lengths are 1 to 255"},
    {CTP_BAD_RECORD_LENGTH, "Record lengths are 1 to 32767"},
    {CTP_DUPLICATE_KEY, "The key is there already"},
    {CTP_KEY_NOT_FOUND, "Key not found"},
    {CTP_BAD_POSITION, "No record has that record number"},
    {CTP_NO_MEMORY, "Out of memory"},
    {CTP_BAD_ARGUMENT, "The indexed-file library refused an argument"},
    {CTP_FILE_FULL, "The file is full"},
};

// The data-access driver's status for a data source it cannot open. Its own text sends the user
// to a setting of the database-publishing host that this host does not have; the host says
// instead what the data-access engine said, and what can be done.
constexpr DbStatus kDaoOpenFailed = 3841;

// Pairs an engine's error code with advice; Fail puts the advice on a second line of the message.
struct EngineHint {
    const char* code; // as the recorded text ends: "(3045)"
    const char* hint;
};
// The codes keep their parentheses because they are compared with the end of the text: "(3045)"
// does not match a text ending in "(13045)".
constexpr EngineHint kEngineHints[] = {
    {"(3045)", "another program is writing to the database or holds it on its own; the host waited for it in "
               "vain: try again when that program is done"},
    {"(3343)", "the file is not a database of the data-access layer (an SQLite file)"},
};

// Cuts white space at the end only. Fail needs this, as a line break after "(3045)" would keep the
// code from being found at the end.
std::string Trimmed(std::string text) {
    // isspace is undefined for a negative char, hence the cast for bytes above 127.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

} // namespace

Driver::~Driver() {
    // The connection ends before the module is freed, because Exit is code inside that module.
    Disconnect();
    if (module_) FreeLibrary(module_);
}

// Must succeed before the other methods are used, as they call through the bound table.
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
        // Left set, the handle would be freed a second time by the destructor.
        module_ = nullptr;
        return false;
    }
    return true;
}

void Driver::Info(std::string& name, int16_t& kind, int16_t& version) const {
    // One byte more than the name's size, all zero, so that a name filling kDbInfoNameSize bytes
    // still ends in a zero.
    char text[kDbInfoNameSize + 1] = {};
    int16_t reserved = 0;
    // A driver that leaves these alone reports 0, not what the caller had in them.
    kind = version = 0;
    fn_.GetInfo(module_, text, &kind, &version, &reserved);
    name = text;
}

bool Driver::Connect(Failure& failure) {
    DbStatus status = fn_.Init(&block_, &connection_);
    if (status != kDbOk) {
        // Whatever Init left here is dropped, so that Disconnect does not call Exit for a
        // connection that never began.
        connection_ = nullptr;
        failure = Fail("DB_Init", status);
        return false;
    }
    return true;
}

// May be called again or without a connection: the null handle makes it do nothing, which the
// destructor relies on after an explicit call.
void Driver::Disconnect() {
    if (connection_) fn_.Exit(connection_);
    connection_ = nullptr;
}

std::string Driver::StatusText(DbStatus status) const {
    char text[512] = {};
    // String-table identifiers have 16 bits, so a status outside 1 to 65535 is not looked up
    // there. LoadStringA gives 0 for a missing string, and the search goes on below.
    if (status > 0 && status <= 0xFFFF &&
        LoadStringA(module_, static_cast<UINT>(status), text, sizeof text) > 0)
        return text;
    for (const SharedText& shared : kSharedTexts)
        if (shared.status == status) return shared.text;
    // The indexed-file drivers hand on the indexed-file library's own codes.
    int16_t kind = Kind();
    // The kind is checked first because these numbers carry the library's meanings only for its
    // own drivers; from another kind the same number ends up as "Status" and the number.
    if (kind == kDbKindKeyTables || kind == kDbKindDictionary)
        for (const SharedText& library : kIndexedFileTexts)
            if (library.status == status) return library.text;
    return "Status " + std::to_string(status);
}

// Starts from StatusText, then either adds the driver's recorded text to it or, for a data source
// that cannot be opened, replaces it.
Failure Driver::Fail(const char* function, DbStatus status) const {
    Failure failure{function, status, StatusText(status)};
    // What the driver recorded of the failure (the data-access driver keeps its engine's text).
    std::string recorded;
    // This entry point may be null, even in a driver that was bound, so it is tested before the
    // call.
    if (fn_.GetErrorMessage) {
        char text[512] = {};
        fn_.GetErrorMessage(text);
        recorded = Trimmed(text);
    }
    // The number is tested together with the kind, since another driver may use it for something
    // else. With the recorded text "Locked. (3045)" the result is "the data source cannot be
    // opened: Locked. (3045)", and the hint follows on a new line.
    if (Kind() == kDbKindDao && status == kDaoOpenFailed) {
        failure.text = "the data source cannot be opened";
        failure.text +=
            recorded.empty() ? " in any format its driver knows for the file's extension" : ": " + recorded;
        for (const EngineHint& h : kEngineHints)
            if (recorded.size() >= std::strlen(h.code) && recorded.ends_with(h.code))
                failure.text += std::string("\n") + h.hint;
    } else if (!recorded.empty()) {
        failure.text += ": " + recorded;
    }
    return failure;
}

// Asks the driver afresh on each call; nothing is kept.
int16_t Driver::Kind() const {
    std::string name;
    int16_t kind = 0, version = 0;
    Info(name, kind, version);
    return kind;
}

// --- tables ---------------------------------------------------------------------------------

Table::~Table() {
    Close();
}

namespace {

// The entries of a dialog's first list or combo box: the choices it offers.
std::vector<std::string> ChoicesOf(HWND dialog) {
    std::vector<std::string> choices;
    // Walks the dialog's direct children in window order, so "first" means first in that order.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[16] = {};
        GetClassNameA(child, kind, sizeof kind);
        bool list = lstrcmpiA(kind, "ListBox") == 0;
        // Class names are compared without regard to case; children of other classes, such as
        // buttons and labels, are passed over.
        if (!list && lstrcmpiA(kind, "ComboBox") != 0) continue;
        // List boxes and combo boxes answer the same three questions under different message
        // numbers, so the numbers are chosen once and the loop serves both.
        UINT count = list ? LB_GETCOUNT : CB_GETCOUNT, length = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN,
             text = list ? LB_GETTEXT : CB_GETLBTEXT;
        LRESULT n = SendMessageA(child, count, 0, 0);
        // An error answer is negative, so the loop then does not run and the list stays empty.
        for (LRESULT i = 0; i < n; ++i) {
            LRESULT size = SendMessageA(child, length, static_cast<WPARAM>(i), 0);
            if (size < 0) continue;
            // The length given leaves out the closing zero, which the control writes too; hence
            // one more byte.
            std::string entry(static_cast<size_t>(size) + 1, '\0');
            SendMessageA(child, text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
            // Going through c_str() drops the closing zero from the stored entry.
            choices.push_back(entry.c_str());
        }
        break;
    }
    return choices;
}

} // namespace

// Example: for "a|b.db|T|1", where "a" does not exist and "a|b.db" does, the file is "a|b.db" and
// the table "T|1".
void SplitTablePath(const std::string& path, std::string& file, std::string& table) {
    auto exists = [](const std::string& name) {
        return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    file = path;
    table.clear();
    // The whole path is the file here and the table stays empty, which has the driver choose or
    // ask.
    if (path.find('|') == std::string::npos || exists(path)) return;
    // The first bar stands when no part before a bar exists: "x.db|T" still splits, and the driver
    // then reports on "x.db".
    size_t bar = path.find('|');
    // Tries the shortest part first and stops at the first that exists.
    for (size_t at = bar; at != std::string::npos; at = path.find('|', at + 1))
        if (exists(path.substr(0, at))) {
            bar = at;
            break;
        }
    file = path.substr(0, bar);
    table = path.substr(bar + 1);
}

// When a step after TblOpen fails, the handles got so far stay set, and Close or the destructor
// releases them.
bool Table::Open(const std::string& path, Failure& failure) {
    const DbDriverFunctions& f = driver_.Fn();
    std::string file, name;
    SplitTablePath(path, file, name);
    char tableName[kDbTableNameSize] = {};
    // A name as long as the array is refused too, since the last byte is needed for the closing
    // zero.
    if (name.size() >= sizeof tableName) {
        failure =
            Failure{"", kDbOk,
                    "a table's name goes to the driver in at most " + std::to_string(sizeof tableName - 1) +
                        " characters, and \"" + name + "\" has " + std::to_string(name.size()) +
                        ": give its first " + std::to_string(sizeof tableName - 1) +
                        " (as dbhost tables shows them), which name the table they begin"};
        return false;
    }
    // copy() writes no closing zero; the zero-filled array supplies it.
    name.copy(tableName, sizeof tableName - 1);
    char connect[256] = {};
    // A database of several tables, opened without a table's name, has its driver ask which one:
    // the host answers on the command line, with the tables the driver offers.
    offered_.clear();
    // Answers the driver's dialog during TblOpen: the choices are noted and the dialog is
    // cancelled, so no one has to press a button. A dialog without a list leaves offered_ empty.
    standin::SetDialogResponder([this](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        offered_ = ChoicesOf(d.dialog);
        return IDCANCEL;
    });
    DbStatus status = f.TblOpen(driver_.Connection(), file.c_str(), tableName, connect, nullptr, 0, &table_);
    // Removed on success and failure alike, before any return, because the responder holds this
    // table's address and would catch later dialogs as well.
    standin::SetDialogResponder(nullptr);
    if (status != kDbOk) {
        table_ = nullptr;
        failure = driver_.Fail("DB_TblOpen", status);
        // Cancelled with choices noted means that the responder above did it, so the message names
        // the remedy, using the first table as the example. Otherwise the driver's failure stands.
        if (status == kDbCancelled && !offered_.empty())
            failure.text = file + " holds several tables: name one, as in \"" + file + "|" +
                           offered_.front() + "\" (dbhost tables shows them all)";
        return false;
    }
    status = f.RecBufOpen(table_, &buffer_);
    if (status != kDbOk) {
        // The table stays open here; only the buffer is marked as absent, so that Close skips it.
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
        // Building a string from a null pointer is undefined, so a missing name becomes an empty
        // one.
        field.name = name ? name : "";
        // The interface gives signed 16-bit numbers that are meant as unsigned: a length of 40000
        // arrives as -25536 and the cast restores it.
        field.type = static_cast<uint16_t>(type);
        field.length = static_cast<uint16_t>(length);
        // Fields are added in the driver's order, so a position in fields_ is also the driver's
        // field index; ReadRecord and PutField depend on that.
        fields_.push_back(field);
    }
    return true;
}

int32_t Table::RecordCount() const {
    int32_t count = 0;
    driver_.Fn().TblNRecs(table_, &count);
    return count;
}

// The driver fills in type, length and value, and the type picks the conversion. A number with
// fewer bytes than its type needs gives empty text and still counts as success.
bool Table::FieldText(uint32_t index, std::string& text, Failure& failure) {
    const DbDriverFunctions& f = driver_.Fn();
    DbFieldRequest request{table_, buffer_, index, 0, 0, nullptr};
    DbStatus status = f.FldGet(&request);
    // The string is reused from record to record, so the last record's value must go before any
    // early return.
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
        // Copied rather than read through a cast pointer, as the value may not be aligned for its
        // type.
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
        // Six significant digits suit a single: 0.1 shows as 0.1, where 15 digits would show
        // 0.100000001490116.
        text = Number("%g", v);
        return true;
    }
    case kDbKindDouble: {
        double v = 0;
        if (request.length < 8) return true;
        std::memcpy(&v, bytes, 8);
        // Fifteen digits hide the rounding of a double: 0.1 stays 0.1, where 17 digits give
        // 0.10000000000000001.
        text = Number("%.15g", v);
        return true;
    }
    case kDbKindMemo:
    case kDbKindLongBinary: {
        // Long values come in pieces: start, next pieces until none is left, end.
        std::string& value = text;
        char piece[INT16_MAX]; // the most one piece can bring
        int16_t got = 0;
        // Mode 1 starts the value and 0 continues it. If the driver fills each piece, 70000 bytes
        // come as 32767, 32767 and 4466, and the next call, bringing nothing, ends the loop.
        for (int16_t mode = 1;
             f.FldGetByte(buffer_, index, mode, piece, sizeof piece, &got) == kDbOk && got > 0; mode = 0)
            value.append(piece, static_cast<size_t>(got));
        // Mode 2 ends the reading, and is sent even when no piece came.
        f.FldGetByte(buffer_, index, 2, piece, 0, &got);
        // A memo keeps its text; a binary value is replaced by its size, such as "<70000 bytes>".
        if (DbFieldKindOf(request.type) != kDbKindMemo) text = "<" + std::to_string(value.size()) + " bytes>";
        return true;
    }
    default: {
        // Text and the kinds delivered as text; a key's padding of zero bytes is not shown.
        if (!bytes) return true;
        // The search is bounded by the length, because a value that fills its field has no zero:
        // "AB" padded to four bytes gives "AB", and "ABCD" is taken whole.
        const void* end = std::memchr(bytes, 0, request.length);
        size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : request.length;
        text.assign(reinterpret_cast<const char*>(bytes), n);
        return true;
    }
    }
}

// The caller must have moved to a record first. When a field fails, the values before it are
// already the new record's.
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

// Changes the record buffer only.
bool Table::PutField(const std::string& name, const std::string& text, Failure& failure) {
    const DbDriverFunctions& f = driver_.Fn();
    int32_t index = -1;
    DbStatus status = f.FldGetHandle(table_, name.c_str(), &index);
    if (status != kDbOk) {
        failure = driver_.Fail("DB_FldGetHandle", status);
        failure.text += ": " + name;
        return false;
    }
    // The index is about to be used on fields_, so it is checked here; a driver that reports
    // success without setting it leaves -1, which is refused.
    if (index < 0 || static_cast<size_t>(index) >= fields_.size()) {
        failure = driver_.Fail("DB_FldGetHandle", kDbFieldIndexOutOfRange);
        return false;
    }
    const FieldInfo& field = fields_[static_cast<size_t>(index)];
    const uint16_t kind = DbFieldKindOf(field.type);
    // What does not fit the field is refused: the driver would cut it without a word.
    struct Range {
        uint16_t kind;
        long long lowest, highest;
        // How many bytes of the converted number go to the driver.
        size_t size;
    };
    // A byte is unsigned here and the other two are signed: a byte field takes 255 but refuses -1
    // and 300.
    constexpr Range kWholeNumbers[] = {{kDbKindByte, 0, UINT8_MAX, 1},
                                       {kDbKindInteger, INT16_MIN, INT16_MAX, 2},
                                       {kDbKindLong, INT32_MIN, INT32_MAX, 4}};
    std::string bytes;
    char* end = nullptr;
    // strtoll and strtod set errno on overflow but do not clear it, so an old ERANGE would refuse
    // a good number.
    errno = 0;
    if (const Range* r = std::find_if(std::begin(kWholeNumbers), std::end(kWholeNumbers),
                                      [kind](const Range& w) { return w.kind == kind; });
        r != std::end(kWholeNumbers)) {
        long long value = std::strtoll(text.c_str(), &end, 10);
        // The number must reach the end of the text: "12x" and "0x10" are refused, while "010" is
        // ten.
        bool whole = !text.empty() && end != text.c_str() && *end == '\0';
        if (!whole || errno == ERANGE || value < r->lowest || value > r->highest) {
            failure = Failure{"", kDbOk,
                              name + " takes a whole number from " + std::to_string(r->lowest) + " to " +
                                  std::to_string(r->highest) + ", not " + text};
            return false;
        }
        // For a two-byte field, 300 becomes the bytes 2C 01.
        bytes.assign(reinterpret_cast<const char*>(&value), r->size); // little-endian: the low bytes
    } else if (kind == kDbKindSingle || kind == kDbKindDouble) {
        double value = std::strtod(text.c_str(), &end);
        bool number = !text.empty() && end != text.c_str() && *end == '\0';
        // 1e39 fits a double but not a single, so the single's own limit is tested as well.
        if (!number || errno == ERANGE || (kind == kDbKindSingle && std::fabs(value) > FLT_MAX)) {
            failure = Failure{"", kDbOk, "not a number " + name + " can hold: " + text};
            return false;
        }
        float single = static_cast<float>(value);
        if (kind == kDbKindSingle)
            bytes.assign(reinterpret_cast<const char*>(&single), sizeof single);
        else
            bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
    } else {
        // A length of 0 sets no limit here. The size counts bytes, which can be more than the
        // letters seen in a multi-byte code page.
        if (field.length > 0 && text.size() > field.length) {
            failure = Failure{"", kDbOk,
                              name + " holds at most " + std::to_string(field.length) +
                                  " characters, and \"" + text + "\" has " + std::to_string(text.size())};
            return false;
        }
        bytes = text;
    }
    status =
        f.FldPut(buffer_, static_cast<uint32_t>(index), static_cast<uint16_t>(bytes.size()), bytes.data());
    if (status != kDbOk) {
        failure = driver_.Fail("DB_FldPut", status);
        return false;
    }
    return true;
}

// May be called twice: the second call finds null handles and returns kDbOk. The field list stays.
DbStatus Table::Close() {
    DbStatus status = kDbOk;
    if (buffer_) driver_.Fn().RecBufClose(buffer_);
    if (table_) status = driver_.Fn().TblClose(table_);
    buffer_ = nullptr;
    table_ = nullptr;
    return status;
}

} // namespace dbhost
