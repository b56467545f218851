// The status panel: the message line that clears itself after 3 seconds, the progress bar of the
// token pump with its animated busy cursor, and the history of the last 100 messages; the history
// and summary text dialogs.
#include "shell.h"

#include "win32/win32.h"

#include <ctime>

namespace {

constexpr COLORREF kErrorColour = RGB(192, 0, 0);
constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr COLORREF kBarOkColour = RGB(0, 128, 0);
// In timer ticks of 100 ms, so 30 ticks are the 3 seconds a message stays.
constexpr int kMessageTicks = 30;
constexpr int kBevel = 2;

void Fill(CDC& dc, int x, int y, int w, int h, COLORREF colour) {
    CRect r(x, y, x + w, y + h);
    dc.FillSolidRect(&r, colour);
}

} // namespace

// The panel's font is selected only for the measurement and then taken out again. A panel without
// a font is measured in the context's default font.
TEXTMETRICA PanelTextMetrics(CWnd* panel) {
    CClientDC dc(panel);
    CFont* font = panel->GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    TEXTMETRICA tm{};
    dc.GetTextMetrics(&tm);
    if (old) dc.SelectObject(old);
    return tm;
}

// Draws two nested frames one pixel wide. The bottom and right edges are filled last, so they take
// the corners they share with the top and left edges.
void DrawBevel(CDC& dc, const CRect& r, bool raised) {
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    for (int i = 0; i < kBevel; ++i) {
        CRect e(r.left + i, r.top + i, r.right - i, r.bottom - i);
        Fill(dc, e.left, e.top, e.Width(), 1, raised ? light : dark);
        Fill(dc, e.left, e.top, 1, e.Height(), raised ? light : dark);
        Fill(dc, e.left, e.bottom - 1, e.Width(), 1, raised ? dark : light);
        Fill(dc, e.right - 1, e.top, 1, e.Height(), raised ? dark : light);
    }
}

BEGIN_MESSAGE_MAP(StatusPanel, CDialog)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

StatusPanel::StatusPanel(QvxCMDIFrameWnd* frame) : CDialog(IDD_STATUS, frame), frame_(frame) {
    // The panel creates its own window here. If that fails, m_hWnd stays null, which is why the
    // other methods test it before they touch the window and still keep their state.
    Create(IDD_STATUS, frame);
    if (!m_hWnd) return;
    // The 8 pixels are what PaintLine takes off the height: a gap of 2 and a bevel of 2, above and
    // below. A font 16 pixels high gives a line of 24.
    lineHeight_ = PanelTextMetrics(this).tmHeight + 8;
    GetClientRect(&client_);
    client_.bottom = client_.top + lineHeight_;
}

StatusPanel::~StatusPanel() {
    for (auto* c = history.FirstCell(); c; c = history.NextCell(c))
        delete c->data;
    history.Clear();
}

// The panel deletes itself once its window is gone, so it must be allocated with new and not be
// deleted again by the frame. The frame's pointer is cleared only if it still points to this
// panel.
void StatusPanel::PostNcDestroy() {
    if (frame_ && frame_->statusPanel == this) frame_->statusPanel = nullptr;
    delete this;
}

void StatusPanel::Show(bool keepFocus) {
    ShowWindow(SW_SHOW);
    UpdateWindow();
    if (!keepFocus && frame_) frame_->SetFocus();
}

// Shows a message for kMessageTicks and records it in the history. The highlight is set after
// DrawMessage has drawn, so the panel is invalidated and updated at once to show the raised bevel.
void StatusPanel::ShowMessage(const XString& message, bool error) {
    DrawMessage(error ? kErrorColour : kTextColour, ToText(message), -1);
    highlight = true;
    if (m_hWnd) Invalidate(TRUE);
    SetMessageTimeout(kMessageTicks);
    if (timer == static_cast<UINT_PTR>(-1)) EnableTimer(true);
    if (m_hWnd) UpdateWindow();

    XString* entry;
    // At the limit the oldest string is taken out and reused for the new entry. The count goes
    // down with it, so it stays right even if the entry is dropped below as a repeat.
    if (historyCount >= kStatusHistoryLimit) {
        entry = history.RemoveCell(history.FirstCell());
        --historyCount;
    } else {
        entry = new XString;
    }
    entry->SetDateTime(std::time(nullptr), false, false, true);
    entry->Append(AppString("> "));
    TextServices* services = TextServices::Instance();
    if (services && services->lowerCase) entry->Substitute(services->lowerCase);
    // Measured before the message is added: the characters up to here are the time and the "> ".
    // The lower-case substitution above has touched only these.
    uint16_t prefix = entry->Length();
    entry->Append(message);
    // A message equal to the newest one is not recorded twice. Both are compared without their
    // time prefix, as the times may differ. Only the newest entry is looked at, so A, B, A gives
    // three entries while A, A gives one.
    if (historyCount > 0) {
        const XString& newest = *history.LastCell()->data;
        XString a(*entry), b(newest);
        a.Remove(0, prefix);
        // Limited to the string's own length, in case the newest entry is shorter than the prefix.
        b.Remove(0, std::min<uint16_t>(prefix, b.Length()));
        if (a.Equals(services ? services->visualOrder : nullptr, b) && a.Length() == b.Length()) {
            delete entry;
            return;
        }
    }
    // The ring holds the string from here on; it is freed by OnDestroy, by the destructor, or as a
    // later repeat after being reused.
    history.Append(entry);
    ++historyCount;
}

