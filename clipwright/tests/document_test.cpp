// The picture document's saves (written aside, the original kept on failure, the file cut to the
// new picture), its embedded bytes, and the clipboard's three renderings of a copy, which the
// data source owns until the clipboard lets it go.
#include "clip_fixture.h"

#include "srvritem.h"

#include "raster.h"

#include "classlib/files.h"
#include "win32/ole.h"

#include <filesystem>
#include <sys/stat.h>

namespace clipwright_test {
namespace {

std::vector<std::string> AlbumFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(standin::HostPath("C:\\album")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

HGLOBAL Block(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string BlockBytes(HGLOBAL block) {
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

TEST_F(ClipTest, AFailedSaveKeepsTheAlbumsFileAndLeavesNothingBeside) {
    ASSERT_TRUE(Start(Line()));
    std::vector<std::string> before = AlbumFiles();
    // A copy that does not play: the save fails and says so.
    EXPECT_FALSE(Doc()->ReplaceCopyAndSave(Block("RIFF not a picture")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Update is not possible for this file.\n Please see Help file.");
    EXPECT_EQ(suite_test::ReadSystemFile(kAlbumFile), sample);
    EXPECT_EQ(AlbumFiles(), before);
    EXPECT_NE(Doc()->GetCopy(), nullptr) << "the new copy stays the document's";
}

TEST_F(ClipTest, SavingOntoAVanishedFileCreatesNone) {
    ASSERT_TRUE(Start(Line()));
    ASSERT_TRUE(DeleteFileA(kAlbumFile));
    std::vector<std::string> before = AlbumFiles();
    EXPECT_FALSE(Doc()->OnSaveDocument(kAlbumFile));
    EXPECT_EQ(GetFileAttributesA(kAlbumFile), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(AlbumFiles(), before);
}

// The album's file as a user keeps it: a link to a private file elsewhere. Update writes the
// picture into that file, which stays private, and the link stays a link.
TEST_F(ClipTest, UpdateKeepsTheAlbumFilesLinkAndPermissions) {
    const std::string link = standin::HostPath(kAlbumFile);
    const std::string real = suite_test::MakeTempFolder("album") + "/landscape.kvx";
    ASSERT_TRUE(std::filesystem::copy_file(link, real));
    ::chmod(real.c_str(), 0600);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(Start(Line()));
    struct stat before;
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    EXPECT_TRUE(Doc()->OnSaveDocument(kAlbumFile));
    struct stat after;
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was not replaced";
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
        CArchive ar(&out, CArchive::store);
        Doc()->Serialize(ar);
    }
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
    auto* source = new CImageDataSource;
    ASSERT_TRUE(source->SetKvxAndCopy(copy));
    EXPECT_EQ(CImageDataSource::KvxFormat(), RegisterClipboardFormatA("Zelta 32-bit Vexilla Data"));

    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC f{CImageDataSource::KvxFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    EXPECT_EQ(BlockBytes(m.hGlobal), bytes);
    ReleaseStgMedium(&m);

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
        EXPECT_EQ(picture->xExt, static_cast<LONG>((e.right - e.left) * 0.01));
        EXPECT_EQ(picture->yExt, static_cast<LONG>((e.top - e.bottom) * 0.01));
        EXPECT_NE(picture->hMF, nullptr);
        GlobalUnlock(m.hMetaFilePict);
    }
    ReleaseStgMedium(&m);
    // The DIB in hundredths of an inch: 4 inches of landscape are about 400 pixels wide.
    f = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    {
        auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(m.hGlobal));
        EXPECT_EQ(header->biWidth, static_cast<LONG>((e.right - e.left) / 254.0 * 0.001 * 100));
        EXPECT_EQ(std::abs(header->biHeight), static_cast<LONG>((e.top - e.bottom) / 254.0 * 0.001 * 100));
        GlobalUnlock(m.hGlobal);
    }
    ReleaseStgMedium(&m);
    // Another index is refused.
    f = {CF_DIB, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL};
    EXPECT_NE(data->GetData(&f, &m), S_OK);
    data->Release();

    // The clipboard lets the source go: the copy goes with it.
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(GlobalSize(copy), 0u) << "the data source freed the KVX block";
}

TEST_F(ClipTest, AnotherProgramPastesThePicture) {
    int child = suite_test::RunInChild([this] {
        if (!Start(Line())) return 1;
        auto* source = new CImageDataSource;
        if (!source->SetKvxAndCopy(View()->ReplayToCopy())) return 2;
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

TEST_F(ClipTest, NoCopyPutsNothingOnTheClipboard) {
    CImageDataSource source;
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
        std::memset(image->pixels, 0x5A, image->pixelBytes);
        HGLOBAL dib = ImageToPackedDib(image);
        ASSERT_NE(dib, nullptr);
        auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, 5);
        EXPECT_EQ(h->biHeight, 3);
        EXPECT_EQ(h->biBitCount, c.bits);
        EXPECT_EQ(h->biSizeImage, static_cast<DWORD>(((c.bits * 5 + 31) / 32) * 4 * 3));
        EXPECT_EQ(h->biXPelsPerMeter, 39370);
        EXPECT_GE(GlobalSize(dib), 40 + 4u * c.colours + h->biSizeImage);
        auto* table = reinterpret_cast<uint8_t*>(h + 1);
        if (c.type == RIMG_GREY8) {
            EXPECT_EQ(table[4 * 200], 200) << "a grey ramp";
        }
        if (c.type == RIMG_BITS1) {
            EXPECT_EQ(table[4], 255) << "black, then white";
        }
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
