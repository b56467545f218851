// Command targets and message maps. A class lists the messages and commands it handles between
// BEGIN_MESSAGE_MAP and END_MESSAGE_MAP; each entry holds a small function that unpacks the
// message and calls the member. Lookup walks the class's map, then its base classes' maps.
//
// Commands reach a target through OnCmdMsg(id, code, extra, handler info): code CN_COMMAND for
// a command, CN_UPDATE_COMMAND_UI (-1) for an update pass (extra is the CCmdUI), a control's
// notification code for WM_COMMAND from a control, MAKELONG(code, WM_NOTIFY) for WM_NOTIFY
// (extra is a ClasslibNotify). With handler info, OnCmdMsg only says whether a handler exists.
#pragma once

#include "classlib/object.h"
#include "classlib/strings.h"
#include "win32/user.h"

// Routes window messages, commands and notifications to member functions through static tables.
// The macros build one table per class, in which each entry pairs matching keys with a small
// function that unpacks the call and invokes the member on the target. A search starts at the map
// from the virtual GetMessageMap and moves to base classes through pfnGetBaseMap, so a derived
// class's entry hides a base's entry for the same key. Every entry function has the same
// signature, but what its return value means depends on the kind of entry. Update passes use the
// same route with a CCmdUI as the extra data.
class CCmdTarget;
class CCmdUI;
struct AFX_DISPMAP;
struct AFX_INTERFACEMAP;
struct IDispatch;
class ClasslibAutomation;
class CMenu;
class CWnd;

#define CN_COMMAND 0
// Cast to UINT because the entries store codes unsigned; OnCmdMsg receives the same value as the
// int -1, and the two match again once converted.
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))
// Every WM_CTLCOLOR* message reaches the one ON_WM_CTLCOLOR entry, with its CTLCOLOR_ kind.
#ifndef CTLCOLOR_MSGBOX
#define CTLCOLOR_MSGBOX 0
// The kinds follow the order of the Win32 colour messages, so a kind is the message number less
// WM_CTLCOLORMSGBOX: WM_CTLCOLOREDIT, 0x0133, less 0x0132 gives 1.
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
#endif

// What a message map entry's function is given.
struct ClasslibMsgCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The colour entries read this field too, as the CTLCOLOR_ kind.
    UINT nID;     // commands and notifications: the id
    // For the reflected colour, drawing, measuring and scroll entries it points to the LRESULT to
    // fill in. The entry functions cast it without a check, so the sender has to supply the type
    // that the kind of entry expects.
    void* pExtra; // the CCmdUI of an update, the ClasslibNotify of a notification
};
// Packs the notification header and the place for its result into one object, because a routed
// command has room for a single extra pointer.
struct ClasslibNotify {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

// The meaning of the result varies. For window messages it is the message's own result. For
// commands and notifications 0 or 1 means handled and -1 means passed on. For reflected messages 1
// means handled and 0 leaves the message to the parent. A new macro must follow the convention of
// its group.
typedef LRESULT (*ClasslibHandler)(CCmdTarget* target, const ClasslibMsgCall& call);
// One row of a map. The fields are in the order in which CLASSLIB_ENTRY fills them, so changing
// the order here means changing that macro and the closing row in END_MESSAGE_MAP.
struct MessageMapEntry {
    UINT nMessage; // the message; WM_COMMAND and WM_NOTIFY entries match by code and id
    UINT nCode;
    UINT nID;
    // The end of the id range, itself included; entries for one id repeat that id here.
    UINT nLastID;
    // An address and not a value, since a registered message gets its number at run time and the
    // map may be built before that. Null in the other entries.
    const UINT* pRegistered; // a registered message: the variable holding its number
    ClasslibHandler pfn;
};
struct MessageMap {
    // A function rather than a pointer to the base's map: calling it builds that map if needed, so
    // the order in which source files are initialized does not matter.
    const MessageMap* (*pfnGetBaseMap)();
    const MessageMapEntry* lpEntries; // ends with an entry whose pfn is null
};

// The base for objects that receive commands. It joins two separate services, the message map
// lookup and the automation references, and neither needs the other to be in use.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
  public:
    CCmdTarget() = default;
    ~CCmdTarget() override;
    // Handles a command when this target's map has an entry for it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();
    // Automation (classlib/ole.h): after EnableAutomation the target answers IDispatch from its
    // dispatch map. Its OLE references start at 1 (the maker's); when the last goes,
    // OnFinalRelease runs, which deletes the target.
    void EnableAutomation();
    IDispatch* GetIDispatch(BOOL bAddRef);
    DWORD InternalAddRef();
    DWORD InternalRelease();
    DWORD ExternalAddRef();
    DWORD ExternalRelease();
    // The default suits targets made with new. A target that lives on the stack or inside another
    // object must override it, because deleting such an object is undefined. After the last
    // release the caller must not touch the target again.
    virtual void OnFinalRelease() { delete this; }
    // The static function names the map of one fixed class, and the virtual one below finds the
    // map of the object's real class. The interface and message maps use the same pair.
    static const AFX_DISPMAP* GetThisDispatchMap();
    virtual const AFX_DISPMAP* GetDispatchMap() const;
    // Further interface ids the automation object answers (classlib/ole.h).
    static const AFX_INTERFACEMAP* GetThisInterfaceMap();
    virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;
    // Because of the maker's reference, a client that takes one and drops it moves the count 1, 2,
    // 1 and does not end the target.
    long m_dwRef = 1;

