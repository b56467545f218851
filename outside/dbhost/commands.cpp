// dbhost's commands: each loads the driver, asks for its information, connects, opens what it
// needs and closes everything in reverse order.
#include "commands.h"

#include "console.h"
#include "filterrun.h"
#include "host.h"
#include "records.h"

#include "win32/kernel.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>

namespace dbhost {

namespace {

// A whole file through the system's file calls (its path as the host gives it).
bool ReadWholeFile(const std::string& path, std::string& text) {
    // Opening only an existing file means that a mistyped path fails here and no empty file is
    // made; other programs may go on reading the file meanwhile.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char piece[8192];
    DWORD got = 0;
    bool ok = true;
    // The loop ends in two ways: a read that fails leaves ok false, while a read that succeeds
    // with 0 bytes is the end of the file and leaves ok true. An empty file is therefore a success
    // with empty text. After a failure text may hold the part read so far, so callers must look at
    // the result first.
    while ((ok = ReadFile(h, piece, sizeof piece, &got, nullptr) != FALSE) && got > 0)
        text.append(piece, got);
    CloseHandle(h);
    return ok;
}

} // namespace
namespace {

// Printed on out when help is asked for and on err after a mistake in the arguments. The names
// here must be kept in step with kCommands by hand, and so must the 63 characters of a table's
// name, which Tables works out from kDbTableNameSize.
const char kUsage[] =
    "usage: dbhost <driver> <command> [arguments]\n"
    "\n"
    "  <driver>   a driver by name (isambridge, keybridge, jetbridge) or by path\n"
    "\n"
    "commands:\n"
    "  info                                 name, kind and version of the driver\n"
    "  tables <folder>                      the tables in a folder, with their counts and fields\n"
    "                                       (those of a database as <database>|<table>)\n"
    "  fields <table>                       the fields of a table\n"
    "  dump <table> [-d <c>] [--no-header]  every record, one a line, fields separated by a tab\n"
    "                                       (or <c>)\n"
    "  find <table> <key> [--all] [-d <c>]  the record of a key: isambridge finds the whole key,\n"
    "                                       keybridge the first key that begins with <key> (with\n"
    "                                       --all, every key that begins so)\n"
    "  add <table> [--from <n>] <field>=<value>...\n"
    "                                       adds an index entry: a buffer filled from record <n>\n"
    "                                       (when given), then the values given; a value longer\n"
    "                                       than its field, or a number beyond it, is refused\n"
    "  delete <table> <key> | delete <table> --record <n>\n"
    "                                       removes the index entry of a key, or the one that\n"
    "                                       leads to record <n>\n"
    "  create <index file> <key length>     creates an empty index file\n"
    "  filter <table> <filter> [<layout>] <output> [--browser <code>]\n"
    "                                       runs an output filter (webemit.flt, pageemit.flt) over\n"
    "                                       every record of the table by the layout file (without\n"
    "                                       one, an HTML page with a table of every field), into\n"
    "                                       the output file;\n"
    "                                       with --browser, hands the file on to a web browser\n"
    "\n"
    "A record number <n> is the record an index entry leads to: a record of isambridge's data\n"
    "file, keybridge's \"Record Number\".\n"
    "\n"
    "A layout is lines of text with {KEYWORD} or {KEYWORD:text} macros and [Field name] values;\n"
    "\\{ \\[ \\\\ and \\xHH stand for a brace, a bracket, a backslash and any byte. Every line ends\n"
    "with CR LF, except one ending in a backslash. The lines before a line \"@record\" are written\n"
    "once, those up to \"@end\" for each record, the rest once at the end. A layout is text in code\n"
    "page 1252 or in UTF-8 (whose characters must have a place in code page 1252).\n"
    "\n"
    "Paths may be system paths (C:\\dir\\TERMS.DAT) or host paths. A <table> in a database that holds\n"
    "several tables is written <database>|<table> (jetbridge: \"PUBS.MDB|Authors\"); a host passes\n"
    "at most 63 characters of a table's name.\n";

// Run makes one of these per call and passes it by reference to the command. Run fills the first
// three members by position, so their order matters; the others keep the defaults given here
// unless an option changes them. The commands' Table objects refer to the driver, which outlives
// them because they are locals of the command while the context belongs to Run.
struct Context {
    Driver driver;
    std::ostream& out;
    std::ostream& err;
    std::string delimiter = "\t";
    bool header = true;
    std::string line = {}; // a row's text, kept from row to row
};

// Prints the failure and gives exit code 1, so that a command can end with "return Report(...)". A
// failure with an empty function name comes from the host itself, and then only its text is shown,
// without a status.
int Report(Context& c, const Failure& failure) {
    c.err << "dbhost: ";
    if (!failure.function.empty()) c.err << failure.function << " failed with " << failure.status << ": ";
    // A second line says what to do about it.
    for (size_t start = 0, end; start <= failure.text.size(); start = end + 1) {
        // The min turns "no more line breaks" into the end of the text. For "a\nb" the first round
        // prints "a" and sets start to 2, the second prints "dbhost: b" and sets start to 4, past
        // the size of 3, which ends the loop. Because start may equal the size, an empty text
        // still ends its line.
        end = std::min(failure.text.find('\n', start), failure.text.size());
        c.err << (start ? "dbhost: " : "") << failure.text.substr(start, end - start) << "\n";
    }
    return 1;
}

// Exit code 2 marks a command that was called wrongly, as against the 1 of Report for one that was
// tried and failed.
int Usage(Context& c, const std::string& problem) {
    c.err << "dbhost: " << problem << "\n\n" << kUsage;
    return 2;
}

// Connects the driver and opens the named table; false, with the failure, when either fails.
bool ConnectAndOpen(Context& c, Table& table, const std::string& name, Failure& failure) {
    // The table is opened only once the connection stands, so failure describes the first of the
    // two steps that went wrong.
    return c.driver.Connect(failure) && table.Open(name, failure);
}

// A value as delimited text: quoted when it holds the delimiter, a quote or a line break.
void AppendValue(std::string& line, const std::string& value, const std::string& delimiter) {
    // The search goes by the value's length and not by a terminator, so a zero byte inside a value
    // does not hide a quote or line break after it.
    auto holds = [&value](char c) { return std::memchr(value.data(), c, value.size()) != nullptr; };
    if (!holds('"') && !holds('\r') && !holds('\n') && value.find(delimiter) == std::string::npos) {
        line += value;
        return;
    }
    line += '"';
    // Copies up to the next quote, then writes that quote twice. For a"b the first round adds a
    // and two quotes and sets start to 2, the second adds b and sets start to 4, which gives
    // "a""b". When the value ends in a quote, start equals the size for one last round, which adds
    // an empty piece; append allows that position.
    for (size_t start = 0; start <= value.size();) {
        size_t quote = std::min(value.find('"', start), value.size());
        line.append(value, start, quote - start);
        if (quote < value.size()) line += "\"\"";
        start = quote + 1;
    }
    line += '"';
}

// A row goes out in one piece.
void WriteRow(Context& c, const std::vector<std::string>& values) {
    // The buffer belongs to the context so that its memory can serve the next row again; it has to
    // be emptied first, or the last row would be repeated in front of this one.
    c.line.clear();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) c.line += c.delimiter;
        AppendValue(c.line, values[i], c.delimiter);
    }
    c.line += '\n';
    // Written by length, so zero bytes in a value reach the output and do not cut the row short.
    c.out.write(c.line.data(), static_cast<std::streamsize>(c.line.size()));
}