// Shows text without a time limit and without a history entry. A deadline left by an earlier
// message may still come, but Tick then finds expiry at 0, leaves the text alone and stops the
// timer.
void StatusPanel::ShowText(const XString& shown) {
    DrawMessage(kTextColour, ToText(shown), -1);
    expiry = 0;
    highlight = false;
}

void StatusPanel::DrawMessage(COLORREF newColour, const std::string& newText, int newAlignment) {
    // Ends the time limit of the message being replaced, which would otherwise clear the new text
    // too early.
    if (expiry) {
        expiry = 0;
        if (m_hWnd) Invalidate(TRUE);
    }
    mode = 1;
    colour = newColour;
    text = " " + newText + " ";
    alignment = newAlignment;
    if (!m_hWnd) return;
    // Drawn straight away and not through WM_PAINT, so the text shows even while the program is
    // too busy to handle messages.
    CClientDC dc(this);
    PaintLine(dc);
}

void StatusPanel::PaintLine(CDC& dc) {
    CRect inner(client_.left + 10, client_.top + 2, client_.right - 10, client_.bottom - 2);
    DrawBevel(dc, inner, highlight);
    CRect line(inner.left + kBevel, inner.top + kBevel, inner.right - kBevel, inner.bottom - kBevel);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (mode == 2) {
        int split = line.left + (fraction * line.Width() + 8192) / 16384;
        Fill(dc, line.left, line.top, split - line.left, line.Height(), colour);
        // The two fills cover the line completely, so the bar can be repainted without erasing
        // first.
        Fill(dc, split, line.top, line.right - split, line.Height(), face);
        return;
    }
    dc.FillSolidRect(&line, face);
    if (mode == 1 && !text.empty()) {
        CFont* font = GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(colour);
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS |
                      (alignment < 0    ? DT_LEFT
                       : alignment == 0 ? DT_CENTER
                                        : DT_RIGHT);
        dc.DrawText(text.c_str(), -1, &line, format);
        if (old) dc.SelectObject(old);
    }
}

void StatusPanel::OnPaint() {
    CPaintDC dc(this);
    // Read again at each paint, so a resized panel is followed. The constructor had cut this
    // rectangle to the height of one line.
    GetClientRect(&client_);
    PaintLine(dc);
    DrawBevel(dc, client_, true);
}

void StatusPanel::SetBar(COLORREF barColour, int done, int total) {
    // The total is raised to 1 first, which keeps the division below from dividing by zero; done
    // is then held between 0 and total.
    if (total < 1) total = 1;
    if (done > total) done = total;
    if (done < 0) done = 0;
    // A bar has no time limit, so the timeout of an earlier message must not reach it.
    expiry = 0;
    mode = 2;
    colour = barColour;
    text.clear();
    // Half the total is added to round to nearest: 33 of 100 gives (540672 + 50) / 100 = 5407. The
    // product is formed in 64 bits so that large counts do not overflow.
    fraction = static_cast<uint16_t>((static_cast<int64_t>(done) * 16384 + total / 2) / total);
    if (m_hWnd) {
        // The insets are PaintLine's gaps of 10 and 2 plus the bevel of 2. Only the inside of the
        // line is repainted, without erasing, so the bevel does not flicker.
        CRect line(client_.left + 12, client_.top + 4, client_.right - 12, client_.bottom - 4);
        InvalidateRect(&line, FALSE);
    }
}

// Must be paired with EndProgress, which releases the mouse capture taken here and restores the
// cursor.
void StatusPanel::BeginProgress() {
    if (frame_ && frame_->m_hWnd) frame_->SetCapture();
    busyCursor = kBusyCursorFirst;
    if (frame_) frame_->SetBusyCursor(busyCursor);
    if (m_hWnd) Invalidate(TRUE);
    SetBar(0, 0, 100);
}

