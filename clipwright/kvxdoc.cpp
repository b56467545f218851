// clipwright's document: opening replays the album's file into a private KVX copy in memory;
// saving replays the copy into a file written aside and put in place only when complete.
#include "kvxdoc.h"

#include "bytestream.h"
#include "editorapp.h"
#include "kvxcopy.h"
#include "kvxplayer.h"
#include "kvxwdev.h"
#include "msgdlg.h"
#include "kvxres.h"
#include "win32/kernel_save.h"

#include <cstring>
#include <string>

IMPLEMENT_DYNCREATE(CKVXDoc, CImageDoc)

// --- playing a picture into a KVX writer ----------------------------------------------------------

namespace {

struct StreamGuard {
    ByteStream stream{};
    bool open = false;
    ~StreamGuard() {
        if (open) StreamClose(&stream);
    }
    void Close() {
        if (open) StreamClose(&stream);
        open = false;
    }
};

// Plays the picture of `source` into a writer on `target` (32-bit coordinates): 0 when the whole
// picture is there, kKvxCopyIncomplete with what was missed, or the failure.
int ReplayInto(ByteStream* source, ByteStream* target, KvxCopyReport* report) {
    KvxPlayerPtr player{KvxPlayerOpen(source)};
    if (!player) return kUdxFailed;
    UdxKvxWriterDesc desc{};
    desc.target = target;
    desc.coords32 = 1;
    return KvxCopyPicture(player.get(), desc, nullptr, 0, report);
}

// Length of an existing file opened read-only through mmio; -1 when it cannot be opened.
LONG FileLength(LPCSTR path) {
    std::string name = path;
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ);
    if (!file) return -1;
    LONG length = mmioSeek(file, 0, SEEK_END);
    mmioClose(file, 0);
    return length;
}

bool CanOpenForWriting(LPCSTR path) {
    std::string name = path;
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_WRITE);
    if (!file) return false;
    mmioClose(file, 0);
    return true;
}

} // namespace

// --- CKVXDoc -------------------------------------------------------------------------------------

CKVXDoc::~CKVXDoc() {
    FreeCopy();
}

void CKVXDoc::FreeCopy() {
    if (m_copy) GlobalFree(m_copy);
    m_copy = nullptr;
}

BOOL CKVXDoc::OnNewDocument() {
    if (!CImageDoc::OnNewDocument()) return FALSE;
    FreeCopy();
    m_damaged = false;
    return TRUE;
}

BOOL CKVXDoc::OnOpenDocument(LPCSTR lpszPathName) {
    auto fail = [&] {
        CMessageDlg dlg(AfxGetMainWnd());
        CString text = CMessageDlg::LoadText(IDS_UNABLE_TO_OPEN);
        text += lpszPathName;
        dlg.ShowText(text);
        EditorApp()->m_failed = 1;
        return FALSE;
    };
    // An empty file is refused before any device is made.
    if (FileLength(lpszPathName) <= 0) return fail();
    SetPathName(lpszPathName, FALSE);

    StreamGuard memory;
    if (!StreamOpen(nullptr, kStreamMmio | kStreamMemory, 0, &memory.stream)) return fail();
    memory.open = true;
    StreamGuard play;
    if (!StreamOpen(lpszPathName, kStreamMmio, 1, &play.stream)) {
        memory.Close();
        if (memory.stream.memory) GlobalFree(memory.stream.memory);
        return fail();
    }
    play.open = true;
    KvxCopyReport report{};
    int status = ReplayInto(&play.stream, &memory.stream, &report);
    play.Close();
    memory.Close();
    // A picture whose objects the copy cannot hold does not open: every later save would drop
    // them. A damaged one opens with what could be read, and the user is told.
    const bool damagedOnly = status == kKvxCopyIncomplete && report.refused == 0;
    if (status != 0 && !damagedOnly) {
        if (memory.stream.memory) GlobalFree(memory.stream.memory);
        return fail();
    }
    FreeCopy();
    m_copy = memory.stream.memory;
    m_damaged = damagedOnly;
    if (m_damaged) {
        CMessageDlg dlg(AfxGetMainWnd());
        CString text = CMessageDlg::LoadText(IDS_PICTURE_DAMAGED);
        text += lpszPathName;
        dlg.ShowText(text);
    }
    SetNameAndTitle(EditorApp()->m_host.title.c_str());
    return TRUE;
}

BOOL CKVXDoc::OnSaveDocument(LPCSTR lpszPathName) {
    // The album's file must still be there and writable; the picture goes to a file beside it.
    if (!m_copy || !CanOpenForWriting(lpszPathName)) return FALSE;
    SaveAside save(lpszPathName, "kvx");
    if (!save.Ready()) return FALSE;

    StreamGuard file;
    StreamGuard play;
    int status = 100;
    if (StreamOpen(save.TempName(), kStreamMmio, 0, &file.stream)) {
        file.open = true;
        if (StreamOpen(m_copy, kStreamMmio | kStreamMemory, 1, &play.stream)) {
            play.open = true;
            // Only the whole copy goes over the file.
            status = ReplayInto(&play.stream, &file.stream, nullptr);
        }
    }
    play.Close();
    file.Close();
    return status == 0 && save.Commit();
}

void CKVXDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        if (!m_copy) return;
        SIZE_T size = GlobalSize(m_copy);
        const void* bytes = GlobalLock(m_copy);
        if (bytes) ar.Write(bytes, static_cast<UINT>(size));
        GlobalUnlock(m_copy);
        return;
    }
    FreeCopy();
    CFile* file = ar.GetFile();
    ULONGLONG length = file ? file->GetLength() : 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(length));
    if (!block) AfxThrowMemoryException();
    void* bytes = GlobalLock(block);
    UINT read = ar.Read(bytes, static_cast<UINT>(length));
    GlobalUnlock(block);
    if (read != length) {
        GlobalFree(block);
        AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    m_copy = block;
    m_damaged = false;
}

BOOL CKVXDoc::ReplaceCopyAndSave(HGLOBAL copy) {
    FreeCopy();
    m_copy = copy;
    // The file of a damaged picture still holds what could not be read: it is replaced only
    // when the user agrees, never by the default answer.
    if (m_damaged) {
        const CString caption = CMessageDlg::LoadText(IDS_PROGRAM_NAME);
        const CString text = CMessageDlg::LoadText(IDS_ASK_SAVE_DAMAGED);
        if (CMessageDlg(AfxGetMainWnd()).Ask(kMsgYes | kMsgNo, MsgDefault(kMsgNo), caption, text) != kMsgYes)
            return FALSE;
    }
    if (OnSaveDocument(GetPathName())) {
        m_damaged = false;
        return TRUE;
    }
    CMessageDlg(AfxGetMainWnd()).Show(IDS_UPDATE_IMPOSSIBLE);
    return FALSE;
}
