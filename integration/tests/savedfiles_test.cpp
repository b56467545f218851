// Every kind of file the suite saves, under the conditions of a user's own Linux folders: names
// as typed, a neighbour whose name differs in case, a symbolic link, a private file, a read-only
// file, a deep folder, a full disk and a writer killed midway. Each kind is saved through the
// code its program uses.
#include "ctpapi.h"
#include "fontmap-private.h"
#include "io/kvqapi.h"
#include "io/pump.h"
#include "kvxwdev.h"
#include "logicbuilder.h"
#include "logicmodel.h"
#include "pixsample.h"
#include "ripfile.h"
#include "rulesample.h"
#include "rulesfile.h"
#include "ruleset.h"

#include "suite_test.h"
#include "win32/gdi.h"
#include "win32/gdi_standin.h"
#include "win32/kernel.h"
#include "win32/registry.h"
#include "win32/profile.h"
#include "win32/standin.h"
#include "win32/standin_present.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// --- the kinds ----------------------------------------------------------------------------------

struct Kind {
    const char* name;
    // Where the file of the base name `base` lies in `folder`.
    std::function<std::string(const std::string& folder, const std::string& base)> pathIn;
    // Saves version `round` (from 1) of the file → whether the program was told it worked.
    std::function<bool(const std::string& path, int round)> save;
    // A kind changed in place: its writer killed for real, midway (other kinds are killed at
    // each of their file operations in turn).
    std::function<void(const std::string& path)> killedWriter;
    // A kind changed in place: after a failed change the file must still open with every
    // version that was reported saved (`intact`), instead of being byte for byte the old one.
    std::function<bool(const std::string& path, int rounds)> intact;
};

