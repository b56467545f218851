// Compound files: what our writer puts down reads back, libgsf's own tool reads it and writes
// files we read, and damaged or missing files are refused with their codes.
#include "suite_test.h"
#include "win32/ole.h"
#include "win32/ole_storage.h"
#include "win32/standin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Widens char by char without a code page, so it suits only ASCII names and paths.
std::u16string W(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}
// The pointer is into s. In O(W(name)) the temporary lives until the end of the full expression,
// which covers the call it is passed to and nothing later.
const OLECHAR* O(const std::u16string& s) {
    return reinterpret_cast<const OLECHAR*>(s.c_str());
}

constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kPalette = STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE; // as the filters open them
constexpr CLSID kClass = {0x4653982B, 0xAE1A, 0x11CF, {0x88, 0xC8, 0x00, 0xC0, 0xF0, 0x06, 0xE8, 0x5D}};

// STGM_CREATE replaces a stream that already has the name, which the transaction test relies on to
// overwrite "Empty". A failed ASSERT leaves Put but not the calling test.
void Put(IStorage* stg, const char* name, const std::string& bytes) {
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(O(W(name)), kWrite | STGM_CREATE, 0, 0, &s), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
    s->Release();
}

// Returns "" both for an empty stream and for one that does not open; pass hr to tell them apart.
std::string Get(IStorage* stg, const char* name, HRESULT* hr = nullptr) {
    IStream* s = nullptr;
    HRESULT got = stg->OpenStream(O(W(name)), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
    if (hr) *hr = got;
    if (FAILED(got)) return "";
    std::string out;
    // The small odd size makes reads cross the file's sector borders: the sample's 5003 bytes take
    // 715 reads, the last of 5 bytes.
    char buf[7];
    ULONG n = 0;
    // Read may answer S_OK with no bytes at the end of a stream, so the count has to end the loop
    // as well.
    while (s->Read(buf, sizeof buf, &n) == S_OK && n)
        out.append(buf, n);
    s->Release();
    return out;
}

// Lists the elements in the order the enumerator gives them, a storage as "Pictures/" and a stream
// with its size as "Empty:0".
std::vector<std::string> Names(IStorage* stg) {
    std::vector<std::string> out;
    IEnumSTATSTG* e = nullptr;
    if (stg->EnumElements(0, nullptr, 0, &e) != S_OK) return out;
    STATSTG st;
    ULONG n = 0;
    while (e->Next(1, &st, &n) == S_OK && n == 1) {
        std::string name;
        for (const OLECHAR* p = st.pwcsName; *p; ++p)
            name.push_back(static_cast<char>(*p));
        out.push_back(name + (st.type == STGTY_STORAGE ? "/" : ":" + std::to_string(st.cbSize.QuadPart)));
        // The enumerator allocates each name for the caller, who has to free it.
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
    return out;
}

// Writes C:\docs\book.chp: two streams at the top, a storage with one inside.
void WriteSample(const char* path) {
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfile(O(W(path)), kWrite | STGM_CREATE, 0, &root), S_OK);
    Put(root, "RNQChapterInfo", "C:\\STYLES\\BOOK.STY more");
    Put(root, "Empty", "");
    IStorage* sub = nullptr;
    ASSERT_EQ(root->CreateStorage(O(W("Pictures")), kWrite, 0, 0, &sub), S_OK);
    EXPECT_EQ(sub->SetClass(kClass), S_OK);
    // These 5003 bytes are above the format's 4096-byte limit for small streams and the 23 bytes
    // of RNQChapterInfo are below it, so the sample covers both ways of storing a stream.
    Put(sub, "First", std::string(5000, 'x') + "end");
    sub->Release();
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root->Release();
}

class Storage : public ::testing::Test {
  protected:
    // The files are created inside this folder, so it has to exist first; create_directories
    // accepts one that is already there.
    void SetUp() override { std::filesystem::create_directories(standin::HostPath("C:\\docs")); }
};

TEST_F(Storage, WhatIsWrittenReadsBack) {
    WriteSample("C:\\docs\\book.chp");
    // The file was written as book.chp, so the path must match without regard to case, whatever
    // the host's file system does.
    EXPECT_EQ(StgIsStorageFile(O(W("C:\\docs\\BOOK.CHP"))), S_OK);
    IStorage* root = nullptr;
    ASSERT_EQ(StgOpenStorage(O(W("C:\\docs\\book.chp")), nullptr, kPalette, nullptr, 0, &root), S_OK);
    // In the directory's order: shorter names first.
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Empty:0", "Pictures/", "RNQChapterInfo:23"}));
    EXPECT_EQ(Get(root, "rnqchapterinfo"), "C:\\STYLES\\BOOK.STY more") << "names match without case";
    EXPECT_EQ(Get(root, "Empty"), "");
    IStorage* sub = nullptr;
    ASSERT_EQ(
        root->OpenStorage(O(W("Pictures")), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub),
        S_OK);
    STATSTG st{};
    // STATFLAG_DEFAULT also asks for the name, which is allocated for us and freed below.
    ASSERT_EQ(sub->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STORAGE));
    EXPECT_TRUE(st.clsid == kClass);
    CoTaskMemFree(st.pwcsName);
    EXPECT_TRUE(Get(sub, "First") == std::string(5000, 'x') + "end");
    sub->Release();

    // Seeking, and what a stream opened for reading refuses.
    IStream* s = nullptr;
    ASSERT_EQ(root->OpenStream(O(W("RNQChapterInfo")), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s),
              S_OK);
    IStream* again = nullptr;
    EXPECT_EQ(root->OpenStream(O(W("RNQChapterInfo")), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &again),
              STG_E_ACCESSDENIED)
        << "a stream is open once at a time";
    LARGE_INTEGER move;
    move.QuadPart = -4;
    ULARGE_INTEGER at;
    // The stream has 23 bytes, so four back from the end is position 19.
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 19u);
    char tail[8] = {};
    ULONG n = 0;
    // Eight bytes are asked for and four are left: a short read still succeeds, and n says how
    // much came.
    EXPECT_EQ(s->Read(tail, sizeof tail, &n), S_OK);
    EXPECT_EQ(std::string(tail, n), "more");
    move.QuadPart = -30;
    // The read ended at 23, and 30 back from there would lie before the start of the stream.
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
    ULARGE_INTEGER size;
    size.QuadPart = 2;
    EXPECT_EQ(s->SetSize(size), STG_E_ACCESSDENIED);
    s->Release();
    IStream* made = nullptr;
    // The mode asked for the new stream allows writing, but the storage around it was opened for
    // reading, and that decides.
    EXPECT_EQ(root->CreateStream(O(W("New")), kWrite, 0, 0, &made), STG_E_ACCESSDENIED)
        << "opened for reading";
    root->Release();
}

