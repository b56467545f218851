// clipwright's document template and devices on the editors' application.
#include "kvxapp.h"

#include "kvxdoc.h"
#include "kvxview.h"
#include "kvxwdev.h"
#include "mainframe.h"
#include "resource.h"

CKVXApp* KvxApp() {
    return static_cast<CKVXApp*>(AfxGetApp());
}

CSingleDocTemplate* CKVXApp::NewDocTemplate(bool standAlone) {
    return new CSingleDocTemplate(standAlone ? IDR_KVXTYPE_ALONE : IDR_KVXTYPE_HOST, RUNTIME_CLASS(CKVXDoc),
                                  RUNTIME_CLASS(CKVXFrame), RUNTIME_CLASS(CKVXView));
}

void CKVXApp::RegisterDevices() {
    // Pictures are read into and written from KVX writer devices.
    PictureRegisterDevices();
}
