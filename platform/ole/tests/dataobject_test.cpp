// The OLE clipboard: a data object's formats go on the clipboard as promises, each rendered when
// a program asks for it; the object is held until the clipboard is emptied, replaced or flushed.
#include "win32/ole.h"
#include "win32/ole_data.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The extra byte is for the terminator, which TextOf relies on to find the end. The caller owns
// the block.
HGLOBAL Text(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

// Copies the text out while the block is locked and leaves ownership with the caller.
std::string TextOf(HGLOBAL h) {
    std::string s(static_cast<const char*>(GlobalLock(h)));
    GlobalUnlock(h);
    return s;
}

// A data object of the tests: CF_TEXT on global memory and a metafile picture, counting the
// requests it answers; it refuses what it does not offer.
class TestData : public IDataObject {
  public:
    // The formats rendered so far, in order. The tests read it to see when rendering happens and
    // that it happens once per format.
    std::vector<CLIPFORMAT> asked;
    // The test's own reference. The objects are locals of the tests, so Release deletes nothing,
    // and a count of 1 means nobody else holds the object.
    ULONG refs = 1;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetData(FORMATETC* f, STGMEDIUM* m) override {
        // Refused requests leave before the list is touched, so `asked` records just the formats
        // that were really rendered.
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        asked.push_back(f->cfFormat);
        *m = STGMEDIUM{};
        if (f->cfFormat == CF_TEXT) {
            m->tymed = TYMED_HGLOBAL;
            // A new block for every request, since the receiver of the medium takes ownership of
            // it.
            m->hGlobal = Text("copied text");
        } else {
            HDC dc = CreateMetaFileA(nullptr);
            Rectangle(dc, 0, 0, 30, 20);
            // The extents are in hundredths of a millimetre, so 3000 by 2000 is 30 by 20 mm, the
            // same proportions as the rectangle drawn.
            METAFILEPICT pict{MM_ANISOTROPIC, 3000, 2000, CloseMetaFile(dc)};
            m->tymed = TYMED_MFPICT;
            // The picture is a global block with a metafile handle inside it, so there are two
            // things to free; ReleaseStgMedium frees both for TYMED_MFPICT.
            m->hMetaFilePict = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
            std::memcpy(GlobalLock(m->hMetaFilePict), &pict, sizeof pict);
            GlobalUnlock(m->hMetaFilePict);
        }
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* f) override {
        // `tymed` is a set of bits: a caller may accept several media, and one match is enough.
        bool text = f->cfFormat == CF_TEXT && (f->tymed & TYMED_HGLOBAL);
        bool picture = f->cfFormat == CF_METAFILEPICT && (f->tymed & TYMED_MFPICT);
        return text || picture ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Defined below TwoFormats, because creating one needs the complete class.
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** out) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    virtual ~TestData() = default;
};

// The test object's formats; the last one has no kind the clipboard carries.
class TwoFormats : public IEnumFORMATETC {
  public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the member is gone after the delete. Unlike
        // TestData, this object is made with new and ends itself at zero.
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }
    // Gives one format per call whatever count is asked for, so a reader gets all three by calling
    // until S_FALSE.
    STDMETHODIMP Next(ULONG, FORMATETC* out, ULONG* fetched) override {
        static const FORMATETC formats[] = {
            {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
            {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT},
            {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, // no clipboard kind: not offered
        };
        // The 3 is the number of entries in the table above and must change with it.
        if (at_ >= 3) {
            if (fetched) *fetched = 0;
            return S_FALSE;
        }
        *out = formats[at_++];
        if (fetched) *fetched = 1;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }
    virtual ~TwoFormats() = default;

  private:
    // The first reference belongs to whoever called EnumFormatEtc.
    ULONG refs_ = 1;
    int at_ = 0;
};

STDMETHODIMP TestData::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
    *out = new TwoFormats;
    return S_OK;
}

class OleClipboard : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override {
        // Taken off before OLE ends. A test's data objects are already gone by now, so a test must
        // make the clipboard let go of them before it returns.
        OleSetClipboard(nullptr);
        OleUninitialize();
    }
};

