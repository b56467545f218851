// OpenSP's onsgmls as the peer of schemora's DTD import: one run in a process of its own, timed
// by the CPU time the system charges the child.
#pragma once

#include "childrun.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Runs `onsgmls -s` on the document and gives the CPU time the child used, in seconds.
inline double OnsgmlsCpuSeconds(const std::string& document) {
    std::vector<std::string> env = {"SGML_CATALOG_FILES=/etc/sgml/catalog"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SGML_CATALOG_FILES=", 0) != 0) env.emplace_back(*e);
    return RunChild({"onsgmls", "-s", "-wno-valid", document}, env).seconds;
}

// Times onsgmls on a document of this text, written to `document` for the runs.
inline void OnsgmlsRuns(benchmark::State& state, const std::string& document,
                        const std::string& documentText) {
    std::ofstream(document) << documentText;
    for (auto _ : state) {
        double seconds = OnsgmlsCpuSeconds(document);
        if (seconds < 0) {
            state.SkipWithError("onsgmls did not run (is OpenSP installed?)");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(document.c_str());
}
