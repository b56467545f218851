#include "fontmap-private.h"
#include "fontmap.h"
#include "fonts_test.h"

#include "suite_test.h"

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The names of kept tables that the boxes shown since the last clear told of.
std::vector<std::string> TablesKeptSaid() {
    std::vector<std::string> names;
    for (const standin::ShownBox& box : standin::ShownBoxes()) {
        size_t at = box.text.find("kept as ");
        if (at != std::string::npos)
            names.push_back(box.text.substr(at + 8, box.text.find(',', at) - at - 8));
    }
    return names;
}

} // namespace

TEST_F(FontsTest, MappingTablesStartFromTheResourcesAndReadBack) {
    ASSERT_EQ(MemInit(), 1);
    std::string path = suite_test::MakeTempFolder("fmmaptab") + "/fontmap.tbl";
    FontMapTable* table = FMMapTableCreate();
    ASSERT_EQ(FMMapTableFromResources(table), 1);
    EXPECT_EQ(FMMapTableMappingCount(table), 1);
    EXPECT_EQ(FMMapTableAliasCount(table), 1);
    EXPECT_EQ(FMMapTableModified(table), 1);
    EXPECT_EQ(FMMapTableAddMapping(table, "  Futura  ", "DejaVu Sans", 2), 0);
    EXPECT_EQ(FMMapTableAddMapping(table, "Futura", "Arial", 2), kListAlreadyMapped);
    EXPECT_EQ(FMMapTableAddMapping(table, "   ", "Arial", 2), kListEmptyName);
    EXPECT_EQ(FMMapTableAddMapping(table, "Optima", "", 2), kListEmptyName);
    EXPECT_EQ(FMMapTableAddMapping(table, "Optima", "", 0), 0); // the table's default needs no name
    ASSERT_EQ(FMMapTableWrite(table, path.c_str()), 1);

    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 200u + 92 + 3 * 129 + 92 + 128);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x1204);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 0x1002);
    EXPECT_EQ(bytes[8], 20);
    EXPECT_EQ(bytes[12], 200);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[30])), "DejaVu Serif Regular");
    EXPECT_EQ(bytes[28], 30); // penalty limit

    FontMapTable* again = FMMapTableCreate();
    ASSERT_EQ(FMMapTableRead(again, path.c_str()), 1);
    EXPECT_EQ(FMMapTableMappingCount(again), 3);
    EXPECT_EQ(FMMapTableAliasCount(again), 1);
    EXPECT_EQ(FMMapTableModified(again), 0);
    EXPECT_EQ(FMMapTableAddMapping(again, "Futura", "Arial", 2), kListAlreadyMapped);

    // Damaged copies are refused and leave the table as it was.
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
        size_t truncate;
    } damages[] = {{"magic", 0, 0x05, 0},
                   {"version", 2, 0x03, 0},
                   {"record size", 200 + 8, 0x80, 0},
                   {"used beyond allocated", 200 + 12, 0x7F, 0},
                   {"truncated", 0, 0, bytes.size() - 10},
                   {"alias list offset", 16, 0xFF, 0}};
    for (const Damage& d : damages) {
        std::vector<uint8_t> copy = bytes;
        if (d.truncate)
            copy.resize(d.truncate);
        else
            copy[d.at] = d.value;
        WriteAll(path, copy);
        EXPECT_EQ(FMMapTableRead(again, path.c_str()), 0) << d.what;
        EXPECT_EQ(FMMapTableMappingCount(again), 3) << d.what;
    }
    FMMapTableFree(table);
    FMMapTableFree(again);
    MemTerm();
}