void StatusPanel::StepProgress(int done, int total, int errorsSeen) {
    // Runs through 100 to 118 and then starts again at 100, one picture per step.
    busyCursor = static_cast<uint16_t>(busyCursor + 1 > kBusyCursorLast ? kBusyCursorFirst : busyCursor + 1);
    if (frame_) frame_->SetBusyCursor(busyCursor);
    SetBar(errorsSeen ? kErrorColour : kBarOkColour, static_cast<int16_t>(done), static_cast<int16_t>(total));
    DtdEditorApp::DrainMessageQueue();
}

void StatusPanel::EndProgress() {
    if (frame_) frame_->RestoreCursor();
    ReleaseCapture();
    mode = 0;
    expiry = 0;
    text.clear();
    if (m_hWnd) Invalidate(TRUE);
    // The timer goes on if a message deadline is still pending; Tick then stops it.
    if (!deadline) EnableTimer(false);
}

// Keeps two times: expiry, when the current message ends, and deadline, the next tick at which
// there is something to check. A count of zero or less clears the panel at once and leaves a
// pending deadline as it is. The result tells whether a deadline is pending.
bool StatusPanel::SetMessageTimeout(int n) {
    if (n <= 0) {
        mode = 0;
        expiry = 0;
        if (m_hWnd) Invalidate(TRUE);
        return deadline != 0;
    }
    // With nothing pending the tick count starts over at 1, so a new message of 30 ticks ends at
    // 31.
    if (!deadline) ticks = 1;
    uint32_t at = ticks + static_cast<uint32_t>(n);
    // The earlier time wins. If a second message comes at tick 11, its expiry is 41 while the
    // deadline stays 31; at 31 Tick sees that the message has time left and moves the deadline to
    // 41.
    deadline = deadline ? std::min(deadline, at) : at;
    expiry = at;
    return deadline != 0;
}

// A timer value of -1 means none is running, so repeated calls with the same argument do nothing.
// SetTimer reports failure as 0, which is turned back into -1 so that a later call tries again.
void StatusPanel::EnableTimer(bool on) {
    if (!m_hWnd) return;
    if (on && timer == static_cast<UINT_PTR>(-1)) {
        timer = SetTimer(kStatusTimerId, 100, nullptr);
        if (!timer) timer = static_cast<UINT_PTR>(-1);
    } else if (!on && timer != static_cast<UINT_PTR>(-1)) {
        KillTimer(timer);
        timer = static_cast<UINT_PTR>(-1);
    }
}

void StatusPanel::Tick() {
    ++ticks;
    if (!deadline || ticks < deadline) return;
    deadline = 0;
    if (expiry && ticks >= expiry) {
        expiry = 0;
        text.clear();
        highlight = false;
        // Only a message is cleared; a progress bar keeps its mode.
        if (mode == 1) mode = 0;
        if (m_hWnd) Invalidate(TRUE);
    }
    if (expiry) deadline = expiry;
    if (!deadline) EnableTimer(false);
}

void StatusPanel::OnTimer(UINT_PTR) {
    Tick();
}

int StatusPanel::OnMouseActivate(CWnd*, UINT, UINT) {
    // Posted, so that the modal history opens after the activation message has been answered.
    // MA_NOACTIVATE keeps the click from activating the panel.
    PostMessage(WM_COMMAND, IDC_STATUS_HISTORY);
    return MA_NOACTIVATE;
}

