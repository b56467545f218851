// PostScript fills on devices that cannot run PostScript: the fill's catalogue procedure is
// written as a small page of its own into a temporary file, and the outside PostScript
// interpreter module (taken only from the program's own folder) draws that page into the
// device front.
#include "psfill.h"
#include "psinterp.h"

#include "config.h"
#include "jrxpsi.h"
#include "loadstr.h"
#include "tempfile.h"
#include "walctl.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The module's file name serves twice: appended to the program's folder to load it, and shown in
// the message when that load fails.
constexpr const char* kInterpreterFile = "jrxpsi60.dll";
constexpr UINT kMissingInterpreterText = 12879;
// Letter size at 254000 units to the inch: 8.5 x 254000 = 2159000 and 11 x 254000 = 2794000.
// PsPointX and PsPointY add exactly half of these, so the three places must change together.
constexpr int32_t kLetterWidth = 2159000, kLetterHeight = 2794000;

int Write(HMMIO file, const std::string& text) {
    return mmioWrite(file, text.data(), static_cast<LONG>(text.size())) == static_cast<LONG>(text.size());
}

// The format must take exactly two long values; a line longer than 127 characters is cut.
std::string Format(const char* format, long a, long b) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// Gives the folder with its trailing slash. When the path does not fit, the returned length equals
// the buffer size, so the text is taken as empty rather than cut short.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n < sizeof path ? n : 0);
    const size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

} // namespace

// World x runs from the page centre and points from the left edge, so half the page width is added
// first: 0 gives 1079500 x 72 / 254000 = 306. The product is formed in 64 bits because a world
// coordinate times 72 can pass 32 bits.
int32_t PsPointX(int32_t x) {
    return static_cast<int32_t>((int64_t(x) + 1079500) * 72 / 254000);
}

// The same step with half the page height: 0 gives 396 and -1397000 gives 0. Both systems run
// upwards, so no sign changes.
int32_t PsPointY(int32_t y) {
    return static_cast<int32_t>((int64_t(y) + 1397000) * 72 / 254000);
}

// The array must have room for kPsFillMaxParams values; entries past the fill's own count are set
// to 0. A parameter named Linewidth gains 8 from the value 2 up, so 2 becomes 10 while 1 stays 1.
void PsFillAdjustParams(const FillPostScript* fill, int16_t values[kPsFillMaxParams]) {
    int16_t defaults[kPsFillMaxParams];
    char names[kPsFillMaxParams][kPsFillNameLength + 1];
    PsFillGetParams(static_cast<uint16_t>(fill->atom), defaults, names);
    const int count = std::clamp<int>(fill->paramCount, 0, kPsFillMaxParams);
    for (int i = 0; i < kPsFillMaxParams; ++i) {
        values[i] = i < count ? fill->params[i] : 0;
        // The catalogue keeps names without their blanks.
        if (i < count && std::strcmp(names[i], "Linewidth") == 0 && values[i] >= 2) values[i] += 8;
    }
}

