// The output engine of the benchmarks: started once on a data root of its own with the
// configuration and resource library of the output engine's tests, and a GDI device over a
// square memory bitmap with world y up.
#pragma once

#include "config.h"
#include "loadstr.h"
#include "udxgdi.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

// An mmio procedure for streams that only count the bytes written.
inline size_t& UdxCountedBytes() {
    static size_t bytes = 0;
    return bytes;
}
inline LRESULT CALLBACK UdxCountingProc(LPSTR, UINT message, LPARAM, LPARAM count) {
    if (message == MMIOM_WRITE || message == MMIOM_WRITEFLUSH) {
        UdxCountedBytes() += static_cast<size_t>(count);
        return count;
    }
    return message == MMIOM_OPEN || message == MMIOM_CLOSE ? 0 : -1;
}

struct UdxBenchEngine {
    UdxBenchEngine() {
        char root[] = "/tmp/udx_bench.XXXXXX";
        if (mkdtemp(root)) setenv("SUITE_DATA_ROOT", root, 1);
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        LibResourceModule = LoadLibraryA("UDXSTRINGS.DLL");
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                              "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n");
        std::filesystem::create_directories(standin::HostPath("D:\\prod\\config"));
        std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI"))
            << "[Config]\r\nDataDir=d:\\data\r\n";
        UdxInit();
    }
    ~UdxBenchEngine() { UdxTerm(); }
};

// `size` pixels square at `unit` world units a pixel.
struct UdxBenchTarget {
    CgiContext* context;
    HBITMAP bitmap;
    HGDIOBJ old;
    const uint8_t* pixels = nullptr; // 32-bit rows of the bitmap
    size_t bytes = 0;
    UdxGdiDesc desc{};
    UdxFront* device;
    UdxBenchTarget(int size, int unit) {
        static UdxBenchEngine engine;
        context = CgiCreateCompatibleContext(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(context->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<const uint8_t*>(bits);
        bytes = bits ? 4 * static_cast<size_t>(size) * size : 0;
        old = SelectObject(context->dc, bitmap);
        CgiSetWindowExt(context, unit, unit, nullptr);
        CgiSetViewportExt(context, 1, -1, nullptr);
        CgiSetViewportOrg(context, 0, size, nullptr);
        desc.context = context;
        desc.penDetail = 1;
        desc.flatteningLevel = 1;
        desc.miter = 450;
        desc.fountainSteps = 20;
        desc.polyFillMode = ALTERNATE;
        desc.greekingThreshold = 9;
        device = UdxCreateDevice(kUdxGdi, &desc);
    }
    ~UdxBenchTarget() {
        UdxDestroyDevice(device);
        SelectObject(context->dc, old);
        DeleteObject(bitmap);
        CgiDeleteContext(context);
    }
    // FNV-1a of the pixels, to show that a change kept them.
    uint32_t PixelHash() const {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ pixels[i]) * 16777619u;
        return hash;
    }
    UdxBenchTarget(const UdxBenchTarget&) = delete;
    UdxBenchTarget& operator=(const UdxBenchTarget&) = delete;
};

// A circle as four curves from its rightmost point, counter-clockwise and closed; `at` turns a
// point of pixels into a point of world units.
template <class At>
void UdxBenchCircle(std::vector<POINT>& points, std::vector<PathNodeType>& types, double cx, double cy,
                    double r, At at) {
    const double k = 0.5522847498 * r;
    points = {at(cx + r, cy),     at(cx + r, cy + k), at(cx + k, cy + r), at(cx, cy + r),
              at(cx - k, cy + r), at(cx - r, cy + k), at(cx - r, cy),     at(cx - r, cy - k),
              at(cx - k, cy - r), at(cx, cy - r),     at(cx + k, cy - r), at(cx + r, cy - k),
              at(cx + r, cy)};
    types = {kNodeClose,
             kNodeControl,
             kNodeControl,
             kNodeCurve,
             kNodeControl,
             kNodeControl,
             kNodeCurve,
             kNodeControl,
             kNodeControl,
             kNodeCurve,
             kNodeControl,
             kNodeControl,
             static_cast<PathNodeType>(kNodeCurve | kNodeClose)};
}
