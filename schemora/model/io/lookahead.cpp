/*
 * Decodes a block of units before its tokens are delivered, sorts the keys of the names and titles
 * in it into five lists, and hands each list to the model in one call. The scan changes nothing
 * about the tokens themselves, so it may stop early or do nothing. A title token does not say what
 * it belongs to, so context_ follows the begin and attribute name tokens before it.
 */
#include "io/lookahead.h"

#include "io/tokens.h"
#include "model.h"

namespace {

// Definitions beyond what a core's cache holds with their index.
constexpr size_t kLargeModel = 8192;

uint64_t PayloadKey(const TokenEvent& event) {
    size_t count = event.UnitCount();
    // The clamp keeps a long payload from wrapping: 65541 units cut to 16 bits would be keyed as
    // 5.
    return NameKey(event.Units(), static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF));
}

} // namespace

void NameLookahead::Ahead(const uint16_t* units, size_t count) {
    if (!model_) return;
    const ModelDefList& elements = model_->Elements();
    if (elements.Count() < kLargeModel) return;
    for (std::vector<uint64_t>* keys : {&names_, &titles_, &listTitles_, &attributeNames_, &attributeTitles_})
        keys->clear();
    TokenEvent event;
    for (size_t at = 0; at < count;) {
        long used = DecodeToken(units + at, count - at, event);
        // 0 means the block ends inside a token, -1 an invalid code; the keys gathered so far are
        // still used.
        if (used <= 0) break;
        at += static_cast<size_t>(used);
        switch (event.code) {
        case kTokReference:
        case kTokExclusionRef:
        case kTokInclusionRef:
        case kTokDefinitionName:
        case kTokElementMember:
            names_.push_back(PayloadKey(event));
            break;
        case kTokBeginDefinition:
            context_ = kInDefinition;
            break;
        case kTokBeginAttList:
            context_ = kInAttList;
            break;
        case kTokAttributeName:
            context_ = kInAttribute;
            attributeNames_.push_back(PayloadKey(event));
            break;
        case kTokTitle:
            (context_ == kInAttList     ? listTitles_
             : context_ == kInAttribute ? attributeTitles_
                                        : titles_)
                .push_back(PayloadKey(event));
            break;
        default:
            break;
        }
    }
    elements.Prefetch(names_.data(), names_.size(), false);
    elements.Prefetch(titles_.data(), titles_.size(), true);
    model_->PrefetchAttListNames(listTitles_.data(), listTitles_.size());
    model_->PrefetchSharedAttributes(attributeTitles_.data(), attributeTitles_.size(), true);
    model_->PrefetchSharedAttributes(attributeNames_.data(), attributeNames_.size(), false);
}
