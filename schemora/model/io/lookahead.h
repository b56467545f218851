// What a model builder does with the units a model file's source has read ahead: the names and
// titles about to be searched for are asked for first, a buffer's worth at a time.
#pragma once

#include "io/pump.h"

#include <cstdint>
#include <vector>

class Model;

// In a large model every search by name goes to a slot and a definition that lie anywhere, one
// after the other; asked for together ahead of the searches, they come in side by side. A model
// that the cache holds anyway is left alone.
class NameLookahead final : public TokenLookahead {
  public:
    void Attach(const Model* model) { model_ = model; }
    void Ahead(const uint16_t* units, size_t count) override;

  private:
    const Model* model_ = nullptr;
    std::vector<uint64_t> names_;  // keys of the names ahead
    std::vector<uint64_t> titles_; // and of the titles
};
