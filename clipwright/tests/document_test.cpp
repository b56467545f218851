// The picture document's saves (written aside, the original kept on failure, the file cut to the
// new picture), its embedded bytes, and the clipboard's three renderings of a copy, which the
// data source owns until the clipboard lets it go.
#include "clip_fixture.h"
#include "dialog_keys.h"

#include "kvxsource.h"

#include "kvxbuild.h"
#include "kvxcopy.h"
#include "udx2cb.h"
#include "msgdlg.h"
#include "rconvert.h"
#include "udxdib.h"

#include "raster.h"

#include "classlib/files.h"
#include "win32/ole.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace clipwright_test {
namespace {

// Lists the real host folder behind C:\album, so a temporary file left by a save shows up too.
// Directory iteration has no fixed order; the sort is what lets two snapshots be compared with ==.
std::vector<std::string> AlbumFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(standin::HostPath("C:\\album")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the bytes into a movable global block, whose handle must be locked to get an address. The
// block is not freed here: it passes to whoever takes the handle, such as the document in
// ReplaceCopyAndSave.
HGLOBAL Block(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Takes a snapshot of the block as its allocated size gives it, and leaves the handle with its
// owner. The string stays valid after the block is freed, which the clipboard tests rely on.
std::string BlockBytes(HGLOBAL block) {
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

TEST_F(ClipTest, AFailedSaveKeepsTheAlbumsFileAndLeavesNothingBeside) {
    ASSERT_TRUE(Start(Line()));
    // Taken after the start, so that files the editor itself makes on opening do not count as
    // leftovers of the save.
    std::vector<std::string> before = AlbumFiles();
    // A copy that does not play: the save fails and says so.
    EXPECT_FALSE(Doc()->ReplaceCopyAndSave(Block("RIFF not a picture")));
    // An ASSERT, because the next line indexes the list; exactly one message also means the
    // failure is not reported twice.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Update is not possible for this file.\n Please see Help file.");
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), sample);
    EXPECT_EQ(AlbumFiles(), before);
    EXPECT_NE(Doc()->GetCopy(), nullptr) << "the new copy stays the document's";
}

TEST_F(ClipTest, SavingOntoAVanishedFileCreatesNone) {
    ASSERT_TRUE(Start(Line()));
    ASSERT_TRUE(DeleteFileA(kAlbumFile));
    // Taken after the deletion, so an equal list afterwards means that neither the picture nor a
    // temporary file was created.
    std::vector<std::string> before = AlbumFiles();
    EXPECT_FALSE(Doc()->OnSaveDocument(kAlbumFile));
    EXPECT_EQ(GetFileAttributesA(kAlbumFile), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(AlbumFiles(), before);
}

// The album's file as a user keeps it: a link to a private file elsewhere. Update writes the
// picture into that file, which stays private, and the link stays a link.
TEST_F(ClipTest, UpdateKeepsTheAlbumFilesLinkAndPermissions) {
    // Links, modes and inodes belong to the host's file system, so this test works on the host
    // path behind the C:\album name.
    const std::string link = standin::HostPath(kAlbumFile);
    const std::string real = suite_test::MakeTempFolder("album") + "/landscape.kvx";
    ASSERT_TRUE(std::filesystem::copy_file(link, real));
    ::chmod(real.c_str(), 0600);
    // A link cannot be created over an existing name, so the plain sample goes first. All this
    // happens before Start, so the editor opens the picture through the link.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(Start(Line()));
    struct stat before;
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    EXPECT_TRUE(Doc()->OnSaveDocument(kAlbumFile));
    struct stat after;
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    // A new inode shows that another file took the old one's place; writing into the existing file
    // would have kept the number. The link must still lead to it, since stat is asked for the
    // target's path.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was not replaced";
    // The mask drops the file type bits and keeps the permissions. A replacement is a new file
    // with a mode of its own, so 0600 has to be carried over to it.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(suite_test::ReadHostFile(real).substr(0, 4), "RIFF");
    std::filesystem::remove(link); // the next test's album file is a plain one
    std::filesystem::remove_all(std::filesystem::path(real).parent_path());
}

TEST_F(ClipTest, TheEmbeddedBytesAreTheCopy) {
    ASSERT_TRUE(Start(Line()));
    std::string copy = BlockBytes(Doc()->GetCopy());
    CMemFile out;
    {
        // The inner scope ends the storing archive, whose destructor flushes its buffer into the
        // memory file. Without that the load below could find only part of the bytes.
        CArchive ar(&out, CArchive::store);
        Doc()->Serialize(ar);
    }
    // Storing leaves the position at the end; loading starts from the current position, so it has
    // to be moved back.
    out.SeekToBegin();
    CArchive in(&out, CArchive::load);
    CKVXDoc other;
    other.Serialize(in);
    ASSERT_NE(other.GetCopy(), nullptr);
    EXPECT_EQ(BlockBytes(other.GetCopy()), copy);
}

TEST_F(ClipTest, TheClipboardRendersThePictureThreeWaysAndFreesTheCopyWithTheSource) {
    ASSERT_TRUE(Start(Line()));
    HGLOBAL copy = View()->ReplayToCopy();
    ASSERT_NE(copy, nullptr);
    std::string bytes = BlockBytes(copy);
    // Allocated with new and never deleted here: once it is on the clipboard, references decide
    // its life. The copy passes to it at the same moment, so the test must not free that either.
    auto* source = new CKvxDataSource;
    ASSERT_TRUE(source->SetKvxAndCopy(copy));
    EXPECT_EQ(CKvxDataSource::KvxFormat(), RegisterClipboardFormatA("Zelta 32-bit Vexilla Data"));

    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    // Index -1 asks for the whole content, the only index the source serves; the request with
    // index 0 further down is refused.
    FORMATETC f{CKvxDataSource::KvxFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    EXPECT_EQ(BlockBytes(m.hGlobal), bytes);
    ReleaseStgMedium(&m);

    // The bounds come from playing back the copy's own bytes, so the sizes expected below follow
    // the picture and not fixed numbers.
    WorldRect e{};
    {
        KvxPlayerHandle* p =
            KvxPlayerCreateFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(KvxPlayerGetBounds(p, &e), 0);
        KvxPlayerDestroy(p);
    }
    // The metafile picture at its real size in hundredths of a millimetre.
    f = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    {
        auto* picture = static_cast<METAFILEPICT*>(GlobalLock(m.hMetaFilePict));
        EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
        // World units are ten-thousandths of a millimetre, 254000 to the inch. A picture 4 inches
        // wide spans 1016000 units, and times 0.01 that gives 10160 hundredths of a millimetre.
        // Height is top minus bottom because y grows upwards.
        EXPECT_EQ(picture->xExt, static_cast<LONG>((e.right - e.left) * 0.01));
        EXPECT_EQ(picture->yExt, static_cast<LONG>((e.top - e.bottom) * 0.01));
        EXPECT_NE(picture->hMF, nullptr);
        GlobalUnlock(m.hMetaFilePict);
    }
    // For this medium the release frees the metafile as well as the block that holds its handle.
    ReleaseStgMedium(&m);
    // The DIB in hundredths of an inch: 4 inches of landscape are about 400 pixels wide.
    f = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    {
        auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(m.hGlobal));
        // The same 1016000 units divided by 254 are 4000 thousandths of an inch, then 4 inches,
        // then 400 pixels at 100 per inch. The cast drops any fraction.
        EXPECT_EQ(header->biWidth, static_cast<LONG>((e.right - e.left) / 254.0 * 0.001 * 100));
        // The sign of a DIB's height only tells the order of its rows, so the size is compared
        // without it.
        EXPECT_EQ(std::abs(header->biHeight), static_cast<LONG>((e.top - e.bottom) / 254.0 * 0.001 * 100));
        GlobalUnlock(m.hGlobal);
    }
    ReleaseStgMedium(&m);
    // Another index is refused.
    f = {CF_DIB, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL};
    EXPECT_NE(data->GetData(&f, &m), S_OK);
    // The test's own reference has to go before the clipboard is cleared, or it could keep the
    // source, and with it the copy, alive past the check below.
    data->Release();

    // The clipboard lets the source go: the copy goes with it.
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    // GlobalSize answers 0 for a handle that is no longer valid, which is how the test sees that
    // the block was freed.
    EXPECT_EQ(GlobalSize(copy), 0u) << "the data source freed the KVX block";
}

TEST_F(ClipTest, AnotherProgramPastesThePicture) {
    // The copying side runs in a process of its own and reports by exit code: 1 for the start, 2
    // for placing the copy, 3 for the flush, 0 when all went well.
    int child = suite_test::RunInChild([this] {
        if (!Start(Line())) return 1;
        auto* source = new CKvxDataSource;
        if (!source->SetKvxAndCopy(View()->ReplayToCopy())) return 2;
        // Flushing renders the offered formats into the clipboard itself. Until then they exist
        // only as promises of a data source that ends with this process.
        if (OleFlushClipboard() != S_OK) return 3;
        Close();
        return 0;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(suite_test::WaitForChild(child), 0);
    standin::ForgetClipboard();
    UINT kvx = RegisterClipboardFormatA("Zelta 32-bit Vexilla Data");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
    HGLOBAL pasted = GetClipboardData(kvx);
    ASSERT_NE(pasted, nullptr);
    // The handle belongs to the clipboard, so the bytes are copied out before it closes and the
    // block is not freed.
    std::string bytes = BlockBytes(pasted);
    CloseClipboard();
    KvxPlayerHandle* p =
        KvxPlayerCreateFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
    ASSERT_NE(p, nullptr) << "a KVX picture";
    WorldRect e{};
    EXPECT_EQ(KvxPlayerGetBounds(p, &e), 0);
    EXPECT_GT(e.right - e.left, 0);
    KvxPlayerDestroy(p);
}

// ---- pictures that lose nothing on the way in and out

std::string Bytes(const std::vector<uint8_t>& file) {
    return std::string(file.begin(), file.end());
}

// Gives null for bytes that are no picture, which callers check; otherwise the caller destroys the
// player.
KvxPlayerHandle* PlayerOf(const std::string& bytes) {
    return KvxPlayerCreateFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
}

// The rectangles a picture plays, as the colour models of their fills.
std::vector<int> Rectangles(const std::string& bytes) {
    std::vector<int> models;
    UdxClientCallbacks table{};
    table.user = &models;
    // A plain function pointer can capture nothing, so the list travels through the table's user
    // pointer. The device hands it back as the first argument.
    table.rectangle = [](void* u, const UdxStyle* style, int, int, int, int, int, int, const WorldRect*,
                         WorldRect*) {
        static_cast<std::vector<int>*>(u)->push_back(style && style->fill ? style->fill->uniform.colour.model
                                                                          : -1);
        return 0;
    };
    KvxPlayerHandle* player = PlayerOf(bytes);
    // ASSERT works only in functions returning void, so the failure is recorded here and the early
    // return keeps a null player from being played.
    EXPECT_NE(player, nullptr);
    if (!player) return models;
    UdxFront* device = UdxCreateDevice(kUdxCallback, &table);
    EXPECT_EQ(KvxPlayerPlay(player, device), 0);
    UdxDestroyDevice(device);
    KvxPlayerDestroy(player);
    return models;
}

// The pixels a picture draws into a 100 x 100 DIB of the world 0-1000 (a device that asks for
// the page pre-pass), and what the replay missed.
std::vector<COLORREF> Drawn(const std::string& bytes, KvxPlayReport* report = nullptr) {
    KvxPlayerHandle* player = PlayerOf(bytes);
    EXPECT_NE(player, nullptr);
    if (!player) return {};
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = kDibFormatRgb;
    desc.width = desc.height = 100;
    desc.xResolution = desc.yResolution = 96;
    desc.world = {0, 999, 999, 0};
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_EQ(KvxPlayerPlay(player, device), 0);
    // The report belongs to the player and has to be read after the replay and before the player
    // is destroyed.
    if (report) KvxPlayerGetReport(player, report);
    UdxDestroyDevice(device);
    KvxPlayerDestroy(player);
    std::vector<COLORREF> pixels;
    // If the device made no image the result is an empty list rather than 10000 pixels. The image
    // outlives the device, so it is read and freed here.
    for (int y = 0; desc.image && y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            ColorRecord c;
            RasterGetPixel(&c, desc.image, x, y);
            // The record holds blue first, so the channels are turned round for RGB.
            pixels.push_back(RGB(c.value[2], c.value[1], c.value[0]));
        }
    RasterImageFree(desc.image);
    return pixels;
}

int Inked(const std::vector<COLORREF>& pixels) {
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](COLORREF c) { return c != RGB(255, 255, 255); }));
}

TEST_F(ClipTest, AnObjectOfNoColourModelIsKeptByTheOpenAndTheUpdate) {
    KvxPictureBuilder b;
    ColorRecord none{};
    none.paletteKind = 5;
    const KvxStyleLayout red = FillStyle(b.Colour(200, 0, 0)),
                         plain = FillStyle(b.tables.colours.FindOrAdd(none));
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Box(red, {0, 500, 500, 0}),
                    Box(plain, {500, 1000, 1000, 500}), Rec(kKvxEndPage)};
    b.pages.push_back(page);
    suite_test::WriteSystemFile(kAlbumFile, Bytes(b.Build()));
    ASSERT_TRUE(Start(Line()));
    EXPECT_TRUE(shown.empty());
    // Models come in playing order: 5 is the red box's, 0 the plain one's, whose colour record was
    // zeroed except for its palette kind. A lost object would shorten the list.
    EXPECT_EQ(Rectangles(BlockBytes(Doc()->GetCopy())), (std::vector<int>{5, 0}));
    ASSERT_TRUE(View()->SaveToDocument());
    EXPECT_EQ(Rectangles(suite_test::ReadSystemFile(kAlbumFile)), (std::vector<int>{5, 0}));
}

// A text frame outside any text stream: the writer of a copy refuses it.
std::string PictureACopyCannotHold() {
    KvxPictureBuilder b;
    KvxTextFrameLayout frame{};
    frame.outline = {{0, 0}, {100, 0}, {100, 100}};
    TransfoIdentity(&frame.transform);
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Rec(kKvxTextFrame, frame), Rec(kKvxEndPage)};
    b.pages.push_back(page);
    return Bytes(b.Build());
}

