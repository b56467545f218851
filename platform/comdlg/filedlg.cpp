// The open and save dialogs. One dialog procedure drives the standard controls by their ids
// (name edit 1152, file list 1120, folder text 1088 and list 1121, type combo 1136, drive
// combo 1137, read-only box 1040, help 1038), so it serves our own template and a caller's
// template alike. Old-style hooks see the dialog's messages first and FILEOKSTRING before a name
// is accepted; an Explorer-style hook (or template) is a child dialog that gets the CDN_
// notifications and sends CDM_ messages. Folders and files are listed through the kernel's path
// mapper.
#include "comdlg.h"

#include "win32/standin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace standin::comdlg {
namespace {

// Lives on Run's stack while the modal dialog runs. Run sets ofn, save and explorer before the
// window exists, and Setup fills the rest at WM_INITDIALOG. After that, ChangeFolder moves
// `folder` and refills the lists, and Accept turns the name edit into a result in the caller's
// record.
struct FileDialog : CommonDialog {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    bool explorer = false;
    HWND child = nullptr; // Explorer: the hook's or template's child dialog
    std::string folder;   // current folder, a system path
    std::vector<std::pair<std::string, std::string>> filters; // description, patterns
    // Counted from 0, while the record's nFilterIndex counts from 1; ReadFilters and FillResult
    // convert.
    int filterIndex = 0;
    // While set, it takes the place of the chosen filter; picking a type in the combo clears it.
    std::string typedPattern; // a pattern typed into the name edit
    // Without the dot, which Accept adds. CDM_SETDEFEXT can replace it while the dialog runs.
    std::string defExt;
    UINT fileOkMsg = 0;

