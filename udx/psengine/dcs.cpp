// Placed DCS files: a composite EPS with the data of each plate in files beside it or inside
// it. On separations the current plate's data is placed instead of the composite. Plate file
// names come from the placed file, so only their name part is used, in the placed file's own
// folder.
#include "udxps.h"

#include "support/bytes.h"
#include "loadstr.h"
#include "udxdib.h"
#include "utils.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kDcsSettingText = 12566;
constexpr int kPlateFileFormat = 13123, kPlateInsideFormat = 13124, kPlateFileListFormat = 25413;
constexpr int kTextSize = 260;

std::string HeadOf(TempStreamId reference) {
    std::string head;
    HMMIO file = TempStreamOpen(reference, 0);
    if (!file) return head;
    head.resize(kDcsScanBytes);
    const LONG n = mmioRead(file, head.data(), kDcsScanBytes);
    head.resize(std::max<LONG>(n, 0));
    TempMmioClose(file);
    return head;
}

std::string Trimmed(const char* text) {
    std::string_view t(text);
    const size_t start = t.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const size_t end = t.find_last_not_of(" \t");
    return std::string(t.substr(start, end - start + 1));
}

} // namespace

int DcsKindOf(const uint8_t* head, size_t size) {
    support::ByteReader reader(head, std::min<size_t>(size, kDcsScanBytes));
    const std::string text = reader.Text(reader.remaining());
    const std::string_view t(text);
    for (const char* plate : {"%%CyanPlate:", "%%MagentaPlate:", "%%YellowPlate:", "%%BlackPlate:"})
        if (t.find(plate) != std::string_view::npos) return 1;
    const size_t files = t.find("%%PlateFile:");
    if (files == std::string_view::npos) return 0;
    const size_t close = t.find(')', files);
    if (close != std::string_view::npos) {
        const size_t end = t.find("%%", close);
        const std::string_view rest =
            t.substr(close + 1, end == std::string_view::npos ? end : end - close - 1);
        if (rest.find("EPS #") != std::string_view::npos) return 2;
    }
    return 3;
}

int DcsIdentify(TempStreamId reference, int* kind) {
    *kind = 0;
    if (!PrinterIniGetInt(kDcsSettingText, 1)) return 0;
    const std::string head = HeadOf(reference);
    *kind = DcsKindOf(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    return *kind ? 1 : 0;
}

int DcsPlateKeyword(const PrintJob* job, int kind, char* keyword, int size) {
    keyword[0] = '\0';
    const int plate = SepCurrentPlate(job, job->state);
    int format;
    if (kind == 1) {
        if (plate < kPlateCyan || plate > kPlateBlack) return 0;
        format = kPlateFileFormat;
    } else if (kind == 2) {
        format = kPlateInsideFormat;
    } else if (kind == 3) {
        format = kPlateFileListFormat;
    } else {
        return 0;
    }
    char name[kPlateNameSize] = {};
    if (!job->state || !PlateName(&job->state->currentPlate, name)) return 0;
    const char* text = LoadStr(static_cast<UINT>(format));
    if (!text || !*text) return 0;
    char formatted[1024];
    wsprintfA(formatted, text, name);
    std::strncpy(keyword, formatted, size - 1);
    keyword[size - 1] = '\0';
    return 1;
}

void DcsCutLine(char* text) {
    if (char* cr = std::strchr(text, '\r')) *cr = '\0';
    if (char* lf = std::strchr(text, '\n')) *lf = '\0';
}

int DcsPlateText(const uint8_t* head, size_t size, const char* keyword, char* text, int textSize) {
    text[0] = '\0';
    if (!keyword || !*keyword) return 0;
    support::ByteReader reader(head, std::min<size_t>(size, kDcsScanBytes));
    const std::string all = reader.Text(reader.remaining());
    const std::string_view t(all);
    const size_t at = t.find(keyword);
    if (at == std::string_view::npos) return 0;
    const size_t start = at + std::strlen(keyword);
    const size_t end = std::min(t.find('%', start), t.size());
    const std::string_view value = t.substr(start, end - start);
    const size_t n = std::min<size_t>(value.size(), size_t(textSize) - 1);
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
    DcsCutLine(text);
    return 1;
}

int DcsOpenPlate(const PrintJob*, TempStreamId reference, int kind, const char* text, TempStreamId* plate) {
    *plate = 0;
    if (kind == 2) {
        const int offset = PsParseDecimal(text);
        const char* blank = std::strchr(text, ' ');
        const int length = blank ? PsParseDecimal(blank + 1) : 0;
        const LONG size = TempStreamGetSize(reference);
        if (offset <= 0 || length <= 0 || size <= 0 || offset > size || length > size - offset) return 0;
        *plate = TempStreamCreateView(reference, offset, length);
        return *plate ? 1 : 0;
    }
    // Only the name part, and only in the placed file's folder.
    char placed[MAX_PATH] = {};
    if (!TempStreamGetPath(reference, placed, sizeof placed)) return 0;
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    UtilSplitPath(placed, folder, nullptr);
    const std::string given = Trimmed(text);
    UtilSplitPath(given.c_str(), nullptr, name);
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    char path[MAX_PATH] = {};
    UtilMakePath(path, folder, name);
    if (!MmioFileExists(path)) return 0;
    *plate = TempStreamFromPath(path);
    return *plate ? 1 : 0;
}

int DcsFindPlate(const PrintJob* job, TempStreamId reference, int kind, TempStreamId* plate) {
    *plate = 0;
    char keyword[kTextSize];
    if (!DcsPlateKeyword(job, kind, keyword, sizeof keyword)) return 0;
    const std::string head = HeadOf(reference);
    char text[kTextSize];
    if (!DcsPlateText(reinterpret_cast<const uint8_t*>(head.data()), head.size(), keyword, text, sizeof text))
        return 0;
    return DcsOpenPlate(job, reference, kind, text, plate);
}

int DcsWritePlate(PrintJob* job, TempStreamId reference, int width, int height, const WorldRect* box,
                  const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline, int kind,
                  const char* fileName) {
    if (!PsSeparating(job)) return 1;
    TempStreamId plate = 0;
    if (!DcsFindPlate(job, reference, kind, &plate)) return 1;
    const int answer = PsWritePlacedEps(job, plate, width, height, box, matrix, fill, outline, fileName);
    TempStreamRelease(plate);
    return answer;
}
