// The shelf panel: twelve node-type buttons that set the current occurrence and object types and
// give new model fragments of them, a strip of storage slots for fragments, and a wastebasket.
// The geometry, the slots, the fragments and the drop rules; the frame's drag service runs the
// drags between the panel and the tree views.
#pragma once

#include "resource.h"

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include "mainframe.h"

#include "classlib/dialog.h"

#include <string>
#include <vector>

constexpr int kShelfButtons = 12;
constexpr int kShelfSlotsWithStrip = 25;

// The button index of a node type (0 for a type the shelf does not know).
int ShelfButtonOfType(int type);
// The image base of a node type in the horizontal or vertical set (0 for an unknown type).
int ShelfImageOfType(int type, bool horizontal);

struct ShelfButton {
    int32_t image = 0;
    int32_t state = 1;
    uint16_t type = 0;
    uint16_t kind = 0;
    RECT rect{};
};

struct ShelfSlot {
    ProxyNode* skeleton = nullptr; // owned with the model nodes it stands for
    std::string label;
    int image = 0; // 0: empty
};

class ShelfPanel : public CDialog {
  public:
    // Template 1016 with the strip (25 slots), 1017 without; a count below 1 becomes 1. The
    // window is made by Create.
    ShelfPanel(UINT templateId, int slotCount);
    ~ShelfPanel() override;
    ShelfPanel(const ShelfPanel&) = delete;
    ShelfPanel& operator=(const ShelfPanel&) = delete;

    // 1 when the current occurrence (2, 3, 4, 19) or object type changed.
    int SelectNodeType(int type);
    void SelectBitmapSet(bool horizontal);
    // A new fragment of the current types; its model nodes belong to nobody yet.
    ProxyNode* CreateObject() const;
    // An occurrence indicator alone, for the drag of an occurrence button.
    static ProxyNode* CreateIndicator(int type);
    // 0 for an index outside the slots.
    int SetSlot(int index, int image, const std::string& label, ProxyNode* skeleton);
    int StoreNode(int slot, ProxyNode* skeleton);
    // Empties a slot, deleting its skeleton with its model nodes.
    void ClearSlot(int index);

    // Geometry from the client size, and the slots that fit in the strip.
    void Layout(int width, int height);
    void LayoutSlots();
    int SlotAt(int x) const;
    // Scrolls the strip one slot; 0 when it cannot.
    int Scroll(bool left);

    // Drop rules at a client point; the drop cursor (157) or 0.
    int CanDrop(ProxyNode* item, POINT client);
    int Drop(ProxyNode* item, Model* source);
    // The end of a slot drag: a move takes the item out of its slot.
    void EndSlotDrag(int slot, bool dropped, bool move);

    // The window side (shelfwnd.cpp): the modeless panel on the frame, measured and laid out;
    // false when the window cannot be made (the panel then deletes itself).
    bool CreatePanel(QvxCMDIFrameWnd* frame);
    void Show(bool keepFocus);
    // Draws button 0-11, the wastebasket (12) or an arrow (13 left, 14 right) in a state.
    void DrawButton(int index, int state);
    virtual void SetDragCursor(int id);
    // The panel's height for its template, in pixels.
    int PanelHeight() const;

    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    void OnDestroy();
    void PostNcDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}

    UINT templateId;
    bool strip;
    int slotCount;
    int firstVisible = 0, lastVisible = 0;
    int occurrenceType = kTypeExactlyOne;
    int objectType = kTypeElementRef;
    bool horizontalSet = true;
    std::vector<ShelfSlot> slots;
    ShelfButton buttons[kShelfButtons];
    RECT wastebasket{}, leftArrow{}, rightArrow{}, stripRect{}, firstSlot{};
    int charWidth = 6, textHeight = 13;
    static constexpr int kBevel = 2;
    ProxyNode* buttonFragment = nullptr; // of a running button drag
    bool buttonDrag = false;
    int targetSlot = -1;
    bool overWastebasket = false;
    bool mouseDown = false;
    bool slotMove = false;
    int pressedSlot = -1;
    int pressedButton = -1;
    int dragCursor = 0;

  private:
    RECT SlotRect(int visibleIndex) const;
    void DrawBitmap(CDC& dc, int id, const RECT& r, bool whole);
    void PaintSlot(CDC& dc, int slot, bool raised);
    void TrackAt(POINT client);
    QvxCMDIFrameWnd* frame_ = nullptr;
    DECLARE_MESSAGE_MAP()
    int slotWidth_ = 1;
};
