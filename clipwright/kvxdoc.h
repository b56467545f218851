// clipwright's document, which keeps a private in-memory KVX copy of the album's file. Opening
// replays the file through the picture player into a KVX writer on a memory stream; saving replays
// the copy into a new file beside the album's and puts it in place only when the whole picture was
// written. The views draw and transform from the copy.
#pragma once

#include "imagedoc.h"

#include "win32/win32.h"

class CKVXDoc : public CImageDoc {
    DECLARE_DYNCREATE(CKVXDoc)
  public:
    CKVXDoc() = default;
    ~CKVXDoc() override;

    BOOL OnNewDocument() override;
    // Plays the file into a new copy; "Unable to open" + path and the application's failed flag
    // when it cannot, or when the copy cannot hold every object the file has. A damaged file
    // opens with what could be read, and the user is told.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // Plays the copy into a file beside `lpszPathName` and replaces it on success; the file must
    // exist. FALSE (no message) when anything failed: the original file is then untouched.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    // The raw copy bytes (an embedded picture).
    void Serialize(CArchive& ar) override;

    // The in-memory KVX picture (a movable global block), or null; owned by the document.
    HGLOBAL GetCopy() const { return m_copy; }
    // Adopts `copy` (freeing the old one) and saves it over the document's file; string 28672
    // when the save fails. The new copy stays the document's either way. Over the file of a
    // damaged picture the user is asked first (FALSE, without a message, when not).
    BOOL ReplaceCopyAndSave(HGLOBAL copy);
    // The file was damaged when opened: the copy holds what could be read of it.
    bool Damaged() const { return m_damaged; }

  private:
    void FreeCopy();
    HGLOBAL m_copy = nullptr;
    bool m_damaged = false;
};