TEST_F(Storage, TransactedChangesWaitForCommitAndDirectOnesDoNot) {
    WriteSample("C:\\docs\\t.chp");
    // Both rounds use the same file, and the order matters: the transacted round expects "Empty"
    // to be still empty afterwards, which the direct round then changes for good.
    for (bool transacted : {true, false}) {
        SCOPED_TRACE(transacted);
        IStorage* root = nullptr;
        DWORD mode = kWrite | (transacted ? STGM_TRANSACTED : STGM_DIRECT);
        ASSERT_EQ(StgOpenStorage(O(W("C:\\docs\\t.chp")), nullptr, mode, nullptr, 0, &root), S_OK);
        Put(root, "Empty", transacted ? "transacted" : "direct");
        if (transacted) {
            EXPECT_EQ(root->DestroyElement(O(W("Pictures"))), S_OK);
            // Undoes both changes so far, the new text and the removal of Pictures.
            EXPECT_EQ(root->Revert(), S_OK);
            EXPECT_EQ(Get(root, "Empty"), "") << "reverted to the file";
            // Written again after the Revert, so that the Release below has an uncommitted change
            // to drop.
            Put(root, "Empty", "transacted");
        }
        root->Release();
        IStorage* check = nullptr;
        ASSERT_EQ(StgOpenStorage(O(W("C:\\docs\\t.chp")), nullptr, kPalette, nullptr, 0, &check), S_OK);
        EXPECT_EQ(Get(check, "Empty"), transacted ? "" : "direct")
            << "a transacted change without Commit is lost";
        // Three elements in both rounds: Put replaced "Empty" instead of adding a stream, and the
        // destroyed Pictures came back.
        EXPECT_EQ(Names(check).size(), 3u);
        check->Release();
    }
}