// The names go through WriteRow, so a field name holding the delimiter is quoted just as a value
// would be. Nothing is written after --no-header.
void WriteHeader(Context& c, const Table& table) {
    if (!c.header) return;
    std::vector<std::string> names;
    for (const FieldInfo& f : table.Fields())
        names.push_back(f.name);
    WriteRow(c, names);
}

// The row is written only after the whole record was read, so a failed read leaves no half row in
// the output. The caller owns values and can pass the same vector for each record.
bool WriteCurrent(Context& c, Table& table, std::vector<std::string>& values, Failure& failure) {
    if (!table.ReadRecord(values, failure)) return false;
    WriteRow(c, values);
    return true;
}

// The switch goes by the kind that DbFieldKindOf makes of the type, but an unknown kind is shown
// with the type's own number, so that the user still sees what the driver gave.
std::string TypeName(uint16_t type) {
    switch (DbFieldKindOf(type)) {
    case kDbKindText:
        return "text";
    case kDbKindCurrency:
        return "currency";
    case kDbKindDate:
        return "date";
    case kDbKindBoolean:
        return "boolean";
    case kDbKindMemo:
        return "memo";
    case kDbKindLongBinary:
        return "long binary";
    case kDbKindByte:
        return "byte";
    case kDbKindLong:
        return "long";
    case kDbKindInteger:
        return "integer";
    case kDbKindSingle:
        return "single";
    case kDbKindDouble:
        return "double";
    default:
        return "type " + std::to_string(type);
    }
}