    static const MessageMap* GetThisMessageMap();
    // Lookup starts here, at the object's real class; the static function is what a derived
    // class's map stores as the link to its base.
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }

  protected:
    // The first entry for the message (and code and id) in the map or its bases.
    static const MessageMapEntry* FindEntry(const MessageMap* map, UINT nMessage, UINT nCode, UINT nID);

  private:
    // Null for a target on which automation has not been set up.
    ClasslibAutomation* m_pAutomation = nullptr;
};

// Leaves the access at protected, so members declared after it in the class are protected until
// another access label. Lookup still reaches the override, as it calls through CCmdTarget, where
// the function is public.
#define DECLARE_MESSAGE_MAP()                                                                                \
  protected:                                                                                                 \
    static const MessageMap* GetThisMessageMap();                                                            \
    const MessageMap* GetMessageMap() const override;

// Opens a function and an array that END_MESSAGE_MAP closes, so just entry macros may stand
// between the two. The typedefs give the entry functions their class, and the base map's name is
// resolved through baseClass. Both tables are local statics, built once on the first call. The
// entry macros mention classes such as CWnd and CDC by full use, so the source file that writes a
// map must include their headers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const MessageMap* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const MessageMap* theClass::GetThisMessageMap() {                                                        \
        typedef theClass ThisClass;                                                                          \
        typedef baseClass TheBaseClass;                                                                      \
        static const MessageMapEntry entries[] = {
// Adds the row with a null function that stops the search, then links to the base. If baseClass
// declares no map of its own, the name finds the nearest ancestor that does, and the chain simply
// skips that class. The static_assert uses ThisClass even when the map has no entries.
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, nullptr, nullptr }                                                                         \
    }                                                                                                        \
    ;                                                                                                        \
    static_assert(sizeof(ThisClass) > 0);                                                                    \
    static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries};                               \
    return &map;                                                                                             \
    }

// The object an entry's function works on.
#define CLASSLIB_THIS (static_cast<ThisClass*>(target))
// Each row ends with its own comma, so entries are written one after another without separators.
// The lambda captures nothing, which is what lets it convert to a plain function pointer. The body
// comes through the variable arguments because it may hold commas of its own. The casts matter for
// negative notification codes, such as NM_CLICK, -2, which is stored as 0xFFFFFFFE; without them
// the braces would reject the narrowing.
#define CLASSLIB_ENTRY(message, code, id, lastId, registered, ...)                                           \
    {message,                                                                                                \
     static_cast<UINT>(code),                                                                                \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(lastId),                                                                              \
     registered,                                                                                             \
     [](CCmdTarget* target, const ClasslibMsgCall& call) -> LRESULT {                                        \
         (void)target;                                                                                       \
         (void)call;                                                                                         \
         __VA_ARGS__                                                                                         \
     }},

// --- commands and notifications -------------------------------------------------------------------
#define ON_COMMAND(id, memberFxn)                                                                            \
    CLASSLIB_ENTRY(WM_COMMAND, CN_COMMAND, id, id, nullptr, (CLASSLIB_THIS->*(memberFxn))(); return 0;)
