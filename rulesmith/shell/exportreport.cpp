// Exporting the rules report to a text file, and printing it on the default printer.
#include "shell.h"

#include "appsettings.h"
#include "resource.h"
#include "rulesreport.h"

#include "win32/kernel_save.h"
#include "win32/win32.h"

#include <algorithm>

// Returns 0 for Cancel as well as for success, so a caller cannot tell them apart by the result.
int ExportRulesReport(CLayout2View& view, bool print) {
    std::string name = rulesmith::SuggestedReportName(RulesApp()->RecentRulesFile());
    CFileDialog dialog(FALSE, "txt", name.c_str(), OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", &view);
    if (dialog.DoModal() != IDOK) return 0;
    std::string path = static_cast<const char*>(dialog.GetPathName());
    std::string text;
    int result =
        rulesmith::RulesReportText(view.model, view.rules, view.Rules(), RulesApp()->RecentRulesFile(), text);
    // The old report goes only when the whole new one is in its place.
    if (result == 0 && !SaveWholeFile(path.c_str(), "rpt", text.data(), static_cast<DWORD>(text.size())))
        result = rulesmith::kRulesFormatError;
    // A report that could not be built and one that could not be saved give the same message and
    // code.
    if (result != 0) {
        ShowMessageId(IDS_REPORT_FAILED);
        return rulesmith::kRulesFormatError;
    }
    // Printing reads the saved file back. Its result is not passed on, because the export itself
    // has succeeded by now.
    if (print) PrintRulesReport(path);
    return 0;
}

int PrintRulesReport(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return rulesmith::kRulesFormatError;
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file. 5000 bytes arrive as 4096, then 904,
    // then 0, so only got bytes are appended each time.
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    CloseHandle(file);

    char device[256] = "";
    // The entry has the form name,driver,port. Without a default printer the fallback splits into
    // three empty parts, which is an error below.
    GetProfileStringA("windows", "device", ",,,", device, sizeof device);
    std::string parts[3];
    std::string deviceLine = device;
    // "Office,winspool,Ne00:" is cut at starts 0, 7 and 16. When a comma is missing, start moves
    // to the end of the string, where substr is still valid and gives empty parts.
    for (int i = 0, start = 0; i < 3; ++i) {
        size_t comma = deviceLine.find(',', static_cast<size_t>(start));
        parts[i] = deviceLine.substr(static_cast<size_t>(start), comma == std::string::npos
                                                                     ? std::string::npos
                                                                     : comma - static_cast<size_t>(start));
        start =
            comma == std::string::npos ? static_cast<int>(deviceLine.size()) : static_cast<int>(comma) + 1;
    }
    if (parts[0].empty() || parts[1].empty() || parts[2].empty()) return rulesmith::kRulesFormatError;
    // CreateDC takes the driver before the device name, the reverse of their order in the profile
    // entry.
    HDC dc = CreateDCA(parts[1].c_str(), parts[0].c_str(), parts[2].c_str(), nullptr);
    if (!dc) return rulesmith::kRulesFormatError;
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Printing Layout";
    int result = rulesmith::kRulesFormatError;
    if (StartDocA(dc, &doc) > 0) {
        // Every line of the report, on as many pages as it takes.
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        // At least 1, so that y always advances even if the metrics could not be read and stayed
        // zero.
        int lineHeight = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
        // Leaves 100 device units free at top and bottom. With a height of 3300 and lines of 50,
        // bottom is 3200 and y runs from 100 to 3150, giving 62 lines.
        int bottom = GetDeviceCaps(dc, VERTRES) - 100;
        size_t at = 0;
        bool ok = true;
        // The test comes last, so an empty report still prints one blank page.
        do {
            ok = StartPage(dc) > 0;
            for (int y = 100; ok && at < text.size() && y + lineHeight <= bottom; y += lineHeight) {
                size_t end = text.find("\r\n", at);
                std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                // Tabs expand to the default stops, measured from the left margin of 100.
                TabbedTextOutA(dc, 100, y, line.c_str(), static_cast<int>(line.size()), 0, nullptr, 100);
                // Steps over the two characters of the line break. A last line without one moves
                // at to the end, which finishes both loops.
                at = end == std::string::npos ? text.size() : end + 2;
            }
            ok = ok && EndPage(dc) > 0;
        } while (ok && at < text.size());
        // The result stays an error until EndDoc succeeds. Any earlier failure cancels the job
        // instead of leaving it half spooled.
        if (ok && EndDoc(dc) > 0)
            result = 0;
        else
            AbortDoc(dc);
    }
    DeleteDC(dc);
    return result;
}