TEST_F(ClipTest, APictureWhoseObjectsTheCopyCannotHoldDoesNotOpen) {
    suite_test::WriteSystemFile(kAlbumFile, PictureACopyCannotHold());
    // The result is ignored, since the message and the absent copy are what count. The last check
    // accepts either no document or a document without a copy.
    Start(Line());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, std::string("Unable to open ") + kAlbumFile);
    EXPECT_EQ(Doc() ? Doc()->GetCopy() : nullptr, nullptr);
}

// Embedded bytes become the copy as they are, whatever a copy could hold.
void EmbedAnIncompletePicture(CDocument* doc) {
    const std::string embedded = PictureACopyCannotHold();
    CMemFile bytes;
    bytes.Write(embedded.data(), static_cast<UINT>(embedded.size()));
    bytes.SeekToBegin();
    CArchive in(&bytes, CArchive::load);
    doc->Serialize(in);
}

TEST_F(ClipTest, AnUpdateThatWouldLoseObjectsSaysSoAndKeepsTheFile) {
    ASSERT_TRUE(Start(Line()));
    // Loading through Serialize skips the check made on opening, so the refusal comes from the
    // save. The album's file is not touched by it.
    EmbedAnIncompletePicture(Doc());
    EXPECT_FALSE(View()->SaveToDocument());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Update is not possible for this file.\n Please see Help file.");
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), sample);
}