// Two fields come out as, for example, "Name (text 30), Born (date 8)": the type's word and the
// length the driver states for the field.
std::string FieldList(const Table& table) {
    std::string list;
    for (const FieldInfo& f : table.Fields()) {
        if (!list.empty()) list += ", ";
        list += f.name + " (" + TypeName(f.type) + " " + std::to_string(f.length) + ")";
    }
    return list;
}

// The whole text must be used up: "12x" is refused because strtol stops at the x. An empty text
// needs its own test, since strtol then stops at the terminator just as after a good number. Signs
// and leading spaces are accepted and a number too large for a long is not reported here, so
// callers check the range themselves.
bool ParseNumber(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// A record number: 1 and up, as far as a record position of the interface goes.
bool ParseRecordNumber(const std::string& text, uint32_t& number) {
    // The range test comes before the cast, so "0" and "-3" are refused and do not turn into some
    // large unsigned number. When the result is false, number keeps its old value.
    long value = 0;
    if (!ParseNumber(text, value) || value < 1 || value > INT32_MAX) return false;
    number = static_cast<uint32_t>(value);
    return true;
}

// A find that found nothing, with what the key was looked for as.
Failure NotFound(Context& c, const std::string& table, const std::string& key, DbStatus status) {
    // The driver's own text comes first. Only the two indexed-file kinds get an addition, because
    // they differ in what a key matches: a beginning for one, the whole key for the other.
    Failure failure = c.driver.Fail("DB_FldFind", status);
    if (c.driver.Kind() == kDbKindKeyTables)
        failure.text += ": no key of " + table + " begins with \"" + key + "\"";
    else if (c.driver.Kind() == kDbKindDictionary)
        failure.text += ": " + table + " has no key \"" + key + "\" (isambridge finds whole keys)";
    return failure;
}

// Case-insensitive match of a name with a pattern of '*' and '?'.
bool Matches(const char* pattern, const char* name) {
    // The pattern has to cover the whole name, so when it runs out the name must have run out too.
    if (*pattern == '\0') return *name == '\0';
    // A star either stands for nothing, and the rest of the pattern is tried here, or takes one
    // character and is tried again on the next. With "*.dbf" and "A.DBF" the star takes the A,
    // then ".dbf" matches ".DBF" whatever the case.
    if (*pattern == '*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
    // This test has to stand before the next one, or a '?' would match the terminator and the
    // recursion would run past the end of the name.
    if (*name == '\0') return false;
    bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                       std::tolower(static_cast<unsigned char>(*name));
    return same && Matches(pattern + 1, name + 1);
}

// The file filter a driver gives after its display name ("DAO Database|*.dbf;*.db"); every
// file when it gives none.
std::vector<std::string> FilterOf(const std::string& info) {
    // "DAO Database|*.dbf;*.db" gives "*.dbf" and "*.db". Empty pieces between semicolons are
    // dropped. A bar with nothing after it gives an empty list, which matches no file, unlike a
    // missing bar, which gives "*".
    std::vector<std::string> patterns;
    size_t bar = info.find('|');
    if (bar == std::string::npos) return {"*"};
    std::string list = info.substr(bar + 1);
    for (size_t start = 0; start <= list.size();) {
        size_t semi = std::min(list.find(';', start), list.size());
        if (semi > start) patterns.push_back(list.substr(start, semi - start));
        start = semi + 1;
    }
    return patterns;
}

// --- commands -------------------------------------------------------------------------------

int Info(Context& c, const std::vector<std::string>&) {
    std::string name;
    int16_t kind = 0, version = 0;
    c.driver.Info(name, kind, version);
    // The high byte is the number before the point and the low byte the two digits after it:
    // 0x0205 prints as 2.05 and 0x0114 as 1.20.
    char versionText[16];
    std::snprintf(versionText, sizeof versionText, "%d.%02d", version >> 8, version & 0xFF);
    // The indexed-file drivers give no name (nor a file filter): the host then has none to show.
    c.out << "name: " << (name.empty() ? "(none given)" : name) << "\nkind: " << kind
          << "\nversion: " << versionText << "\n";
    return 0;
}

// Works in two passes: the folder is searched to its end and the names are sorted, and only then
// is the driver connected and each file tried. A file or table that does not open does not make
// the command fail; the exit code is still 0.
int Tables(Context& c, const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage(c, "tables takes a folder");
    std::string folder = args[0];
    // A separator is added only where one is lacking, because the folder is put directly in front
    // of file names below. An empty folder stays empty, so the search is for "*" in the current
    // directory and not in the root.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
    std::string name;
    int16_t kind, version;
    c.driver.Info(name, kind, version);
    // The driver's name is passed whole, since the file filter is the part of it after the bar.
    std::vector<std::string> patterns = FilterOf(name);
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return Report(c, Failure{"", 0, "no such folder: " + args[0]});
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        for (const std::string& p : patterns)
            if (Matches(p.c_str(), found.cFileName)) {
                files.push_back(found.cFileName);
                // One matching pattern is enough; without the break a file that fits two patterns
                // would be listed twice.
                break;
            }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // The system promises no order for the files it finds, so they are sorted to give the same
    // list each time.
    std::sort(files.begin(), files.end());
    Failure failure;
    if (!c.driver.Connect(failure)) return Report(c, failure);
    // isambridge counts the keys of a dictionary's index, several of which may lead to one record.
    const char* counted = kind == kDbKindDictionary ? " keys" : " records";
    auto write = [&](const std::string& name, const Table& table, const std::string& note) {
        c.out << name << c.delimiter << table.RecordCount() << counted << c.delimiter << FieldList(table);
        if (!note.empty()) c.out << c.delimiter << "(" << note << ")";
        c.out << "\n";
    };
    // A file is a table of this driver when the driver opens it. A database of several tables
    // has the driver ask which one: the host lists every table it offers, each then opened by
    // its name as a host passes it, and says why when one does not open that way.
    for (const std::string& file : files) {
        Table table(c.driver);
        // Each file gets a Table of its own. The tables offered are looked at whether or not the
        // open succeeded, since a database with several tables does not open by its file name
        // alone. A file that neither opens nor offers a table is left out without a message.
        bool opened = table.Open(folder + file, failure);
        if (opened) write(file, table, "");
        const std::vector<std::string>& offered = table.Offered();
        for (size_t i = 0; i < offered.size(); ++i) {
            // One place of the name's buffer is kept for the terminator, so a name of 70
            // characters is tried by its first 63.
            std::string name = offered[i].substr(0, kDbTableNameSize - 1);
            // A note goes with a table that does open, as a remark at the end of its line; a text
            // in unreachable means that the open is not tried at all.
            std::string note, unreachable;
            if (offered[i].size() > name.size())
                note = "its name has " + std::to_string(offered[i].size()) +
                       " characters; a host passes the first " + std::to_string(name.size()) +
                       ", which name it";
            else if (name.find('?') != std::string::npos)
                note = "a ? in its name may stand for a character that code page 1252 lacks";
            // A shortened name is ambiguous as soon as another table, before or after it, begins
            // with the same characters in either case. Equal full names count only against a table
            // earlier in the list (j < i), so the first of two namesakes is still opened and only
            // the later one is refused. The loop stops at the first reason found.
            for (size_t j = 0; j < offered.size() && unreachable.empty(); ++j) {
                if (j == i) continue;
                std::string other = offered[j].substr(0, name.size());
                if (offered[i].size() > name.size() && lstrcmpiA(other.c_str(), name.c_str()) == 0)
                    unreachable = "its name has " + std::to_string(offered[i].size()) +
                                  " characters and a host "
                                  "passes the first " +
                                  std::to_string(name.size()) +
                                  ", with which another table's "
                                  "name begins too";
                else if (j < i && offered[j] == offered[i])
                    unreachable = "its name reads the same as another table's before it here";
            }
            if (!unreachable.empty()) {
                c.out << file << "|" << name << c.delimiter << "cannot be opened by name: " << unreachable
                      << "; rename one of them in the database\n";
                // Such a name could lead to the other table, whose count and fields would then be
                // listed under this one, so it is not opened.
                continue;
            }
            // A second Table is used so that the list held by the first, which this loop is still
            // walking, stays as it is. If the open fails, only the first line of the failure is
            // shown, to keep one table to one line.
            Table named(c.driver);
            if (named.Open(folder + file + "|" + name, failure))
                write(file + "|" + name, named, note);
            else
                c.out << file << "|" << name << c.delimiter
                      << "cannot be opened: " << failure.text.substr(0, failure.text.find('\n')) << "\n";
        }
    }
    return 0;
}

int Fields(Context& c, const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage(c, "fields takes a table");
    Failure failure;
    Table table(c.driver);
    if (!ConnectAndOpen(c, table, args[0], failure)) return Report(c, failure);
    for (const FieldInfo& f : table.Fields())
        c.out << f.name << c.delimiter << TypeName(f.type) << c.delimiter << f.length << "\n";
    return 0;
}

int Dump(Context& c, const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage(c, "dump takes a table");
    Failure failure;
    Table table(c.driver);
    if (!ConnectAndOpen(c, table, args[0], failure)) return Report(c, failure);
    WriteHeader(c, table);
    const DbDriverFunctions& f = c.driver.Fn();
    std::vector<std::string> values;
    // The first move and the later ones share the loop's test, so an empty table simply never
    // enters the body.
    DbStatus status = f.RecFirst(table.Handle());
    for (; status == kDbOk; status = f.RecNext(table.Handle()))
        if (!WriteCurrent(c, table, values, failure)) return Report(c, failure);
    // The end of the table (or an empty one) is not a failure.
    if (status != kDbNoNextRecord && status != kDbNoFirstRecord)
        return Report(c, c.driver.Fail("DB_RecNext", status));
    // The close can still fail after every row has gone out, and the exit code then says so.
    return table.Close() == kDbOk ? 0 : 1;
}

// "--all" may stand anywhere among the arguments; it is taken out before the others are counted.
int Find(Context& c, const std::vector<std::string>& args) {
    bool all = std::find(args.begin(), args.end(), "--all") != args.end();
    std::vector<std::string> rest;
    for (const std::string& a : args)
        if (a != "--all") rest.push_back(a);
    if (rest.size() != 2) return Usage(c, "find takes a table and a key");
    Failure failure;
    Table table(c.driver);
    if (!ConnectAndOpen(c, table, rest[0], failure)) return Report(c, failure);
    const DbDriverFunctions& f = c.driver.Fn();
    const std::string& key = rest[1];
    // The interface takes a 16-bit length. Without the limit a key of 65536 bytes would be passed
    // as length 0; with it, a longer key is cut to its first 65535 bytes.
    auto length = static_cast<uint16_t>(std::min<size_t>(key.size(), 0xFFFF));
    DbStatus status = f.FldFind(table.Handle(), key.data(), length, 1);
    if (status != kDbOk) return Report(c, NotFound(c, rest[0], key, status));
    // The header waits until a key was found, so a search without a result writes nothing to the
    // output.
    WriteHeader(c, table);
    std::vector<std::string> values, previous;
    if (!table.ReadRecord(values, failure)) return Report(c, failure);
    WriteRow(c, values);
    // Further finds go on from the current key; a driver whose finds do not step (exact keys)
    // finds the same record again, which ends the walk.
    while (all && f.FldFind(table.Handle(), key.data(), length, 2) == kDbOk) {
        // The last row is kept by swapping instead of copying, to be compared with the one read
        // next.
        previous.swap(values);
        if (!table.ReadRecord(values, failure)) return Report(c, failure);
        if (values == previous) break;
        WriteRow(c, values);
    }
    return 0;
}

// Puts the table on the record that `number` names: for the indexed-file drivers the index entry
// that carries that record number (the only one, unless `first` takes the first of several);
// for another driver the record at that place. False, with the failure, when there is none.
bool GotoRecord(Context& c, Table& table, const std::string& path, uint32_t number, bool first,
                Failure& failure) {
    // The caller's number is a record number, while RecGoto takes a place. For the indexed-file
    // kinds the index file is searched for entries with that number and the place of the entry
    // found is used; for the other kinds the two are the same.
    const int16_t kind = c.driver.Kind();
    uint32_t place = number;
    if (kind == kDbKindKeyTables || kind == kDbKindDictionary) {
        std::vector<EntryOfRecord> entries;
        std::string error;
        if (!EntriesOfRecord(IndexFileOf(path, kind), number, entries, error))
            return failure = Failure{"", kDbOk, error}, false;
        if (entries.empty())
            return failure =
                       Failure{"", kDbOk, "no key of " + path + " leads to record " + std::to_string(number)},
                   false;
        // Add passes first as true, because any entry of the record will do to fill its buffer.
        // Delete passes false: with several keys on one record it must not pick one itself, so the
        // keys are listed and the user has to name one.
        if (entries.size() > 1 && !first) {
            std::string keys;
            for (const EntryOfRecord& e : entries)
                keys += (keys.empty() ? "\"" : ", \"") + e.key + "\"";
            return failure = Failure{"", kDbOk,
                                     std::to_string(entries.size()) + " keys lead to record " +
                                         std::to_string(number) + " (" + keys + "): delete one by its key"},
                   false;
        }
        // The list cannot be empty here, and it holds more than one entry only when the caller
        // accepted the first.
        place = entries.front().place;
    }
    DbStatus status = c.driver.Fn().RecGoto(table.Handle(), place);
    if (status != kDbOk) return failure = c.driver.Fail("DB_RecGoto", status), false;
    return true;
}

int Add(Context& c, const std::vector<std::string>& args) {
    if (args.empty()) return Usage(c, "add takes a table");
    Failure failure;
    Table table(c.driver);
    if (!ConnectAndOpen(c, table, args[0], failure)) return Report(c, failure);
    const DbDriverFunctions& f = c.driver.Fn();
    // Fields that are not given on the command line must not carry leftovers into the new entry,
    // so the buffer is emptied before any argument is used.
    f.RecBufEmpty(table.Buffer());
    // Arguments take effect from left to right. As --from fills the whole buffer from a record, it
    // belongs before the values that are to differ from that record.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--from") {
            uint32_t from = 0;
            if (i + 1 >= args.size() || !ParseRecordNumber(args[i + 1], from))
                return Usage(c, "--from takes a record number from 1 to " + std::to_string(INT32_MAX));
            if (!GotoRecord(c, table, args[0], from, true, failure)) return Report(c, failure);
            if (DbStatus status = f.RecGet(table.Handle(), table.Buffer()); status != kDbOk)
                return Report(c, c.driver.Fail("DB_RecGet", status));
            ++i;
            continue;
        }
        // The split is at the first '=', so "Note=a=b" puts "a=b" into Note, and "Note=" gives an
        // empty value.
        size_t eq = args[i].find('=');
        if (eq == std::string::npos) return Usage(c, "values are given as <field>=<value>: " + args[i]);
        if (!table.PutField(args[i].substr(0, eq), args[i].substr(eq + 1), failure))
            return Report(c, failure);
    }
    // Until this call only the buffer was changed, so a bad argument or a refused value earlier on
    // adds nothing to the table.
    DbStatus status = f.RecInsert(table.Handle(), table.Buffer());
    if (status != kDbOk) return Report(c, c.driver.Fail("DB_RecInsert", status));
    c.out << "added\n";
    return 0;
}

