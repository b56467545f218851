// Painting of the tree diagram: each display node draws its box in the colours of its type and
// state, its symbol or label, and the lines to its children, through the view's drawing state,
// in device pixels converted from diagram units.
#include "viewbase.h"
#include "treeview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Paints the tree diagram and also prepares what painting needs: font-based box sizes and spacing,
// the first display tree of a model, and the conversion from diagram units to device pixels. A
// paint walks each root depth first; a node that is due for drawing picks its colours, draws its
// box and symbol or label, then the lines to its children. Pen, brush, text colour and font are
// shared state on the view, so a routine that changes them for its own use has to put them back
// for the next one. An indicator (occurrence node) draws the child that shares its box, or the
// connector below it, itself, and the walk leaves those nodes alone. While printing or in black
// and white, the walk also gathers the drawn area in g_drawnRect, whose left value of -1 means
// that nothing has been gathered yet.
RECT g_drawnRect{-1, 0, 0, 0};

// The entries stand in the order of TreeColour, so the two must change together: index 7, dark
// green, is kExpandableFill.
const COLORREF kDefaultTreeColours[kTreeColourCount] = {
    RGB(192, 192, 192), RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(0, 191, 191),   RGB(0, 0, 0),     RGB(0, 128, 128),   RGB(0, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(128, 128, 128),
};

namespace {

// The values are indexes into Prefs().treeColours, so renumbering one changes which stored
// preference it reads.
enum TreeColour : int {
    kBackground = 0,
    kConnectors = 1,
    kText = 2,
    kSelectedText = 3,
    kBoxTop = 4,
    kBoxBottom = 5,
    kExpandedFill = 6,
    kExpandableFill = 7,
    kSelectedFill = 8,
    kTerminalFill = 9,
    kReadOnlyFill = 10,
};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

COLORREF Colour(const QvxCView* view, int index) {
    return view->Prefs().treeColours[index];
}

// Edges count as inside: rectangles that merely touch, such as one ending at 10 and another
// starting at 10, intersect.
bool Intersects(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool IsConnector(const DisplayNode* n) {
    return n && n->Kind() == kKindConnector;
}

// The indicator's child shares its box.
bool SharesBox(const DisplayNode* n) {
    // An elided indicator shows a label instead of its child, so it keeps the whole box for
    // itself.
    return n->Kind() == kKindOccurrence && !n->elided && n->First() && !n->First()->ownBox;
}

} // namespace

IMPLEMENT_DYNCREATE(TreeWindow, ViewPort)

BEGIN_MESSAGE_MAP(TreeWindow, ViewPort)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
END_MESSAGE_MAP()

TreeWindow::TreeWindow() = default;

TreeWindow::~TreeWindow() = default;

// The measuring comes after the base class has created the window, and the base result is handed
// on unchanged.
int TreeWindow::OnCreate(LPCREATESTRUCT create) {
    int result = QvxCView::OnCreate(create);
    MeasureLabels(false);
    return result;
}

void TreeWindow::LoadLabelStrings() {
    // The labels and colour names come from the string table when they are drawn.
}

// Sizes are percentages of the font height, truncated to whole units: 125 percent of a 17-unit
// line gives 21. The box height counts external leading, the other sizes only textHeight. A print
// measurement changes printBoxHeight alone, so the screen metrics survive a print job.
void TreeWindow::MeasureLabels(bool forPrinting) {
    BeginDraw(nullptr, false);
    const int32_t* percent = Prefs().treeSpacing;
    int line = textHeight + externalLeading;
    if (forPrinting) {
        metrics.printBoxHeight = static_cast<int>(percent[0] * 0.01 * line);
    } else {
        // The labels are nine consecutive string table entries. The last, index 8, is the one
        // DisplayNode::Draw shows for elided nodes. Half a text height is added to each width as
        // padding.
        for (int i = 0; i < 9; ++i) {
            std::string label = LoadProgramString(kStrTreeLabelFirst + i);
            metrics.labelWidths[i] =
                DrawContext()->GetTextExtent(label.c_str(), static_cast<int>(label.size())).cx +
                textHeight / 2;
            labelWidths2[i] = metrics.labelWidths[i];
        }
        metrics.boxHeight = static_cast<int>(percent[0] * 0.01 * line);
        metrics.connectorSize = static_cast<int>(percent[1] * 0.01 * textHeight);
        metrics.horizontalSpacing = static_cast<int>(percent[2] * 0.01 * textHeight);
        metrics.verticalSpacing = static_cast<int>(percent[3] * 0.01 * textHeight);
        spacing[0] = spacing[2] = metrics.verticalSpacing;
        spacing[1] = spacing[3] = metrics.horizontalSpacing;
        spacing[4] = 0;
        spacing[5] = metrics.horizontalSpacing;
    }
    EndDraw(false);
}

// Without a model nothing changes. A model without a root clears the selection but still goes
// through layout and scroll bar updates, while a root that yields no display node ends the method
// before any of that.
void TreeWindow::LoadModel() {
    if (!model_) return;
    if (DefNode* rootDefinition = model_->Root()) {
        auto* root = static_cast<DisplayNode*>(rootDefinition->MakeExpandedDisplayNode(this, orientation));
        if (!root) return;
        roots.Insert(root, nullptr);
        SelectNode(root);
    } else {
        SelectNode(nullptr);
    }
    if (model_->ViewCount() == 2)
        model_->NotifyModified();
    else
        UpdateTitle();
    // The layout has to come first, because the limits and the fitted extent are both taken from
    // diagram.
    LayoutAll(0, 0);
    limits = diagram;
    if (fitMode) SetVisibleExtent(diagram.left, diagram.top, diagram.right, diagram.bottom);
    UpdateScrollBars();
    SyncWithModel(nullptr, kChangeLinkedSubtree);
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

// --- coordinates -------------------------------------------------------------------------------------

bool TreeWindow::LogicalToDevice(POINT& point) const {
    // The product is formed in 64 bits because offset times device width can exceed 32 bits.
    // Adding half the visible width before dividing rounds to the nearest pixel: offset 50, device
    // width 400, visible width 300 and half 150 give 20150 / 300 = 67. The visible width and
    // height must not be zero.
    long long x =
        device.left +
        ((static_cast<long long>(point.x) - visible.left) * deviceWidth + visibleHalfWidth) / visibleWidth;
    long long y =
        device.top +
        ((static_cast<long long>(point.y) - visible.top) * deviceHeight + visibleHalfHeight) / visibleHeight;
    // Results are kept to plus or minus 32767. On failure the point keeps its diagram units, so
    // the return value tells which units it holds.
    if (x < -32767 || x > 32767 || y < -32767 || y > 32767) return false;
    point = {static_cast<LONG>(x), static_cast<LONG>(y)};
    return true;
}

// Both corners are converted in copies first, so a failure leaves the rectangle untouched rather
// than half converted.
bool TreeWindow::LogicalToDeviceRect(RECT& rect) const {
    POINT a{rect.left, rect.top}, b{rect.right, rect.bottom};
    if (!LogicalToDevice(a) || !LogicalToDevice(b)) return false;
    rect = {a.x, a.y, b.x, b.y};
    return true;
}

// Height comes before width in the parameter list. This scales lengths, so no origin is added, and
// both values stay unchanged when either result exceeds 32767.
bool TreeWindow::LogicalToDeviceSize(int& height, int& width) const {
    long long w = (static_cast<long long>(width) * deviceWidth + visibleHalfWidth) / visibleWidth;
    long long h = (static_cast<long long>(height) * deviceHeight + visibleHalfHeight) / visibleHeight;
    if (w > 32767 || h > 32767) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// --- painting ----------------------------------------------------------------------------------------

void TreeWindow::OnPaint() {
    bool duringPrint = IsPrinting();
    // A paint during a print job works on the screen state and puts the print state back.
    DrawingState print;
    RECT printDevice{}, printVisible{};
    int savedEnabled = drawEnabled;
    // Device and visible area are set to the saved screen values before SetDevice is called with
    // the screen size; BeginDraw and the walk below then work in screen coordinates. IsPrinting()
    // also steers colours and box gathering, hence the change to printing_.
    if (duringPrint) {
        print = SetDrawingAside();
        printDevice = device;
        printVisible = visible;
        printing_ = false;
        device = savedDevice;
        visible = savedVisible;
        SetDevice(device.right - device.left, device.bottom - device.top);
        drawEnabled = 1;
    }
    // The object is not handed to BeginDraw, yet it must exist: its constructor calls BeginPaint,
    // which validates the update region. Without that, Windows would keep sending WM_PAINT.
    CPaintDC paint(this);
    BeginDraw(nullptr, false);
    CRect client;
    GetClientRect(&client);
    // The whole client area is filled and all roots are walked, whatever part was invalidated.
    dc_->FillSolidRect(&client, blackAndWhite ? kWhite : Colour(this, kBackground));
    for (DisplayNode* root = roots.Head(); root; root = root->After())
        DrawSubtree(root);
    EndDraw(false);
    if (duringPrint) {
        // The print state returns in the reverse sense of the swap above. SetDevice receives only
        // a width and a height, so device is assigned again after it to make sure that the print
        // origin holds.
        PutDrawingBack(print);
        printing_ = true;
        device = printDevice;
        visible = printVisible;
        SetDevice(device.right - device.left, device.bottom - device.top);
        device = printDevice;
        drawEnabled = savedEnabled;
    }
}

// Visits the node before its children. A hidden node drops its whole subtree, an elided one is
// drawn but its children are not visited. A node without its own box is not drawn here, though its
// children are still walked, because its parent draws it.
void TreeWindow::DrawSubtree(DisplayNode* node) {
    if (node->hidden) return;
    if (node->ownBox) {
        bool underIndicator = IsConnector(node) && node->Up() && node->Up()->Kind() == kKindOccurrence;
        // Returning here skips all descendants too, so subtree has to enclose them. A connector
        // under an indicator is exempt from this test and goes on to its children.
        if (!underIndicator && !Intersects(node->subtree, visible)) return;
        if (underIndicator) {
            NoteDrawnBox(node);
        } else {
            if (IsPrinting() || blackAndWhite) NoteDrawnBox(node);
            // On a colour screen drawEnabled is ignored. While printing or in black and white, a
            // value of 0 turns the walk into a dry run that gathers the boxes without drawing
            // them.
            if ((!IsPrinting() && !blackAndWhite) || drawEnabled) node->Draw(this, 2);
        }
    }
    if (node->elided) return;
    for (DisplayNode* c = node->First(); c; c = c->After())
        DrawSubtree(c);
}

// Grows g_drawnRect to the union of the boxes met so far, each clipped to the visible area first.
// Boxes (10,10,50,30) and (40,40,90,60) give (10,10,90,60). A box outside the visible area changes
// neither the rectangle nor somethingDrawn.
void TreeWindow::NoteDrawnBox(DisplayNode* node) {
    RECT b = node->box;
    if (!Intersects(b, visible)) return;
    b.left = std::max(b.left, visible.left);
    b.top = std::max(b.top, visible.top);
    b.right = std::min(b.right, visible.right);
    b.bottom = std::min(b.bottom, visible.bottom);
    if (g_drawnRect.left == -1) {
        g_drawnRect = b;
    } else {
        g_drawnRect.left = std::min(g_drawnRect.left, b.left);
        g_drawnRect.top = std::min(g_drawnRect.top, b.top);
        g_drawnRect.right = std::max(g_drawnRect.right, b.right);
        g_drawnRect.bottom = std::max(g_drawnRect.bottom, b.bottom);
    }
    somethingDrawn = 1;
}

void TreeWindow::DrawNode(DisplayNode* node, int mode) {
    node->Draw(this, mode);
}

// Mode 0 is selected, 1 is plain, and 2 is a plain connector. The first matching branch wins, so
// the order is the priority: selection, elided, error, read-only, then type and kind. Values that
// a branch does not set keep the text colour, brush and pen width in force on entry.
void TreeWindow::ChooseColours(DisplayNode* node, int mode) {
    if (IsPrinting() || blackAndWhite) {
        SetPenBrush(kBlack, penWidth, kWhite);
        SetTextColor(kBlack);
        return;
    }
    COLORREF pen = Colour(this, kText), fill = brushColour, text = textColour;
    int width = penWidth;
    NodeKind kind = node->Kind();
    int type = node->Type();
    if (mode == 0) {
        fill = Colour(this, kSelectedFill);
        pen = Colour(this, kSelectedText);
        if (kind != kKindException) text = Colour(this, kSelectedText);
        if (kind == kKindConnector) {
            width = 2;
            pen = Colour(this, kSelectedFill);
        }
    } else if (kind == kKindConnector && mode == 1 && !node->elided) {
        // Lines two pixels wide in the background colour wipe out the selection highlight, which
        // has the same width. DisplayNode::Draw then draws the lines again in the connector
        // colour.
        width = 2;
        pen = Colour(this, kBackground);
    } else if (node->elided) {
        text = Colour(this, kText);
        fill = Colour(this, kExpandableFill);
    } else if (node->target && node->target->errorFree == 0) {
        fill = kRed;
        text = kWhite;
        pen = kind == kKindConnector ? kRed : kWhite;
    } else if (int state = node->target ? node->target->ReadOnlyState() : 0; state == 1 || state == 3) {
        text = Colour(this, kText);
        fill = Colour(this, kReadOnlyFill);
    } else if (type <= kTypeGeneric || (type >= 10 && type <= kTypeAny)) {
        text = Colour(this, kText);
        fill = Colour(this, kTerminalFill);
    } else if (kind == kKindOccurrence) {
        text = Colour(this, kText);
        fill = Colour(this, kConnectors);
    } else if (kind == kKindConnector) {
        pen = Colour(this, kConnectors);
        width = 1;
    } else if (kind == kKindElement || kind == kKindParamEntity) {
        DefNode* definition = node->ShownDefinition();
        // A repeated reference takes the expanded colour even without children of its own here.
        // Otherwise the definition decides: one with children can still be expanded, while a
        // missing or childless one shows in yellow.
        if (node->First() || node->IsRepeatedReference()) {
            text = Colour(this, kText);
            fill = Colour(this, kExpandedFill);
        } else if (definition && definition->FirstChild()) {
            text = Colour(this, kText);
            fill = Colour(this, kExpandableFill);
        } else {
            fill = kYellow;
            text = kBlack;
            pen = kBlack;
        }
    } else if (kind == kKindException) {
        fill = Colour(this, kExpandedFill);
    }
    SetPenBrush(pen, width, fill);
    SetTextColor(text);
}

// The second call replaces the colours of the first, so square and child look like one box. A
// connector is left out because its colours are meant for lines.
void TreeWindow::SetNodeColours(DisplayNode* node, int mode, bool inner) {
    ChooseColours(node, mode);
    if (inner || IsPrinting() || blackAndWhite) return;
    // An indicator's square takes the colours of the box it shares.
    if (SharesBox(node) && !IsConnector(node->First())) ChooseColours(node->First(), mode);
}

void TreeWindow::DrawLine(POINT from, POINT to) {
    // GDI pens made with CreatePen draw dashes and dots only at a width of one pixel. A mostly
    // horizontal line of width 3 is therefore drawn at y, y + 1 and y + 2, a mostly vertical one
    // is shifted in x.
    if (penWidth > 1 && penStyle != PS_SOLID) {
        // A wide dotted pen as parallel one-pixel lines.
        COLORREF colour = penColour;
        int width = penWidth;
        SetPenBrush(colour, 1, brushColour);
        bool across = std::abs(to.x - from.x) >= std::abs(to.y - from.y);
        for (int i = 0; i < width; ++i) {
            int dx = across ? 0 : i, dy = across ? i : 0;
            dc_->MoveTo(from.x + dx, from.y + dy);
            dc_->LineTo(to.x + dx, to.y + dy);
        }
        SetPenBrush(colour, width, brushColour);
        return;
    }
    dc_->MoveTo(from.x, from.y);
    dc_->LineTo(to.x, to.y);
}

// A negative length means that the text ends at its null character. The text is centred by its
// ascent and raised one pixel: a 24-pixel box with ascent 12 starts the text 5 below the top. Text
// wider than the box sticks out evenly on both sides.
void TreeWindow::DrawLabel(const RECT& rect, const char* text, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(text));
    CSize size = dc_->GetTextExtent(text, length);
    int x = rect.left + (rect.right - rect.left - size.cx) / 2;
    int y = rect.top + (rect.bottom - rect.top - ascent) / 2 - 1;
    dc_->TextOut(x, y, text, length);
}

void TreeWindow::DrawBox(DisplayNode* node, int shape, const RECT& r, int mode) {
    bool plain = IsPrinting() || blackAndWhite;
    int h = r.bottom - r.top;
    // The outline for shape 2 has its point at the right. With height 20 the slanted edges begin
    // 15 pixels before the right edge, and DisplayNode::Draw keeps the label out of that part.
    POINT tag[5] = {{r.left, r.top},
                    {r.right - h * 3 / 4, r.top},
                    {r.right, (r.top + r.bottom) / 2},
                    {r.right - h * 3 / 4, r.bottom},
                    {r.left, r.bottom}};
    if (!(IsPrinting() && blackAndWhite)) {
        COLORREF pen = penColour;
        int width = penWidth;
        // Pen and brush share one colour so that the fill reaches the edges. GDI's Rectangle
        // leaves out the right and bottom pixel, hence the + 1 in the call below.
        SetPenBrush(brushColour, 1, brushColour);
        if (shape == 2)
            dc_->Polygon(tag, 5);
        else
            dc_->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
        SetPenBrush(pen, width, brushColour);
    } else {
        // White fill while printing in black and white: the outline only.
        COLORREF fill = brushColour;
        SetPenBrush(penColour, penWidth, static_cast<COLORREF>(-1));
        SetPenBrush(penColour, penWidth, fill);
    }
    // Light falls on the top and left edges, dark on the right and bottom. Selection swaps the
    // two, which makes the box look pressed in.
    COLORREF light = plain ? kBlack : Colour(this, mode == 0 ? kBoxBottom : kBoxTop);
    COLORREF dark = plain ? kBlack : Colour(this, mode == 0 ? kBoxTop : kBoxBottom);
    // The edge between an indicator's square and the child beside it is left out on both sides, so
    // that the two read as one box.
    bool leftEdge = !(node->Up() && node->Up()->Kind() == kKindOccurrence);
    bool rightEdge = !(node->Kind() == kKindOccurrence && node->First() && !IsConnector(node->First()));
    COLORREF pen = penColour;
    int width = penWidth;
    SetPenBrush(light, 1, brushColour);
    DrawLine({r.left, r.top}, {shape == 2 ? tag[1].x : r.right, r.top});
    if (leftEdge) DrawLine({r.left, r.top}, {r.left, r.bottom});
    SetPenBrush(dark, 1, brushColour);
    if (shape == 2) {
        DrawLine(tag[1], tag[2]);
        DrawLine(tag[2], tag[3]);
        DrawLine(tag[3], {r.left, r.bottom});
    } else {
        DrawLine({r.left, r.bottom}, {r.right, r.bottom});
        // LineTo does not draw its end point, so the line runs one pixel further to fill the
        // corner.
        if (rightEdge) DrawLine({r.right, r.top}, {r.right, r.bottom + 1});
    }
    SetPenBrush(pen, width, brushColour);
}

// Repeatable types show two overlapping rectangles, the others a single one. The filled forms are
// one-or-more and exactly-one. For a 24 by 24 square the margin is 3 and the offset 3 + 0.33 * 18,
// truncated to 8, so the front rectangle runs from 3 to 16 and the rear one from 8 to 21.
void TreeWindow::DrawOccurrenceSymbol(const RECT& r, int type) {
    int w = r.right - r.left, h = r.bottom - r.top;
    int mx = std::max(w / 8, 2), my = std::max(h / 8, 2);
    int ix = static_cast<int>(mx + 0.33 * (w - 2 * (w / 8)));
    int iy = static_cast<int>(my + 0.33 * (h - 2 * (h / 8)));
    COLORREF outline = penColour, fill = brushColour;
    if (type == kTypeOneOrMore || type == kTypeZeroOrMore) {
        SetPenBrush(outline, 1, type == kTypeOneOrMore ? outline : static_cast<COLORREF>(-1));
        dc_->Rectangle(r.left + mx, r.top + my, r.right - ix, r.bottom - iy);
        // Just the part of the rear rectangle that the front one leaves uncovered is traced, so a
        // hollow front shows no lines through it.
        POINT behind[5] = {{r.right - ix, r.top + iy},
                           {r.right - mx, r.top + iy},
                           {r.right - mx, r.bottom - my},
                           {r.left + ix, r.bottom - my},
                           {r.left + ix, r.bottom - iy}};
        dc_->Polyline(behind, 5);
    } else {
        SetPenBrush(outline, 1, type == kTypeExactlyOne ? outline : static_cast<COLORREF>(-1));
        // A narrow marker, such as the half-width one beside a label, can be used up by its
        // margins; the maximum keeps the right side beyond the left.
        dc_->Rectangle(r.left + mx, r.top + my, std::max<LONG>(r.right - mx, r.left + mx + 1), r.bottom - my);
    }
    SetPenBrush(outline, penWidth, fill);
}

void TreeWindow::DrawContentSymbol(const RECT& r, int type) {
    // Stroke spacing is a tenth of the height but at least 2, so that the bars stay apart in small
    // boxes.
    int t = std::max<int>((r.bottom - r.top) / 10, 2);
    int x0 = r.left + t + 1, x1 = r.right - t;
    int w = x1 - x0;
    int topBar = t == 2 ? r.top + 3 : r.top + t;
    int bottomBar = r.bottom - t;
    COLORREF outline = penColour;
    auto bar = [&](int y, int width) {
        RECT r{x0, y, x0 + width, y + 2};
        if (width > 0) dc_->FillSolidRect(&r, outline);
    };
    if (type == kTypePcdata) {
        // Bars of uneven length imitate lines of text. In a box 30 high, t is 3 and bars start at
        // 3, 8, 13, 18 and 23, with widths w - 3, w, w - 6, w - 3 and w - 3.
        const int pattern[4] = {w, w - 2 * t, w - t, w - t};
        int i = 0;
        for (int y = topBar; y <= bottomBar; y += t + 2, ++i)
            bar(y, i == 0 ? w - t : pattern[(i - 1) % 4]);
        return;
    }
    bar(topBar, w);
    bar(bottomBar, w);
    if (type == kTypeCdata || type == kTypeRcdata) {
        const char* label = type == kTypeCdata ? "A" : "&";
        int size = pointSize, weight = fontWeight;
        // The font shrinks point by point until the letter fits the width. The test on before ends
        // the loop when SetFontSize does not get any smaller, and the original size is set again
        // after drawing.
        while (pointSize > 1 && dc_->GetTextExtent(label, 1).cx >= (r.right - r.left) - t) {
            int before = pointSize;
            SetFontSize(pointSize - 1, weight);
            if (pointSize >= before) break;
        }
        RECT between{r.left, topBar + 2, r.right, bottomBar};
        DrawLabel(between, label, 1);
        SetFontSize(size, weight);
    } else if (type == kTypeAny) {
        int width = penWidth;
        SetPenBrush(outline, 1, brushColour);
        // Two strokes meet at the middle of the left side and form a "<" between the bars.
        DrawLine({x1, r.top + 2 * t + 1}, {x0, (r.top + r.bottom) / 2});
        DrawLine({x0, (r.top + r.bottom) / 2}, {x1, r.bottom - 2 * t - 1});
        SetPenBrush(outline, width, brushColour);
    }
}

void TreeWindow::DrawExceptionSymbol(const RECT& r, int type) {
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT e{r.left + w / 7, r.top + h / 7, r.right - w / 7, r.bottom - h / 7};
    COLORREF fill = brushColour;
    SetPenBrush(penColour, penWidth, static_cast<COLORREF>(-1));
    dc_->Ellipse(e.left, e.top, e.right, e.bottom);
    if (type == kTypeExclusion) {
        double radius = w / 2.0;
        // On a circle, the 45 degree point lies radius - radius / sqrt(2) in from the corner of
        // its square. The radius comes from the full width, not from the inset ellipse, so the
        // slash stays inside the ring: width 28 gives 14 - 9 = 5.
        int k = static_cast<int>(radius - std::trunc(std::sqrt(radius * radius / 2)));
        DrawLine({e.left + k + 1, e.bottom - k - 1}, {e.right - k, e.top + k});
    }
    SetPenBrush(penColour, penWidth, fill);
}

// GDI draws counterclockwise from start to end by default, so swapping the two points selects the
// other part of the ellipse. The points need not lie on the curve, as only their direction from
// its centre counts.
void TreeWindow::DrawArc(const RECT& r, POINT start, POINT end) {
    ::Arc(dc_->GetSafeHdc(), r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
}

// --- one node --------------------------------------------------------------------------------------------

void DisplayNode::Draw(TreeWindow* view, int mode) {
    if (hidden) return;
    const TreeMetrics& m = view->metrics;
    int depthSpacing = orientation_ ? m.verticalSpacing : m.horizontalSpacing;
    // The test area is extended in the depth direction, so a node just short of the visible area
    // is still drawn. With vertical spacing 10 and a box 20 high, the bottom moves down by 50.
    RECT reach = subtree;
    if (orientation_)
        reach.bottom += 3 * depthSpacing + (box.bottom - box.top);
    else
        reach.right += 3 * depthSpacing + (box.right - box.left);
    if (!Intersects(reach, view->visible)) return;
    // As it is: selected or plain. A plain connector keeps mode 2, so that it is drawn in the
    // connector colour rather than erased as when it loses the selection.
    if (mode == 2) {
        // A child inside its indicator's box looks selected when the indicator is, since both
        // appear as one box.
        bool shared = !ownBox && Up() && Up() == view->selected;
        if (view->selected == this || shared)
            mode = 0;
        else if (Kind() != kKindConnector)
            mode = 1;
    }
    CDC* dc = view->DrawContext();
    if (!dc) return;
    // These values are restored in step 6, before the child is drawn, so that the child starts
    // from the caller's state and not from this node's colours.
    COLORREF oldText = view->textColour, oldPen = view->penColour, oldBrush = view->brushColour;
    int oldWidth = view->penWidth;

    // 1. The box: an indicator sharing its child's box draws its square, the child the rest.
    RECT r = box;
    // The square is as wide as the box is high. A shared box from 0 to 100 with height 20 gives
    // the indicator 0 to 20 and the child 20 to 100.
    if (SharesBox(this)) r.right = r.left + (box.bottom - box.top);
    if (!ownBox && Up() && SharesBox(Up())) r.left += box.bottom - box.top;
    RECT d = r;
    // A box whose pixels do not fit the device range is skipped, but the lines to its children are
    // still attempted.
    bool onScreen = view->LogicalToDeviceRect(d);

    // 2. Colours.
    view->SetNodeColours(this, mode, false);

    int type = Type();
    NodeKind kind = Kind();
    if (onScreen && kind != kKindConnector) {
        // 3. The box and 4. its content.
        view->DrawBox(this, kind == kKindParamEntity ? 2 : 0, d, mode);
        int h = d.bottom - d.top;
        if (elided || type == 18) {
            std::string label = LoadProgramString(kStrTreeLabelFirst + 8);
            view->DrawLabel(d, label.c_str(), -1);
        } else if (kind == kKindOccurrence) {
            view->DrawOccurrenceSymbol({d.left, d.top, d.left + h, d.bottom}, type);
        } else if (type >= kTypeCdata && type <= kTypeAny) {
            view->DrawContentSymbol(d, type);
        } else if (kind == kKindException) {
            view->DrawExceptionSymbol(d, type);
        } else if (kind == kKindElement || kind == kKindParamEntity || type == kTypeGeneric || type == 10) {
            std::string label = GetLabel();
            RECT text = d;
            if (kind == kKindParamEntity) text.right -= h * 3 / 4;
            // The model's root carries its marker on the left, a repeated reference on the right.
            // The root is excluded from the repeated case, so a label loses space on one side at
            // most.
            bool rootDefinition = target && view->GetModel() && target == view->GetModel()->Root();
            bool repeated = IsRepeatedReference() && !rootDefinition;
            if (rootDefinition) {
                RECT marker{text.left, text.top, text.left + h / 2, text.bottom};
                view->DrawOccurrenceSymbol(marker, kTypeExactlyOne);
                text.left += h / 2;
            } else if (repeated) {
                RECT marker{text.right - h / 2, text.top, text.right, text.bottom};
                view->DrawOccurrenceSymbol(marker, kTypeExactlyOne);
                text.right -= h / 2;
            }
            view->DrawLabel(text, label.c_str(), -1);
        }
    }

    // 5. Lines to the children.
    if (!elided && LastVisible()) {
        if (kind != kKindConnector)
            view->SetPenBrush(view->IsPrinting() && view->blackAndWhite ? kBlack : Colour(view, kConnectors),
                              1, view->brushColour);
        view->DrawLinks(this);
    } else if (kind == kKindConnector) {
        view->DrawLinks(this);
    }
    // A connector that lost the selection: its highlight is gone, its lines are drawn again.
    if (kind == kKindConnector && mode == 1 && !elided && !view->IsPrinting() && !view->blackAndWhite) {
        view->SetPenBrush(Colour(view, kConnectors), 1, view->brushColour);
        view->DrawLinks(this);
    }

    // 6. The previous state; an indicator then draws the child that shares its box, or the
    // connector below it, which the walk over the tree leaves to it.
    view->SetPenBrush(oldPen, oldWidth, oldBrush);
    view->SetTextColor(oldText);
    if (SharesBox(this))
        First()->Draw(view, mode);
    else if (kind == kKindOccurrence && !elided && First() && First()->ownBox &&
             First()->Kind() == kKindConnector)
        First()->Draw(view, 2);
}

// Works in depth, the direction from parent to child, and breadth, the direction along siblings,
// so that one set of rules serves both orientations. When vertical, depth is y and breadth is x. A
// connector's type decides its shape; first and last are the outermost children that are not
// hidden.
void TreeWindow::DrawLinks(DisplayNode* node) {
    bool vertical = orientation == 1;
    // Points by depth and breadth, converted to device pixels.
    auto at = [&](int depth, int breadth) {
        POINT p = vertical ? POINT{breadth, depth} : POINT{depth, breadth};
        LogicalToDevice(p);
        return p;
    };
    auto line = [&](int d0, int b0, int d1, int b1) { DrawLine(at(d0, b0), at(d1, b1)); };
    auto mid = [node](const RECT& r) { return (node->BreadthStart(r) + node->BreadthEnd(r)) / 2; };
    const RECT& box = node->box;
    DisplayNode* first = node->First();
    while (first && first->hidden)
        first = first->After();
    DisplayNode* last = node->LastVisible();
    int s = metrics.connectorSize;
    int top = node->DepthStart(box);
    int type = node->Type();
    int breadthSpacing = vertical ? metrics.horizontalSpacing : metrics.verticalSpacing;
    if (type == kTypeSequence) {
        // Several children hang from a bar that runs from the middle of the first to the middle of
        // the last. A single child, or none, gives two parallel lines instead, set in by a sixth
        // of the connector size: 24 gives 4.
        if (first && first != last) {
            line(top, mid(first->box), top, mid(last->box));
            for (DisplayNode* c = first; c; c = c->After())
                if (!c->hidden) line(top, mid(c->box), node->DepthStart(c->box), mid(c->box));
        } else if (first) {
            int inset = (s / 2) / 3;
            line(top, node->BreadthStart(first->box) + inset, node->DepthStart(first->box),
                 node->BreadthStart(first->box) + inset);
            line(top, node->BreadthEnd(first->box) - inset, node->DepthStart(first->box),
                 node->BreadthEnd(first->box) - inset);
        } else {
            int inset = (s / 2) / 3;
            int bottom = node->DepthEnd(node->subtree);
            line(top, node->BreadthStart(box) + inset, bottom, node->BreadthStart(box) + inset);
            line(top, node->BreadthEnd(box) - inset, bottom, node->BreadthEnd(box) - inset);
        }
        return;
    }
    if (type == kTypeSelection) {
        int m = mid(box);
        // Lines run from the connector's middle to the first and last child only, so the children
        // between them lie inside the wedge. With one child the lines go to its two edges, with
        // none to the far edges of the connector's own box.
        if (first && first != last) {
            line(top, m, node->DepthStart(first->box), mid(first->box));
            line(top, m, node->DepthStart(last->box), mid(last->box));
        } else if (first) {
            line(top, m, node->DepthStart(first->box), node->BreadthStart(first->box));
            line(top, m, node->DepthStart(first->box), node->BreadthEnd(first->box));
        } else {
            line(top, m, node->DepthEnd(box), node->BreadthStart(box));
            line(top, m, node->DepthEnd(box), node->BreadthEnd(box));
        }
        return;
    }
    if (type == kTypeAll) {
        RECT arc;
        POINT start, end;
        if (first) {
            int fw = node->BreadthEnd(first->box) - node->BreadthStart(first->box);
            int lw = node->BreadthEnd(last->box) - node->BreadthStart(last->box);
            int b0 = node->BreadthStart(first->box) - std::min(fw / 2, breadthSpacing / 2);
            int b1 = node->BreadthEnd(last->box) + std::min(lw / 2, breadthSpacing / 2);
            int firstTop = node->DepthStart(first->box), lastTop = node->DepthStart(last->box);
            // Mirrors the connector's top about the first child's start, so the ellipse has its
            // widest part there: top 100 and child start 140 give 180. Its breadth reaches past
            // the outer children by half their size or half the spacing, whichever is less.
            int d1 = 2 * firstTop - top;
            int lh = node->DepthEnd(last->box) - lastTop, fh = node->DepthEnd(first->box) - firstTop;
            int startDepth = lastTop + std::min((lastTop - top) / 4, lh / 4);
            int endDepth = firstTop + std::min((firstTop - top) / 4, fh / 4);
            POINT a = at(top, b0), b = at(d1, b1);
            arc = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            start = at(startDepth, b1);
            end = at(endDepth, b0);
        } else {
            // Without a visible child the arc fills the node's own subtree area and stops a
            // quarter of the connector size before its end.
            RECT sub = node->subtree;
            POINT a{sub.left, sub.top}, b{sub.right, sub.bottom};
            LogicalToDevice(a);
            LogicalToDevice(b);
            arc = {a.x, a.y, b.x, b.y};
            int depth = node->DepthEnd(sub) - (s / 2) / 2;
            start = at(depth, node->BreadthEnd(sub));
            end = at(depth, node->BreadthStart(sub));
        }
        if (vertical)
            DrawArc(arc, start, end);
        else
            DrawArc(arc, end, start); // the left part, from the first child down to the last
        return;
    }
    int bottom = node->DepthEnd(box);
    if (node->Kind() == kKindException) {
        if (!first) return;
        if (first == last) {
            line(bottom, mid(box), node->DepthStart(first->box), mid(first->box));
            return;
        }
        // The crossbar lies a third of the way to the first child: a box ending at 20 and a child
        // starting at 50 put it at 30. One trunk leads to it and one line leaves it for each child
        // that is not hidden.
        int level = bottom + (node->DepthStart(first->box) - bottom) / 3;
        line(bottom, mid(box), level, mid(box));
        line(level, mid(first->box), level, mid(last->box));
        for (DisplayNode* c = first; c; c = c->After())
            if (!c->hidden) line(level, mid(c->box), node->DepthStart(c->box), mid(c->box));
        return;
    }
    for (DisplayNode* c = first; c; c = c->After()) {
        // A child without its own box sits inside this one, so there is no gap to bridge.
        if (c->hidden || !c->ownBox) continue;
        int cm = mid(c->box);
        if (c->Kind() == kKindException) {
            int depthMiddle = (node->DepthStart(box) + bottom) / 2;
            // An exception beyond the end of the box is reached from the box's side at half depth,
            // then by a right-angle turn. One that is not beyond it gets a line along the far edge
            // first.
            if (cm > node->BreadthEnd(box)) {
                line(depthMiddle, node->BreadthEnd(box), depthMiddle, cm);
                line(depthMiddle, cm, node->DepthStart(c->box), cm);
            } else {
                line(bottom, mid(box), bottom, cm);
                line(bottom, cm, node->DepthStart(c->box), cm);
            }
            continue;
        }
        line(bottom, mid(box), node->DepthStart(c->box), cm);
    }
}
