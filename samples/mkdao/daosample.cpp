// The sample DAO database, made from one SQL script.
#include "daosample.h"

#include "classlib/dao.h"

namespace daosample {
namespace {

const char kScript[] =
    "CREATE TABLE Titles(Title TEXT(60), Pages SHORT, Published DATETIME, Price CURRENCY, InPrint BIT,"
    " Summary MEMO, Cover LONGBINARY, Rating DOUBLE, Weight SINGLE, Edition BYTE, TitleId INTEGER);"
    "INSERT INTO Titles VALUES('Structured Documents', 412, '1994-03-07', 39.95, 1,"
    " 'How markup separates content from its presentation, with worked examples.', x'89504E47', 4.5, 0.82, "
    "2, 1);"
    "INSERT INTO Titles VALUES('Tables in Print', 256, '1996-11-20', 24.5, 1,"
    " 'Setting tabular matter for books and reports.', NULL, 3.75, 0.51, 1, 2);"
    "INSERT INTO Titles VALUES('The Lost Appendix', NULL, NULL, 0, 0, NULL, NULL, NULL, NULL, NULL, 3);"
    "CREATE TABLE Authors(AuthorId INTEGER, Name TEXT(40), Born DATETIME, TitleId INTEGER);"
    "INSERT INTO Authors VALUES(1, 'Ada Marlow', '1948-05-02', 1);"
    "INSERT INTO Authors VALUES(2, 'Tomas Ek', '1960-09-14', 2);"
    "INSERT INTO Authors VALUES(3, 'Ines Duarte', '1971-01-30', 1);"
    "CREATE TABLE Reviews(TitleId INTEGER, Text MEMO);"
    "CREATE TABLE MSysObjects(Name TEXT(64), Type SHORT);";

} // namespace

std::string WriteSampleDatabase(const std::string& path) {
    std::string error;
    if (!DaoMakeDatabase(path.c_str(), kScript, &error))
        return error.empty() ? "cannot write " + path : error;
    return "";
}

} // namespace daosample
