// The check list at 1 000, 10 000 and 100 000 rows: every row inserted, the list scrolled from
// top to bottom a page at a time with each page painted, and every tenth row toggled. The time
// per row should stay flat as the row count grows (no peer: the cost must grow linearly).
#include "checklist.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CheckList(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CWnd host;
        host.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 300, 420, nullptr, nullptr);
        WCheckListBox list;
        CheckListColumn left[2], right[1];
        left[0].id = 1;
        left[0].width = 16;
        left[1].id = 2;
        left[1].width = 16;
        left[1].radio = 1;
        right[0].id = 3;
        right[0].width = 16;
        list.SetColumns(left, 2, right, 1);
        list.SetRowHeight(20);
        list.Create(0, CRect(0, 0, 280, 400), &host, 10);
        for (int i = 0; i < rows; ++i)
            list.SendMessage(CLB_ADDITEM, 0, reinterpret_cast<LPARAM>("Row"));
        const int page = 400 / 20;
        for (int top = 0; top < rows; top += page) {
            list.SendMessage(CLB_SETTOPINDEX, static_cast<WPARAM>(top));
            list.UpdateWindow();
        }
        for (int i = 0; i < rows; i += 10)
            list.SendMessage(CLB_TOGGLECHECK, MAKEWPARAM(1, i));
        list.DestroyWindow();
        host.DestroyWindow();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_CheckList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