// A table that no longer reads (a count past its end, a cut file) is kept beside the new one
// under a name of its own, an earlier copy is never replaced, and the user hears of it once.
TEST_F(FontsTest, ADamagedMappingTableIsKeptBeforeTheDefaultsAreWritten) {
    ASSERT_EQ(MemInit(), 1);
    std::string path = suite_test::MakeTempFolder("fmdamaged") + "/fontmap.tbl";
    FontMapTable* table = FMMapTableCreate();
    ASSERT_EQ(FMMapTableFromResources(table), 1);
    ASSERT_EQ(FMMapTableAddMapping(table, "Futura", "DejaVu Sans", 2), 0);
    ASSERT_EQ(FMMapTableWrite(table, path.c_str()), 1);
    FMMapTableFree(table);
    const std::vector<uint8_t> good = ReadAll(path);
    std::vector<uint8_t> cut(good.begin(), good.end() - 10), countPastEnd = good;
    countPastEnd[200 + 12] = 0x7F; // records used in block 0, beyond those allocated

    struct Case {
        const std::vector<uint8_t>& bytes;
        const char* keptAs;
    } cases[] = {{cut, ".damaged"}, {countPastEnd, ".damaged2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keptAs);
        WriteAll(path, c.bytes);
        standin::ClearUserRecords();
        FontMapDb* db = nullptr;
        ASSERT_EQ(FMMapDbCreate(&db, path.c_str(), 0), 0);
        EXPECT_EQ(ReadAll(path + c.keptAs), c.bytes);
        FontMapTable* now = FMMapTableCreate();
        EXPECT_EQ(FMMapTableRead(now, path.c_str()), 1) << "the defaults are written";
        EXPECT_EQ(FMMapTableMappingCount(now), 1);
        FMMapTableFree(now);
        EXPECT_EQ(TablesKeptSaid(), std::vector<std::string>{path + c.keptAs});
        EXPECT_EQ(FMMapDbDestroy(db, kMapSaveChanged), 0);
    }
    EXPECT_EQ(ReadAll(path + ".damaged"), cut) << "the first copy stays as it was";

    // A table that reads, and a missing one: nothing kept, nothing said.
    WriteAll(path, good);
    std::remove((path + ".damaged2").c_str());
    standin::ClearUserRecords();
    for (bool missing : {false, true}) {
        if (missing) std::remove(path.c_str());
        FontMapDb* db = nullptr;
        ASSERT_EQ(FMMapDbCreate(&db, path.c_str(), 0), 0);
        EXPECT_EQ(FMMapDbDestroy(db, kMapSaveChanged), 0);
    }
    EXPECT_TRUE(TablesKeptSaid().empty());
    EXPECT_TRUE(ReadAll(path + ".damaged2").empty());
    MemTerm();
}

// Three processes remember mappings in one table at the same time, each saving after every
// mapping: the table ends with all of them.
TEST(FMmaptab, TablesSavedByProcessesAtOnceKeepEveryMapping) {
    const std::string path = suite_test::MakeTempFolder("fmmapmerge") + "/map.tbl";
    FontMapTable* table = FMMapTableCreate();
    ASSERT_EQ(FMMapTableAddMapping(table, "Helv", "Arial", 2), 0);
    ASSERT_TRUE(FMMapTableWrite(table, path.c_str()));
    FMMapTableFree(table);

    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string program = self;
    program = program.substr(0, program.find_last_of('/')) + "/fonts_maptable_child";
    constexpr int kProcesses = 3, kEach = 15;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; i++) {
        std::string prefix = "Face" + std::to_string(i), count = std::to_string(kEach);
        char* argv[] = {program.data(), const_cast<char*>(path.c_str()), prefix.data(), count.data(),
                        nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    table = FMMapTableCreate();
    ASSERT_TRUE(FMMapTableRead(table, path.c_str()));
    EXPECT_EQ(FMMapTableMappingCount(table), 1 + kProcesses * kEach);
    for (int i = 0; i < kProcesses; i++)
        for (int n = 0; n < kEach; n++) {
            std::string name = "Face" + std::to_string(i) + " " + std::to_string(n);
            EXPECT_EQ(FMMapTableAddMapping(table, name.c_str(), "Arial", 2), kListAlreadyMapped) << name;
        }
    FMMapTableFree(table);
}

// A save writes aside under a name of its own: a file that happens to stand where a fixed aside
// name would be (another saver's, one that gave up waiting for the lock) is left alone, and
// nothing but the table is left behind.
TEST(FMmaptab, ASaveWritesAsideUnderANameOfItsOwn) {
    const std::string folder = suite_test::MakeTempFolder("fmmapaside");
    const std::string path = folder + "/map.tbl";
    { std::ofstream(path + ".new") << "another saver's"; }
    FontMapTable* table = FMMapTableCreate();
    ASSERT_EQ(FMMapTableAddMapping(table, "Helv", "Arial", 2), 0);
    ASSERT_TRUE(FMMapTableWrite(table, path.c_str()));
    FMMapTableFree(table);

    std::ifstream other(path + ".new");
    std::string text((std::istreambuf_iterator<char>(other)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "another saver's");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"map.tbl", "map.tbl.new"}));
    table = FMMapTableCreate();
    EXPECT_TRUE(FMMapTableRead(table, path.c_str()));
    EXPECT_EQ(FMMapTableMappingCount(table), 1);
    FMMapTableFree(table);
}