    // An Explorer-style hook is the child dialog's procedure instead.
    LPOFNHOOKPROC Hook() const override {
        return !explorer && (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr;
    }
    LPARAM Record() const override { return reinterpret_cast<LPARAM>(ofn); }
    HWND Owner() const override { return ofn->hwndOwner; }
    void Init() override;
    void Command(int id, int code) override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
};

// A path that starts with a slash is a Linux path and goes on with slashes; the rest get
// backslashes.
char Sep(const std::string& path) {
    return !path.empty() && path[0] == '/' ? '/' : '\\';
}

bool IsRoot(const std::string& folder) {
    // "c:\" is a root and "c:\a" is not, which the length of 3 decides. A lone backslash counts
    // too.
    return folder == "/" || (folder.size() == 3 && folder[1] == ':') ||
           (folder.size() <= 3 && folder[0] == '\\');
}

// Adds a separator only where the folder lacks one: "c:\" and "a.txt" give "c:\a.txt", "/home" and
// "a" give "/home/a". The name is not checked for being a full path; Accept does that beforehand.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + Sep(folder) + name;
}

std::string FullPath(const std::string& path) {
    char buf[MAX_HOST_PATH] = {};
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    // 0 means failure, and a count that does not fit is the size wanted. In both cases the path is
    // returned as it was given.
    return n && n < sizeof buf ? std::string(buf) : path;
}

bool IsFolder(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // The failure value has every bit set, the directory bit included, so it must be ruled out
    // first or a missing path would pass for a folder. A missing path is neither folder nor file.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Folder and name of a path: the name starts after the last separator.
size_t NameOffset(const std::string& path) {
    size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

// "c:\a\b" gives "c:\a". Cutting "c:\a" leaves "c:", which gets its backslash back, since a bare
// drive means that drive's current folder; cutting "/home" leaves nothing, which becomes "/". A
// root is its own parent.
std::string Parent(const std::string& folder) {
    if (IsRoot(folder)) return folder;
    size_t at = folder.find_last_of("\\/");
    if (at == std::string::npos) return folder;
    std::string up = folder.substr(0, at);
    if (up.size() == 2 && up[1] == ':') up += '\\';
    if (up.empty()) up = std::string(1, folder[0]);
    return up;
}

// Tells the Explorer child and returns its answer. Without a child the answer is 0, which
// HookRefuses reads as consent.
LRESULT Notify(FileDialog* d, UINT code, const std::string& file = {}) {
    if (!d->explorer || !d->child) return 0;
    OFNOTIFYA nm{};
    nm.hdr.hwndFrom = d->dlg;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.lpOFN = d->ofn;
    // pszFile wants a writable string. The copy lives until this call returns, so the hook must
    // not keep the pointer.
    std::string copy = file;
    nm.pszFile = copy.empty() ? nullptr : copy.data();
    // A dialog's real answer to WM_NOTIFY is this value. It is cleared first, so that a hook that
    // returns TRUE without setting an answer does not repeat an older one and refuse a file by
    // accident.
    SetWindowLongPtrA(d->child, DWLP_MSGRESULT, 0);
    return SendMessageA(d->child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// --- listing --------------------------------------------------------------------------------

std::vector<std::string> Patterns(const FileDialog* d) {
    // A typed pattern goes before the chosen filter, and with neither everything is listed.
    std::string patterns = !d->typedPattern.empty() ? d->typedPattern
                           : d->filterIndex < static_cast<int>(d->filters.size())
                               ? d->filters[static_cast<size_t>(d->filterIndex)].second
                               : std::string("*.*");
    std::vector<std::string> out;
    size_t at = 0;
    // Splits at semicolons and drops leading blanks and empty pieces: "*.c; *.h;" gives "*.c" and
    // "*.h". If nothing remains, "*.*" stands in, so the result has at least one pattern.
    while (at <= patterns.size()) {
        size_t semi = patterns.find(';', at);
        std::string p = patterns.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        while (!p.empty() && p.front() == ' ')
            p.erase(p.begin());
        if (!p.empty()) out.push_back(p);
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    if (out.empty()) out.push_back("*.*");
    return out;
}

void ListFiles(FileDialog* d) {
    HWND list = GetDlgItem(d->dlg, lst1);
    if (!list) return;
    // Drawing is held back while the list is filled and must be switched on again at the end; the
    // returns in between have to stay before this line.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& pattern : Patterns(d)) {
        WIN32_FIND_DATAA fd;
        HANDLE find = FindFirstFileA(Join(d->folder, pattern).c_str(), &fd);
        // A pattern that matches nothing is no error; the next one is still tried.
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (fd.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                continue;
            // A file can match more than one pattern, as with "*.c;*.*", and would otherwise be
            // listed twice. The -1 searches the list from its start.
            if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(fd.cFileName)) == LB_ERR)
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fd.cFileName));
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
}

void ListFolders(FileDialog* d) {
    // Set before the list is looked up, so a template without the folder list still shows where it
    // is.
    SetDlgItemTextA(d->dlg, stc1, d->folder.c_str());
    HWND list = GetDlgItem(d->dlg, lst2);
    if (!list) return;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(Join(d->folder, "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        // ".." is kept unless it is hidden, as it is the way up: OnCommand turns it into Parent.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." ||
            (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        // The brackets are part of the entry, and OnCommand strips them. The two must change
        // together.
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("[" + name + "]").c_str()));
    } while (FindNextFileA(find, &fd));
    FindClose(find);
}

void ListDrives(FileDialog* d) {
    HWND combo = GetDlgItem(d->dlg, cmb2);
    if (!combo) return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    DWORD drives = GetLogicalDrives();
    for (int k = 0; k < 26; ++k) {
        // Bit 0 is drive a, bit 2 is drive c.
        if (!(drives & (1u << k))) continue;
        char name[3] = {static_cast<char>('a' + k), ':', 0};
        LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The 0x20 bit makes the folder's letter lower case, to match the names added here. A
        // folder such as "/home" selects no drive. CB_SETCURSEL sends no CBN_SELCHANGE, so this
        // does not lead back into ChangeFolder.
        if (d->folder.size() >= 2 && d->folder[1] == ':' && (d->folder[0] | 0x20) == name[0])
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
}

// Takes the folder unchecked. `folder` is set first because the three lists read it, and the child
// is told last, when they show the new place. The process's current directory stays as it is until
// Accept.
void ChangeFolder(FileDialog* d, const std::string& folder) {
    d->folder = folder;
    ListFolders(d);
    ListFiles(d);
    ListDrives(d);
    Notify(d, CDN_FOLDERCHANGE);
}

// --- accepting a name -----------------------------------------------------------------------

void Warn(FileDialog* d, const std::string& text, UINT icon = MB_ICONEXCLAMATION) {
    char title[128] = {};
    GetWindowTextA(d->dlg, title, sizeof title);
    MessageBoxA(d->dlg, text.c_str(), title, MB_OK | icon);
}

bool ValidName(const std::string& name) {
    // The characters are read as unsigned, so bytes above 127 are not mistaken for control
    // characters. Slashes and colons cannot occur in what follows NameOffset, and Accept has
    // already taken names with * or ? as patterns. An empty name is not valid.
    for (unsigned char c : name)
        if (c < ' ' || std::strchr("<>|\"", c)) return false;
    return !name.empty();
}

// The limit a chosen path passes, as the user is told it; empty when it passes none. Names
// under the drives keep Windows' limit; elsewhere Linux takes a path of 4095 bytes and a name
// of 255.
std::string LimitPassed(const std::string& path) {
    std::string host = HostPath(path);
    // The name is measured in bytes of the host path. Without a slash, find_last_of gives npos,
    // which plus 1 is 0, so the whole string counts as the name.
    if (host.size() - (host.find_last_of('/') + 1) > NAME_MAX)
        return "The name is longer than 255 bytes, the most Linux takes.";
    bool underDrives = path.size() >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
    if (underDrives) {
        // MAX_PATH is 260 with the terminator, so 259 characters still pass.
        if (path.size() >= MAX_PATH)
            return "The path is longer than 259 characters, the most a name under the drives may have.";
        return {};
    }
    if (host.size() >= MAX_HOST_PATH) return "The path is longer than 4095 bytes, the most Linux takes.";
    return {};
}

// Fills the caller's record with the chosen path; false when its buffer is too small.
bool FillResult(FileDialog* d, const std::string& path) {
    OPENFILENAMEA& o = *d->ofn;
    // The 1 is for the terminating zero.
    if (!o.lpstrFile || o.nMaxFile < path.size() + 1) {
        if (o.lpstrFile && o.nMaxFile >= 2) {
            // The size needed goes into the first two bytes, low byte first, so the caller can try
            // again with a larger buffer. A path of 299 characters needs 300, stored as 0x2C,
            // 0x01. More than 65535 does not fit and is capped.
            WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
            o.lpstrFile[0] = static_cast<char>(need & 0xFF);
            o.lpstrFile[1] = static_cast<char>(need >> 8);
        }
        SetError(FNERR_BUFFERTOOSMALL);
        return false;
    }
    std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
    size_t nameAt = NameOffset(path);
    std::string name = path.substr(nameAt);
    if (o.lpstrFileTitle && o.nMaxFileTitle > 0)
        lstrcpynA(o.lpstrFileTitle, name.c_str(), static_cast<int>(o.nMaxFileTitle));
    // Offsets into lpstrFile. For "c:\a\b.txt" the name is at 5 and the extension at 7; without a
    // dot the extension offset points at the terminating zero.
    o.nFileOffset = static_cast<WORD>(nameAt);
    size_t dot = name.rfind('.');
    o.nFileExtension = static_cast<WORD>(dot == std::string::npos ? path.size() : nameAt + dot + 1);
    o.nFilterIndex = static_cast<DWORD>(d->filterIndex + 1);
    HWND readOnly = GetDlgItem(d->dlg, chx1);
    if (readOnly && IsDlgButtonChecked(d->dlg, chx1))
        o.Flags |= OFN_READONLY;
    else
        o.Flags &= ~static_cast<DWORD>(OFN_READONLY);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // Compared without regard to case. A name without an extension also counts as different when a
    // default extension is set.
    if (!d->defExt.empty() && lstrcmpiA(ext.c_str(), d->defExt.c_str()) != 0)
        o.Flags |= OFN_EXTENSIONDIFFERENT;
    else
        o.Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
    return true;
}

// The hook may still refuse the name (its FILEOKSTRING or CDN_FILEOK answer).
bool HookRefuses(FileDialog* d, const std::string& path) {
    if (d->explorer) return Notify(d, CDN_FILEOK, path) != 0;
    if (!(d->ofn->Flags & OFN_ENABLEHOOK) || !d->ofn->lpfnHook) return false;
    // The hook is called directly, with the record FillResult has just filled, so it can look at
    // the chosen path.
    return d->ofn->lpfnHook(d->dlg, d->fileOkMsg, 0, reinterpret_cast<LPARAM>(d->ofn)) != 0;
}

// Runs the typed name through its checks in order. The returns leave the dialog open for another
// try, except after a buffer that is too small, which ends it with FALSE; passing everything ends
// it with TRUE.
void Accept(FileDialog* d) {
    std::string text = ItemText(d->dlg, edt1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty()) return;
    // One copy for the whole run, as FillResult changes the record's flags further down.
    DWORD flags = d->ofn->Flags;
    // Text that begins with a separator or has a colon in second place stands by itself; the rest
    // is taken relative to the folder shown.
    std::string path = FullPath((text.size() > 1 && (text[1] == ':' || text[0] == '\\' || text[0] == '/'))
                                    ? text
                                    : Join(d->folder, text));
    // A pattern lists what matches it; a folder is entered.
    if (text.find_first_of("*?") != std::string::npos) {
        std::string where = path.substr(0, NameOffset(path));
        // Removes the separator NameOffset leaves on the folder, but not from a root: "c:\src\*.c"
        // becomes "c:\src" and "*.c", while "c:\" keeps its backslash.
        if (where.size() > 1 && where.back() != ':' && !IsRoot(where)) where.pop_back();
        // Set before ChangeFolder, whose listing already uses it. ListFiles runs again below for
        // the case where the folder did not change.
        d->typedPattern = path.substr(NameOffset(path));
        if (!where.empty() && IsFolder(where)) ChangeFolder(d, where);
        ListFiles(d);
        return;
    }
    if (IsFolder(path)) {
        // The text was relative to the old folder and would mean something else in the new one.
        SetDlgItemTextA(d->dlg, edt1, "");
        ChangeFolder(d, path);
        return;
    }
    std::string where = path.substr(0, NameOffset(path));
    std::string name = path.substr(NameOffset(path));
    if (!(flags & OFN_NOVALIDATE) && !ValidName(name)) {
        Warn(d, text + "\nThe filename is not valid.");
        return;
    }
    if ((flags & OFN_PATHMUSTEXIST) && !where.empty() && !IsFolder(where)) {
        Warn(d, text + "\nPath does not exist.\nPlease verify the correct path was given.");
        return;
    }
    // "notes" with the default extension "txt" becomes "notes.txt", but when opening, an existing
    // file named "notes" is kept. From here on `name` may lack the extension, so later steps take
    // the name from `path`.
    if (name.find('.') == std::string::npos && !d->defExt.empty() && !(!d->save && IsFile(path)))
        path += "." + d->defExt;
    // Checked after the extension is added, since that can carry a path over the limit.
    if (std::string limit = LimitPassed(path); !limit.empty()) {
        Warn(d, text + "\n" + limit);
        return;
    }
    if (!d->save && (flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
        Warn(d, path.substr(NameOffset(path)) +
                    "\nFile not found.\nPlease verify the correct file name was given.");
        return;
    }
    // Also uses the completed path, so the question is about the file that would really be
    // written.
    if (d->save && (flags & OFN_OVERWRITEPROMPT) && IsFile(path)) {
        char title[128] = {};
        GetWindowTextA(d->dlg, title, sizeof title);
        std::string q = path + " already exists.\nDo you want to replace it?";
        if (MessageBoxA(d->dlg, q.c_str(), title, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    }
    // Before the hook is asked, because the hook reads the result from the record.
    if (!FillResult(d, path)) {
        EndDialog(d->dlg, FALSE);
        return;
    }
    if (HookRefuses(d, path)) return;
    std::string folder = path.substr(0, NameOffset(path));
    // Left until the hook has agreed, so a refused name does not move the process's current
    // directory.
    if (!(flags & OFN_NOCHANGEDIR) && !folder.empty()) SetCurrentDirectoryA(folder.c_str());
    EndDialog(d->dlg, TRUE);
}

// --- set-up -------------------------------------------------------------------------------

void ReadFilters(FileDialog* d) {
    const char* f = d->ofn->lpstrFilter;
    // The filter is a run of description and pattern pairs, each string ended by a zero and the
    // whole by an empty string: "Text\0*.txt\0\0" gives one pair.
    while (f && *f) {
        std::string desc = f;
        f += desc.size() + 1;
        std::string pattern = *f ? f : "";
        f += pattern.size() + 1;
        d->filters.emplace_back(desc, pattern);
        // A description without a pattern sits at the end of the string; going on would read past
        // it. The entry stays, and Patterns lists everything for it.
        if (pattern.empty()) break;
    }
    DWORD index = d->ofn->nFilterIndex;
    // 0 or a number beyond the filters selects the first one.
    d->filterIndex = index >= 1 && index <= d->filters.size() ? static_cast<int>(index) - 1 : 0;
    HWND combo = GetDlgItem(d->dlg, cmb1);
    // Added in the order of `filters`, since the combo's selection is used as an index into it.
    // The type combo must therefore not be sorted.
    for (auto& [desc, pattern] : d->filters)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(desc.c_str()));
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(d->filterIndex), 0);
}

// Puts the name part of lpstrFile into `name` and picks the folder: the initial directory if it
// exists, then the folder in lpstrFile, and last the process's current directory.
std::string StartFolder(const OPENFILENAMEA& o, std::string& name) {
    std::string file = o.lpstrFile ? o.lpstrFile : "";
    name = file.substr(NameOffset(file));
    std::string fromFile = file.substr(0, NameOffset(file));
    if (o.lpstrInitialDir && *o.lpstrInitialDir && IsFolder(o.lpstrInitialDir))
        return FullPath(o.lpstrInitialDir);
    if (!fromFile.empty() && IsFolder(fromFile)) return FullPath(fromFile);
    char cur[MAX_HOST_PATH] = {};
    GetCurrentDirectoryA(sizeof cur, cur);
    return cur;
}

constexpr char kChildRecord[] = "OpenFileChild";
const OPENFILENAMEA* g_makingChild = nullptr; // the record whose child dialog is being created

// The explorer child's procedure. The caller's hook sees every message, called through its own
// type: a hook answers UINT_PTR, not a dialog procedure's INT_PTR, so it is never made the
// child's procedure itself. Without a hook the child answers nothing.
INT_PTR CALLBACK ChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* o = static_cast<const OPENFILENAMEA*>(GetPropA(child, kChildRecord));
    // Messages can reach the child before WM_INITDIALOG brings the record, so the first one takes
    // it from g_makingChild and ties it to the window. Later messages find it there.
    if (!o && g_makingChild) {
        o = g_makingChild;
        SetPropA(child, kChildRecord, const_cast<OPENFILENAMEA*>(o));
    }
    LPOFNHOOKPROC hook = o && (o->Flags & OFN_ENABLEHOOK) ? o->lpfnHook : nullptr;
    INT_PTR answer = hook ? static_cast<INT_PTR>(hook(child, msg, wParam, lParam)) : FALSE;
    // After the hook's call, so the hook still gets this last message with its record.
    if (msg == WM_NCDESTROY) RemovePropA(child, kChildRecord);
    return answer;
}

// Explorer style: the hook or the caller's template as a child dialog below our controls.
void MakeChild(FileDialog* d) {
    const OPENFILENAMEA& o = *d->ofn;
    DLGPROC proc = ChildProc;
    // Puts the earlier record back on every way out. A hook may open another file dialog while its
    // own child is being made, and the outer one must find its record again.
    struct Making {
        const OPENFILENAMEA* before = g_makingChild;
        explicit Making(const OPENFILENAMEA* record) { g_makingChild = record; }
        ~Making() { g_makingChild = before; }
    } making(d->ofn);
    LPARAM param = reinterpret_cast<LPARAM>(d->ofn);
    if (o.Flags & OFN_ENABLETEMPLATEHANDLE) {
        d->child = CreateDialogIndirectParamA(nullptr, LockedTemplate(reinterpret_cast<HGLOBAL>(o.hInstance)),
                                              d->dlg, proc, param);
    } else if (o.Flags & OFN_ENABLETEMPLATE) {
        d->child = CreateDialogParamA(o.hInstance, o.lpTemplateName, d->dlg, proc, param);
    } else if (o.Flags & OFN_ENABLEHOOK) {
        // With a hook but no template the child is empty and without size; it exists so that the
        // hook has a window to receive messages.
        DialogTemplateWriter w(WS_CHILD | DS_CONTROL | DS_3DLOOK, "", 0, 0, 0, 0);
        d->child = CreateDialogIndirectParamA(nullptr, w.Get(), d->dlg, proc, param);
    }
    // Without a child the dialog goes on with its own controls, and Notify does nothing.
    if (!d->child) return;
    // Below the standard controls; the dialog grows by the child's height.
    RECT dr, cr, client;
    GetWindowRect(d->dlg, &dr);
    GetWindowRect(d->child, &cr);
    GetClientRect(d->dlg, &client);
    // All three rectangles are read before anything moves. With a client area 400 wide and a child
    // of 450 by 80, the dialog grows by 50 and 80; a narrower child adds no width.
    int extraH = cr.bottom - cr.top, extraW = std::max<int>(0, (cr.right - cr.left) - client.right);
    SetWindowPos(d->child, HWND_BOTTOM, 0, client.bottom, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(d->dlg, nullptr, 0, 0, dr.right - dr.left + extraW, dr.bottom - dr.top + extraH,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Grown downwards: back on the screen as a whole.
    SendMessageA(d->dlg, DM_REPOSITION, 0, 0);
    ShowWindow(d->child, SW_SHOW);
}

void Setup(FileDialog* d) {
    HWND dlg = d->dlg;
    const OPENFILENAMEA& o = *d->ofn;
    d->fileOkMsg = RegisterWindowMessageA(FILEOKSTRINGA);
    d->defExt = o.lpstrDefExt ? o.lpstrDefExt : "";
    SetWindowTextA(dlg, o.lpstrTitle ? o.lpstrTitle : d->save ? "Save As" : "Open");
    if (!(o.Flags & OFN_SHOWHELP))
        if (HWND help = GetDlgItem(dlg, pshHelp)) ShowWindow(help, SW_HIDE);
    if (o.Flags & OFN_HIDEREADONLY)
        if (HWND ro = GetDlgItem(dlg, chx1)) ShowWindow(ro, SW_HIDE);
    if (o.Flags & OFN_READONLY) CheckDlgButton(dlg, chx1, BST_CHECKED);
    // Leaves room for the terminating zero.
    SendDlgItemMessageA(dlg, edt1, EM_LIMITTEXT, MAX_HOST_PATH - 1, 0);
    // The filters come before the lists, because ListFiles needs their patterns; the folder must
    // be set by then as well.
    ReadFilters(d);
    std::string name;
    d->folder = StartFolder(o, name);
    SetDlgItemTextA(dlg, edt1, name.c_str());
    ListFolders(d);
    ListFiles(d);
    ListDrives(d);
    // Over the window it serves, not wherever the screen's middle is (a hook may move it on).
    if (HWND owner = o.hwndOwner ? GetAncestor(o.hwndOwner, GA_ROOT) : nullptr;
        owner && IsWindowVisible(owner)) {
        RECT by, r;
        GetWindowRect(owner, &by);
        GetWindowRect(dlg, &r);
        // The middle of the owner's top-level window less half the dialog's size. That can lie
        // partly off the screen, which DM_REPOSITION corrects.
        SetWindowPos(dlg, nullptr, (by.left + by.right - (r.right - r.left)) / 2,
                     (by.top + by.bottom - (r.bottom - r.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(dlg, DM_REPOSITION, 0, 0);
    }
    if (d->explorer) {
        MakeChild(d);
        // Sent last, so the hook finds the lists filled and the child in its place.
        Notify(d, CDN_INITDONE);
    }
}

// Answers the CDM_ messages. The three that ask for text share the copying at the end; the others
// return at once, and one that is not handled gives -1.
LRESULT FolderMessage(FileDialog* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::string answer;
    switch (msg) {
    case CDM_GETSPEC:
        answer = ItemText(d->dlg, edt1);
        break;
    case CDM_GETFILEPATH:
        answer = FullPath(Join(d->folder, ItemText(d->dlg, edt1)));
        break;
    case CDM_GETFOLDERPATH:
        answer = d->folder;
        break;
    case CDM_SETCONTROLTEXT:
        SetDlgItemTextA(d->dlg, static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam));
        return 0;
    case CDM_HIDECONTROL:
        if (HWND item = GetDlgItem(d->dlg, static_cast<int>(wParam))) ShowWindow(item, SW_HIDE);
        return 0;
    case CDM_SETDEFEXT:
        d->defExt = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        return 0;
    default:
        return -1;
    }
    // wParam is the size of the caller's buffer; a longer text is cut to fit. The return value is
    // the full size with the terminator, 6 for "a.txt", so the caller can tell that it was cut.
    if (lParam && wParam > 0)
        lstrcpynA(reinterpret_cast<LPSTR>(lParam), answer.c_str(), static_cast<int>(wParam));
    return static_cast<LRESULT>(answer.size() + 1);
}

void OnCommand(FileDialog* d, int id, int code) {
    switch (id) {
    case IDOK:
        Accept(d);
        return;
    case pshHelp:
        // For the Explorer child. CommonDialogProc tells the owner after this returns.
        Notify(d, CDN_HELP);
        return;
    case lst1:
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            HWND list = GetDlgItem(d->dlg, lst1);
            LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (sel < 0) return;
            char name[MAX_PATH] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
            // Both clicks put the name into the edit, since Accept reads it from there.
            SetDlgItemTextA(d->dlg, edt1, name);
            Notify(d, CDN_SELCHANGE);
            if (code == LBN_DBLCLK) Accept(d);
        }
        return;
    case lst2:
        if (code == LBN_DBLCLK) {
            HWND list = GetDlgItem(d->dlg, lst2);
            LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (sel < 0) return;
            char entry[MAX_PATH] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(entry));
            // "[src]" has 5 characters; starting at the second and taking 3 gives "src".
            std::string folder(entry + 1, std::strlen(entry) - 2); // without the brackets
            ChangeFolder(d, folder == ".." ? Parent(d->folder) : Join(d->folder, folder));
        }
        return;
    case cmb1:
        if (code == CBN_SELCHANGE) {
            d->filterIndex = static_cast<int>(SendDlgItemMessageA(d->dlg, cmb1, CB_GETCURSEL, 0, 0));
            // Otherwise the typed pattern would go on hiding the type just chosen.
            d->typedPattern.clear();
            ListFiles(d);
            Notify(d, CDN_TYPECHANGE);
        }
        return;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            std::string drive = ItemText(d->dlg, cmb2);
            if (drive.size() >= 2)
                ChangeFolder(d, std::string(1, static_cast<char>(drive[0] & ~0x20)) + ":\\");
        }
        return;
    default:
        return;
    }
}

void FileDialog::Init() {
    Setup(this);
}

void FileDialog::Command(int id, int code) {
    OnCommand(this, id, code);
}

bool FileDialog::Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    if (msg < CDM_FIRST || msg > CDM_SETDEFEXT) return false;
    // The procedure's own return value only says that the message was handled; the sender gets its
    // answer from DWLP_MSGRESULT.
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, FolderMessage(this, msg, wParam, lParam));
    result = TRUE;
    return true;
}

// The ids are the ones the rest of the code looks up. The file and folder lists and the drives are
// sorted by their styles, but the type combo is not, as ReadFilters needs. `w` must outlive the
// dialog.
const DLGTEMPLATE* StandardTemplate(DialogTemplateWriter& w) {
    w.Item("Static", "File &name:", stc3, SS_LEFT, 6, 6, 90, 9)
        .Item("Edit", "", edt1, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 6, 16, 90, 12)
        .Item("ListBox", "", lst1,
              LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
                  WS_TABSTOP,
              6, 32, 90, 68)
        .Item("Static", "&Folders:", 0xFFFF, SS_LEFT, 110, 6, 92, 9)
        .Item("Static", "", stc1, SS_LEFT | SS_NOPREFIX, 110, 18, 92, 9)
        .Item("ListBox", "", lst2,
              LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
                  WS_TABSTOP,
              110, 32, 92, 68)
        .Item("Static", "List files of &type:", stc2, SS_LEFT, 6, 104, 90, 9)
        .Item("ComboBox", "", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 114, 90, 60)
        .Item("Static", "Dri&ves:", stc4, SS_LEFT, 110, 104, 92, 9)
        .Item("ComboBox", "", cmb2, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110,
              114, 92, 68)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 6, 50, 14)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 50, 14)
        .Item("Button", "&Help", pshHelp, BS_PUSHBUTTON | WS_TABSTOP, 208, 46, 50, 14)
        .Item("Button", "&Read only", chx1, BS_AUTOCHECKBOX | WS_TABSTOP, 208, 68, 50, 12);
    return w.Get();
}

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
    if (!ofn || !CheckRecord(ofn->lStructSize, sizeof(OPENFILENAMEA),
                             (ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook))
        return FALSE;
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.explorer = (ofn->Flags & OFN_EXPLORER) != 0;
    TemplateSource source;
    DialogTemplateWriter w(DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, "", 0,
                           0, 264, 134);
    // In Explorer style the caller's template describes the child, which MakeChild creates, so the
    // main dialog then uses our own.
    if (!d.explorer && (ofn->Flags & OFN_ENABLETEMPLATEHANDLE)) {
        source.memory = LockedTemplate(reinterpret_cast<HGLOBAL>(ofn->hInstance));
        if (!source.memory) {
            SetError(CDERR_NOTEMPLATE);
            return FALSE;
        }
    } else if (!d.explorer && (ofn->Flags & OFN_ENABLETEMPLATE)) {
        source.instance = ofn->hInstance;
        source.name = ofn->lpTemplateName;
    } else {
        source.memory = StandardTemplate(w);
    }
    INT_PTR r = RunDialog(source, ofn->hwndOwner, CommonDialogProc,
                          reinterpret_cast<LPARAM>(static_cast<CommonDialog*>(&d)));
    // The same condition as for the lock above, so the two stay paired.
    if (!d.explorer && (ofn->Flags & OFN_ENABLETEMPLATEHANDLE))
        GlobalUnlock(reinterpret_cast<HGLOBAL>(ofn->hInstance));
    // Cancel, a buffer that is too small and a dialog that could not start all give FALSE; the
    // extended error tells them apart.
    return r > 0 ? TRUE : FALSE;
}

} // namespace
} // namespace standin::comdlg

BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn) {
    return standin::comdlg::Run(lpofn, false);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA lpofn) {
    return standin::comdlg::Run(lpofn, true);
}