// Copy of a picture that a copy cannot hold whole offers nothing: the clipboard keeps what it held.
TEST_F(ClipTest, ACopyThatWouldLoseObjectsLeavesTheClipboard) {
    ASSERT_TRUE(Start(Line()));
    EmbedAnIncompletePicture(Doc());
    ASSERT_TRUE(OpenClipboard(Frame()->m_hWnd));
    EmptyClipboard();
    // Seven bytes are the six letters and the closing null. Once SetClipboardData succeeds the
    // block is the clipboard's, so nothing here frees it.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 7);
    std::memcpy(GlobalLock(text), "before", 7);
    GlobalUnlock(text);
    ASSERT_NE(SetClipboardData(CF_TEXT, text), nullptr);
    CloseClipboard();

    Frame()->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatA("Zelta 32-bit Vexilla Data")));
    HGLOBAL held = GetClipboardData(CF_TEXT);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(held)), "before");
    GlobalUnlock(held);
    CloseClipboard();
}

// Two red squares, the header of the second of which cannot be read.
std::string DamagedPicture() {
    KvxPictureBuilder b;
    const KvxStyleLayout red = FillStyle(b.Colour(200, 0, 0));
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Box(red, {0, 500, 500, 0}),
                    Box(red, {500, 1000, 1000, 500}), Rec(kKvxEndPage)};
    // Raw bytes are keyed by the record's index counted from 0: the page record is 0, the first
    // square 1, so 2 spoils the second square's header.
    page.raw = {{2, {2, 0}}};
    b.pages.push_back(page);
    return Bytes(b.Build());
}

