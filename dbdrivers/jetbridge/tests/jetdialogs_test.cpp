// jetbridge's dialogs answered through the dialog responder: choosing a table when none is named,
// Cancel, a double click as OK, and naming a cell range that must open.
#include "classlib/dao.h"
#include "dbdriver.h"
#include "../jetdialogs.h"

#include "suite_test.h"
#include "win32/kernel.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives jetbridge's modal dialogs with no user present. SetUp binds the driver's functions into
// the inherited table, builds two small databases and opens a connection. A test then installs a
// dialog responder and makes a call that blocks on a dialog. The responder runs inside that call,
// reads and presses controls, and leaves what it saw in `caption` and the test's locals for checks
// once the call returns.
class JetDialogs : public ::testing::Test, protected DbDriverFunctions {
  protected:
    void SetUp() override {
        module = LoadLibraryA("jetbridge");
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(DbBindDriver(module, *this));
        // Zebra is created before Apple so that creation order differs from alphabetical order; a
        // sorted list would fail the order check.
        ASSERT_TRUE(DaoMakeDatabase("C:\\db\\pick.mdb",
                                    "CREATE TABLE Zebra(a TEXT); CREATE TABLE Apple(b TEXT);"
                                    "INSERT INTO Apple VALUES('x');"));
        ASSERT_TRUE(
            DaoMakeDatabase("C:\\db\\book.xls", "CREATE TABLE Range1(a TEXT); CREATE TABLE Sales(b TEXT);"));
        ASSERT_EQ(Init(&block, &connection), kDbOk);
        // Each message box is recorded as "caption: text" and answered with OK, so an error report
        // cannot block the test.
        standin::SetBoxResponder([this](const standin::ShownBox& b) {
            boxes.push_back(b.caption + ": " + b.text);
            return IDOK;
        });
    }
    void TearDown() override {
        // The box responder captures `this`, so it must be removed while the fixture still exists.
        standin::SetDialogResponder(nullptr);
        standin::SetBoxResponder(nullptr);
        // Exit is code inside the module, so it has to run before FreeLibrary.
        EXPECT_EQ(Exit(connection), kDbOk);
        FreeLibrary(module);
    }
    // Opens with an empty name; `act` answers the dialog that appears.
    DbStatus OpenChoosing(const char* path, const std::function<void(HWND, int round)>& act,
                          std::string& name) {
        int round = 0;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            caption = d.caption;
            // `act` sees rounds 0 to 5; a seventh dialog is cancelled, so one that keeps coming
            // back ends the test instead of looping forever.
            if (round > 5) return IDCANCEL;
            act(d.dialog, round++);
            return std::nullopt;
        });
        // The empty name is what makes the driver ask. The chosen name comes back in the same
        // buffer, which stays empty after Cancel.
        char nameBuf[kDbTableNameSize] = {};
        char connectBuf[64] = {};
        DbTable table = nullptr;
        DbStatus s = TblOpen(connection, path, nameBuf, connectBuf, nullptr, 0, &table);
        name = nameBuf;
        if (s == kDbOk) TblClose(table);
        return s;
    }
    // List boxes and combo boxes use different messages for the same job, so the caller passes the
    // pair. The get message carries no buffer size: entries must fit 80 bytes with their
    // terminator.
    static std::vector<std::string> Entries(HWND dlg, int id, UINT count, UINT get) {
        std::vector<std::string> out;
        HWND c = GetDlgItem(dlg, id);
        for (LRESULT i = 0; i < SendMessageA(c, count, 0, 0); ++i) {
            char buf[80] = {};
            SendMessageA(c, get, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    HMODULE module = nullptr;
    DbDriverBlock block{0, 0, 0, 0, 77};
    DbConnection connection = nullptr;
    std::string caption;
    std::vector<std::string> boxes;
};

TEST_F(JetDialogs, SelectTableListsTheTablesInTheDatabasesOrder) {
    std::vector<std::string> tables;
    std::string shown;
    std::string name;
    DbStatus s = OpenChoosing(
        "C:\\db\\pick.mdb",
        [&](HWND dlg, int) {
            tables = Entries(dlg, 1000, LB_GETCOUNT, LB_GETTEXT);
            char buf[MAX_PATH] = {};
            GetDlgItemTextA(dlg, 1001, buf, sizeof buf);
            shown = buf;
            EXPECT_EQ(SendDlgItemMessageA(dlg, 1000, LB_GETCURSEL, 0, 0), 0) << "the first is selected";
            // Moving from entry 0 to entry 1 shows that OK takes the current selection, not the
            // default: Apple, not Zebra.
            SendDlgItemMessageA(dlg, 1000, LB_SETCURSEL, 1, 0);
            standin::PressDialogButton(dlg, IDOK);
        },
        name);
    ASSERT_EQ(s, kDbOk);
    EXPECT_EQ(caption, "Select Table");
    EXPECT_EQ(tables, (std::vector<std::string>{"Zebra", "Apple"}));
    EXPECT_NE(shown.find("pick.mdb"), std::string::npos);
    EXPECT_EQ(name, "Apple");
}

TEST_F(JetDialogs, CancelGives140AndADoubleClickActsAsOk) {
    std::string name;
    EXPECT_EQ(OpenChoosing(
                  "C:\\db\\pick.mdb", [](HWND dlg, int) { standin::PressDialogButton(dlg, IDCANCEL); }, name),
              kDbCancelled);
    EXPECT_EQ(name, "");
    DbStatus s = OpenChoosing(
        "C:\\db\\pick.mdb",
        [](HWND dlg, int) {
            // This is the notification a list box sends its parent, with the control id in the low
            // word and the code in the high word. The selection is untouched, so the first entry,
            // Zebra, is opened.
            SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1000, LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1000)));
        },
        name);
    EXPECT_EQ(s, kDbOk);
    EXPECT_EQ(name, "Zebra");
}

