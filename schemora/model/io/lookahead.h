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
    // Where a title token stands, which tells whose title it is: it comes last in its
    // declaration, after an attribute list's begin, or after an attribute's name.
    enum Context { kInDefinition, kInAttList, kInAttribute };

    const Model* model_ = nullptr;
    Context context_ = kInDefinition; // from one buffer to the next
    // Keys of what is ahead: definitions' names and titles, attribute lists' titles, attributes'
    // names and titles.
    std::vector<uint64_t> names_, titles_, listTitles_, attributeNames_, attributeTitles_;
};
