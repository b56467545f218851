// Pictures of the virtual screen for tests that compare what it shows before and after.
#include "suite_test.h"

#include "win32/gdi_standin.h"

namespace suite_test {

std::vector<uint32_t> ScreenPixels(int left, int top, int right, int bottom) {
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            pixels.push_back(standin::ScreenPixel(x, y));
    return pixels;
}

int DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace suite_test