TEST_F(ClipTest, ADamagedPictureOpensWithWhatCanBeReadAndAsksBeforeItsFileIsReplaced) {
    const std::string damaged = DamagedPicture();
    suite_test::WriteSystemFile(kAlbumFile, damaged);
    ASSERT_TRUE(Start(Line()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              std::string("Parts of this picture are damaged and could not be read; they are left out:\n") +
                  kAlbumFile);
    ASSERT_TRUE(Doc()->Damaged());
    EXPECT_EQ(Rectangles(BlockBytes(Doc()->GetCopy())).size(), 1u);
    // Declined: the album's file keeps all it had.
    answerId = static_cast<int>(kMsgNo) << 2;
    EXPECT_FALSE(View()->SaveToDocument());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].text.find("Write it back?"), std::string::npos);
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), damaged);
    // Agreed: the file is the picture as it could be read, whole from now on.
    answerId = static_cast<int>(kMsgYes) << 2;
    EXPECT_TRUE(View()->SaveToDocument());
    EXPECT_FALSE(Doc()->Damaged());
    // Starting at -1 keeps a report that was never filled in from passing as one without damage.
    KvxPlayReport report{-1, -1};
    Drawn(suite_test::ReadSystemFile(kAlbumFile), &report);
    EXPECT_EQ(report.damaged, 0);
    EXPECT_EQ(Rectangles(suite_test::ReadSystemFile(kAlbumFile)).size(), 1u);
}

