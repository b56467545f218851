// Print jobs of the PostScript and print tests: a job whose file output is captured in memory
// (optionally taking only so many bytes, like a full disk), and Ghostscript as the judge of
// the pages written.
#pragma once

#include "udxps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Tests with the output engine started on the tests' configuration and ink table.
class PsEngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

class CapturedJob {
  public:
    CapturedJob();
    ~CapturedJob();
    CapturedJob(const CapturedJob&) = delete;
    CapturedJob& operator=(const CapturedJob&) = delete;

    // The bytes written so far; Take() also forgets them.
    const std::string& Text() const;
    std::string Take();
    // From now on the file accepts only `bytes` more bytes.
    void LimitTo(size_t bytes);

    PrintJob job{};
    PsJobState state{};

  private:
    int slot_;
};

// The ink table of the print tests (call before the engine starts): inks 1 (cyan), 2 (magenta),
// 7 (cyan and yellow) and 8 (yellow), defined by their process colours.
void InstallTestInks();

// An RGB page rendered by Ghostscript (row 0 the top).
struct RenderedPage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Wraps page content with the test prolog on a page of width x height points and renders it at
// `dpi` (150 unless told), CMYK turned into RGB the plain way as the DIB device does: true with
// the pages, false (and Ghostscript's messages in `log`) on any error.
bool RenderWithGhostscript(const std::string& content, int widthPoints, int heightPoints,
                           std::vector<RenderedPage>* pages, std::string* log,
                           const std::string& extraProlog = "", int dpi = 150);

// Runs pages of content, each under the test prolog and in a save level of its own, through
// Ghostscript's null device (gs -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage) in one run: for
// each page, empty when it ran without an error and left no operand behind, else what went wrong.
std::vector<std::string> GhostscriptErrors(const std::vector<std::string>& contents);
// The same for one page: true, or false with what went wrong in `log`.
bool PassesGhostscript(const std::string& content, std::string* log);

// Renders a whole PostScript page file as it is, on its own page size, at `dpi`.
bool RenderPageWithGhostscript(const std::string& page, int dpi, RenderedPage* rendered, std::string* log);
// Whether the gs program can be run.
bool GhostscriptPresent();

// A packed one-bit bitmap block of a monochrome fill, w x h; `set(x, y)` (y from the top) sets
// a bit. The caller frees it.
uint32_t MonoBlock(int w, int h, bool (*set)(int, int));

// How often `what` occurs in `text` (without overlaps).
int CountOf(const std::string& text, const std::string& what);
