// clipwright's KVX view on a picture of 100 000 records (the sample landscape with a grid of small
// shapes over it), in the program started in this process as the album host starts it: the time
// of one repaint of the whole view at 25 %, 100 % and 800 % of the picture's real size, and one
// scroll step at 800 %, with the pixels that the step repaints against the strip it exposed.
#include "clipartsample.h"
#include "hostproto.h"
#include "kvxdoc.h"
#include "kvxapp.h"
#include "mainframe.h"
#include "views.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRecords = 100000;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == HostMsgUpdated ? 1 : DefWindowProcA(hwnd, message, wParam, lParam);
}

// The program with the picture open in a 800 x 600 frame; started once.
struct Program {
    CKVXApp app;
    std::string line;
    CKVXView* view = nullptr;

    Program() {
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        standin::SetDialogResponder(
            [](const standin::ModalDialog&) -> std::optional<INT_PTR> { return IDOK; });
        standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                              "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:C:\\quillon\\config\n");
        std::filesystem::create_directories(standin::HostPath("C:\\quillon\\config"));
        std::filesystem::create_directories(standin::HostPath("C:\\album"));
        WritePrivateProfileStringA("Config", "PixfolioDir", "C:\\album", "C:\\quillon\\config\\dizizare.ini");
        WritePrivateProfileStringA("Config", "ProgramsDir", "C:\\quillon",
                                   "C:\\quillon\\config\\dizizare.ini");
        const char* picture = "C:\\album\\big.kvx";
        // The writer takes a path of the host's file system.
        if (WriteClipartFile(standin::HostPath(picture).c_str(), kRecords - ClipartBaseShapes()) != 0) {
            std::fprintf(stderr, "cannot write the picture\n");
            return;
        }
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "BenchHost";
        RegisterClassA(&wc);
        HWND host = CreateWindowExA(0, "BenchHost", "Album", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%u 1 0 ",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(host)));
        line = std::string(numbers) + "\"" + picture + "\" \"" + picture + "\"";
        app.m_lpCmdLine = line.data();
        if (!app.InitInstance()) {
            std::fprintf(stderr, "the program did not start\n");
            return;
        }
        standin::PumpMessages();
        MainFrame()->MoveWindow(0, 0, 800, 600);
        standin::PumpMessages();
        view = dynamic_cast<CKVXView*>(MainFrame()->GetActiveView());
    }

    // The picture's centre shown at `percent` of its real size.
    void Zoom(int percent) {
        view->ZoomActualSize();
        const ViewMapping& m = view->m_map;
        int32_t w = m.windowExt.cx * 100 / percent, h = m.windowExt.cy * 100 / percent;
        POINT c = view->m_pictureCentre;
        view->SetZoomRect({c.x - w / 2, c.y + h / 2, c.x + w / 2, c.y - h / 2});
        view->Redraw();
    }
};

Program& TheProgram() {
    static Program program;
    return program;
}

void BM_Repaint(benchmark::State& state) {
    Program& p = TheProgram();
    if (!p.view) {
        state.SkipWithError("the program did not start");
        return;
    }
    p.Zoom(static_cast<int>(state.range(0)));
    for (auto _ : state)
        p.view->Redraw();
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Repaint)->Arg(25)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    Program& p = TheProgram();
    if (!p.view) {
        state.SkipWithError("the program did not start");
        return;
    }
    CKVXView* view = p.view;
    // Close enough for the horizontal bar: the picture is wider than the view.
    p.Zoom(800);
    view->SendMessage(WM_HSCROLL, SB_LEFT);
    view->SendMessage(WM_HSCROLL, SB_ENDSCROLL);
    view->UpdateWindow();
    double painted = 0, strips = 0;
    for (auto _ : state) {
        LONG before = view->m_map.windowOrg.x;
        view->SendMessage(WM_HSCROLL, SB_LINERIGHT);
        CRect client;
        view->GetClientRect(&client);
        int dx = static_cast<int>(std::labs(view->m_map.windowOrg.x - before) / view->m_map.scaleX + 0.5);
        view->SendMessage(WM_HSCROLL, SB_ENDSCROLL);
        RECT update{};
        if (::GetUpdateRect(view->m_hWnd, &update, FALSE))
            painted += static_cast<double>(update.right - update.left) * (update.bottom - update.top);
        strips += static_cast<double>(dx) * client.Height();
        view->UpdateWindow();
        if (dx == 0) {
            // At the right end: back to the left, untimed.
            state.PauseTiming();
            view->SendMessage(WM_HSCROLL, SB_LEFT);
            view->SendMessage(WM_HSCROLL, SB_ENDSCROLL);
            view->UpdateWindow();
            state.ResumeTiming();
        }
    }
    state.counters["pixels_per_step"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
    state.counters["strip_pixels"] = benchmark::Counter(strips, benchmark::Counter::kAvgIterations);
    state.counters["painted_per_strip"] = strips > 0 ? painted / strips : 0;
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A data root of its own: the registry, configuration and album of the run go there.
    std::string root =
        (std::filesystem::temp_directory_path() / ("clipwright_view_bench_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(root);
    ::setenv("SUITE_DATA_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Program& p = TheProgram();
    if (p.app.m_pMainWnd && p.app.m_pMainWnd->m_hWnd) p.app.m_pMainWnd->DestroyWindow();
    standin::PumpMessages();
    p.app.m_pMainWnd = nullptr;
    p.app.ExitInstance();
    std::filesystem::remove_all(root);
    return 0;
}
