/*
 * Builds file paths and report texts from plain strings and numbers, with no file access and no
 * state kept between calls. JoinFolderFile is the common step: the profile path with a folder and
 * each logic file candidate go through it. SplitFolderFile leaves a root its separator, which
 * JoinFolderFile then does not double. FormatMeasurement works in integers throughout, so no
 * floating-point error reaches its rounding.
 */
#include "appsettings.h"

namespace rulesmith {

std::string ProfileFilePath(const std::string& sgmlDir) {
    std::string path =
        sgmlDir.empty() ? std::string(kProfileFileName) : JoinFolderFile(sgmlDir, kProfileFileName);
    if (path.size() > kMaxProfilePath) path.resize(kMaxProfilePath);
    return path;
}

std::string JoinFolderFile(std::string folder, const std::string& file) {
    if (folder.size() > kMaxLoaderFolder) folder.resize(kMaxLoaderFolder);
    if (!folder.empty()) {
        char last = folder.back();
        if (last != '/' && last != ':' && last != '\\') folder += '\\';
    }
    return folder + file;
}

void SplitFolderFile(const std::string& path, std::string& folder, std::string& file) {
    // "C:\A\r.txt" gives "C:\A" and "r.txt", but "C:\r.txt" gives "C:\": a bare "C:" would mean
    // the drive's current directory instead of its root.
    size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) {
        folder.clear();
        file = path;
        return;
    }
    // A root keeps its separator ("C:\\"), an ordinary folder drops it.
    folder =
        path.substr(0, cut == 0 || path[cut] == ':' || (cut > 0 && path[cut - 1] == ':') ? cut + 1 : cut);
    file = path.substr(cut + 1);
}

std::vector<std::string> LogicFileCandidates(const std::string& rulesFileFolder,
                                             const std::string& currentDir, const std::string& defaultDir,
                                             const std::string& storedFolder, const std::string& fileName) {
    std::vector<std::string> out;
    for (const std::string* folder : {&rulesFileFolder, &currentDir, &defaultDir, &storedFolder}) {
        std::string path = JoinFolderFile(*folder, fileName);
        bool seen = false;
        // Paths are compared after joining, so "C:\A" and "C:\A\" count as one folder. The first
        // occurrence keeps its place in the search order.
        for (const std::string& earlier : out)
            seen = seen || earlier == path;
        if (!seen) out.push_back(path);
    }
    return out;
}

std::string SuggestedReportName(const std::string& name) {
    if (name.empty()) return "rulesmith.txt";
    return name.substr(0, name.find('.')) + ".txt";
}

std::string FormatMeasurement(long value, int unit) {
    long long divisor = 36000, scale = 1000;
    std::string suffix = "\"";
    bool fraction = true;
    switch (unit) {
    case 2:
        divisor = 14173, scale = 100, suffix = "c";
        break;
    case 3:
        divisor = 1417, scale = 10, suffix = "m", fraction = false;
        break;
    case 4:
        divisor = 300, scale = 10, suffix = "p";
        break;
    case 5:
        divisor = 30, scale = 10, suffix = "w";
        break;
    case 6:
        divisor = 30, scale = 10, suffix = " ";
        break;
    case 7:
        suffix.clear();
        break;
    default:
        break;
    }
    long long a = static_cast<long long>(value) * 30;
    long long whole = a / divisor;
    // Inches below one keep three decimals, larger ones two: 60 gives 0.05", 1800 gives 1.5".
    if (scale == 1000 && whole != 0) scale = 100;
    long long scaled = scale * (a % divisor);
    long long part = scaled / divisor;
    if (scaled % divisor >= divisor / 2) ++part;
    // Rounding can fill the fraction: 2399 is 1 inch and 99.9 hundredths, which rounds to 100 and
    // must carry to give 2".
    if (part >= scale) {
        ++whole;
        part = 0;
    }
    std::string text = std::to_string(whole);
    if (fraction && part != 0) {
        std::string digits = std::to_string(part);
        size_t width = std::to_string(scale).size() - 1;
        // Leading zeros must be restored before trailing ones go: a part of 50 thousandths becomes
        // "050", then "05".
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text + suffix;
}

} // namespace rulesmith
