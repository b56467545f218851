// The GDI wrappers: objects for handles of the right kind, selection that hands back the old
// object, device contexts that give their handles back, drawing that reaches the pixels.
#include "classlib/gdiobj.h"
#include "classlib/wnd.h"

#include <gtest/gtest.h>

namespace {

TEST(ClasslibGdi, ObjectsForHandlesAndSelection) {
    CGdiObject* stock = CGdiObject::FromHandle(GetStockObject(BLACK_BRUSH));
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(stock->IsKindOf(RUNTIME_CLASS(CBrush))) << "a temporary object of the handle's kind";
    EXPECT_EQ(CGdiObject::FromHandle(GetStockObject(BLACK_BRUSH)), stock);

    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(8, 8, 1, 32, nullptr));
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    ASSERT_NE(oldBitmap, nullptr);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* oldPen = dc.SelectObject(&red);
    ASSERT_NE(oldPen, nullptr);
    EXPECT_TRUE(oldPen->IsKindOf(RUNTIME_CLASS(CPen)));
    dc.FillSolidRect(CRect(0, 0, 8, 8), RGB(0, 0, 255));
    dc.MoveTo(0, 2);
    dc.LineTo(8, 2);
    EXPECT_EQ(dc.GetPixel(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(3, 5), RGB(0, 0, 255));
    EXPECT_EQ(dc.SelectObject(oldPen), &red) << "the permanent object comes back";
    dc.SelectObject(oldBitmap);

    HPEN kept = static_cast<HPEN>(red.m_hObject);
    CGdiObject::DeleteTempMap();
    LOGPEN lp{};
    EXPECT_EQ(GetObjectA(kept, sizeof lp, &lp), static_cast<int>(sizeof lp))
        << "temporary objects free nothing";
    red.DeleteObject();
    EXPECT_EQ(red.m_hObject, nullptr);
    EXPECT_EQ(GetObjectA(kept, sizeof lp, &lp), 0);
}

// A handle seen first through a temporary object and then attached to an owner: letting the
// temporary go must not delete what the owner now holds.
TEST(ClasslibGdi, AttachingAHandleSeenBeforeKeepsItsObject) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    ASSERT_TRUE(CGdiObject::FromHandle(pen)->IsKindOf(RUNTIME_CLASS(CPen)));
    {
        CPen owner;
        ASSERT_TRUE(owner.Attach(pen));
        EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN)) << "attaching deleted the object";
        EXPECT_EQ(CGdiObject::FromHandle(pen), &owner);
    }
    EXPECT_EQ(GetObjectType(pen), 0u) << "the owner deletes it";
}

TEST(ClasslibGdi, WindowDeviceContextsComeAndGo) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "dc", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr));
    {
        CClientDC dc(&w);
        ASSERT_NE(dc.m_hDC, nullptr);
        dc.FillSolidRect(CRect(0, 0, 40, 30), RGB(10, 20, 30));
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(10, 20, 30));
        EXPECT_EQ(CDC::FromHandle(dc.m_hDC), &dc);
    }
    {
        // A handle seen first through a temporary object, then attached for good: dropping the
        // temporary one leaves the handle working.
        CDC* temporary = w.GetDC();
        HDC handle = temporary->m_hDC;
        CDC dc;
        ASSERT_TRUE(dc.Attach(handle));
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(10, 20, 30));
        EXPECT_EQ(dc.Detach(), handle);
        ::ReleaseDC(w.m_hWnd, handle); // the temporary object went when the handle was attached
    }
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    LOGFONTA lf{};
    font.GetLogFont(&lf);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_LT(lf.lfHeight, 0);
    CWnd edit;
    ASSERT_TRUE(edit.Create("EDIT", "", WS_VISIBLE, CRect(0, 0, 30, 12), &w, 3));
    edit.SetFont(&font);
    EXPECT_EQ(edit.GetFont(), &font) << "the font's own object comes back";
    w.DestroyWindow();
}

} // namespace