std::string PsFillPageText(const FillPostScript* fill, const WorldRect* bounds) {
    // The box is one point wider on each side, which makes up for the truncating divisions. Bounds
    // of -254000 to 254000 across give 234 - 1 = 233 and 378 + 1 = 379.
    const long l = PsPointX(bounds->left) - 1, b = PsPointY(bounds->bottom) - 1;
    const long r = PsPointX(bounds->right) + 1, t = PsPointY(bounds->top) + 1;
    std::string page;
    for (const char* line :
         {"%!PS-Adobe-3.0", "%%Creator: Zelta UDX complex object filter", "%%Title: PostScript fill"})
        page += std::string(line) + "\r";
    char box[128];
    // Each doubled percent sign prints as one, so the line starts with the two that mark a
    // structure comment.
    std::snprintf(box, sizeof box, "%%%%BoundingBox: %ld %ld %ld %ld\r", l, b, r, t);
    page += box;
    // In this prologue @E stores the box and @P the parameters and procedure name. DoPSFill scales
    // the page so that 72 points become 1000 units, converts the box to those units (lower corner
    // rounded down, upper corner up), pushes the parameters and runs the named procedure.
    for (const char* line :
         {"%%BeginResource: procset PSFillDict", "/PSFillDict 50 dict def PSFillDict begin",
          "/@E {/Bbury exch def /Bburx exch def /Bblly exch def /Bbllx exch def} bind def",
          "/@P {/$Psn exch def array astore /$Prm exch def} bind def",
          "/@MN {2 copy le {pop} {exch pop} ifelse} bind def",
          "/@MX {2 copy ge {pop} {exch pop} ifelse} bind def", "/InRange {3 -1 roll @MN @MX} bind def",
          "/wDstChck {2 1 roll dup 3 -1 roll eq {1 add} if} bind def",
          "/DoPSFill {save 72 1000 div dup matrix scale dup concat dup Bburx exch",
          "           Bbury exch itransform ceiling cvi /Bbury exch def ceiling cvi",
          "\t\t\t\t\t /Bburx exch def Bbllx exch Bblly exch itransform floor cvi",
          "\t\t\t\t\t /Bblly exch def floor cvi /Bbllx exch def $Prm aload pop",
          "           $Psn load exec restore newpath} bind def", "end", "%%EndResource", "%%BeginPage",
          "PSFillDict begin save"})
        page += std::string(line) + "\r";
    page += "0 setgray 0 setlinecap 0 setlinejoin 1 setlinewidth\r\n";
    page += "[] 0 setdash 10 setmiterlimit newpath\r\n";
    // The body.
    char line[256];
    // @E takes its operands from the top of the stack, upper y first, so they must be pushed as
    // left, bottom, right, top.
    std::snprintf(line, sizeof line, "%ld %ld %ld %ld @E\r", l, b, r, t);
    page += line;
    const uint16_t atom = static_cast<uint16_t>(fill->atom);
    if (MemHandle body = PsFillLoadBody(atom)) {
        const int32_t size = MemSize(body);
        if (auto* block = static_cast<const uint8_t*>(MemLock(body, 0))) {
            // The block starts with a 16-bit length, followed by the text. The length is held to
            // what the block really has: a 100-byte block claiming 200 yields 98 bytes.
            uint16_t length = 0;
            if (size >= 2) std::memcpy(&length, block, 2);
            page.append(reinterpret_cast<const char*>(block) + 2,
                        std::min<int32_t>(length, std::max(size - 2, 0)));
            MemUnlock(body);
        }
        MemFree(body);
        page += "\r\n";
        int16_t values[kPsFillMaxParams];
        // The line reads values, count, name: parameters 5 and 10 give "5 10 2 /name @P". @P
        // builds an array from the count, so the count must match the values written before it.
        PsFillAdjustParams(fill, values);
        const int count = std::clamp<int>(fill->paramCount, 0, kPsFillMaxParams);
        for (int i = 0; i < count; ++i)
            page += std::to_string(values[i]) + " ";
        char name[kPsFillMaxLine + 1] = {};
        PsFillGetName(atom, name, sizeof name);
        // The first two characters of the catalogue name are left out; a name of two characters or
        // fewer comes out empty.
        page += std::to_string(count) + " /" + (std::strlen(name) > 2 ? name + 2 : "") + " @P\r";
    }
    // The widened box is left as the current path when DoPSFill runs, so these lines must come
    // before it.
    page += Format("%ld %ld moveto\r", l, t);
    page += Format("%ld %ld lineto\r", r, t);
    page += Format("%ld %ld lineto\r", r, b);
    page += Format("%ld %ld lineto\r", l, b);
    page += Format("%ld %ld lineto\r", l, t);
    page += "closepath\r";
    // The restore and end here close the save and the dictionary opened at the end of the
    // prologue.
    for (const char* end : {"DoPSFill", "showpage", "restore", "end", "%%EndPage", "%%Trailer"})
        page += std::string(end) + "\r";
    return page;
}

// On 1 the caller owns the stream named by id and must release it; on 0 id is whatever the failed
// creation left.
int PsFillWriteFile(const FillPostScript* fill, const WorldRect* bounds, TempStreamId* id) {
    *id = 0;
    HMMIO file = TempStreamCreate(id, 0);
    if (!file) return 0;
    Write(file, PsFillPageText(fill, bounds));
    TempMmioClose(file);
    return 1;
}

int PsFillRunInterpreter(UdxFront* front, TempStreamId id) {
    // Only the module beside the program: never one found elsewhere by its bare name.
    const std::string path = ProgramFolder() + kInterpreterFile;
    // An empty folder would leave only the bare file name, so the load is skipped and the
    // missing-module message shown.
    HMODULE module = ProgramFolder().empty() ? nullptr : LoadLibraryA(path.c_str());
    if (!module) {
        char text[512];
        const char* format = LoadStr(kMissingInterpreterText);
        wsprintfA(text, format && *format ? format : "%s", kInterpreterFile);
        MessageBoxA(nullptr, text, nullptr, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
        return 0;
    }
    auto entry = reinterpret_cast<TKGImportPostScriptProc>(GetProcAddress(module, kTKGImportEntry));
    if (!entry) {
        FreeLibrary(module);
        return 0;
    }
    // The block holds plain pointers to these two buffers, so they must live until the entry
    // returns.
    char file[MAX_PATH] = {}, folder[MAX_PATH] = {};
    TempStreamGetPath(id, file, sizeof file);
    ConfigGetDataDir(folder, sizeof folder);
    TKGImportBlock block{};
    block.device = front;
    block.file = file;
    block.folder = folder;
    block.word6 = 1;
    block.pageWidth = kLetterWidth;
    block.pageHeight = kLetterHeight;
    // The entry reports success as 0, which is turned round here to this file's 1 for done.
    const int result = entry(&block);
    FreeLibrary(module);
    return result == 0 ? 1 : 0;
}

int PsFillRender(UdxFront* front, const FillPostScript* fill, const WorldRect* bounds) {
    TempStreamId id = 0;
    if (!PsFillWriteFile(fill, bounds, &id)) return 0;
    // The interpreter reads the page from the stream, so the release comes after it, whether or
    // not drawing succeeded.
    const int done = PsFillRunInterpreter(front, id);
    TempStreamRelease(id);
    return done;
}