// The data-access engine here reads no spreadsheets, so the dialog is run over a database of the
// same shape directly.
TEST_F(JetDialogs, ACellRangeMustOpenBeforeTheDialogEnds) {
    CDaoDatabase database;
    database.Open("C:\\db\\book.xls", FALSE, TRUE, "");
    CDaoRecordset recordset(&database);
    std::vector<std::string> ranges;
    std::string shown, name;
    int round = 0;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        caption = d.caption;
        // Only the first dialog is worked; a second would be cancelled, so both names must be
        // tried within one dialog.
        if (round++ > 0) return IDCANCEL;
        HWND dlg = d.dialog;
        ranges = Entries(dlg, 1002, CB_GETCOUNT, CB_GETLBTEXT);
        char buf[MAX_PATH] = {};
        GetDlgItemTextA(dlg, 1001, buf, sizeof buf);
        shown = buf;
        SetDlgItemTextA(dlg, 1002, "NoSuchRange");
        standin::PressDialogButton(dlg, IDOK);
        EXPECT_TRUE(IsWindow(dlg)) << "a name that does not open keeps the dialog";
        SetDlgItemTextA(dlg, 1002, "Sales");
        standin::PressDialogButton(dlg, IDOK);
        return std::nullopt;
    });
    ASSERT_TRUE(SelectCellRange(module, database, recordset, "C:\\db\\book.xls", name));
    EXPECT_EQ(caption, "Select Cell Range");
    EXPECT_EQ(shown, "C:\\db\\book.xls");
    EXPECT_EQ(ranges, (std::vector<std::string>{"Range1", "Sales"}));
    EXPECT_EQ(name, "Sales");
    EXPECT_FALSE(recordset.IsOpen()) << "the trial open is closed again";
    // Only the failed name raises a box; opening Sales adds none.
    ASSERT_EQ(boxes.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the box's caption.
    EXPECT_EQ(boxes[0].rfind("DAO Error: ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("NoSuchRange"), std::string::npos) << boxes[0];
    // Cancel.
    round = 0;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        standin::PressDialogButton(d.dialog, IDCANCEL);
        return std::nullopt;
    });
    EXPECT_FALSE(SelectCellRange(module, database, recordset, "C:\\db\\book.xls", name));
}

} // namespace
