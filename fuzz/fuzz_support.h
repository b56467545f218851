// What every fuzz target has: the libFuzzer entry point, and its seeds made by the project's own
// writers. A target file defines both:
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//       fuzz::BeginInput();
//       ...;
//       return 0;
//   }
//   void FuzzSeeds() { fuzz::Seed("sample", bytes); ... }
//
// The runner (fuzz/run) first starts the target with $SUITE_FUZZ_SEEDS set: it writes its seeds
// there and exits; then it fuzzes from them (libFuzzer) or replays them (other compilers). Each
// start runs on a data root of its own, a fresh temporary folder removed at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The target's seed inputs: called once, with the seed folder set.
void FuzzSeeds();

namespace fuzz {

// The first call of every input: the input starts from the same state whatever the inputs
// before it did, so a run finds the same inputs every time and an input that fails fails alone.
// The data root is put back as it was after `setUp` (which runs once, on the first input: the
// files and settings every input of the target needs), windows made since are destroyed, what
// is queued is delivered, what the process held of the clipboard is freed, the registry and
// profile caches are read again, injected failures, records and journals are cleared and the
// manual clock is back at 0. A target with state of its own (a table it loaded, a device it
// draws on) resets that itself.
void BeginInput(void (*setUp)() = nullptr);

// Writes one seed file (`name` is the file name within the seed folder).
void Seed(const std::string& name, const std::vector<uint8_t>& bytes);
void Seed(const std::string& name, const std::string& bytes);

// A file under the data root that a reader of files opens: written fresh for each input.
// Returns its system path ("C:\fuzz\<name>").
std::string InputFile(const std::string& name, const uint8_t* data, size_t size);
// The same at a system path of the reader's choosing (its folders are made).
void InputFileAt(const std::string& systemPath, const uint8_t* data, size_t size);

// An input read in order as bytes and little-endian 32-bit words; past its end, zeros.
struct InputBytes {
    const uint8_t* data;
    size_t size, at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
};

} // namespace fuzz
