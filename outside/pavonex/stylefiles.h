// The application's chapter and style-sheet files as the stand-in writes them: the older flat
// layout and the structured-storage one, holding what readers of paragraph tag names look at
// (the style-sheet path of a chapter, the tag names of a style sheet) and zeros elsewhere.
#pragma once

#include <string>
#include <vector>

namespace pavonex {

// Flat chapter: "#D" and 512 bytes of text that hold the style-sheet path after a few words.
bool WriteFlatChapter(const std::string& path, const std::string& styleSheet);
// Flat style sheet: two bytes, a 304-byte header (tag count, record length at 294), one record a
// tag with its name at byte 162 (OEM code page). A record length of 0 uses 176.
bool WriteFlatStyleSheet(const std::string& path, const std::vector<std::string>& tags,
                         unsigned recordLength = 0);
// The bytes of those two files.
std::vector<unsigned char> FlatChapterBytes(const std::string& styleSheet);
std::vector<unsigned char> FlatStyleSheetBytes(const std::vector<std::string>& tags,
                                               unsigned recordLength = 0);
// Compound files: "RNQChapterInfo" (256 bytes of text with the path) and "RNQStyleSheet".
bool WriteStructuredChapter(const std::string& path, const std::string& styleSheet);
bool WriteStructuredStyleSheet(const std::string& path, const std::vector<std::string>& tags);
// The stream "RNQStyleSheet" of those tags: a set of 256 bits with three set (three 43-byte
// blocks), the counts with their 12-byte extension, and per tag its three blocks, every second
// tag with both extensions.
std::vector<unsigned char> StyleSheetStream(const std::vector<std::string>& tags);

} // namespace pavonex
