// What a picture writer wrote: counters of instructions and styles, a trace of the instructions
// ("kova.txt") and a report at close ("kova.log"). The files go into a folder of the caller's
// choosing (by default the one the variable DIZOREDODADEV names, else the temporary folder),
// never to a fixed path.
#pragma once

#include "kvxtables.h"
#include "udxfill.h"

#include <cstdio>
#include <memory>
#include <string>

class SaveAside;

// Seconds with millisecond resolution.
double KvxNowSeconds();

class KvxWriterStats {
  public:
    // Opens the report in `folder` (a system path) and the trace beside it; without a report
    // nothing is written.
    KvxWriterStats(const KvxRefTables* tables, const std::string& folder, double startSeconds);
    KvxWriterStats(const KvxWriterStats&) = delete;
    KvxWriterStats& operator=(const KvxWriterStats&) = delete;
    ~KvxWriterStats();

    // Made when the variable DIZOREDODADEV is set or the writer asks for statistics; null
    // otherwise.
    static std::unique_ptr<KvxWriterStats> Create(const KvxRefTables* tables, bool asked);

    bool hasReport() const { return report_ != nullptr; }
    // Counts an instruction of the name table and traces it; other codes are ignored.
    void CountInstruction(int code);
    void CountStyle(const UdxStyle& style);
    // Writes the report with the time since the start, then closes both files and puts them in
    // place of the last ones (written aside until then: a writer that never closes, or a
    // failure, leaves the last files whole).
    void Close(double endSeconds);

  private:
    const KvxRefTables* tables_;
    FILE* trace_ = nullptr;
    FILE* report_ = nullptr;
    std::unique_ptr<SaveAside> traceSave_, reportSave_;
    long instructions_[47] = {};
    long fills_[12] = {};
    long outlineBits_[6] = {}; // none, solid, dot dash, behind fill, scaled pens, any of bits 0-2
    long outlines_ = 0, lenses_ = 0, canvases_ = 0, fillsSeen_ = 0, containers_ = 0;
    double start_;
    int depths_[5] = {}; // blocks, clip regions, mapping modes, global transforms, tints
};