int Delete(Context& c, const std::vector<std::string>& args) {
    if (args.size() != 2 && !(args.size() == 3 && args[1] == "--record"))
        return Usage(c, "delete takes a table and a key, or a table and --record <n>");
    uint32_t record = 0;
    // The number is checked before the driver connects, so a mistyped one never gets near the
    // table.
    if (args.size() == 3 && !ParseRecordNumber(args[2], record))
        return Usage(c, "--record takes a record number from 1 to " + std::to_string(INT32_MAX));
    Failure failure;
    Table table(c.driver);
    if (!ConnectAndOpen(c, table, args[0], failure)) return Report(c, failure);
    const DbDriverFunctions& f = c.driver.Fn();
    if (args.size() == 3) {
        if (!GotoRecord(c, table, args[0], record, false, failure)) return Report(c, failure);
    } else {
        const std::string& key = args[1];
        DbStatus status = f.FldFind(table.Handle(), key.data(),
                                    static_cast<uint16_t>(std::min<size_t>(key.size(), 0xFFFF)), 1);
        if (status != kDbOk) return Report(c, NotFound(c, args[0], key, status));
    }
    // RecDelete is given no key or number: it works on the record where GotoRecord or the find
    // left the table. That is why both branches above must return when they fail, or some other
    // current record would be the one deleted.
    if (DbStatus status = f.RecDelete(table.Handle()); status != kDbOk)
        return Report(c, c.driver.Fail("DB_RecDelete", status));
    c.out << "deleted\n";
    return 0;
}

