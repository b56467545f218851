// The shelf panel's window: made modeless on the main frame, painted from its bitmaps, and the
// mouse that presses buttons, drags fragments and slot items through the frame's drag service
// and scrolls the slot strip.
#include "shelf.h"
#include "statuspanel.h"
#include "mainframe.h"

#include "win32/win32.h"

#include <algorithm>

namespace {

// These indices share DrawButton's index argument with the shelf's real buttons, which are tested
// first, so they must stay outside 0 to kShelfButtons - 1.
constexpr int kWastebasket = 12;
constexpr int kLeftArrow = 13;
constexpr int kRightArrow = 14;
// An image number is a base to which a state from 1 to 4 is added: the left arrow is 884 when it
// can scroll and 887 at the strip's start.
constexpr int kWastebasketImage = 880;
constexpr int kLeftArrowImage = 883;
constexpr int kRightArrowImage = 888;

// All four edges are excluded: a rectangle from 10 to 20 accepts 11 to 19.
bool Inside(const RECT& r, POINT p) {
    return p.x > r.left && p.x < r.right && p.y > r.top && p.y < r.bottom;
}

} // namespace

BEGIN_MESSAGE_MAP(ShelfPanel, CDialog)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

bool ShelfPanel::CreatePanel(QvxCMDIFrameWnd* frame) {
    frame_ = frame;
    m_lpszTemplateName = MAKEINTRESOURCEA(templateId);
    if (!Create(templateId, frame) || !m_hWnd) {
        // The panel owns itself, so it must come from new, and after false the caller must not
        // touch it again.
        delete this;
        return false;
    }
    TEXTMETRICA tm = PanelTextMetrics(this);
    // PaintSlot sizes a slot's icon and label gap from these two; the floor of 1 keeps them
    // positive.
    charWidth = std::max<int>(tm.tmAveCharWidth, 1);
    textHeight = std::max<int>(tm.tmHeight, 1);
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    return true;
}

// The height is that of the whole window, borders included, not of the client area.
int ShelfPanel::PanelHeight() const {
    if (!m_hWnd) return 0;
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    return r.bottom - r.top;
}

void ShelfPanel::Show(bool keepFocus) {
    if (!m_hWnd) return;
    ShowWindow(SW_SHOW);
    // Paints at once instead of waiting for the message queue to run dry.
    UpdateWindow();
    if (!keepFocus && frame_) frame_->SetFocus();
}

// This is the last call the window makes on its object. The frame's pointer is cleared only if it
// still names this panel, so a panel that has already replaced it stays registered.
void ShelfPanel::PostNcDestroy() {
    if (frame_ && frame_->shelf == this) frame_->shelf = nullptr;
    delete this;
}

// The slots are emptied here, while the window still exists; PostNcDestroy deletes the panel
// afterwards.
void ShelfPanel::OnDestroy() {
    for (int i = slotCount - 1; i >= 0; --i)
        ClearSlot(i);
    CDialog::OnDestroy();
}

int ShelfPanel::OnMouseActivate(CWnd*, UINT, UINT) {
    // The click does not activate the panel, but the button message still arrives, so
    // OnLButtonDown runs as usual.
    return MA_NOACTIVATE;
}

void ShelfPanel::OnSize(UINT, int cx, int cy) {
    Layout(cx, cy);
    Invalidate();
}

// --- painting ------------------------------------------------------------------------------------

void ShelfPanel::DrawBitmap(CDC& dc, int id, const RECT& r, bool whole) {
    HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    if (!bitmap) return;
    BITMAP info{};
    ::GetObjectA(bitmap, sizeof info, &info);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    // The old bitmap has to go back into the context before the end, because GDI does not delete a
    // bitmap that is still selected.
    HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), bitmap);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Integer division gives the whole magnification: a 16 by 16 icon in a 50 by 40 area gets
    // min(3, 2) = 2 and is drawn 32 by 32 at offset 9, 4. An icon larger than the area gives 0 and
    // is shrunk to fill it instead.
    int scale = info.bmWidth > 0 && info.bmHeight > 0 ? std::min(w / info.bmWidth, h / info.bmHeight) : 0;
    if (whole || scale < 1) {
        dc.StretchBlt(r.left, r.top, w, h, &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    } else {
        // Icons at the largest whole magnification that fits, centred.
        int sw = info.bmWidth * scale, sh = info.bmHeight * scale;
        dc.StretchBlt(r.left + (w - sw) / 2, r.top + (h - sh) / 2, sw, sh, &memory, 0, 0, info.bmWidth,
                      info.bmHeight, SRCCOPY);
    }
    ::SelectObject(memory.GetSafeHdc(), old);
    ::DeleteObject(bitmap);
}

