// Readers of the desktop-publishing application's chapter and style-sheet bytes, for the tag
// palette: the style-sheet path a chapter names, and the paragraph tag names of a flat style
// sheet or of a structured style sheet's stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pageemit {

constexpr size_t kFlatChapterText = 512;
constexpr size_t kChapterInfoSize = 256;
constexpr size_t kFlatHeaderSize = 304;
constexpr size_t kFlatRecordMinimum = 176; // the name at 162 and its 13 characters and NUL

// The style-sheet path in a chapter's text: from the drive letter before the first ":" up to the
// next blank (or the text's end). False when there is none.
bool StyleSheetPathOf(const uint8_t* text, size_t size, std::string& path);

// A flat style sheet's bytes from its header on. Names of 1 to 13 characters are added (in the
// OEM code page, as the file holds them); the first other one ends the list. False, with no
// names, for a short header, a record length below the minimum or a tag count that the bytes do
// not hold.
bool ReadFlatStyleSheet(const uint8_t* bytes, size_t size, std::vector<std::string>& names);

// A structured style sheet's "RNQStyleSheet" stream. Names of 1 to 15 characters are added; the
// first other one ends the list. False when the stream ends before a block it announces.
bool ReadStructuredStyleSheet(const uint8_t* bytes, size_t size, std::vector<std::string>& names);

} // namespace pageemit