TEST_F(ClipTest, EnterAtTheQuestionOfADamagedPictureKeepsItsFile) {
    const std::string damaged = DamagedPicture();
    suite_test::WriteSystemFile(kAlbumFile, damaged);
    ASSERT_TRUE(Start(Line()));
    ASSERT_TRUE(Doc()->Damaged());
    // The user presses Enter at the question: the answer that keeps the file.
    BOOL saved = TRUE;
    dialog_keys::TypeInto([&] { saved = View()->SaveToDocument(); },
                          {[](HWND) { standin::PressKey(VK_RETURN); }});
    // TypeInto answers dialogs with its own steps, so the fixture's responder is installed again
    // afterwards.
    AnswerDialogs();
    // The variable started as TRUE, so a save that never ran would fail here too.
    EXPECT_FALSE(saved);
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), damaged);
    EXPECT_TRUE(Doc()->Damaged());
}

TEST_F(ClipTest, TheDocumentsCopyAndTheCopyCommandsDataDrawWhatTheFileDraws) {
    // A page cut short inside a global transform: the copy ends the transform, and a device
    // that asks for the page pre-pass must still see the page (it once saw nothing).
    KvxPictureBuilder b;
    const KvxStyleLayout red = FillStyle(b.Colour(200, 0, 0));
    TransfoMatrix shift;
    TransfoIdentity(&shift);
    TransfoTranslate(&shift, 100, 100);
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}),
                    Rec(kKvxAddGlobalTransfo, KvxGlobalTransformLayout{shift}), Box(red, {0, 500, 500, 0}),
                    Rec(kKvxRestoreLastGlobalTransfo), Rec(kKvxEndPage)};
    page.raw = {{3, {2, 0}}};
    b.pages.push_back(page);
    // The bytes are dropped; this build is run for the record positions it works out, which the
    // second builder needs for its list of uses.
    b.Build();
    KvxPictureBuilder listed;
    // The box refers to its colour in the builder's table, so the second builder must hold the
    // same colour before it takes over the pages.
    listed.Colour(200, 0, 0);
    listed.pages = b.pages;
    listed.pages[0].uses = {{3, 0, b.pages[0].positions[1]}};
    const std::string file = Bytes(listed.Build());
    suite_test::WriteSystemFile(kAlbumFile, file);
    ASSERT_TRUE(Start(Line()));
    const std::vector<COLORREF> drawn = Drawn(file);
    // Rules out two blank pictures comparing as equal. The 500 by 500 box covers about 50 by 50
    // pixels at 10 units each, some 2500, well above the limit.
    ASSERT_GT(Inked(drawn), 1000);
    EXPECT_TRUE(Drawn(BlockBytes(Doc()->GetCopy())) == drawn);
    HGLOBAL copy = View()->ReplayToCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Drawn(BlockBytes(copy)) == drawn);
    // This copy was given to no data source, so the test still owns it.
    GlobalFree(copy);
}