std::string Beside(const std::string& path, const char* name) {
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Model files and exported DTDs: schemora's token stream of a one-element model.
std::vector<uint16_t> ModelTokens(int round) {
    std::vector<uint16_t> units;
    auto named = [&](uint16_t code, const std::string& text) {
        units.push_back(code);
        units.insert(units.end(), text.begin(), text.end());
        units.push_back(0);
    };
    const std::string name = "doc" + std::to_string(round);
    named(kTokRootName, name);
    units.insert(units.end(), {kTokBeginDefinition, kTokOmitTag, 0, kTokPcdata, kTokGeneric, 1});
    named(kTokDefinitionName, name);
    units.insert(units.end(), {kTokEndDefinition, kTokEndDeclarations, kTokEnd});
    return units;
}

// Hands each token of the stream to `put` → whether every one was taken.
bool PumpTokens(const std::vector<uint16_t>& units, const std::function<bool(TokenEvent&)>& put) {
    for (size_t at = 0; at < units.size();) {
        TokenEvent event;
        long n = DecodeToken(units.data() + at, units.size() - at, event);
        if (n <= 0 || !put(event)) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool SaveModel(const std::string& path, int round) {
    FileTokenSink sink;
    if (sink.Open(path.c_str()) != 1) return false;
    PumpTokens(ModelTokens(round), [&](TokenEvent& e) { return sink.Put(e) == 1; });
    return sink.Written();
}

struct EntityManager {
    HMODULE module = LoadLibraryA("entmgr");
    KvqCreateStdProc create =
        module ? reinterpret_cast<KvqCreateStdProc>(GetProcAddress(module, "kvqCreateStdOut")) : nullptr;
    KvqWriteProc write =
        module ? reinterpret_cast<KvqWriteProc>(GetProcAddress(module, "kvqWrite")) : nullptr;
    KvqCloseHandleProc close =
        module ? reinterpret_cast<KvqCloseHandleProc>(GetProcAddress(module, "kvqCloseOutput")) : nullptr;
};

bool ExportDtd(const std::string& path, int round) {
    static EntityManager entmgr;
    if (!entmgr.create || !entmgr.write || !entmgr.close) return false;
    KvqHandle out = entmgr.create("", path.c_str());
    if (!out) return false;
    bool ok = PumpTokens(ModelTokens(round), [&](TokenEvent& e) { return entmgr.write(out, &e) == 1; });
    entmgr.close(out);
    return ok;
}

bool SaveRules(const std::string& path, int round) {
    static rulesmith::LogicModel* model = [] {
        auto* m = new rulesmith::LogicModel;
        suite_test::WriteSystemFile("C:\\rules\\book.lgc", [] {
            std::vector<uint8_t> bytes = rulesample::SampleBookLogic().Bytes();
            return std::string(bytes.begin(), bytes.end());
        }());
        if (m->ReadLogicFile("C:\\rules\\book.lgc") != rulesmith::kLogicOk)
            return static_cast<rulesmith::LogicModel*>(nullptr);
        return m;
    }();
    if (!model) return false;
    rulesmith::RuleSet set;
    std::vector<rulesmith::RuleRecord*> list;
    bool ok = rulesample::BuildSampleRules(*model, set, list) == rulesmith::kRulesOk;
    std::vector<rulesmith::RuleRecord*> some(list.begin(),
                                             list.begin() + std::min<size_t>(list.size(), 1 + round % 3));
    ok = ok && rulesmith::SaveRulesFile(*model, set, some, path.c_str(), "") == rulesmith::kRulesOk;
    rulesample::FreeSampleRules(set, list);
    return ok;
}

bool SavePicture(const std::string& path, int round) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    std::string comment = "version " + std::to_string(round);
    desc.comment = comment.c_str();
    return KvxWritePictureFile(path.c_str(), desc, nullptr, nullptr) == 0;
}

bool SaveImage(const std::string& path, int) {
    RasterImage* image = MakePixSample();
    bool ok = image && RipWriteImageFile(path.c_str(), image);
    RipImageFree(image);
    return ok;
}

// Indexed files change in place: a round adds its keys to the index (made when missing).
constexpr int kKeysPerRound = 1500;

bool AddKeys(const std::string& path, int round, bool killBeforeClose) {
    static const bool started = ctp::Start(64) == CTP_OK;
    constexpr int16_t kFile = 7;
    if (!started) return false;
    if (!fs::exists(path)) {
        ctp::IndexOptions options;
        options.keyLength = 8;
        if (ctp::CreateIndex(kFile, path.c_str(), options) != CTP_OK) return false;
        ctp::CloseFile(kFile);
    }
    if (ctp::OpenFile(kFile, path.c_str(), 0) != CTP_OK) return false;
    bool ok = true;
    for (int i = 0; ok && i < kKeysPerRound; ++i) {
        char key[9];
        std::snprintf(key, sizeof key, "%02d%06d", round, i);
        ok = ctp::AddKey(kFile, key, round * 100000 + i) == CTP_OK;
    }
    if (killBeforeClose) ::raise(SIGKILL);
    ctp::CloseFile(kFile);
    return ok;
}

bool IndexHolds(const std::string& path, int rounds) {
    constexpr int16_t kFile = 8;
    if (ctp::OpenFile(kFile, path.c_str(), 0x8 /* read-only */) != CTP_OK) return false;
    int32_t count = ctp::KeyCount(kFile);
    ctp::CloseFile(kFile);
    return count >= rounds * kKeysPerRound;
}

bool WriteIni(const std::string& path, int round) {
    return WritePrivateProfileStringA("Saved", "Round", std::to_string(round).c_str(), path.c_str()) &&
           WritePrivateProfileStringA("Saved", ("Key" + std::to_string(round)).c_str(), "set", path.c_str());
}

bool IniHolds(const std::string& path, int rounds) {
    return GetPrivateProfileIntA("Saved", "Round", -1, path.c_str()) == static_cast<UINT>(rounds);
}

// The registry's store file lies in the data root, which the test points at the folder.
std::string StorePath(const std::string& folder, const std::string&) {
    return folder + "/registry/current_user.store";
}

bool WriteRegistry(const std::string& path, int round) {
    standin::SetDataRoot(path.substr(0, path.rfind("/registry/")));
    standin::RegistryForget();
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Saved", &key) != ERROR_SUCCESS) return false;
    DWORD value = static_cast<DWORD>(round);
    LONG status =
        RegSetValueExA(key, "Round", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Metafiles: a disk metafile DC, and a metafile in memory copied to a file.
bool RecordMetafile(const std::string& path, int round) {
    HDC dc = CreateMetaFileA(path.c_str());
    if (!dc) return false;
    Ellipse(dc, 0, 0, 10 * round, 5);
    HMETAFILE mf = CloseMetaFile(dc);
    return mf && DeleteMetaFile(mf);
}

bool CopyMetafile(const std::string& path, int round) {
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 0, 0, 10 * round, 5);
    HMETAFILE mf = CloseMetaFile(dc);
    HMETAFILE copy = mf ? CopyMetaFileA(mf, path.c_str()) : nullptr;
    DeleteMetaFile(mf);
    return copy && DeleteMetaFile(copy);
}

bool WriteBitmap(const std::string& path, int round) {
    HBITMAP bitmap = CreateBitmap(8 * round, 8, 1, 32, nullptr);
    bool ok = bitmap && standin::WriteBitmapBmp(bitmap, path);
    DeleteObject(bitmap);
    return ok;
}

// A print job to a file: its passthrough data in the output file, or its one page beside it
// ("<output without extension>-page1.bmp").
bool Print(const std::string& output, int round, bool page) {
    standin::SetPrinterProfile({72, DMPAPER_LETTER, false, 0}); // a page of 1.4 MB
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "Saved", output.c_str(), nullptr, 0};
    bool ok = dc && StartDocA(dc, &di) > 0;
    if (page) {
        ok = ok && StartPage(dc) > 0 && Rectangle(dc, 0, 0, 10 * round, 10) && EndPage(dc) > 0;
    } else {
        const std::string text = "round " + std::to_string(round);
        std::string data{char(text.size()), '\0'}; // a count, then the bytes
        data += text;
        ok = ok && Escape(dc, PASSTHROUGH, int(data.size()), data.data(), nullptr) > 0;
    }
    ok = EndDoc(dc) > 0 && ok;
    DeleteDC(dc);
    standin::SetPrinterProfile({});
    return ok;
}

std::string PagePath(const std::string& folder, const std::string& base) {
    return folder + "/" + base + "-page1.bmp";
}

bool PrintPage(const std::string& page, int round) {
    return Print(page.substr(0, page.size() - std::strlen("-page1.bmp")) + ".prn", round, true);
}

bool TakeScreenshot(const std::string& path, int round) {
    HDC screen = GetDC(nullptr);
    SetPixel(screen, round, 0, RGB(round, 0, 0));
    ReleaseDC(nullptr, screen);
    return standin::WriteScreenPng(path);
}

// The font-mapping table: a round remembers a mapping of its own, added to what the table held.
bool RememberFontMapping(const std::string& path, int round) {
    FontMapTable* table = FMMapTableCreate();
    std::string face = "Face " + std::to_string(round);
    bool ok = table && FMMapTableAddMapping(table, face.c_str(), "Arial", 2) == 0 &&
              FMMapTableSave(table, path.c_str());
    FMMapTableFree(table);
    return ok;
}

std::function<std::string(const std::string&, const std::string&)> Named(const char* extension) {
    return [extension](const std::string& folder, const std::string& base) {
        return folder + "/" + base + extension;
    };
}

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"model file", Named(".mbf"), SaveModel, {}, {}},
        {"exported DTD", Named(".dtd"), ExportDtd, {}, {}},
        {"rules file", Named(".tgm"), SaveRules, {}, {}},
        {"KVX picture", Named(".kvx"), SavePicture, {}, {}},
        {"RI image", Named(".ri"), SaveImage, {}, {}},
        {"indexed file", Named(".idx"), [](const std::string& p, int r) { return AddKeys(p, r, false); },
         [](const std::string& p) { AddKeys(p, 2, true); }, IndexHolds},
        {"registry", StorePath, WriteRegistry, {}, {}},
        {"INI file", Named(".ini"), WriteIni, {}, IniHolds},
        {"metafile", Named(".wmf"), RecordMetafile, {}, {}},
        {"metafile copy", Named(".wmf"), CopyMetafile, {}, {}},
        {"bitmap", Named(".bmp"), WriteBitmap, {}, {}},
        {"printer output",
         Named(".prn"),
         [](const std::string& p, int r) { return Print(p, r, false); },
         {},
         {}},
        {"printed page", PagePath, PrintPage, {}, {}},
        {"font-mapping table", Named(".tbl"), RememberFontMapping, {}, {}},
        {"screenshot", Named(".png"), TakeScreenshot, {}, {}},
    };
    return kinds;
}

