// The benchmarks' start: repeated runs interleaved in random order unless the command line says
// otherwise, so that a change in the machine's load falls on both sides of a comparison.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

inline void InitializeInterleaved(int argc, char** argv) {
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}
