// schemora's model files, opened as the program opens them (a file source into the model
// builder). What opens without an error saves, opens again and saves to the same units.
#include "fuzz_support.h"
#include "schemora_setup.h"

#include "io/builder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    schemora_fuzz::Start();
    std::string path = fuzz::InputFile("input.mbf", data, size);
    Model model;
    bool clean = false;
    {
        FileTokenSource source(4096);
        if (!source.Open(path.c_str())) return 0;
        ModelBuilder builder(&model, nullptr, false, true, kModelFileOptions);
        PumpStateFactory engine(model.Syntax());
        TokenPump pump(&engine, &source, &builder, nullptr, model.Syntax());
        clean = pump.Run(nullptr) == 1 && pump.ErrorCount() == 0 && !builder.Damaged();
    }
    std::vector<uint16_t> saved = schemora_fuzz::Save(model); // also what a damaged open left
    if (!clean) return 0;
    bool reopened = false;
    std::unique_ptr<Model> again = schemora_fuzz::Build(saved, false, &reopened);
    if (!reopened || schemora_fuzz::Save(*again) != saved) std::abort();
    return 0;
}

void FuzzSeeds() {
    schemora_fuzz::Start();
    int n = 0;
    for (auto& model : schemora_fuzz::SampleModels())
        fuzz::Seed("model" + std::to_string(++n) + ".mbf",
                   schemora_fuzz::FileBytes(schemora_fuzz::Save(*model)));
}