// Draws straight to the window, outside WM_PAINT. Only the real buttons remember their state, and
// they do so even without a window; an arrow on a panel without a strip leaves the image 0 and
// draws nothing.
void ShelfPanel::DrawButton(int index, int state) {
    if (index >= 0 && index < kShelfButtons) buttons[index].state = state;
    if (!m_hWnd) return;
    CClientDC dc(this);
    int image = 0;
    RECT r{};
    if (index >= 0 && index < kShelfButtons) {
        image = buttons[index].image;
        r = buttons[index].rect;
    } else if (index == kWastebasket) {
        image = kWastebasketImage;
        r = wastebasket;
    } else if (index == kLeftArrow && strip) {
        image = kLeftArrowImage;
        r = leftArrow;
    } else if (index == kRightArrow && strip) {
        image = kRightArrowImage;
        r = rightArrow;
    }
    if (image) DrawBitmap(dc, image + state, r, true);
}

void ShelfPanel::PaintSlot(CDC& dc, int slot, bool raised) {
    if (slot < firstVisible || slot > lastVisible) return;
    // SlotRect takes the position on screen, not the slot number: with firstVisible 3, slot 5 is
    // drawn at position 2.
    CRect r(SlotRect(slot - firstVisible));
    DrawBevel(dc, r, raised);
    CRect face(r.left + kBevel, r.top + kBevel, r.right - kBevel, r.bottom - kBevel);
    dc.FillSolidRect(&face, ::GetSysColor(COLOR_BTNFACE));
    const ShelfSlot& s = slots[static_cast<size_t>(slot)];
    // A slot without an image stays a blank face, its label included.
    if (!s.image) return;
    // Two and a half characters by two and a half lines: a 7 by 16 font gives 17 by 40 pixels.
    int iconWidth = charWidth * 5 / 2, iconHeight = textHeight * 5 / 2;
    int middle = (r.top + r.bottom) / 2;
    RECT icon{r.left + kBevel, middle - iconHeight / 2, r.left + kBevel + iconWidth, middle + iconHeight / 2};
    DrawBitmap(dc, s.image, icon, false);
    RECT label{icon.right + charWidth / 2, r.top + kBevel, r.right - charWidth / 2 - kBevel,
               r.bottom - kBevel};
    if (!s.label.empty() && label.right > label.left) {
        dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(s.label.c_str(), static_cast<int>(s.label.size()), &label,
                    DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void ShelfPanel::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(&client, &black);
    DrawBevel(dc, CRect(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1), true);
    CFont* font = GetFont();
    // A paint context starts with the system font, so the dialog's own is selected for the slot
    // labels and taken out again at the end.
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    int occurrenceButton = ShelfButtonOfType(occurrenceType), objectButton = ShelfButtonOfType(objectType);
    for (int i = 0; i < kShelfButtons; ++i) {
        // State 3 marks the current occurrence and object types, 1 the others. Painting rederives
        // it, so whatever DrawButton stored lasts only until the next paint.
        buttons[i].state = i == occurrenceButton || i == objectButton ? 3 : 1;
        DrawBitmap(dc, buttons[i].image + buttons[i].state, buttons[i].rect, true);
    }
    DrawBitmap(dc, kWastebasketImage + 1, wastebasket, true);
    if (strip) {
        DrawBitmap(dc, kLeftArrowImage + (firstVisible > 0 ? 1 : 4), leftArrow, true);
        DrawBitmap(dc, kRightArrowImage + (lastVisible == slotCount - 1 ? 4 : 1), rightArrow, true);
        for (int i = firstVisible; i <= lastVisible; ++i)
            PaintSlot(dc, i, mouseDown && !buttonDrag && i == pressedSlot);
        DrawBevel(dc,
                  CRect(stripRect.left - kBevel, stripRect.top - kBevel, stripRect.right + kBevel,
                        stripRect.bottom + kBevel),
                  false);
    }
    if (oldFont) dc.SelectObject(oldFont);
}

// --- the mouse -----------------------------------------------------------------------------------

void ShelfPanel::SetDragCursor(int id) {
    dragCursor = id;
    // The id is recorded in any case, but the frame's cursor changes only while the mouse button
    // is held.
    if (!frame_ || !mouseDown) return;
    if (id)
        frame_->SetBusyCursor(static_cast<UINT>(id));
    else
        frame_->RestoreCursor();
}

void ShelfPanel::TrackAt(POINT client) {
    if (!frame_) return;
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    // The frame takes y before x, in screen coordinates.
    int cursor = frame_->TrackDrag(screen.y, screen.x);
    // A refusal comes back as 0, which dragCursor uses for "no drag cursor set yet", so it is
    // turned into a cursor of its own.
    if (!cursor) cursor = kNoDropCursor;
    if (cursor != dragCursor) SetDragCursor(cursor);
}

void ShelfPanel::OnLButtonDown(UINT flags, CPoint point) {
    POINT at{point.x, point.y};
    pressedSlot = pressedButton = -1;
    if (!frame_) return;
    int slot = strip && at.y >= stripRect.top && at.y < stripRect.bottom && at.x >= stripRect.left &&
                       at.x < stripRect.right
                   ? SlotAt(at.x)
                   : -1;
    // An empty slot starts no drag.
    if (slot >= 0 && slots[static_cast<size_t>(slot)].skeleton) {
        mouseDown = true;
        dragCursor = 0;
        // With the capture, moves and the release still arrive once the mouse has left the panel
        // for a drop target.
        SetCapture();
        // Dragging moves the item; holding Ctrl copies it.
        slotMove = !(flags & MK_CONTROL);
        pressedSlot = slot;
        frame_->BeginDrag(slots[static_cast<size_t>(slot)].skeleton, nullptr, slotMove ? 1 : 0);
        CClientDC dc(this);
        PaintSlot(dc, slot, true);
        return;
    }
    for (int i = 0; i < kShelfButtons; ++i) {
        if (!Inside(buttons[i].rect, at)) continue;
        mouseDown = buttonDrag = true;
        dragCursor = 0;
        SetCapture();
        pressedButton = i;
        if (SelectNodeType(buttons[i].type)) frame_->RefreshToolChecks();
        // The frame only borrows the fragment. The panel deletes the last one here and the current
        // one after EndDrag, never during the drag.
        DeleteSkeleton(buttonFragment);
        buttonFragment =
            buttons[i].kind == kKindOccurrence ? CreateIndicator(buttons[i].type) : CreateObject();
        frame_->BeginDrag(buttonFragment, nullptr, 0);
        return;
    }
}

void ShelfPanel::OnMouseMove(UINT, CPoint point) {
    if (mouseDown) TrackAt(POINT{point.x, point.y});
}

void ShelfPanel::OnLButtonUp(UINT, CPoint point) {
    POINT at{point.x, point.y};
    if (mouseDown && buttonDrag) {
        if (dragCursor) frame_->RestoreCursor();
        TrackAt(at);
        mouseDown = false;
        frame_->EndDrag(dragCursor != kNoDropCursor, nullptr, true);
        buttonDrag = false;
        SetDragCursor(0);
        DeleteSkeleton(buttonFragment);
        buttonFragment = nullptr;
        if (pressedButton >= 0) DrawButton(pressedButton, 3);
    } else if (mouseDown) {
        // The drop is offered unless the last feedback was a refusal; whether a target took it
        // decides, with slotMove, how EndSlotDrag treats the slot.
        int dropped = frame_->EndDrag(dragCursor != kNoDropCursor, nullptr, true);
        EndSlotDrag(pressedSlot, dropped != 0, slotMove);
        if (dragCursor) frame_->RestoreCursor();
        dragCursor = 0;
        mouseDown = false;
        Invalidate(FALSE);
    } else if (strip && at.x >= leftArrow.left && at.x <= rightArrow.right && at.y >= leftArrow.top &&
               at.y <= leftArrow.bottom) {
        bool left = at.x <= leftArrow.right;
        if (Scroll(left)) {
            // State 4 shows that the scroll reached the end, 2 that more slots remain; the repaint
            // queued below turns 2 back into 1.
            DrawButton(left ? kLeftArrow : kRightArrow,
                       left ? (firstVisible == 0 ? 4 : 2) : (lastVisible == slotCount - 1 ? 4 : 2));
            // No erase is needed, since OnPaint fills the whole client area itself.
            Invalidate(FALSE);
        }
    }
    // An arrow click never took the capture, and another window may have taken it during a drag,
    // so it is released only if it is still ours.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}
