// The call journal: calls with their arguments and, for drawing calls, the deciding state;
// nothing is recorded for DCs that are not journalled.
#include "gdi_test_util.h"
#include "win32/gdi_journal.h"

#include <gtest/gtest.h>

using namespace gdi_test;

TEST(Journal, RecordsCallsWithArgumentsAndState) {
    TestDC t(10, 10);
    standin::TakeGdiJournal();
    Rectangle(t.dc, 0, 0, 5, 5); // not journalled yet
    EXPECT_TRUE(standin::TakeGdiJournal().empty());

    standin::JournalDC(t.dc, true);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
    SelectObject(t.dc, pen);
    SetROP2(t.dc, R2_XORPEN);
    MoveToEx(t.dc, 1, 2, nullptr);
    LineTo(t.dc, 7, 8);
    RECT rc{1, 1, 4, 4};
    FillRect(t.dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const POINT pts[] = {{0, 0}, {3, 0}, {0, 3}};
    Polygon(t.dc, pts, 3);
    BitBlt(t.dc, 0, 0, 2, 2, nullptr, 0, 0, BLACKNESS);
    standin::JournalDC(t.dc, false);
    Ellipse(t.dc, 0, 0, 3, 3);

    std::vector<standin::GdiCall> calls = standin::TakeGdiJournal();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].name, "SelectObject");
    EXPECT_EQ(calls[1].Text(), "SetROP2(7)");
    EXPECT_EQ(calls[2].Text(), "MoveToEx(1, 2)");
    EXPECT_EQ(calls[3].Text(), "LineTo(7, 8)");
    EXPECT_EQ(calls[3].dc, HandleToUlong(t.dc));
    EXPECT_NE(calls[3].state.find("pen=PS_DOT,1,0x0000FF"), std::string::npos) << calls[3].state;
    EXPECT_NE(calls[3].state.find("rop2=7"), std::string::npos);
    EXPECT_NE(calls[3].state.find("cur=1,2"), std::string::npos);
    EXPECT_EQ(calls[4].name, "FillRect");
    EXPECT_EQ(calls[4].args.substr(0, 14), "{1, 1, 4, 4}, ");
    EXPECT_EQ(calls[5].Text(), "Polygon([(0, 0), (3, 0), (0, 3)])");
    EXPECT_EQ(calls[6].Text(), "BitBlt(0, 0, 2, 2, NULL, 0, 0, 0x42)");
    EXPECT_TRUE(calls[1].state.empty()); // not a drawing call
    SelectObject(t.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Journal, EveryDCIncludingOnesMadeLater) {
    standin::TakeGdiJournal();
    standin::JournalAllDCs(true);
    HDC screen = GetDC(nullptr);
    SetPixel(screen, 3, 4, RGB(1, 2, 3));
    ReleaseDC(nullptr, screen);
    standin::JournalAllDCs(false);
    std::vector<standin::GdiCall> calls = standin::TakeGdiJournal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Text(), "SetPixel(3, 4, 0x30201)");
    EXPECT_EQ(calls[1].name, "ReleaseDC");
}
