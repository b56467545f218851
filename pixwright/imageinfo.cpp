// The image information dialog: fills its kind, size and resolution fields from the image.
#include "imageinfo.h"

#include "ripdlgs.h"
#include "ripimage.h"

namespace {

enum InfoControl : int {
    kInfoType = 213,
    kInfoHeight = 216,
    kInfoWidth = 218,
    kInfoXResolution = 220,
    kInfoYResolution = 221,
};

CString Number(int value) {
    CString text;
    text.Format("%d", value);
    return text;
}

} // namespace

CImageInfoDlg::CImageInfoDlg(RasterImage* image, int typeCode, CWnd* parent)
    : CDialog(402u, parent), m_image(image), m_typeCode(typeCode) {}

// ImageTypeStringId picks the string id from the type code and, for the indexed and standard
// kinds, from the image's depth; a null image is accepted and makes those kinds unknown.
CString CImageInfoDlg::ImageTypeText() const {
    CString text;
    text.LoadString(ImageTypeStringId(m_typeCode, m_image));
    return text;
}

BOOL CImageInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_typeText = ImageTypeText();
    // Without an image the number texts are left as they are, empty in a new dialog, while the
    // kind is still shown.
    if (m_image) {
        m_widthText = Number(m_image->width);
        m_heightText = Number(m_image->height);
        m_xResolutionText = Number(RipDpiOfResolution(m_image->xResolution));
        m_yResolutionText = Number(RipDpiOfResolution(m_image->yResolution));
    }
    // The table refers to the member strings rather than copying them, and lives only for this
    // call.
    const struct {
        int id;
        const CString& text;
    } fields[] = {{kInfoType, m_typeText},
                  {kInfoWidth, m_widthText},
                  {kInfoHeight, m_heightText},
                  {kInfoXResolution, m_xResolutionText},
                  {kInfoYResolution, m_yResolutionText}};
    for (const auto& field : fields)
        ::SetDlgItemTextA(m_hWnd, field.id, field.text);
    return TRUE;
}
