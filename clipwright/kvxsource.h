// clipwright's clipboard data source: a KVX copy offered as the program's own format, a metafile
// picture and a DIB, each played from the copy only when a receiver asks.
#pragma once

#include "srvritem.h"

// The clipboard format of KVX pictures, registered by this name.
constexpr const char* kKvxClipboardFormatName = "Zelta 32-bit Vexilla Data";

class CKvxDataSource : public CImageDataSource {
  public:
    // Takes over the KVX block (freed with the data source, once the clipboard lets it go),
    // offers its three formats and goes on the clipboard. FALSE without a block (nothing is put
    // on the clipboard and the source is to be deleted by its maker).
    BOOL SetKvxAndCopy(HGLOBAL copy);

    // The registered KVX format, CF_METAFILEPICT and CF_DIB (registered once per program).
    static CLIPFORMAT KvxFormat();

  protected:
    bool IsOwnFormat(CLIPFORMAT format) const override;
    BOOL RenderOwnData(LPSTGMEDIUM medium) override;
    BOOL RenderMetafile(LPSTGMEDIUM medium) override;
    BOOL RenderDib(LPSTGMEDIUM medium) override;
};