// One member serves the whole range, both ends included, and gets the id to tell the commands
// apart. For ID_FILE_MRU_FIRST to ID_FILE_MRU_LAST, 0xE110 to 0xE11F, that is sixteen commands,
// and the id 0xE112 less the first gives index 2.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                              \
    CLASSLIB_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, nullptr, (CLASSLIB_THIS->*(memberFxn))(call.nID);     \
                   return 0;)
// A BOOL handler that may pass the command on (FALSE: not handled).
#define ON_COMMAND_EX(id, memberFxn)                                                                         \
    CLASSLIB_ENTRY(WM_COMMAND, CN_COMMAND, id, id, nullptr,                                                  \
                   return (CLASSLIB_THIS->*(memberFxn))(call.nID) ? 1 : -1;)
// Refusal is -1 and not 0, because the plain command entries return 0 for a command they have
// handled.
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                           \
    CLASSLIB_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, nullptr,                                              \
                   return (CLASSLIB_THIS->*(memberFxn))(call.nID) ? 1 : -1;)
// Shares WM_COMMAND with the command's own entry and differs in the code alone, so one id can have
// both: code 0 runs the command and code -1 updates its state.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    CLASSLIB_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, nullptr,                                        \
                   (CLASSLIB_THIS->*(memberFxn))(static_cast<CCmdUI*>(call.pExtra));                         \
                   return 0;)
// The member is not given the id separately; it reads m_nID from the CCmdUI.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                    \
    CLASSLIB_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast, nullptr,                                    \
                   (CLASSLIB_THIS->*(memberFxn))(static_cast<CCmdUI*>(call.pExtra));                         \
                   return 0;)
// Matches on the control's id and its notification code together, so one control can have several
// entries, one for each code.
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    CLASSLIB_ENTRY(WM_COMMAND, code, id, id, nullptr, (CLASSLIB_THIS->*(memberFxn))(); return 0;)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                                        \
    CLASSLIB_ENTRY(WM_COMMAND, code, id, idLast, nullptr, (CLASSLIB_THIS->*(memberFxn))(call.nID); return 0;)
// The 0 returned here says only that the notification was handled. What the control gets back is
// the value the member writes through pResult, for example a nonzero one to refuse a change that
// the control asks about.
#define ON_NOTIFY(code, id, memberFxn)                                                                       \
    CLASSLIB_ENTRY(WM_NOTIFY, code, id, id, nullptr, {                                                       \
        auto* n = static_cast<ClasslibNotify*>(call.pExtra);                                                 \
        (CLASSLIB_THIS->*(memberFxn))(n->pNMHDR, n->pResult);                                                \
        return 0;                                                                                            \
    })
// The member takes the id as its first argument, ahead of the header and the result.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                                         \
    CLASSLIB_ENTRY(WM_NOTIFY, code, id, idLast, nullptr, {                                                   \
        auto* n = static_cast<ClasslibNotify*>(call.pExtra);                                                 \
        (CLASSLIB_THIS->*(memberFxn))(call.nID, n->pNMHDR, n->pResult);                                      \
        return 0;                                                                                            \
    })
// BN_CLICKED is 0, the same as CN_COMMAND, so this entry and ON_COMMAND for the same id match the
// same thing. If a map holds both, the first one listed is used.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
// A list box sends this only when it has the LBS_NOTIFY style; the same goes for the double click
// below.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
// Comes from typing in the edit part, while picking from the list gives CBN_SELCHANGE. A dialog
// that follows both ways of changing the value needs both entries.
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)

// --- window messages -------------------------------------------------------------------------------
#define ON_MESSAGE(message, memberFxn)                                                                       \
    CLASSLIB_ENTRY(message, 0, 0, 0, nullptr, return (CLASSLIB_THIS->*(memberFxn))(call.wParam, call.lParam);)
// The entry carries 0xC000, where the range of registered messages begins, and the real number is
// read through the variable's address. That variable must therefore live as long as the program,
// and must be set with RegisterWindowMessage before the message can be recognized.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                   \
    CLASSLIB_ENTRY(0xC000, 0, 0, 0, &(nMessageVariable),                                                     \
                   return (CLASSLIB_THIS->*(memberFxn))(call.wParam, call.lParam);)
