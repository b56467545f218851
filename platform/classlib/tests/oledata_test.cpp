// COleDataSource: formats rendered only when asked, through the source's own data-object
// interface as well, the empty-medium rule, and the clipboard owning (and deleting) the source.
#include "classlib/oledata.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns a movable block, the kind the clipboard requires, which must be locked to reach its
// bytes. The extra byte holds the terminating null that TextOf relies on. Whoever receives the
// handle has to free it.
HGLOBAL Block(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

// Copies the text up to the first null and leaves the block with its owner; a null handle reads as
// "none".
std::string TextOf(HGLOBAL h) {
    if (!h) return "none";
    std::string s(static_cast<const char*>(GlobalLock(h)));
    GlobalUnlock(h);
    return s;
}

// As the picture editors' source: the KVX bytes and a metafile picture, each needing the
// content aspect, index -1, the storage it offers and an empty medium.
class PictureSource : public COleDataSource {
  public:
    // Static, because the clipboard may delete the source before the test looks at the results.
    static inline std::vector<CLIPFORMAT> rendered;
    static inline int deleted = 0;
    CLIPFORMAT kvx = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Zelta 32-bit Vexilla Data"));

    // Only promises the two formats; no data is made until a request reaches OnRenderData.
    PictureSource() {
        FORMATETC f{kvx, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DelayRenderData(kvx, &f);
        FORMATETC p{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
        DelayRenderData(CF_METAFILEPICT, &p);
    }
    ~PictureSource() override { ++deleted; }

    BOOL OnRenderData(LPFORMATETC f, LPSTGMEDIUM m) override {
        // A medium that already holds something is refused, which is why GetDataHere fails on this
        // source.
        if (f->lindex != -1 || f->dwAspect != DVASPECT_CONTENT || m->tymed != TYMED_NULL) return FALSE;
        // The request's tymed is a set of acceptable kinds, so it is tested by bit and not for
        // equality.
        if (f->cfFormat == kvx && (f->tymed & TYMED_HGLOBAL)) {
            rendered.push_back(kvx);
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = Block("KVX bytes");
            return TRUE;
        }
        if (f->cfFormat == CF_METAFILEPICT && (f->tymed & TYMED_MFPICT)) {
            rendered.push_back(CF_METAFILEPICT);
            HDC dc = CreateMetaFileA(nullptr);
            MoveToEx(dc, 0, 0, nullptr);
            LineTo(dc, 10, 10);
            // The extents are in hundredths of a millimetre, 38.1 by 25.4 mm. The closed
            // metafile's handle is copied into the block and belongs to it from then on, so it is
            // not deleted here.
            METAFILEPICT pict{MM_ANISOTROPIC, 3810, 2540, CloseMetaFile(dc)};
            m->tymed = TYMED_MFPICT;
            m->hMetaFilePict = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof pict);
            std::memcpy(GlobalLock(m->hMetaFilePict), &pict, sizeof pict);
            GlobalUnlock(m->hMetaFilePict);
            return TRUE;
        }
        return COleDataSource::OnRenderData(f, m);
    }
};

// A source that renders through OnRenderGlobalData only.
class TextSource : public COleDataSource {
  public:
    int calls = 0;
    // Called by the base class's OnRenderData, which is not overridden here. The block stored in h
    // passes to the requester.
    BOOL OnRenderGlobalData(LPFORMATETC f, HGLOBAL* h) override {
        ++calls;
        if (f->cfFormat != CF_TEXT) return FALSE;
        if (*h) return FALSE; // no rendering into a caller's block here
        *h = Block("global text");
        return TRUE;
    }
};

class DataSource : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // These statics outlive each test, so they are reset before the next one counts.
        PictureSource::rendered.clear();
        PictureSource::deleted = 0;
        window_ =
            CreateWindowExA(0, "STATIC", "reader", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // Makes the clipboard let go of a source it still holds, while OLE is still initialized.
        OleSetClipboard(nullptr);
        DestroyWindow(window_);
        OleUninitialize();
    }
    // Reads as an ordinary window would, without the data object. The handle stays the clipboard's
    // and is not freed, and a metafile is only reported as present because its block holds a
    // structure, not text.
    std::string Paste(UINT format) {
        if (!OpenClipboard(window_)) return "busy";
        HANDLE h = GetClipboardData(format);
        std::string out = format == CF_METAFILEPICT && h ? "picture" : TextOf(h);
        CloseClipboard();
        return out;
    }
    HWND window_ = nullptr;
};

TEST_F(DataSource, RendersOnRequestAndTheClipboardOwnsTheSource) {
    auto* source = new PictureSource;
    // Copied because the source is gone before the last use.
    CLIPFORMAT kvx = source->kvx;

    // The source reads its own data through its interface, as the picture editor does.
    auto* self = static_cast<IDataObject*>(source->GetInterface(&IID_IDataObject));
    ASSERT_NE(self, nullptr);
    FORMATETC f{kvx, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(self->GetData(&f, &m), S_OK);
    EXPECT_EQ(TextOf(m.hGlobal), "KVX bytes");
    // Data obtained from GetData belongs to the caller, who must release it.
    ReleaseStgMedium(&m);

    struct Case {
        FORMATETC format;
        bool here;
        HRESULT result;
    } cases[] = {
        {{kvx, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, false, DV_E_FORMATETC},     // index not -1
        {{kvx, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, false, DV_E_FORMATETC},     // not offered
        {{kvx, nullptr, DVASPECT_THUMBNAIL, -1, TYMED_HGLOBAL}, false, DV_E_FORMATETC},  // aspect
        {{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, false, DV_E_FORMATETC}, // not offered
        {{kvx, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, true, DV_E_FORMATETC},     // not empty
        {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, false, S_OK},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.format.cfFormat);
        STGMEDIUM medium{};
        if (c.here) {
            medium.tymed = TYMED_HGLOBAL;
            medium.hGlobal = Block("caller's");
        }
        HRESULT hr = c.here ? self->GetDataHere(&c.format, &medium) : self->GetData(&c.format, &medium);
        EXPECT_EQ(hr, c.result);
        // Also needed after a refused GetDataHere, as the filled medium then still belongs to the
        // caller; an empty medium is left alone.
        ReleaseStgMedium(&medium);
    }
    // The refused requests left no trace: one entry comes from the first GetData and the other
    // from the metafile row.
    EXPECT_EQ(PictureSource::rendered, (std::vector<CLIPFORMAT>{kvx, CF_METAFILEPICT}));

    PictureSource::rendered.clear();
    // Hands the source over to the clipboard, so the test must not delete it.
    source->SetClipboard();
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), source);
    EXPECT_TRUE(PictureSource::rendered.empty()) << "nothing is rendered when copied";
    EXPECT_EQ(PictureSource::deleted, 0) << "the clipboard holds it";
    EXPECT_EQ(Paste(kvx), "KVX bytes");
    // The second paste gets the block rendered for the first, so kvx is listed only once below.
    EXPECT_EQ(Paste(kvx), "KVX bytes");
    EXPECT_EQ(Paste(CF_METAFILEPICT), "picture");
    EXPECT_EQ(Paste(CF_DIB), "none");
    EXPECT_EQ(PictureSource::rendered, (std::vector<CLIPFORMAT>{kvx, CF_METAFILEPICT})) << "once per request";

    // Another window takes the clipboard: the source goes.
    ASSERT_TRUE(OpenClipboard(window_));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(PictureSource::deleted, 1);
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), nullptr);
}

TEST_F(DataSource, GlobalRenderingCachedDataAndARefusedClipboard) {
    auto* text = new TextSource;
    text->DelayRenderData(CF_TEXT);
    // The source takes over the block and frees it when emptied or destroyed.
    text->CacheGlobalData(CF_OEMTEXT, Block("cached"));
    auto* self = static_cast<IDataObject*>(text->GetInterface(&IID_IDataObject));
    FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(self->GetData(&f, &m), S_OK);
    EXPECT_EQ(TextOf(m.hGlobal), "global text");
    ReleaseStgMedium(&m);
    FORMATETC oem{CF_OEMTEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(self->GetData(&oem, &m), S_OK);
    EXPECT_EQ(TextOf(m.hGlobal), "cached") << "a copy of what is cached";
    ReleaseStgMedium(&m);
    // Asked again after the first answer was released, to show that the release freed a copy and
    // not the cached block.
    ASSERT_EQ(self->GetData(&oem, &m), S_OK);
    ReleaseStgMedium(&m);
    // Only the CF_TEXT request called for rendering; the two for cached data did not.
    EXPECT_EQ(text->calls, 1);

    IEnumFORMATETC* list = nullptr;
    ASSERT_EQ(self->EnumFormatEtc(DATADIR_GET, &list), S_OK);
    // Room for one more than expected, so a surplus format would show in n.
    FORMATETC got[3];
    ULONG n = 0;
    list->Next(3, got, &n);
    list->Release();
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(got[0].cfFormat, CF_TEXT);
    EXPECT_EQ(got[1].cfFormat, CF_OEMTEXT);
    text->Empty();
    EXPECT_EQ(self->QueryGetData(&oem), DV_E_FORMATETC);
    // Empty dropped both formats, so the text is offered again for the clipboard part below.
    text->DelayRenderData(CF_TEXT);

    // A clipboard held elsewhere: the source cannot go on it and is deleted at once.
    auto* refused = new PictureSource;
    ASSERT_TRUE(OpenClipboard(window_));
    refused->SetClipboard();
    CloseClipboard();
    EXPECT_EQ(PictureSource::deleted, 1);

    text->SetClipboard();
    EXPECT_EQ(Paste(CF_TEXT), "global text");
    COleDataSource::FlushClipboard();
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), nullptr) << "flushed: the data stays, the source goes";
    // With the source gone, this text can only come from what the flush left on the clipboard.
    EXPECT_EQ(Paste(CF_TEXT), "global text");
}

} // namespace
