// Placed EPS files: the bounding box read from the file's comments, and the file's bytes copied
// into the page content between "@BeginEPS" and "@EndEPS", scaled from the box onto the
// placement.
#include "udxps.h"

#include "support/bytes.h"
#include "loadstr.h"
#include "walctl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr double kPointsPerUnit = 72.0 / 254000.0;
constexpr int kBeforeEpsText = 13095, kAfterEpsText = 13096;
constexpr int kCopyBlock = 32768;
constexpr std::string_view kBoxComment = "%%BoundingBox";
constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Token(std::string_view text, size_t* at) {
    const size_t start = text.find_first_not_of(kBlanks, *at);
    if (start == std::string_view::npos) {
        *at = text.size();
        return {};
    }
    const size_t end = std::min(text.find_first_of(kBlanks, start), text.size());
    *at = end;
    return text.substr(start, end - start);
}

// A whole number at the token's start (an optional sign, then digits), held within 32 bits.
bool WholeNumber(std::string_view token, int32_t* out) {
    size_t i = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) ++i;
    if (i >= token.size() || token[i] < '0' || token[i] > '9') return false;
    int64_t v = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (token[i] - '0'), INT32_MAX);
    *out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

// The values after the comment's colon; the count read.
int ReadValues(std::string_view text, size_t comment, int32_t values[4], bool* deferred) {
    const size_t colon = text.find(':', comment);
    *deferred = false;
    if (colon == std::string_view::npos) return 0;
    size_t at = colon + 1;
    int n = 0;
    for (; n < 4; ++n) {
        const std::string_view token = Token(text, &at);
        if (n == 0 && token == "(atend)") {
            *deferred = true;
            return 0;
        }
        if (!WholeNumber(token, &values[n])) break;
    }
    return n;
}

} // namespace

int EpsParseBoundingBox(const uint8_t* head, size_t headSize, const uint8_t* tail, size_t tailSize,
                        EpsBox* box) {
    *box = EpsBox{0, 0, 0, 0, 0};
    support::ByteReader headReader(head, headSize), tailReader(tail, tailSize);
    const std::string headText = headReader.Text(headReader.remaining());
    const std::string_view first(headText);
    const size_t comment = first.find(kBoxComment);
    if (comment == std::string_view::npos) return 1;
    int32_t values[4] = {0, 0, 0, 0};
    bool deferred = false;
    int n = ReadValues(first, comment, values, &deferred);
    if (deferred) {
        // The last comment at the end that gives values; in a short file the stretch read
        // from the end also holds the deferring one, which is passed over.
        const std::string tailText = tailReader.Text(tailReader.remaining());
        const std::string_view last(tailText);
        n = 0;
        bool found = false;
        for (size_t at = last.rfind(kBoxComment); at != std::string_view::npos;
             at = at ? last.rfind(kBoxComment, at - 1) : std::string_view::npos) {
            bool again = false;
            int32_t candidate[4] = {0, 0, 0, 0};
            const int got = ReadValues(last, at, candidate, &again);
            if (again || got == 0) continue;
            std::copy(candidate, candidate + 4, values);
            n = got;
            found = true;
            break;
        }
        if (!found || n < 4) {
            box->left = values[0], box->bottom = values[1], box->right = values[2], box->top = values[3];
            return 0;
        }
    }
    box->left = std::min(values[0], values[2]);
    box->right = std::max(values[0], values[2]);
    box->bottom = std::min(values[1], values[3]);
    box->top = std::max(values[1], values[3]);
    box->found = n == 4 ? 1 : 0;
    return 1;
}