// For members without arguments or result. The member's name is fixed by the macro, so a class
// that uses such an entry must declare a function with exactly that name. The message's result is
// 0.
#define CLASSLIB_ON_VOID(message, member)                                                                    \
    CLASSLIB_ENTRY(message, 0, 0, 0, nullptr, CLASSLIB_THIS->member(); return 0;)
#define ON_WM_DESTROY() CLASSLIB_ON_VOID(WM_DESTROY, OnDestroy)
// Windows sends this as the last message of a window's life, after its child windows are gone, so
// the handle must not be used once it has been handled.
#define ON_WM_NCDESTROY() CLASSLIB_ON_VOID(WM_NCDESTROY, OnNcDestroy)
#define ON_WM_CLOSE() CLASSLIB_ON_VOID(WM_CLOSE, OnClose)
#define ON_WM_PAINT() CLASSLIB_ON_VOID(WM_PAINT, OnPaint)
// The member's result goes back to Windows: 0 lets the creation go on, and -1 destroys the window
// and makes the creating call fail.
#define ON_WM_CREATE()                                                                                       \
    CLASSLIB_ENTRY(WM_CREATE, 0, 0, 0, nullptr,                                                              \
                   return CLASSLIB_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(call.lParam));)
// wParam says how the size changed, such as SIZE_MINIMIZED, when width and height arrive as 0.
// Layout code that divides by the size has to allow for that.
#define ON_WM_SIZE()                                                                                         \
    CLASSLIB_ENTRY(WM_SIZE, 0, 0, 0, nullptr,                                                                \
                   CLASSLIB_THIS->OnSize(static_cast<UINT>(call.wParam), GET_X_LPARAM(call.lParam),          \
                                         GET_Y_LPARAM(call.lParam));                                         \
                   return 0;)
// The words are read as signed, since a window can stand left of or above the primary screen and
// then has negative coordinates.
#define ON_WM_MOVE()                                                                                         \
    CLASSLIB_ENTRY(WM_MOVE, 0, 0, 0, nullptr,                                                                \
                   CLASSLIB_THIS->OnMove(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam));              \
                   return 0;)
#define ON_WM_TIMER()                                                                                        \
    CLASSLIB_ENTRY(WM_TIMER, 0, 0, 0, nullptr, CLASSLIB_THIS->OnTimer(static_cast<UINT_PTR>(call.wParam));   \
                   return 0;)
// wParam holds the buttons and keys that are down, and the point is in client coordinates. They
// are signed: with the mouse captured and dragged out to the left, lParam 0x0005FFFE gives the
// point (-2, 5).
#define CLASSLIB_ON_MOUSE(message, member)                                                                   \
    CLASSLIB_ENTRY(message, 0, 0, 0, nullptr,                                                                \
                   CLASSLIB_THIS->member(static_cast<UINT>(call.wParam),                                     \
                                         CPoint(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam)));      \
                   return 0;)
#define ON_WM_LBUTTONDOWN() CLASSLIB_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() CLASSLIB_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
// Sent only to windows whose class has CS_DBLCLKS, and it takes the place of the second
// button-down message. The first click has already been delivered as a normal press and release.
#define ON_WM_LBUTTONDBLCLK() CLASSLIB_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() CLASSLIB_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() CLASSLIB_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() CLASSLIB_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
// Splits lParam into the repeat count and the flags. For 0xC01E0001 the member gets count 1 and
// flags 0xC01E: scan code 0x1E in the low byte, 0x4000 for a key that was down before, and 0x8000
// for a release.
#define CLASSLIB_ON_KEY(message, member)                                                                     \
    CLASSLIB_ENTRY(                                                                                          \
        message, 0, 0, 0, nullptr,                                                                           \
        CLASSLIB_THIS->member(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam));     \
        return 0;)
#define ON_WM_KEYDOWN() CLASSLIB_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() CLASSLIB_ON_KEY(WM_KEYUP, OnKeyUp)
// Here wParam is a character code, whereas the two key messages above carry a virtual key code.
#define ON_WM_CHAR() CLASSLIB_ON_KEY(WM_CHAR, OnChar)
// The window passed is the one losing the focus; in ON_WM_KILLFOCUS it is the one gaining it.
// Windows sends a null handle when there is no such window.
#define ON_WM_SETFOCUS()                                                                                     \
    CLASSLIB_ENTRY(WM_SETFOCUS, 0, 0, 0, nullptr,                                                            \
                   CLASSLIB_THIS->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)));         \
                   return 0;)
