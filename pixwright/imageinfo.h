// The image information dialog (template 402): the kind, size and resolution of an image.
#pragma once

#include "raster.h"

#include "classlib/dialog.h"

class CImageInfoDlg : public CDialog {
  public:
    CImageInfoDlg(RasterImage* image, int typeCode, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    // The text of the image's kind from the resource library's strings.
    CString ImageTypeText() const;

    RasterImage* m_image; // not owned
    int m_typeCode;
    CString m_heightText, m_xResolutionText, m_typeText, m_yResolutionText, m_widthText;
};
