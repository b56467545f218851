/*
 * Keeps a publication's document as one section of the private-profile state file and rebuilds it
 * from there. Load recognises a saved section by its chapter count and otherwise builds the
 * document from the publication file, whose chapter sections hold the same keys without a prefix;
 * both ways go through ReadChapter. Save writes the fields under the key names that Load reads, so
 * the two must change together. Lists travel as one value with bars between the parts, made by
 * Join and taken apart by Split.
 */
#include "document.h"

#include "standin.h"

#include "win32/win32.h"

namespace pavonex {
namespace {

// An absent key or file reads as "", which Split then turns into an empty list.
std::string Read(const std::string& section, const std::string& key, const std::string& file) {
    char text[4096] = "";
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", text, sizeof text, file.c_str());
    return text;
}

long Number(const std::string& section, const std::string& key, long fallback, const std::string& file) {
    // The profile answers an unsigned value: a negative default comes back through int.
    return static_cast<int>(
        GetPrivateProfileIntA(section.c_str(), key.c_str(), static_cast<int>(fallback), file.c_str()));
}

// Empty text gives no parts, not one empty part. Inner blanks are kept: "a||b" gives "a", "" and
// "b".
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t at = 0;
    for (;;) {
        size_t bar = text.find('|', at);
        parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? "|" : "") + parts[i];
    return text;
}

// A chapter as a section describes it: key prefix `p` before "Pages", "TextFiles"...
Chapter ReadChapter(const std::string& name, const std::string& section, const std::string& p,
                    const std::string& file) {
    Chapter c;
    c.name = name;
    // A chapter has at least one page, even where the key says 0 or less.
    c.pages = std::max(1L, Number(section, p + "Pages", 1, file));
    c.textFiles = Split(Read(section, p + "TextFiles", file));
    c.imported = Split(Read(section, p + "Imported", file));
    for (long page = 1; page <= c.pages; ++page) {
        std::vector<std::string> frames = Split(Read(section, p + "Page" + std::to_string(page), file));
        // A page without frames gets no entry in the map, so the map holds just the pages that
        // have some.
        if (!frames.empty()) c.frames[page] = frames;
    }
    return c;
}

Chapter FirstChapter() {
    Chapter c;
    c.name = "Chapter1";
    return c;
}

} // namespace

Document Document::Load(long id, const std::string& publicationFile) {
    Document d;
    std::string section = "Doc" + std::to_string(id);
    // The fallback -1 tells a document never saved from one whose section stands in the state
    // file.
    long count = Number(section, "Chapters", -1, kStateFile);
    if (count < 0) { // first seen: from the publication file
        const std::string& file = publicationFile;
        long chapters = file.empty() ? 0 : Number("Chapters", "Count", 0, file);
        for (long i = 1; i <= chapters; ++i) {
            std::string name = Read("Chapters", std::to_string(i), file);
            d.chapters.push_back(ReadChapter(name, name, "", file));
        }
        if (!file.empty()) d.frameTags = Split(Read("Frame Tags", "Names", file));
        if (d.chapters.empty()) d.chapters.push_back(FirstChapter());
        // The view, the search text and the modified mark keep their defaults here; the state file
        // has no section until Save is called.
        return d;
    }
    for (long i = 0; i < count; ++i) {
        std::string p = "C" + std::to_string(i);
        d.chapters.push_back(ReadChapter(Read(section, p + "Name", kStateFile), section, p, kStateFile));
    }
    if (d.chapters.empty()) d.chapters.push_back(FirstChapter());
    d.frameTags = Split(Read(section, "FrameTags", kStateFile));
    // Current() indexes with this number unchecked, so it is brought into the list first: with
    // three chapters a stored 7 becomes 2.
    d.chapter = std::min(std::max(0L, Number(section, "Chapter", 0, kStateFile)), count - 1);
    d.page = Number(section, "Page", 1, kStateFile);
    d.frame = Number(section, "Frame", 0, kStateFile);
    d.modified = Number(section, "Modified", 0, kStateFile);
    d.find = Read(section, "Find", kStateFile);
    return d;
}

void Document::Save(long id) const {
    // The section is written whole in one replace of the file: a crash between keys would leave
    // a document with some chapters gone.
    std::string lines;
    // The NUL that ends each line is added as a char by itself, since as part of a C string it
    // would be lost.
    auto put = [&lines](const std::string& key, const std::string& value) {
        lines += key + "=" + value;
        lines += '\0';
    };
    put("Chapters", std::to_string(chapters.size()));
    for (size_t i = 0; i < chapters.size(); ++i) {
        const Chapter& c = chapters[i];
        std::string p = "C" + std::to_string(i);
        put(p + "Name", c.name);
        put(p + "Pages", std::to_string(c.pages));
        put(p + "TextFiles", Join(c.textFiles));
        put(p + "Imported", Join(c.imported));
        // Frames on pages beyond the chapter's count are dropped here, as are the empty lists that
        // a mere look at a page leaves in the map.
        for (const auto& [page, frames] : c.frames)
            if (page <= c.pages && !frames.empty()) put(p + "Page" + std::to_string(page), Join(frames));
    }
    put("FrameTags", Join(frameTags));
    put("Chapter", std::to_string(chapter));
    put("Page", std::to_string(page));
    put("Frame", std::to_string(frame));
    put("Modified", std::to_string(modified));
    put("Find", find);
    // A second NUL in a row marks the end of the list of lines.
    lines += '\0';
    std::string section = "Doc" + std::to_string(id);
    WritePrivateProfileSectionA(section.c_str(), lines.c_str(), kStateFile);
}

} // namespace pavonex