#define ON_WM_KILLFOCUS()                                                                                    \
    CLASSLIB_ENTRY(WM_KILLFOCUS, 0, 0, 0, nullptr,                                                           \
                   CLASSLIB_THIS->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)));        \
                   return 0;)
// The position is the high word read as signed, so 0xFFF6 is -10. It has 16 bits and means
// something for the thumb codes only; for ranges beyond 32767 the member must ask the scroll bar
// for its position. lParam is null when the scrolling comes from the window's own bar and not from
// a scroll bar control.
#define CLASSLIB_ON_SCROLL(message, member)                                                                  \
    CLASSLIB_ENTRY(message, 0, 0, 0, nullptr,                                                                \
                   CLASSLIB_THIS->member(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)),       \
                                         reinterpret_cast<CScrollBar*>(                                      \
                                             CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam))));        \
                   return 0;)
#define ON_WM_HSCROLL() CLASSLIB_ON_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() CLASSLIB_ON_SCROLL(WM_VSCROLL, OnVScroll)
// Returns the member's answer: TRUE says the cursor is set and stops further processing, while
// FALSE lets it go on. The two words are the hit-test code and the mouse message that caused this.
#define ON_WM_SETCURSOR()                                                                                    \
    CLASSLIB_ENTRY(WM_SETCURSOR, 0, 0, 0, nullptr,                                                           \
                   return CLASSLIB_THIS->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)),  \
                                                     LOWORD(call.lParam), HIWORD(call.lParam));)
// The window passed is the top-level parent of the one being activated. The result is one of the
// MA_ codes, which decides whether to activate and whether to swallow the click.
#define ON_WM_MOUSEACTIVATE()                                                                                \
    CLASSLIB_ENTRY(                                                                                          \
        WM_MOUSEACTIVATE, 0, 0, 0, nullptr,                                                                  \
        return CLASSLIB_THIS->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)),         \
                                              LOWORD(call.lParam), HIWORD(call.lParam));)
// The point is in screen coordinates, unlike the button messages. When the menu is asked for from
// the keyboard, lParam is -1 and the point is (-1, -1), so the member has to choose a place
// itself.
#define ON_WM_CONTEXTMENU()                                                                                  \
    CLASSLIB_ENTRY(                                                                                          \
        WM_CONTEXTMENU, 0, 0, 0, nullptr,                                                                    \
        CLASSLIB_THIS->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)),                  \
                                     CPoint(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam)));          \
        return 0;)
#define ON_WM_HELPINFO()                                                                                     \
    CLASSLIB_ENTRY(WM_HELP, 0, 0, 0, nullptr,                                                                \
                   return CLASSLIB_THIS->OnHelpInfo(reinterpret_cast<HELPINFO*>(call.lParam));)
// The member changes the limits directly in the record. Windows can send this before WM_CREATE, so
// the member must not count on anything that OnCreate sets up.
#define ON_WM_GETMINMAXINFO()                                                                                \
    CLASSLIB_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, nullptr,                                                       \
                   CLASSLIB_THIS->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam));               \
                   return 0;)
// Arrives just before the popup is shown, which makes it the moment to bring item states up to
// date. The low word is the popup's position in its parent menu, and the high word is nonzero for
// the system menu.
#define ON_WM_INITMENUPOPUP()                                                                                \
    CLASSLIB_ENTRY(WM_INITMENUPOPUP, 0, 0, 0, nullptr,                                                       \
                   CLASSLIB_THIS->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)),   \
                                                  LOWORD(call.lParam), HIWORD(call.lParam));                 \
                   return 0;)
// The window passed is the one that caused the change. The member should do nothing when that is
// its own window, as realizing the palette again would set off the message once more.
#define ON_WM_PALETTECHANGED()                                                                               \
    CLASSLIB_ENTRY(WM_PALETTECHANGED, 0, 0, 0, nullptr,                                                      \
                   CLASSLIB_THIS->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)));   \
                   return 0;)
#define ON_WM_QUERYNEWPALETTE()                                                                              \
    CLASSLIB_ENTRY(WM_QUERYNEWPALETTE, 0, 0, 0, nullptr, return CLASSLIB_THIS->OnQueryNewPalette();)