// --- what must hold -----------------------------------------------------------------------------

struct FileState {
    bool exists = false;
    std::string bytes;
    ino_t inode = 0;
    mode_t mode = 0;
};

FileState StateOf(const std::string& path) {
    FileState s;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.bytes = suite_test::ReadHostFile(path);
    s.inode = st.st_ino;
    s.mode = st.st_mode & 07777;
    return s;
}

bool Changed(const FileState& before, const FileState& after) {
    return after.exists && (after.bytes != before.bytes || after.inode != before.inode);
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Files beside `path` that are no file of the test's own (temporaries left behind).
std::vector<std::string> Strays(const std::string& path, const std::vector<std::string>& own) {
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory() || name.ends_with(".lock")) continue;
        if (std::find(own.begin(), own.end(), name) == own.end()) strays.push_back(name);
    }
    return strays;
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

class SavedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ::umask(022);
        dir_ = suite_test::MakeTempFolder("saved");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        standin::SetDataRoot(suite_test::DataRootFolder());
        standin::RegistryForget();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A new folder for one kind under one condition.
    std::string Folder() {
        std::string folder = dir_ + "/" + std::to_string(++serial_);
        fs::create_directories(folder);
        return folder;
    }
    std::string Target(const Kind& kind, const std::string& folder, const std::string& base = "saved") {
        std::string path = kind.pathIn(folder, base);
        fs::create_directories(fs::path(path).parent_path());
        return path;
    }
    std::string dir_;
    int serial_ = 0;
};

