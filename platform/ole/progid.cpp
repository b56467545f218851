// ProgIDs and class identifiers in HKEY_CLASSES_ROOT.
#include "olestr.h"
#include "win32/registry.h"

#include <string>

namespace standin_ole {

bool ReadClassesText(const std::string& path, std::string* value) {
    char buffer[1024];
    LONG size = sizeof buffer;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), buffer, &size) != ERROR_SUCCESS || size <= 1)
        return false;
    value->assign(buffer, static_cast<size_t>(size - 1));
    return true;
}

} // namespace standin_ole

using standin_ole::ReadClassesText;

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    std::string progId = standin_ole::OleToAnsi(lpszProgID);
    // A ProgID is one key name: no empty name, no path.
    if (progId.empty() || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    std::string text;
    if (!ReadClassesText(progId + "\\CLSID", &text)) return CO_E_CLASSSTRING;
    std::vector<OLECHAR> units = standin_ole::AnsiToOle(text);
    units.push_back(0);
    // Only the braced form: a CLSID value naming another ProgID is not followed.
    if (units.front() != '{' || FAILED(CLSIDFromString(units.data(), lpclsid))) {
        *lpclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    OLECHAR key[40];
    StringFromGUID2(clsid, key, 40);
    std::string text;
    if (!ReadClassesText("CLSID\\" + standin_ole::OleToAnsi(key) + "\\ProgID", &text) || text.empty())
        return REGDB_E_CLASSNOTREG;
    *lplpszProgID = standin_ole::AnsiToTaskOle(text);
    return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}