// The member receives the drop handle and must release it with DragFinish when it has read the
// names.
#define ON_WM_DROPFILES()                                                                                    \
    CLASSLIB_ENTRY(WM_DROPFILES, 0, 0, 0, nullptr,                                                           \
                   CLASSLIB_THIS->OnDropFiles(reinterpret_cast<HDROP>(call.wParam));                         \
                   return 0;)
// The second argument is 0 when the message comes from a ShowWindow call; other values tell of a
// change in a parent or owner window.
#define ON_WM_SHOWWINDOW()                                                                                   \
    CLASSLIB_ENTRY(                                                                                          \
        WM_SHOWWINDOW, 0, 0, 0, nullptr,                                                                     \
        CLASSLIB_THIS->OnShowWindow(static_cast<BOOL>(call.wParam), static_cast<UINT>(call.lParam));         \
        return 0;)
// The command is passed as it comes. Windows uses the low four bits itself, so mask them before
// comparing: 0xF012 and 0xFFF0 give 0xF010, SC_MOVE.
#define ON_WM_SYSCOMMAND()                                                                                   \
    CLASSLIB_ENTRY(WM_SYSCOMMAND, 0, 0, 0, nullptr,                                                          \
                   CLASSLIB_THIS->OnSysCommand(static_cast<UINT>(call.wParam), call.lParam);                 \
                   return 0;)
// A nonzero answer means the background is done; zero leaves the window marked as still needing to
// be erased. The DC belongs to the sender, so the member must not delete it.
#define ON_WM_ERASEBKGND()                                                                                   \
    CLASSLIB_ENTRY(WM_ERASEBKGND, 0, 0, 0, nullptr,                                                          \
                   return CLASSLIB_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)));)
// The member's brush travels back as the message's result, and the control paints with it after
// the member has returned. The brush must therefore outlive the call, for example as a member of
// the window, and its owner still has to delete it.
#define ON_WM_CTLCOLOR()                                                                                     \
    CLASSLIB_ENTRY(WM_CTLCOLOR, 0, 0, 0, nullptr,                                                            \
                   return reinterpret_cast<LRESULT>(CLASSLIB_THIS->OnCtlColor(                               \
                       CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)),                                  \
                       CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), call.nID));)
// Returns TRUE whatever the member does, to tell the sender that the item was drawn. wParam is the
// control's id, or 0 when the item belongs to a menu.
#define ON_WM_DRAWITEM()                                                                                     \
    CLASSLIB_ENTRY(WM_DRAWITEM, 0, 0, 0, nullptr,                                                            \
                   CLASSLIB_THIS->OnDrawItem(static_cast<int>(call.wParam),                                  \
                                             reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam));               \
                   return TRUE;)
// bActivate: this window is the one activated; the other two are the windows the message names.
#define ON_WM_MDIACTIVATE()                                                                                  \
    CLASSLIB_ENTRY(                                                                                          \
        WM_MDIACTIVATE, 0, 0, 0, nullptr,                                                                    \
        CLASSLIB_THIS->OnMDIActivate(reinterpret_cast<HWND>(call.lParam) == CLASSLIB_THIS->m_hWnd,           \
                                     CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)),                  \
                                     CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)));                 \
        return 0;)
// The member fills in the item's size in the record. For a control of fixed item height in a
// dialog this comes before WM_INITDIALOG, so it cannot depend on what that step sets up.
#define ON_WM_MEASUREITEM()                                                                                  \
    CLASSLIB_ENTRY(WM_MEASUREITEM, 0, 0, 0, nullptr,                                                         \
                   CLASSLIB_THIS->OnMeasureItem(static_cast<int>(call.wParam),                               \
                                                reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam));         \
                   return TRUE;)

// --- messages a parent reflects to its control -----------------------------------------------------
// A control's own map can take what its parent is told about it (the parent's handling comes after,
// when the control leaves it). The entry functions say 1 when they handled it and put the message's
// result in *(LRESULT*)call.pExtra (WM_NOTIFY: call.pExtra is the ClasslibNotify).
#define WM_REFLECT_BASE 0xBC00
// The base keeps reflected messages apart from those the control receives as a parent itself: a
// reflected WM_COMMAND is 0xBC00 plus 0x0111, 0xBD11. The id is 0 because the map belongs to the
// control that sent the notification.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                  \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, nullptr, (CLASSLIB_THIS->*(memberFxn))();       \
                   return 1;)