BOOL StatusPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_STATUS_HISTORY) {
        ShowHistory();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void StatusPanel::OnDestroy() {
    // The timer has to be stopped while the window still exists, because EnableTimer does nothing
    // without one. The ring is emptied here too, so the destructor finds nothing left to free.
    EnableTimer(false);
    for (auto* c = history.FirstCell(); c; c = history.NextCell(c))
        delete c->data;
    history.Clear();
    historyCount = 0;
    CDialog::OnDestroy();
}

void StatusPanel::ShowHistory() {
    if (historyCount == 0) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    MessageHistoryDlg dialog(frame_, DialogPosition(IDD_HISTORY), AppString("Message History"), history);
    dialog.DoModal();
}

// --- text dialogs ------------------------------------------------------------------------------

namespace {

// An empty selection at the start, or at the end, scrolled into view. It is posted, so that it
// comes after the dialog manager has selected the whole text of the edit it focused.
void PlaceCaret(HWND edit, bool atEnd) {
    WPARAM at = atEnd ? static_cast<WPARAM>(::GetWindowTextLengthA(edit)) : 0;
    ::PostMessageA(edit, EM_SETSEL, at, static_cast<LPARAM>(at));
    ::PostMessageA(edit, EM_SCROLLCARET, 0, 0);
}

// True for the text edit's EN_SETFOCUS.
bool TextEditFocused(WPARAM wParam) {
    return LOWORD(wParam) == IDC_TEXT_EDIT && HIWORD(wParam) == EN_SETFOCUS;
}

} // namespace

// The ring is kept by reference and must outlive the dialog. It is read only in OnInitDialog, so
// messages added while the dialog is open do not appear in it.
MessageHistoryDlg::MessageHistoryDlg(CWnd* parent, int32_t* position, const XString& caption,
                                     const PtrRing<XString>& lines)
    : KitDialog(IDD_HISTORY, parent, position), caption_(caption), lines_(lines) {}

BOOL MessageHistoryDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    SetWindowText(ToText(caption_).c_str());
    // Every line ends with a line break, so the caret at the end stands on an empty line below the
    // newest message.
    std::string all;
    for (auto* c = lines_.FirstCell(); c; c = lines_.NextCell(c))
        all += ToText(*c->data) + "\r\n";
    SetDlgItemText(IDC_TEXT_EDIT, all.c_str());
    PlaceCaret(::GetDlgItem(m_hWnd, IDC_TEXT_EDIT), true);
    return TRUE;
}

// The newest line is the one the history is opened for: the caret waits after it.
BOOL MessageHistoryDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (TextEditFocused(wParam)) PlaceCaret(reinterpret_cast<HWND>(lParam), true);
    return KitDialog::OnCommand(wParam, lParam);
}

// The caller keeps the ring. Its content is replaced only by OnOK, so cancelling leaves it
// unchanged.
SummaryTextDlg::SummaryTextDlg(CWnd* parent, int32_t* position, PtrRing<XString>* lines,
                               const XString& caption, bool readOnly)
    : KitDialog(IDD_SUMMARY, parent, position), lines_(lines), caption_(caption), readOnly_(readOnly) {}

BOOL SummaryTextDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    std::string all;
    bool first = true;
    for (auto* c = lines_->FirstCell(); c; c = lines_->NextCell(c)) {
        // Breaks go between the lines and not after the last. A trailing one would come back from
        // OnOK as an additional empty line each time the dialog is confirmed.
        all += (first ? "" : "\r\n") + ToText(*c->data);
        first = false;
    }
    SetDlgItemText(IDC_TEXT_EDIT, all.c_str());
    if (readOnly_) ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TEXT_EDIT), FALSE);
    // An empty caption leaves the title of the dialog template.
    if (caption_.Length()) SetWindowText(ToText(caption_).c_str());
    PlaceCaret(::GetDlgItem(m_hWnd, IDC_TEXT_EDIT), false);
    return TRUE;
}

BOOL SummaryTextDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (TextEditFocused(wParam)) PlaceCaret(reinterpret_cast<HWND>(lParam), false);
    return KitDialog::OnCommand(wParam, lParam);
}

// Replaces the ring's strings with the lines of the edit. The old ones can go first, because the
// edit holds its own copy of the text. The base class is called last, since it ends the dialog.
void SummaryTextDlg::OnOK() {
    if (!readOnly_) {
        for (auto* c = lines_->FirstCell(); c; c = lines_->NextCell(c))
            delete c->data;
        lines_->Clear();
        HWND edit = ::GetDlgItem(m_hWnd, IDC_TEXT_EDIT);
        int length = ::GetWindowTextLengthA(edit);
        // An empty edit leaves an empty ring; without this test the loop would add one empty line.
        if (length > 0) {
            // The additional character is for the terminating null that GetWindowTextA writes; the
            // resize below takes it off again.
            std::string all(static_cast<size_t>(length) + 1, '\0');
            ::GetWindowTextA(edit, all.data(), length + 1);
            all.resize(static_cast<size_t>(length));
            size_t start = 0;
            for (;;) {
                // Splits at CR LF, or at a CR or LF alone. In "a\r\nb" the break is found at 1,
                // "a" is added and the search goes on at 3; there is no further break, so "b" is
                // added and the loop ends. A text ending in a break gives an empty last line.
                size_t end = all.find_first_of("\r\n", start);
                lines_->Append(
                    new XString(FromText(all.substr(start, end == std::string::npos ? end : end - start))));
                if (end == std::string::npos) break;
                start = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
            }
        }
    }
    KitDialog::OnOK();
}