// A name with letters beyond ASCII is the file's name on the disk, as typed (UTF-8), in a folder
// named so too; nothing else appears beside it.
TEST_F(SavedFiles, NonAsciiNamesAreTheNamesOnTheDisk) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string folder = Folder() + "/Dossier \xC3\xA9t\xC3\xA9";
        std::string path = Target(kind, folder, "r\xC3\xA9sum\xC3\xA9 \xCE\xA9");
        ASSERT_TRUE(kind.save(path, 1));
        ASSERT_TRUE(kind.save(path, 2));
        EXPECT_TRUE(StateOf(path).exists);
        EXPECT_EQ(Strays(path, {NameOf(path)}), std::vector<std::string>{});
    }
}

// A neighbour whose name differs only in case is another file: it stays as it was.
TEST_F(SavedFiles, ANeighbourDifferingInCaseIsLeftAlone) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string path = Target(kind, Folder(), "report");
        std::string name = NameOf(path);
        std::string neighbour = Beside(path, (char(std::toupper(name[0])) + name.substr(1)).c_str());
        suite_test::WriteSystemFile(neighbour, "theirs");
        ASSERT_TRUE(kind.save(path, 1));
        EXPECT_EQ(suite_test::ReadHostFile(neighbour), "theirs");
        EXPECT_TRUE(StateOf(path).exists);
    }
}