int EpsReadBoundingBox(HMMIO file, EpsBox* box) {
    std::string head(kEpsScanBytes, '\0'), tail(kEpsScanBytes, '\0');
    if (mmioSeek(file, 0, SEEK_SET) != 0) return 0;
    const LONG headSize = mmioRead(file, head.data(), kEpsScanBytes);
    const LONG size = MmioGetSize(file);
    LONG tailSize = 0;
    if (size > 0 && mmioSeek(file, std::max<LONG>(0, size - kEpsScanBytes), SEEK_SET) >= 0)
        tailSize = mmioRead(file, tail.data(), kEpsScanBytes);
    const int answer =
        EpsParseBoundingBox(reinterpret_cast<const uint8_t*>(head.data()), std::max<LONG>(headSize, 0),
                            reinterpret_cast<const uint8_t*>(tail.data()), std::max<LONG>(tailSize, 0), box);
    mmioSeek(file, 0, SEEK_SET);
    return answer;
}

int EpsCopyBytes(PrintJob* job, const uint8_t* bytes, size_t count) {
    std::string kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 26 && bytes[i] != 4 && bytes[i] != 0) kept += static_cast<char>(bytes[i]);
    return kept.empty() ? 1 : PsWriteData(job, kept.data(), kept.size());
}

int EpsCopyData(PrintJob* job, HMMIO file, LONG size) {
    MemHandle handle = 0;
    void* address = nullptr;
    if (!MemAllocLockChecked(&handle, &address, kCopyBlock, "psengine\\eps.cpp", __LINE__)) return 0;
    auto* block = static_cast<uint8_t*>(address);
    const bool printer = PsDestination(job) != 2;
    const LONG every = std::max<LONG>(1, size / 50);
    LONG done = 0, nextStep = every;
    int answer = 1;
    while (done < size && !job->aborted) {
        const LONG n =
            mmioRead(file, reinterpret_cast<char*>(block), std::min<LONG>(kCopyBlock, size - done));
        // A view may end before the size its storage gives.
        if (n <= 0) {
            answer = n == 0 ? 1 : 0;
            break;
        }
        if (!EpsCopyBytes(job, block, static_cast<size_t>(n))) answer = 0;
        done += n;
        for (; printer && done >= nextStep; nextStep += every)
            PsProgressCount(job);
    }
    MemUnlock(handle);
    MemFree(handle);
    return answer && !job->aborted ? 1 : 0;
}

int PsWritePlacedEps(PrintJob* job, TempStreamId reference, int width, int height, const WorldRect*,
                     const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline,
                     const char* fileName) {
    HMMIO file = TempStreamOpen(reference, 0);
    if (!file) return 0;
    const LONG size = TempStreamGetSize(reference);
    EpsBox box;
    EpsReadBoundingBox(file, &box);
    PsPrintf(job, "@rax @BeginEPS\r\n");
    PsPrintf(job, "%.5f %.5f Tl\r\n", job->offsetX * kPointsPerUnit, job->offsetY * kPointsPerUnit);
    PsWriteMatrix(job, matrix, 1);
    PsPrintf(job, "concat\r\n");
    PsWriteFill(job, fill);
    PsWriteOutline(job, outline);
    // A file without a box (or with an empty one) is placed unscaled rather than divided by it.
    if (box.right != box.left && box.top != box.bottom)
        PsPrintf(job, "%.5f %.5f scale %d %d translate\r\n", double(width) / (double(box.right) - box.left),
                 double(height) / (double(box.bottom) - box.top), -box.left, -box.top);
    const char* before = LoadStr(kBeforeEpsText);
    PsPrintf(job, "%s ", before ? before : "");
    if (fileName) {
        // The name is outside text: nothing in it may end the comment line.
        std::string name(fileName, strnlen(fileName, kNamedImageNameSize));
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 32) c = '?';
        PsWriteData(job, name.data(), name.size());
    }
    PsPrintf(job, "\r\n");
    const int copied = EpsCopyData(job, file, std::max<LONG>(size, 0));
    const char* after = LoadStr(kAfterEpsText);
    PsPrintf(job, "\r\n%s\r\n@EndEPS\r\n", after ? after : "");
    const int closed = TempMmioClose(file);
    return copied && closed ? 1 : 0;
}