int Create(Context& c, const std::vector<std::string>& args) {
    long keyLength = 0;
    if (args.size() != 2 || !ParseNumber(args[1], keyLength) || keyLength < 1 || keyLength > 255)
        return Usage(c, "create takes an index file and a key length of 1 to 255");
    DbTableDef definition{};
    // The name is copied without a terminator, and the zeroed definition supplies it. A name as
    // long as the array would leave no zero behind it, hence >= and not >.
    if (args[0].size() >= sizeof definition.fileName) return Usage(c, "the index file's name is too long");
    std::memcpy(definition.fileName, args[0].data(), args[0].size());
    // The one field carries nothing but the key length, which the test above keeps within 1 to
    // 255. The definition only points to it, so it has to live until TblCreate returns.
    DbFieldDesc field{};
    field.length = static_cast<uint16_t>(keyLength);
    definition.fields = &field;
    Failure failure;
    if (!c.driver.Connect(failure)) return Report(c, failure);
    DbStatus status = c.driver.Fn().TblCreate(c.driver.Connection(), &definition);
    if (status != kDbOk) return Report(c, c.driver.Fail("DB_TblCreate", status));
    c.out << "created\n";
    return 0;
}

// The host's sequence for a filter: information and set-up, then one run (initialise, macros
// and text, post-process, close), then the hand-on when asked for.
int RunFilter(Context& c, const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    std::string browser;
    bool handOn = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Without a code after it, --browser is kept as an ordinary argument and counts as one in
        // the test below. handOn is separate from the text so that an empty code still asks for
        // the hand-on.
        if (args[i] == "--browser" && i + 1 < args.size()) {
            browser = args[++i];
            handOn = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() != 3 && rest.size() != 4)
        return Usage(c, "filter takes a table, a filter, a layout file (or none) and an output file");
    // Only with four arguments is the third one a layout; the output file is the last in both
    // forms.
    bool ownLayout = rest.size() == 4;
    Layout layout;
    std::string error;
    if (ownLayout) {
        std::string text;
        if (!ReadWholeFile(rest[2], text))
            return Report(c, Failure{"", 0, "cannot read the layout " + rest[2]});
        // The text is brought into the code page first, because the parser and the filter work on
        // its bytes. Mistakes in the layout are reported before the filter is loaded or the table
        // opened.
        if (!TextInCodePage(text, error)) return Report(c, Failure{"", 0, rest[2] + ": " + error});
        if (!ParseLayout(text, layout, error)) return Report(c, Failure{"", 0, rest[2] + ": " + error});
    }

    Filter filter;
    if (!filter.Load(rest[1], error)) return Report(c, Failure{"", 0, error});
    // Web() is null for a filter that is not the HTML one. The hand-on at the end uses the pointer
    // without another test and relies on this one.
    if (handOn && !filter.Web()) return Usage(c, "--browser is for the HTML filter");
    c.out << "filter: " << filter.Name() << "\n";
    c.out << "tags:";
    for (const std::string& tag : filter.PaletteTags())
        c.out << " " << tag;
    c.out << "\n";

    Failure failure;
    Table table(c.driver);
    if (!ConnectAndOpen(c, table, rest[0], failure)) return Report(c, failure);
    // The page's own values: the table's name and its field names, handed over as data.
    std::string databaseFile, tableName;
    SplitTablePath(rest[0], databaseFile, tableName);
    // A path without "|" names no table, so the file's own name is used: C:\dir\TERMS.DAT gives
    // TERMS.DAT. When there is no separator, find_last_of gives npos, and npos + 1 is 0, which
    // takes the whole path.
    if (tableName.empty()) tableName = databaseFile.substr(databaseFile.find_last_of("/\\") + 1);
    std::map<std::string, std::string> pageValues = {{"#table", tableName}};
    // The names stand in the order of the driver's fields, so the name at i belongs to the value
    // at i of each record; "#0" is the first field's name.
    std::vector<std::string> names;
    for (const FieldInfo& field : table.Fields())
        names.push_back(field.name);
    for (size_t i = 0; i < names.size(); ++i)
        pageValues["#" + std::to_string(i)] = names[i];
    // The default layouts are made from the field names, so they can only be built once the table
    // is open.
    if (!ownLayout) layout = filter.Web() ? DefaultLayout(names) : DefaultTaggedLayout(names);

    // The records go to the filter one at a time, as the table gives them.
    const DbDriverFunctions& f = c.driver.Fn();
    // Counts the records for the closing message and also tells the first move, which needs
    // RecFirst, from the later ones.
    size_t written = 0;
    std::vector<std::string> values;
    // False alone means the end of the records, while false with a text in why means a failure.
    // The failure is also kept outside the lambda, so that the driver's function and status can be
    // reported after the run.
    auto next = [&](std::map<std::string, std::string>& fields, std::string& why) {
        DbStatus moved = written == 0 ? f.RecFirst(table.Handle()) : f.RecNext(table.Handle());
        // The end of the table (or an empty one) is not a failure.
        if (moved == kDbNoNextRecord || moved == kDbNoFirstRecord) return false;
        if (moved != kDbOk) failure = c.driver.Fail(written == 0 ? "DB_RecFirst" : "DB_RecNext", moved);
        if (moved != kDbOk || !table.ReadRecord(values, failure)) return why = failure.text, false;
        // Swapping hands over the text without copying it, which may be done because values is
        // read anew for the next record.
        for (size_t i = 0; i < values.size() && i < names.size(); ++i)
            fields[names[i]].swap(values[i]);
        ++written;
        return true;
    };
    std::string output = rest.back();
    std::vector<std::string> warnings;
    // When a driver call stopped the run, its failure is reported rather than the filter's error,
    // as it names the function and the status.
    if (!filter.Run(output, layout, next, pageValues, warnings, error))
        return Report(c, failure.status != kDbOk ? failure : Failure{"", 0, error});
    if (table.Close() != kDbOk) return 1;
    // A page the filter could not write as the layout asked is not a success.
    for (const std::string& warning : warnings)
        c.err << "dbhost: warning: " << warning << "\n";
    // Every warning has been printed by now. Ending here also keeps an incomplete page from being
    // handed to the browser.
    if (!warnings.empty()) return Report(c, Failure{"", 0, "the output is incomplete: " + output});
    c.out << "written: " << written << " records to " << output << "\n";
    if (handOn) {
        bool shown = filter.Web()->ToDTPEx(nullptr, browser.c_str(), output.c_str()) == 1;
        c.out << (shown ? "shown\n" : "not shown\n");
        if (!shown) return 1;
    }
    return 0;
}