// Saving through a symbolic link: the link stays, the file it names gets the new version.
TEST_F(SavedFiles, ALinkStaysAndItsFileGetsTheNewVersion) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string folder = Folder();
        std::string path = Target(kind, folder);
        std::string real = Target(kind, folder + "/elsewhere", "real");
        ASSERT_TRUE(kind.save(real, 1));
        FileState before = StateOf(real);
        fs::create_symlink(real, path);
        ASSERT_TRUE(kind.save(path, 2));
        EXPECT_TRUE(IsLink(path));
        EXPECT_TRUE(Changed(before, StateOf(real)));
    }
}

// A private file stays private; a new one gets 0666 less the umask.
TEST_F(SavedFiles, PermissionsAreKept) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string path = Target(kind, Folder());
        ASSERT_TRUE(kind.save(path, 1));
        EXPECT_EQ(StateOf(path).mode, 0644u);
        ::chmod(path.c_str(), 0600);
        FileState before = StateOf(path);
        ASSERT_TRUE(kind.save(path, 2));
        FileState after = StateOf(path);
        EXPECT_TRUE(Changed(before, after));
        EXPECT_EQ(after.mode, 0600u);
    }
}

// A read-only file is refused, as Windows refuses it, also to a superuser: the save reports the
// failure and the file is as it was.
TEST_F(SavedFiles, AReadOnlyFileIsRefused) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string path = Target(kind, Folder());
        ASSERT_TRUE(kind.save(path, 1));
        ::chmod(path.c_str(), 0444);
        FileState before = StateOf(path);
        EXPECT_FALSE(kind.save(path, 2));
        FileState after = StateOf(path);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.mode, 0444u);
        EXPECT_EQ(Strays(path, {NameOf(path)}), std::vector<std::string>{});
    }
}

// A folder past Windows' limit of 260 characters is a folder like any other.
TEST_F(SavedFiles, DeepFoldersTakeTheirFiles) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string folder = Folder() + "/" + std::string(150, 'a') + "/" + std::string(150, 'b');
        std::string path = Target(kind, folder);
        ASSERT_TRUE(kind.save(path, 1));
        FileState before = StateOf(path);
        ASSERT_TRUE(kind.save(path, 2));
        EXPECT_TRUE(Changed(before, StateOf(path)));
        EXPECT_EQ(Strays(path, {NameOf(path)}), std::vector<std::string>{});
    }
}

// A file shared through a group keeps its owner, its group and its mode whoever saves it: its
// owner, who is in the group but whose own group is another, and the superuser. Users are given
// to children by the superuser; elsewhere the test is skipped.
TEST_F(SavedFiles, OwnerAndGroupStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give files and processes to other users";
    constexpr unsigned kAnn = 1234, kShared = 5678;
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    auto owned = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && st.st_uid == kAnn && st.st_gid == kShared &&
               (st.st_mode & 07777) == 0640;
    };
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string folder = Folder();
        std::string path = Target(kind, folder);
        ASSERT_TRUE(kind.save(path, 1));
        // Ann's folder, with her file that her group shares.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            ASSERT_EQ(::lchown(entry.path().c_str(), kAnn, kAnn), 0);
        ASSERT_EQ(::chown(folder.c_str(), kAnn, kAnn), 0);
        ASSERT_EQ(::chown(path.c_str(), kAnn, kShared), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        int child =
            suite_test::RunInChildAs(kAnn, kAnn, {kShared}, [&] { return kind.save(path, 2) ? 0 : 1; });
        EXPECT_EQ(suite_test::WaitForChild(child), 0);
        EXPECT_TRUE(owned(path)) << "after the owner's save";
        EXPECT_TRUE(kind.save(path, 3));
        EXPECT_TRUE(owned(path)) << "after the superuser's save";
        if (kind.intact) {
            EXPECT_TRUE(kind.intact(path, 3));
        }
    }
}

