// The confirmations of naming a new object and of saving a changed model before its last view
// closes.
#pragma once

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include <cstdint>

class QvxCView;

// Confirmations.
class CNameTitleDlg : public KitDialog {
  public:
    CNameTitleDlg(CWnd* parent, int32_t* position, const XString& message, const XString& name,
                  const XString& title, const XString& caption);
    BOOL OnInitDialog() override;

  private:
    XString message_, name_, title_, caption_;
};

class CSaveChangesDlg : public KitDialog {
  public:
    CSaveChangesDlg(CWnd* parent, int32_t* position, Model* model);
    BOOL OnInitDialog() override;
    int ValidateBindings() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    Model* model_;
    QvxCView* view_;
};