// Follows one object from copying to letting go: nothing is rendered on copying, a paste renders
// the format asked for, and later requests reuse it. The reference count goes from 1 to 2 and back
// to 1.
TEST_F(OleClipboard, FormatsAreRenderedOnlyWhenAskedAndTheObjectIsHeldTillTheClipboardGoes) {
    TestData data;
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    EXPECT_EQ(data.refs, 2u) << "the clipboard holds the object";
    EXPECT_EQ(OleIsCurrentClipboard(&data), S_OK);
    EXPECT_TRUE(data.asked.empty()) << "nothing rendered when copied";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));

    // A plain paste renders the text once.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextOf(text), "copied text");
    // The same handle comes back, so the second request was served without asking the object
    // again.
    EXPECT_EQ(GetClipboardData(CF_TEXT), text);
    CloseClipboard();
    EXPECT_EQ(data.asked, (std::vector<CLIPFORMAT>{CF_TEXT}));

    // Through OleGetClipboard: the caller gets its own copy.
    IDataObject* pasted = nullptr;
    ASSERT_EQ(OleGetClipboard(&pasted), S_OK);
    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(pasted->QueryGetData(&picture), S_OK);
    // Two different refusals: a format that's present on the wrong medium gives DV_E_TYMED, while
    // a format that's absent gives DV_E_FORMATETC.
    FORMATETC wrongKind{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(pasted->QueryGetData(&wrongKind), DV_E_TYMED);
    FORMATETC absent{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(pasted->QueryGetData(&absent), DV_E_FORMATETC);
    STGMEDIUM m{};
    ASSERT_EQ(pasted->GetData(&picture, &m), S_OK);
    EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_MFPICT));
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(m.hMetaFilePict));
    EXPECT_EQ(pict->xExt, 3000);
    // With no buffer the call returns the size needed, and a size above 0 shows that the metafile
    // handle inside the block is a live one.
    EXPECT_NE(GetMetaFileBitsEx(pict->hMF, 0, nullptr), 0u);
    GlobalUnlock(m.hMetaFilePict);
    ReleaseStgMedium(&m);
    EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_NULL));
    // The first copy has just been freed, so a second success shows that the clipboard's own data
    // was left untouched.
    ASSERT_EQ(pasted->GetData(&picture, &m), S_OK);
    ReleaseStgMedium(&m);
    EXPECT_EQ(data.asked, (std::vector<CLIPFORMAT>{CF_TEXT, CF_METAFILEPICT}))
        << "rendered once, copied after";

    IEnumFORMATETC* list = nullptr;
    ASSERT_EQ(pasted->EnumFormatEtc(DATADIR_GET, &list), S_OK);
    FORMATETC f[6];
    ULONG n = 0;
    // Six are asked for and four exist, so the call fills what it can and returns S_FALSE.
    EXPECT_EQ(list->Next(6, f, &n), S_FALSE);
    ASSERT_EQ(n, 4u) << "the two given, then the texts the clipboard makes from the text";
    EXPECT_EQ(f[0].cfFormat, CF_TEXT);
    EXPECT_EQ(f[1].tymed, static_cast<DWORD>(TYMED_MFPICT));
    EXPECT_EQ(f[2].cfFormat, CF_OEMTEXT);
    EXPECT_EQ(f[3].cfFormat, CF_UNICODETEXT);
    list->Release();
    pasted->Release();

    // Another window empties the clipboard: the object is let go.
    HWND other =
        CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Opened for a different window, so the emptying comes from outside the OLE call that put the
    // object there.
    ASSERT_TRUE(OpenClipboard(other));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(data.refs, 1u);
    EXPECT_EQ(OleIsCurrentClipboard(&data), S_FALSE);
    DestroyWindow(other);
}

// Flushing swaps the promises for real data: both formats are rendered at once and the object is
// released, while the clipboard stays filled.
TEST_F(OleClipboard, FlushingRendersWhatIsLeftAndLetsTheObjectGo) {
    TestData data;
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(data.asked, (std::vector<CLIPFORMAT>{CF_TEXT, CF_METAFILEPICT}));
    EXPECT_EQ(data.refs, 1u);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), "copied text") << "the data stays";
    CloseClipboard();
    // Still 2 after the paste, so the text came from the clipboard and not from the released
    // object.
    EXPECT_EQ(data.asked.size(), 2u);

    // Setting null takes this program's object off; a held clipboard refuses a new one.
    TestData second;
    ASSERT_EQ(OleSetClipboard(&second), S_OK);
    // Setting null empties the clipboard as well as dropping the reference, as the next two checks
    // show.
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    HWND holder =
        CreateWindowExA(0, "STATIC", "holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(holder));
    // While another window has the clipboard open the call is refused, and the count of 1 below
    // shows that the refused object wasn't kept.
    EXPECT_EQ(OleSetClipboard(&second), CLIPBRD_E_CANT_OPEN);
    CloseClipboard();
    DestroyWindow(holder);
    EXPECT_EQ(second.refs, 1u);
}

} // namespace