// On a full disk the save reports the failure, never crashes, and the old version stays whole
// (for a kind changed in place: every version reported saved is still there).
TEST_F(SavedFiles, AFullDiskFailsTheSaveAndKeepsTheOldVersion) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        int rc = suite_test::RunOnSmallDisk(4 << 20, [&](const std::string& disk) {
            std::string path = kind.pathIn(disk, "saved");
            fs::create_directories(fs::path(path).parent_path());
            if (!kind.save(path, 1)) return 10;
            FileState before = StateOf(path);
            if (!suite_test::FillDisk(disk, 0)) return 11;
            if (kind.save(path, 2)) return 12; // reported as saved
            if (kind.intact) return kind.intact(path, 1) ? 0 : 13;
            if (StateOf(path).bytes != before.bytes) return 14;
            if (!Strays(path, {NameOf(path), "filler"}).empty()) return 15;
            return 0;
        });
        if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
        EXPECT_EQ(rc, 0) << "10: first save, 11: filling, 12: reported saved, 13: not intact, "
                            "14: old version changed, 15: temporary left";
    }
}

// A save of `round` in a child killed at its nth file operation → whether it was killed there
// (else it ran to its end).
bool KilledAt(const Kind& kind, const std::string& path, int round, unsigned n) {
    int child = suite_test::RunInChild([&] {
        standin::KillAtFileOperation(n);
        return kind.save(path, round) ? 0 : 1;
    });
    return suite_test::WaitForChild(child) == 128 + SIGKILL;
}

// Saves of `round` killed at each of their file operations in turn, until one leaves something
// beside the file (each save sweeps what the one killed before it left) → whether one did.
bool KilledLeavingATemporary(const Kind& kind, const std::string& path, int round,
                             const std::vector<std::string>& own) {
    constexpr unsigned kMostSteps = 64;
    for (unsigned n = 1; n <= kMostSteps && KilledAt(kind, path, round, n); ++n)
        if (!Strays(path, own).empty()) return true;
    return false;
}

// The user's own files, named as temporaries are named (the suite's own earlier names among them).
const std::vector<std::string>& UsersFiles() {
    static const std::vector<std::string> names = {"mbf1.TMP", "kvxA.TMP", "t.ini.tmp-1-1",
                                                   "saved.ini.tmp-999999-1", ".~kvx0000001A.tmp"};
    return names;
}

// A writer killed midway leaves the file whole; what it left beside the file goes with the next
// save there and with a program that starts and opens a file there. The user's own files named
// like temporaries stay, whatever happens.
TEST_F(SavedFiles, WhatAKilledWriterLeftGoesAndTheUsersFilesStay) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string path = Target(kind, Folder());
        ASSERT_TRUE(kind.save(path, 1));
        if (kind.killedWriter) {
            int child = suite_test::RunInChild([&] {
                kind.killedWriter(path);
                return 0;
            });
            EXPECT_EQ(suite_test::WaitForChild(child), 128 + SIGKILL);
            ASSERT_TRUE(kind.save(path, 3));
            EXPECT_TRUE(kind.intact(path, 3));
            continue;
        }
        std::vector<std::string> own = UsersFiles();
        own.push_back(NameOf(path));
        for (const std::string& name : UsersFiles())
            suite_test::WriteSystemFile(Beside(path, name.c_str()), "the user's");
        FileState before = StateOf(path);

        ASSERT_TRUE(KilledLeavingATemporary(kind, path, 2, own));
        EXPECT_TRUE(kind.intact ? kind.intact(path, 1) : StateOf(path).bytes == before.bytes);
        int started = suite_test::RunInChild([&] {
            HANDLE file =
                CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            return file != INVALID_HANDLE_VALUE && CloseHandle(file) ? 0 : 1;
        });
        EXPECT_EQ(suite_test::WaitForChild(started), 0);
        EXPECT_EQ(Strays(path, own), std::vector<std::string>{}) << "after a start";

        ASSERT_TRUE(KilledLeavingATemporary(kind, path, 3, own));
        ASSERT_TRUE(kind.save(path, 4));
        EXPECT_EQ(Strays(path, own), std::vector<std::string>{}) << "after a save";
        for (const std::string& name : UsersFiles())
            EXPECT_EQ(suite_test::ReadHostFile(Beside(path, name.c_str())), "the user's") << name;
    }
}

} // namespace
