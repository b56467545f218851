// What the schemora targets share: the program's text services, model streams written and read
// as the program does (model files and clipboard pastes), and sample models for the seeds.
#pragma once

#include "model.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace schemora_fuzz {

// Starts the environment and the text services once per process.
void Start();

// The model as a saved model file's units (titles and comments, every definition).
std::vector<uint16_t> Save(Model& model);
// A model built from units: opened as a model file, or pasted from the clipboard. `clean` tells
// whether the build counted no error and found no damage.
std::unique_ptr<Model> Build(const std::vector<uint16_t>& units, bool paste, bool* clean);

// Units as the bytes of a model file.
std::vector<uint8_t> FileBytes(const std::vector<uint16_t>& units);

// Small models of every declaration kind, made with the model's own operations.
std::vector<std::unique_ptr<Model>> SampleModels();

} // namespace schemora_fuzz
