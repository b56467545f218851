// What every fuzz target has: the libFuzzer entry point, and its seeds made by the project's own
// writers. A target file defines both:
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { ...; return 0; }
//   void FuzzSeeds() { fuzz::Seed("sample", bytes); ... }
//
// The runner (fuzz/run) first starts the target with $SUITE_FUZZ_SEEDS set: it writes its seeds
// there and exits; then it fuzzes from them (libFuzzer) or replays them (other compilers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The target's seed inputs: called once, with the seed folder set.
void FuzzSeeds();

namespace fuzz {

// Writes one seed file (`name` is the file name within the seed folder).
void Seed(const std::string& name, const std::vector<uint8_t>& bytes);
void Seed(const std::string& name, const std::string& bytes);

// A file under the data root that a reader of files opens: written fresh for each input.
// Returns its system path ("C:\fuzz\<name>").
std::string InputFile(const std::string& name, const uint8_t* data, size_t size);
// The same at a system path of the reader's choosing (its folders are made).
void InputFileAt(const std::string& systemPath, const uint8_t* data, size_t size);

} // namespace fuzz