using Command = int (*)(Context&, const std::vector<std::string>&);

// The lookup is exact, case included. The commands share one signature and get only the arguments
// left after the common options, without the driver and command names.
const std::map<std::string, Command> kCommands = {
    {"info", &Info}, {"tables", &Tables}, {"fields", &Fields}, {"dump", &Dump},        {"find", &Find},
    {"add", &Add},   {"delete", &Delete}, {"create", &Create}, {"filter", &RunFilter},
};

} // namespace

// Gives the exit code: 0 for success, 1 for a failure, 2 for wrong usage. Help is recognised only
// as the first argument and needs no driver.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    Context c{Driver(), out, err};
    if (args.size() < 2) return Usage(c, "a driver and a command are needed");
    // The command is looked up before the driver is loaded, so a mistyped command is answered
    // without touching any driver.
    auto command = kCommands.find(args[1]);
    if (command == kCommands.end()) return Usage(c, "no such command: " + args[1]);

    // Options every command takes; the rest are the command's own.
    std::vector<std::string> rest;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "-d" && i + 1 < args.size()) {
            // The two characters \t stand for a tab, which is awkward to type in a shell; anything
            // else is taken as it is and may be longer than one character. A -d at the very end
            // has no value and is passed on as an ordinary argument.
            c.delimiter = args[++i] == "\\t" ? "\t" : args[i];
        } else if (args[i] == "--no-header") {
            c.header = false;
        } else {
            rest.push_back(args[i]);
        }
    }
    // An empty text is found at the start of every value, so AppendValue would quote them all,
    // with nothing between the fields.
    if (c.delimiter.empty()) return Usage(c, "the delimiter is empty");
    std::string error;
    if (!c.driver.Load(args[0], error)) return Report(c, Failure{"", 0, error});
    // The host asks every driver for its name, kind and version before anything else.
    std::string name;
    int16_t kind, version;
    c.driver.Info(name, kind, version);
    return command->second(c, rest);
}

} // namespace dbhost
