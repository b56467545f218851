// The views' common base (joins the frame's view lists, takes the model the application hands
// it) and the model window, which lists the model's root and definitions until the tree layout
// draws it.
#include "shell.h"

#include "displaynode.h"
#include "undo.h"

#include "win32/win32.h"

// Views take their model and title from two pending globals, so these must be set before a view is
// constructed. A view then joins the frame's list and stays there until its window is destroyed. A
// tree window also registers with its model, and the last one to go deletes the model. Model
// changes only set a dirty flag; FlushUpdate turns it into a repaint, and OnDraw clears it.
IMPLEMENT_DYNAMIC(QvxCView, CView)

QvxCView::QvxCView(bool tree) : model_(g_pendingModel), title_(g_pendingTitle), tree_(tree) {
    // A new view counts as the active one at once, before any activation message.
    g_activeView = this;
    if (g_frame) g_frame->AddView(this);
}

QvxCView::~QvxCView() {
    // Another view may have become active since, and its pointer must stay.
    if (g_activeView == this) g_activeView = nullptr;
}

void QvxCView::PostNcDestroy() {
    // This has to come before the base call, because CView's version deletes the view.
    if (g_frame) g_frame->RemoveView(this);
    CView::PostNcDestroy();
}

bool QvxCView::CanCloseView() {
    // The question is asked only by a tree view that is the last on a modified model. With two
    // views open, closing one loses nothing.
    if (!tree_ || !model_ || !model_->IsModified() || model_->ViewCount() > 1) return true;
    CSaveChangesDlg ask(g_frame, DialogPosition(IDD_SAVE_CHANGES), model_);
    return ask.DoModal() != IDCANCEL;
}

void QvxCView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (g_frame) g_frame->ActivateTreeView(this, bActivate != 0);
}

// --- the model window ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TreeWindow, QvxCView)

TreeWindow::TreeWindow() : QvxCView(true) {
    // The node factories are set before the model learns of this view.
    RegisterDisplayNodes();
    orientation = g_prefs.verticalTree ? 1 : 0;
    if (model_) {
        model_->AddView(this);
        model_->AllocViewNumber();
    }
}

TreeWindow::~TreeWindow() {
    if (!model_) return;
    model_->RemoveView(this);
    // The view has already left the list, so a count of 0 means no one else uses the model.
    if (model_->ViewCount() == 0) delete model_; // the last view of a model deletes it
}

void TreeWindow::MeasureLabels(bool forPrinting) {
    BeginDraw(nullptr, false);
    const int32_t* percent = g_prefs.treeSpacing;
    int line = textHeight + externalLeading;
    // Printing updates only its own box height, so the screen metrics survive a print.
    if (forPrinting) {
        metrics.printBoxHeight = static_cast<int>(percent[0] * 0.01 * line);
    } else {
        for (int i = 0; i < 9; ++i) {
            std::string label = LoadShellString(kStrTreeLabelFirst + i);
            // Half a text height is added as room around the label.
            metrics.labelWidths[i] =
                DrawContext()->GetTextExtent(label.c_str(), static_cast<int>(label.size())).cx +
                textHeight / 2;
        }
        metrics.boxHeight = static_cast<int>(percent[0] * 0.01 * line);
        metrics.connectorSize = static_cast<int>(percent[1] * 0.01 * textHeight);
        metrics.horizontalSpacing = static_cast<int>(percent[2] * 0.01 * textHeight);
        metrics.verticalSpacing = static_cast<int>(percent[3] * 0.01 * textHeight);
    }
    EndDraw(false);
}

int TreeWindow::MapDirection(int code) const {
    // The result is relative to the tree: 1 is towards the parent, 2 towards the children, 3 and 4
    // are back and forward among siblings. A hit on the right is therefore 2 in a horizontal tree
    // and 4 in a vertical one.
    switch (code) {
    case kHitInside:
        return 0;
    case kHitAbove:
        return orientation ? 1 : 3;
    case kHitBelow:
        return orientation ? 2 : 4;
    case kHitRight:
        return orientation ? 4 : 2;
    case kHitLeft:
        return orientation ? 3 : 1;
    default:
        return 9;
    }
}

void TreeWindow::LoadModel() {
    dirty_ = true;
    Invalidate();
}

void TreeWindow::OnDraw(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, RGB(255, 255, 255));
    if (!model_) return;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(0, 0, 0));
    TEXTMETRICA tm{};
    pDC->GetTextMetrics(&tm);
    int y = 6;
    auto line = [&](const std::string& text, int indent) {
        pDC->TextOut(8 + indent, y, text.c_str());
        y += tm.tmHeight;
    };
    line(ToText(model_->Title()) + "  (" + ToText(model_->RootName()) + ")", 0);
    // Listing stops at the bottom edge, so a long model costs no more than a windowful.
    for (DefNode* d = model_->Elements().Head(); d && y < client.bottom; d = DefList::After(d))
        line(ToText(d->name), 12);
    dirty_ = false;
}

int TreeWindow::SyncWithModel(ContentNode*, int) {
    // Nothing is redrawn here, so a run of edits leads to one repaint at the next flush.
    dirty_ = true;
    return 1;
}

void TreeWindow::UpdateTitle() {
    if (CDocument* doc = GetDocument()) {
        XString caption;
        model_->GetCaption(caption);
        doc->SetTitle(ToText(caption).c_str());
    }
}

XString TreeWindow::ValidateNextElement() {
    return XString();
}

void TreeWindow::FlushUpdate() {
    if (dirty_ && m_hWnd) Invalidate();
}
