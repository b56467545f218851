// BlockStack: words in chained blocks; a block is freed as soon as its last word is popped.
#include "text/containers.h"

#include <new>

namespace {

// Word 0 of a block links to the first data slot of the previous block.
Word* PreviousFirstSlot(Word* firstSlot) {
    return reinterpret_cast<Word*>(firstSlot[-1]);
}

} // namespace

BlockStack::BlockStack(uint16_t blockWords) : blockWords_(blockWords < 10 ? 10 : blockWords) {}

BlockStack::~BlockStack() {
    Clear();
}

bool BlockStack::Push(Word word) {
    if (current_ && current_ != lastSlot_) {
        *++current_ = word;
        return true;
    }
    auto* block = new (std::nothrow) Word[blockWords_];
    if (!block) return false;
    block[0] = reinterpret_cast<Word>(firstSlot_);
    firstSlot_ = block + 1;
    lastSlot_ = block + blockWords_ - 1;
    current_ = firstSlot_;
    *current_ = word;
    return true;
}

bool BlockStack::Pop(Word* word) {
    if (!current_) return false; // an empty stack: the caller decides what that means
    if (word) *word = *current_;
    if (current_ != firstSlot_) {
        --current_;
        return true;
    }
    Word* previous = PreviousFirstSlot(firstSlot_);
    delete[](firstSlot_ - 1);
    if (previous) {
        firstSlot_ = previous;
        lastSlot_ = previous + blockWords_ - 2;
        current_ = lastSlot_;
    } else {
        firstSlot_ = lastSlot_ = current_ = nullptr;
    }
    return true;
}

void BlockStack::Clear() {
    while (firstSlot_) {
        Word* previous = PreviousFirstSlot(firstSlot_);
        delete[](firstSlot_ - 1);
        firstSlot_ = previous;
    }
    lastSlot_ = current_ = nullptr;
}

unsigned BlockStack::Blocks() const {
    unsigned n = 0;
    for (Word* slot = firstSlot_; slot; slot = PreviousFirstSlot(slot))
        ++n;
    return n;
}
