// What the stand-in keeps of the current publication for the tagged-text filter's import: its
// chapters with their pages, frames and text files, its frame tags, where the view stands and
// what was last searched for. It lives in the state file beside the open publications, section
// "Doc<id>", and starts from the publication file's "Chapters" and "Frame Tags" sections, with
// a section of each chapter's name holding "Pages", "TextFiles" and "Page<n>" (the texts of the
// page's frames, "|" between them). A new publication has one chapter "Chapter1" of one page.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pavonex {

struct Chapter {
    std::string name;
    long pages = 1;
    std::vector<std::string> textFiles;              // names
    std::vector<std::string> imported;               // the imported text files' paths, searched for markers
    std::map<long, std::vector<std::string>> frames; // page -> frame texts
};

struct Document {
    std::vector<Chapter> chapters;
    std::vector<std::string> frameTags;
    long chapter = 0; // index
    long page = 1;
    long frame = 0; // selected frame from 1; 0 none, -1 all
    long modified = 0;
    std::string find;

    Chapter& Current() { return chapters[static_cast<size_t>(chapter)]; }
    // The current publication's document (the publication file's for one not yet seen).
    static Document Load(long id, const std::string& publicationFile);
    void Save(long id) const;
};

} // namespace pavonex
