// The views' common base (joins the frame's view lists, takes the model the application hands
// it).
#include "viewbase.h"

#include "displaynode.h"
#include "undo.h"

#include "win32/win32.h"

#include <algorithm>

// Ties a view to its frame: the pending globals must be filled in before a view is constructed,
// because the constructor copies them and joins the host at once. PostNcDestroy takes the view off
// the host's lists again.
Model* g_pendingModel = nullptr;
XString g_pendingTitle;
ViewHost* g_pendingHost = nullptr;
QvxCView* g_activeView = nullptr;

IMPLEMENT_DYNAMIC(QvxCView, CView)

QvxCView::QvxCView(bool tree)
    : model_(g_pendingModel), title_(g_pendingTitle), host_(g_pendingHost), tree_(tree) {
    g_activeView = this;
    if (host_) host_->AddView(this);
}

QvxCView::~QvxCView() {
    if (g_activeView == this) g_activeView = nullptr;
}

void QvxCView::PostNcDestroy() {
    // The host drops its pointer before the base call, after which the object may be gone.
    if (host_) host_->RemoveView(this);
    CView::PostNcDestroy();
}

bool QvxCView::CanCloseView() {
    return true;
}

void QvxCView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (host_) host_->ActivateTreeView(this, bActivate != 0);
}

ViewPreferences& QvxCView::Prefs() const {
    // One instance serves the views without a host, so a change made through the reference stays
    // for them.
    static ViewPreferences defaults = [] {
        ViewPreferences made;
        std::copy(kDefaultTreeColours, kDefaultTreeColours + kTreeColourCount, made.treeColours);
        return made;
    }();
    return host_ ? host_->Prefs() : defaults;
}