// A BOOL handler: FALSE lets the parent handle the notification as well.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                               \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, nullptr,                                        \
                   return (CLASSLIB_THIS->*(memberFxn))() ? 1 : 0;)
// Always says handled, so the parent does not get the notification; use the EX form when it should
// see it as well.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                   \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, nullptr, {                                       \
        auto* n = static_cast<ClasslibNotify*>(call.pExtra);                                                 \
        (CLASSLIB_THIS->*(memberFxn))(n->pNMHDR, n->pResult);                                                \
        return 1;                                                                                            \
    })
// Two answers leave the member: its BOOL decides whether the parent is asked too, and the value
// put in pResult is what the notification returns.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                                \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, nullptr, {                                       \
        auto* n = static_cast<ClasslibNotify*>(call.pExtra);                                                 \
        return (CLASSLIB_THIS->*(memberFxn))(n->pNMHDR, n->pResult) ? 1 : 0;                                 \
    })
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_CHANGE, memberFxn)
#define ON_LBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(LBN_SELCHANGE, memberFxn)
#define ON_CBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(CBN_SELCHANGE, memberFxn)
// HBRUSH CtlColor(CDC*, UINT nCtlColor): a null brush leaves the colours to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, nullptr, {                                        \
        HBRUSH brush =                                                                                       \
            CLASSLIB_THIS->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)), call.nID);          \
        *static_cast<LRESULT*>(call.pExtra) = reinterpret_cast<LRESULT>(brush);                              \
        return brush ? 1 : 0;                                                                                \
    })
// Here the control draws its own items, so an owner-drawn control works in any dialog without code
// in the parent. TRUE is stored as the message's result, apart from the 1 that reports it as
// handled.
#define ON_WM_DRAWITEM_REFLECT()                                                                             \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, nullptr, {                                        \
        CLASSLIB_THIS->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam));                            \
        *static_cast<LRESULT*>(call.pExtra) = TRUE;                                                          \
        return 1;                                                                                            \
    })
// Takes effect only if the control's object is already tied to its window when the size is asked
// for, which for items of fixed height is during creation.
#define ON_WM_MEASUREITEM_REFLECT()                                                                          \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, 0, 0, 0, nullptr, {                                     \
        CLASSLIB_THIS->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam));                      \
        *static_cast<LRESULT*>(call.pExtra) = TRUE;                                                          \
        return 1;                                                                                            \
    })
// Passes no scroll bar, unlike CLASSLIB_ON_SCROLL, as the target is that scroll bar. It stores 0,
// the usual result of a handled scroll message.
#define CLASSLIB_ON_SCROLL_REFLECT(message, member)                                                          \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + message, 0, 0, 0, nullptr,                                              \
                   CLASSLIB_THIS->member(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)));      \
                   *static_cast<LRESULT*>(call.pExtra) = 0; return 1;)
#define ON_WM_HSCROLL_REFLECT() CLASSLIB_ON_SCROLL_REFLECT(WM_HSCROLL, HScroll)
#define ON_WM_VSCROLL_REFLECT() CLASSLIB_ON_SCROLL_REFLECT(WM_VSCROLL, VScroll)

// The command's state as an update pass sees it: a menu item, a bar's button or pane, or a
// dialog control.
class CCmdUI {
  public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    // The item is described by this menu together with m_nIndex, or by m_pOther when it is not in
    // a menu.
    CMenu* m_pMenu = nullptr; // the popup menu of the item
    CWnd* m_pOther = nullptr; // a bar or a control
    BOOL m_bEnableChanged = FALSE;
    // Lets an update handler say that it has looked at the command but that the search for another
    // handler should go on.
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;
    CMenu* m_pSubMenu = nullptr;

    virtual ~CCmdUI() = default;
    // The state calls are virtual so that an update handler can treat a menu item, a toolbar
    // button and a status bar pane alike, while a derived kind shows the state in its own way.
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1); // 0 clear, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);
    // Only sets the flag; the routing code acts on it after the handler returns.
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks the target to update; nothing answering disables the item when asked to.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};