TEST_F(ClipTest, NoCopyPutsNothingOnTheClipboard) {
    // A source on the stack is possible only because the refusal keeps it off the clipboard, which
    // would otherwise hold a reference past the end of the test.
    CKvxDataSource source;
    EXPECT_FALSE(source.SetKvxAndCopy(nullptr));
    EXPECT_EQ(source.m_kind, -1);
}

} // namespace
} // namespace clipwright_test

namespace clipwright_test {
namespace {

TEST(ImageToPackedDib, TablesAndBitsFollowTheImageType) {
    struct Case {
        int type;
        int bits, colours;
    };
    const Case cases[] = {{RIMG_RGB24, 24, 0}, {RIMG_GREY8, 8, 256}, {RIMG_BITS1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // 1000 pixels per inch as pixels per kilometre.
        RasterImage* image = RasterImageCreate(c.type, 5, 3, 39370079, 39370079);
        ASSERT_NE(image, nullptr);
        // A marker byte in every pixel lets the last check of the loop find where the pixels
        // begin.
        std::memset(image->pixels, 0x5A, image->pixelBytes);
        HGLOBAL dib = ImageToPackedDib(image);
        ASSERT_NE(dib, nullptr);
        auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, 5);
        EXPECT_EQ(h->biHeight, 3);
        EXPECT_EQ(h->biBitCount, c.bits);
        // Rows are padded to 32 bits. Five pixels at 24 bits are 120 bits, so 16 bytes a row and
        // 48 for three rows; at 8 bits it is 24, at 1 bit 12.
        EXPECT_EQ(h->biSizeImage, static_cast<DWORD>(((c.bits * 5 + 31) / 32) * 4 * 3));
        // Pixels per kilometre divided by 1000, with the fraction dropped: 39370079 becomes 39370.
        EXPECT_EQ(h->biXPelsPerMeter, 39370);
        // At least, not exactly, because an allocation may be rounded up. The sum is the 40-byte
        // header, four bytes for each colour and the rows.
        EXPECT_GE(GlobalSize(dib), 40 + 4u * c.colours + h->biSizeImage);
        auto* table = reinterpret_cast<uint8_t*>(h + 1);
        if (c.type == RIMG_GREY8) {
            EXPECT_EQ(table[4 * 200], 200) << "a grey ramp";
        }
        if (c.type == RIMG_BITS1) {
            EXPECT_EQ(table[4], 255) << "black, then white";
        }
        // With 24 bits there is no table, so this is the very first byte after the header.
        EXPECT_EQ(table[4 * c.colours], 0x5A) << "the pixels follow the table";
        GlobalUnlock(dib);
        GlobalFree(dib);
        RasterImageFree(image);
    }
    RasterImage* cmyk = RasterImageCreate(RIMG_CMYK32, 2, 2, 0, 0);
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(ImageToPackedDib(cmyk), nullptr) << "a type a DIB does not hold";
    RasterImageFree(cmyk);
}

} // namespace
} // namespace clipwright_test
