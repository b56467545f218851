// clipwright opening a large picture and painting it the first time into a 1920 x 1200 window of
// the virtual screen, in its parts: the open (the file replayed into the document's in-memory
// copy, as the album host's start opens it), the replay (the copy played through the GDI device
// into a window-sized memory bitmap, fitted as the picture view fits it) and the blit (that
// bitmap onto the window). Pictures of 10 000 and 100 000 shapes show how each part grows.
// Headless, on a data root of its own. The ratios 100k / 10k of the medians follow the runs.
#include "clipartsample.h"
#include "kvxdoc.h"
#include "kvxapp.h"

#include "bytestream.h"
#include "cgi.h"
#include "config.h"
#include "kvxplayer.h"
#include "loadstr.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1200;

struct Bench {
    CKVXApp app;
    HWND window = nullptr;
    bool ok = false;
    Bench() {
        char root[] = "/tmp/clipwright_bench.XXXXXX";
        if (mkdtemp(root)) setenv("SUITE_DATA_ROOT", root, 1);
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        standin::SetDisplayProfile({kWidth, kHeight, 32, 96});
        standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                              "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:c:\\quillon\\config\n");
        std::filesystem::create_directories(standin::HostPath("C:\\quillon\\config"));
        std::filesystem::create_directories(standin::HostPath("C:\\album"));
        std::ofstream(standin::HostPath("C:\\quillon\\config\\DIZIZARE.INI"))
            << "[Config]\r\nPixfolioDir=c:\\album\r\n";
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        LibResourceModule = LoadLibraryA("cwedintl.dll");
        AfxSetResourceHandle(LibResourceModule);
        AfxOleSetUserCtrl(TRUE);
        ok = LibResourceModule && app.StartEngine();
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    ~Bench() {
        if (window) DestroyWindow(window);
        app.StopEngine();
    }
    std::string Picture(int shapes) {
        std::string path = standin::HostPath("C:\\album\\p" + std::to_string(shapes) + ".kvx");
        if (!std::filesystem::exists(path)) WriteClipartFile(path.c_str(), shapes);
        return "C:\\album\\p" + std::to_string(shapes) + ".kvx";
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// The document of a picture, opened as start-up opens it.
std::unique_ptr<CKVXDoc> Open(const std::string& path) {
    auto doc = std::make_unique<CKVXDoc>();
    doc->m_bAutoDelete = FALSE;
    if (!doc->OnOpenDocument(path.c_str())) return nullptr;
    return doc;
}

// A window-sized memory bitmap compatible with the screen.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas() {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// The copy played into the canvas, fitted and centred → the player's status.
int Replay(HGLOBAL copy, HDC dc) {
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    ByteStream stream{};
    if (!StreamOpen(copy, kStreamMmio | kStreamMemory, 1, &stream)) return -1;
    KvxPlayerHandle* player = KvxPlayerOpen(&stream);
    int status = -1;
    WorldRect b{};
    if (player && KvxPlayerGetBounds(player, &b) == 0) {
        double scale = std::min(kWidth / double(b.right - b.left), kHeight / double(b.top - b.bottom));
        CgiContext* context = CgiAttachDC(dc);
        CgiSetMapMode(context, MM_ANISOTROPIC);
        CgiSetWindowOrg(context, b.left, b.top, nullptr);
        CgiSetWindowExt(context, b.right - b.left, b.bottom - b.top, nullptr);
        CgiSetViewportOrg(context, 0, 0, nullptr);
        CgiSetViewportExt(context, int((b.right - b.left) * scale), int((b.top - b.bottom) * scale), nullptr);
        UdxGdiDesc desc = EditorGdiDescriptor(context, false);
        if (UdxFront* device = UdxCreateDevice(kUdxGdi, &desc)) {
            status = KvxPlayerPlay(player, device);
            UdxDestroyDevice(device);
        }
        CgiDetachDC(context);
    }
    if (player) KvxPlayerDestroy(player);
    StreamClose(&stream);
    return status;
}

void BM_Open(benchmark::State& state) {
    Bench& bench = TheBench();
    std::string path = bench.Picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = Open(path);
        if (!bench.ok || !doc) {
            state.SkipWithError("the picture did not open");
            break;
        }
    }
}

void BM_Replay(benchmark::State& state) {
    Bench& bench = TheBench();
    auto doc = Open(bench.Picture(static_cast<int>(state.range(0))));
    Canvas canvas;
    for (auto _ : state) {
        if (!doc || Replay(doc->GetCopy(), canvas.dc) != 0) {
            state.SkipWithError("the replay failed");
            break;
        }
    }
}

void BM_Blit(benchmark::State& state) {
    Bench& bench = TheBench();
    auto doc = Open(bench.Picture(static_cast<int>(state.range(0))));
    Canvas canvas;
    if (doc) Replay(doc->GetCopy(), canvas.dc);
    HDC screen = GetDC(bench.window);
    for (auto _ : state)
        BitBlt(screen, 0, 0, kWidth, kHeight, canvas.dc, 0, 0, SRCCOPY);
    ReleaseDC(bench.window, screen);
}

BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Replay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Blit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Prints each part's 100k / 10k ratio of the medians after the runs.
class Ratios : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name == "median") {
                std::string name = run.benchmark_name();
                if (size_t at = name.find("/repeats:"); at != std::string::npos)
                    name = name.substr(0, at) + "_median";
                medians[name] = run.GetAdjustedRealTime();
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* part : {"BM_Open", "BM_Replay", "BM_Blit"}) {
            std::string small = std::string(part) + "/10000_median",
                        large = std::string(part) + "/100000_median";
            if (medians.count(small) && medians.count(large) && medians[small] > 0)
                std::printf("%s: 100k / 10k = %.2f\n", part, medians[large] / medians[small]);
        }
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
