// The status panel of the main frame with its message line, progress bar and message history,
// and the two text dialogs it and the model properties open.
#pragma once

#include "classlib/dialog.h"
#include "classlib/gdiobj.h"

#include "text/containers.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include <cstdint>
#include <string>

class QvxCMDIFrameWnd;

constexpr int kStatusHistoryLimit = 100;
constexpr int kBusyCursorFirst = 100;
constexpr int kBusyCursorLast = 118;
constexpr UINT_PTR kStatusTimerId = 4038;

class StatusPanel : public CDialog {
  public:
    explicit StatusPanel(QvxCMDIFrameWnd* frame);
    ~StatusPanel() override;
    void Show(bool keepFocus);
    void ShowMessage(const XString& message, bool error);
    void ShowText(const XString& text);
    void BeginProgress();
    void StepProgress(int done, int total, int errorsSeen);
    void EndProgress();
    void ShowHistory();
    void SetBar(COLORREF colour, int done, int total);
    void DrawMessage(COLORREF colour, const std::string& text, int alignment);
    bool SetMessageTimeout(int ticks);
    void EnableTimer(bool on);
    void Tick();
    int LineHeight() const { return lineHeight_; }

    // State, read by the tests.
    int mode = 0; // 0 empty, 1 message, 2 bar
    std::string text;
    COLORREF colour = 0;
    int alignment = -1;
    bool highlight = false;
    uint32_t ticks = 1;
    uint32_t deadline = 0;
    uint32_t expiry = 0;
    uint16_t fraction = 0;
    uint16_t busyCursor = kBusyCursorFirst;
    UINT_PTR timer = static_cast<UINT_PTR>(-1);
    PtrRing<XString> history;
    int historyCount = 0;

    void OnPaint();
    void OnTimer(UINT_PTR id);
    int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    void OnDestroy();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}

  private:
    void PaintLine(CDC& dc);
    QvxCMDIFrameWnd* frame_;
    int lineHeight_ = 20;
    CRect client_;
    DECLARE_MESSAGE_MAP()
};

// The metrics of a panel's font in its window's context.
TEXTMETRICA PanelTextMetrics(CWnd* panel);
// A bevel two pixels wide just inside the rectangle, raised or sunken, in the button colours.
void DrawBevel(CDC& dc, const CRect& r, bool raised);

// Lines shown read-only under a caption.
class MessageHistoryDlg : public KitDialog {
  public:
    MessageHistoryDlg(CWnd* parent, int32_t* position, const XString& caption, const PtrRing<XString>& lines);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    XString caption_;
    const PtrRing<XString>& lines_;
};

// Edits a ring of comment lines.
class SummaryTextDlg : public KitDialog {
  public:
    SummaryTextDlg(CWnd* parent, int32_t* position, PtrRing<XString>* lines, const XString& caption,
                   bool readOnly);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

  private:
    PtrRing<XString>* lines_;
    XString caption_;
    bool readOnly_;
};
