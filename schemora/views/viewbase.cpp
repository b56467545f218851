// The views' common base (joins the frame's view lists, takes the model the application hands
// it).
#include "app.h"
#include "viewbase.h"
#include "mainframe.h"

#include "displaynode.h"
#include "undo.h"

#include "win32/win32.h"

IMPLEMENT_DYNAMIC(QvxCView, CView)

QvxCView::QvxCView(bool tree) : model_(g_pendingModel), title_(g_pendingTitle), tree_(tree) {
    g_activeView = this;
    if (g_frame) g_frame->AddView(this);
}

QvxCView::~QvxCView() {
    if (g_activeView == this) g_activeView = nullptr;
}

void QvxCView::PostNcDestroy() {
    if (g_frame) g_frame->RemoveView(this);
    CView::PostNcDestroy();
}

bool QvxCView::CanCloseView() {
    return true;
}

void QvxCView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (g_frame) g_frame->ActivateTreeView(this, bActivate != 0);
}