TEST_F(Storage, RefusalsByTheirCodes) {
    WriteSample("C:\\docs\\ok.chp");
    suite_test::WriteSystemFile("C:\\docs\\flat.chp", "#DC:\\STYLES\\OLD.STY rest of a flat chapter");
    std::string whole = suite_test::ReadSystemFile("C:\\docs\\ok.chp");
    // Makes sure that the half kept in cut.chp is longer than the 512-byte header, so that file
    // breaks off in its contents and head.chp in the header itself.
    ASSERT_GT(whole.size(), 2048u);
    suite_test::WriteSystemFile("C:\\docs\\cut.chp", whole.substr(0, whole.size() / 2));
    suite_test::WriteSystemFile("C:\\docs\\head.chp", whole.substr(0, 300));
    std::string scrambled = whole;
    // Starts behind the 512-byte header, so the signature stays whole and only what the header
    // leads to is spoilt.
    for (size_t i = 512; i < scrambled.size(); i += 3)
        scrambled[i] = static_cast<char>(0xFF);
    suite_test::WriteSystemFile("C:\\docs\\scrambled.chp", scrambled);

    struct Case {
        const char* file;
        HRESULT isStorage;
        HRESULT open;
    } cases[] = {
        {"C:\\docs\\none.chp", STG_E_FILENOTFOUND, STG_E_FILENOTFOUND},
        {"C:\\docs\\flat.chp", S_FALSE, STG_E_FILEALREADYEXISTS},
        {"C:\\docs\\cut.chp", S_OK, STG_E_DOCFILECORRUPT},
        {"C:\\docs\\head.chp", S_OK, STG_E_DOCFILECORRUPT},
        {"C:\\docs\\scrambled.chp", S_OK, STG_E_DOCFILECORRUPT},
    };
    // StgIsStorageFile goes by the start of the file, so the damaged files still pass as storages
    // and only opening them finds the damage. A file of another kind gets S_FALSE there and
    // STG_E_FILEALREADYEXISTS from the open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(StgIsStorageFile(O(W(c.file))), c.isStorage);
        // Not null on purpose: the check below then proves that a failed open sets the pointer to
        // null. The value is never dereferenced.
        IStorage* root = reinterpret_cast<IStorage*>(1);
        EXPECT_EQ(StgOpenStorage(O(W(c.file)), nullptr, kPalette, nullptr, 0, &root), c.open);
        EXPECT_EQ(root, nullptr);
    }

    IStorage* root = nullptr;
    // Without STGM_CREATE an existing file is not replaced, so ok.chp can still be opened next.
    EXPECT_EQ(StgCreateDocfile(O(W("C:\\docs\\ok.chp")), kWrite, 0, &root), STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(StgOpenStorage(O(W("C:\\docs\\ok.chp")), nullptr, kWrite, nullptr, 0, &root), S_OK);
    HRESULT hr = S_OK;
    struct Open {
        const char* name;
        DWORD mode;
        HRESULT result;
    } opens[] = {
        {"Missing", STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_FILENOTFOUND},
        {"Pictures", STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_FILENOTFOUND}, // a storage, not a stream
        {"RNQChapterInfo", STGM_READ | STGM_SHARE_DENY_NONE, STG_E_INVALIDFLAG},
        {"a/b", STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDNAME},
        {"", STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDNAME},
        {"AnElementNameOfMoreThan31Units!", STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDNAME},
    };
    for (const Open& o : opens) {
        SCOPED_TRACE(o.name);
        // As above, a marker that the failing call has to overwrite with null.
        IStream* s = reinterpret_cast<IStream*>(1);
        EXPECT_EQ(root->OpenStream(O(W(o.name)), nullptr, o.mode, 0, &s), o.result);
        EXPECT_EQ(s, nullptr);
    }
    IStream* s = nullptr;
    // Without STGM_CREATE an existing stream is refused; the Get that follows shows that the
    // refusal did not leave it open or damaged.
    EXPECT_EQ(root->CreateStream(O(W("Empty")), kWrite, 0, 0, &s), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(Get(root, "Empty", &hr), "");
    EXPECT_EQ(hr, S_OK);
    root->Release();
}

TEST_F(Storage, LibgsfsOwnToolAndOursReadEachOthersFiles) {
    std::string folder = suite_test::MakeTempFolder("gsf");
    // The explicit length keeps the zero at the end, which a plain literal would lose: two control
    // bytes, six letters and the zero make 9.
    suite_test::WriteSystemFile(folder + "/RNQStyleSheet", std::string("\x01\x02styles\0", 9));
    std::filesystem::create_directories(folder + "/Inner");
    suite_test::WriteSystemFile(folder + "/Inner/Data", "inner data");
    std::string made = folder + "/made.ole";
    // Changing into the folder first lets the tool take bare names, under which the elements are
    // then looked up.
    std::string command = "cd '" + folder + "' && gsf createole made.ole RNQStyleSheet Inner >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "libgsf-bin's gsf tool (tools/install-deps)";

    std::u16string path = W(made.c_str());
    IStorage* root = nullptr;
    ASSERT_EQ(StgOpenStorage(O(path), nullptr, kPalette, nullptr, 0, &root), S_OK);
    EXPECT_EQ(Get(root, "RNQStyleSheet"), std::string("\x01\x02styles\0", 9));
    IStorage* inner = nullptr;
    ASSERT_EQ(root->OpenStorage(O(W("Inner")), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner),
              S_OK);
    EXPECT_EQ(Get(inner, "Data"), "inner data");
    inner->Release();
    root->Release();

    WriteSample((folder + "/ours.chp").c_str());
    // Now the other way round: the tool has to find a stream inside a storage of our file. Its
    // error text is dropped, so the exit status below is what reports a failure.
    FILE* p = popen(("gsf cat '" + folder + "/ours.chp' Pictures/First 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    size_t n;
    // The pipe is read to its end before pclose; closed early, the tool could fail on writing and
    // spoil its exit status.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    // Compared inside EXPECT_TRUE, so a mismatch prints the length and not 5000 characters.
    EXPECT_TRUE(text == std::string(5000, 'x') + "end") << text.size() << " bytes";
    std::filesystem::remove_all(folder);
}

} // namespace
