/*
 * Maps public identifiers, system identifiers and entity names to file names by parsing catalog
 * files on demand and searching them depth first. A lookup goes through the root catalogs in
 * order: each is loaded at its first use, its own entries are tried, then the catalogs it names,
 * and the first non-empty answer ends the walk. Parsed catalogs stay in memory between lookups,
 * with a stamp of the file taken when it was read, and a refresh between parses compares those
 * stamps with the files. An empty string means "not found" throughout, so an entry that names an
 * empty file counts as no answer.
 */
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <time.h>

namespace {

// Empty parts are dropped, so "a::b" split at ':' gives "a" and "b". strchr also finds the
// terminating zero, which makes a zero byte in the text a separator too.
std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (std::strchr(separators, c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The catalog's tokens: quoted literals and words; comments (-- ... --) left out.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (text.compare(i, 2, "--") == 0) {
            // The search starts behind the opening dashes, so they cannot close the comment
            // themselves. An unclosed comment takes the rest of the text.
            size_t end = text.find("--", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (c == '"' || c == '\'') {
            // An unclosed literal runs to the end of the text. An empty one still gives a token,
            // which keeps the arguments after a keyword at their places.
            size_t end = text.find(static_cast<char>(c), i + 1);
            if (end == std::string::npos) end = text.size();
            tokens.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t start = i;
            // A word ends at white space alone: dashes or quotes inside it, as in a--b, belong to
            // it and start no comment or literal.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            tokens.push_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

// One name of a file for all its names: equal after "." and ".." are taken out.
std::string Canonical(const std::string& name) {
    // Links are followed as far as the path exists and the rest is tidied as text, so the file
    // need not exist. The error code keeps a failure from throwing; the name is then tidied as
    // text alone.
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(name, error);
    return (error ? std::filesystem::path(name).lexically_normal() : path).string();
}

// The device and inode of an existing file: two names of one file share them.
bool FileIdentity(const std::string& name, unsigned long long& device, unsigned long long& inode) {
    // stat follows links, so a link and its target give the same pair. On failure the two results
    // are left as they were.
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// White space at the start is dropped because nothing has been written yet, and a run adds one
// blank at most: "  -//X//DTD \n Y " becomes "-//X//DTD Y".
std::string NormalizePublicId(const std::string& id) {
    std::string out;
    for (char c : id) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Cuts the base after its last slash: "/etc/sgml/catalog" and "x.dtd" give "/etc/sgml/x.dtd". A
// base that ends in a slash is therefore taken whole, as a folder.
std::string RelativeTo(const std::string& base, const std::string& name) {
    if (name.empty() || name[0] == '/' || base.empty()) return name;
    size_t slash = base.find_last_of('/');
    return slash == std::string::npos ? name : base.substr(0, slash + 1) + name;
}

// No catalog is read here. The environment variable is split at ':' alone, so its names may hold
// blanks and semicolons.
Catalogs::Catalogs(const std::string& files) {
    roots_ = Split(files, " ;:");
    if (roots_.empty()) {
        const char* env = std::getenv("SGML_CATALOG_FILES");
        roots_ = Split(env ? env : "", ":");
    }
    if (roots_.empty()) roots_.push_back("/etc/sgml/catalog");
}

Catalogs::Stamp Catalogs::StampOf(const std::string& path) {
    Stamp stamp;
    struct stat status;
    stamp.trusted = true; // a missing file shows when it comes
    if (::stat(path.c_str(), &status) != 0) return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = static_cast<unsigned long long>(status.st_size);
    stamp.modified = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
    stamp.changed = status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec;
    // File times move in clock ticks: a file changed in the last seconds could change again
    // without a new time, so it is read again next time.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file last touched one second ago gives 1000000000, which is not above the limit, and is
    // not trusted; one touched three seconds ago is. A time in the future gives a negative
    // difference and is not trusted either.
    stamp.trusted =
        now.tv_sec * 1000000000LL + now.tv_nsec - std::max(stamp.modified, stamp.changed) > 2000000000LL;
    return stamp;
}

void Catalogs::Refresh() {
    for (auto& [path, catalog] : catalogs_) {
        if (!catalog.loaded) continue;
        // A stamp that is not trusted counts as changed without another look at the file.
        if (!catalog.stamp.trusted || !(StampOf(path) == catalog.stamp)) {
            catalogs_.clear();
            return;
        }
    }
    seen_.clear();
}

Catalogs::SeenFile& Catalogs::Seen(const std::string& file) {
    // One stat for each name: later calls find the entry. References into the map stay valid while
    // others are added, which Search needs when it holds two of them.
    auto [it, added] = seen_.try_emplace(file);
    if (added) it->second.exists = FileIdentity(file, it->second.device, it->second.inode);
    return it->second;
}

Catalogs::Catalog& Catalogs::Load(const std::string& path) {
    Catalog& catalog = catalogs_[path];
    if (catalog.loaded) return catalog;
    // Set before the file is opened, so a missing catalog is kept as an empty one and not tried
    // again at every lookup.
    catalog.loaded = true;
    // Taken before the reading: a change made meanwhile then differs from the stamp at the next
    // comparison.
    catalog.stamp = StampOf(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return catalog;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::vector<std::string> t = Tokens(buffer.str());
    std::string base = path;
    // Each branch steps over its arguments and the loop over the keyword: PUBLIC at 0 has its
    // arguments at 1 and 2, and the next keyword is sought at 3. A token that is no known keyword
    // is passed over alone.
    for (size_t i = 0; i < t.size(); ++i) {
        std::string keyword = Upper(t[i]);
        auto arg = [&](size_t k) { return i + k < t.size() ? t[i + k] : std::string(); };
        // The first entry for a key counts.
        if (keyword == "PUBLIC" && i + 2 < t.size()) {
            catalog.publicIds.emplace(NormalizePublicId(arg(1)), RelativeTo(base, arg(2)));
            i += 2;
        } else if (keyword == "SYSTEM" && i + 2 < t.size()) {
            catalog.systemIds.emplace(arg(1), RelativeTo(base, arg(2)));
            i += 2;
        } else if (keyword == "ENTITY" && i + 2 < t.size()) {
            catalog.entities.emplace(arg(1), RelativeTo(base, arg(2)));
            i += 2;
        } else if (keyword == "CATALOG" && i + 1 < t.size()) {
            catalog.next.push_back(RelativeTo(base, arg(1)));
            i += 1;
        } else if (keyword == "DELEGATE" && i + 2 < t.size()) {
            catalog.delegates.emplace_back(NormalizePublicId(arg(1)), RelativeTo(base, arg(2)));
            i += 2;
        } else if (keyword == "BASE" && i + 1 < t.size()) {
            // An empty base leaves names relative to the catalog, never to the current folder.
            if (!arg(1).empty()) {
                // Taken relative to the catalog itself, not to an earlier BASE. The closing slash
                // makes RelativeTo keep the last folder: "dtd" in /etc/sgml/catalog leads to
                // /etc/sgml/dtd/, where without it "dtd" would be cut off.
                base = RelativeTo(path, arg(1));
                if (base.back() != '/') base += '/';
            }
            i += 1;
        } else if (keyword == "SGMLDECL" && i + 1 < t.size()) {
            if (catalog.sgmlDeclaration.empty()) catalog.sgmlDeclaration = RelativeTo(base, arg(1));
            i += 1;
        } else if (keyword == "OVERRIDE" || keyword == "DOCUMENT") {
            // The arguments of unused entries are skipped so that they are not taken for keywords.
            i += 1;
        } else if (keyword == "DTDDECL" && i + 2 < t.size()) {
            catalog.dtdDeclarations.emplace(NormalizePublicId(arg(1)), RelativeTo(base, arg(2)));
            i += 2;
        } else if (keyword == "DOCTYPE" || keyword == "LINKTYPE" || keyword == "NOTATION") {
            i += 2;
        }
    }
    return catalog;
}

std::string Catalogs::Search(const std::string& path, Kind kind, const std::string& key,
                             std::set<std::string>& visited) {
    // Catalogs may name each other in a circle; one that was entered before in this lookup gives
    // nothing.
    if (!visited.insert(path).second) return std::string(); // seen in this lookup
    // The reference outlives the nested searches below, which may load more catalogs: map elements
    // do not move.
    Catalog& catalog = Load(path);
    switch (kind) {
    case kPublic: {
        auto it = catalog.publicIds.find(key);
        if (it != catalog.publicIds.end()) return it->second;
        // Delegation: only for identifiers that start with the prefix, the longest prefix first.
        std::vector<std::pair<std::string, std::string>> matching;
        // A key shorter than the prefix compares unequal. An empty prefix matches every key and is
        // sorted last.
        for (auto& delegate : catalog.delegates)
            if (key.compare(0, delegate.first.size(), delegate.first) == 0) matching.push_back(delegate);
        std::stable_sort(matching.begin(), matching.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        // When no delegate has an answer, the search goes on with the CATALOG entries.
        for (auto& delegate : matching) {
            std::string found = Search(delegate.second, kind, key, visited);
            if (!found.empty()) return found;
        }
        break;
    }
    case kSystem: {
        auto it = catalog.systemIds.find(key);
        if (it != catalog.systemIds.end()) return it->second;
        break;
    }
    case kEntity: {
        auto it = catalog.entities.find(key);
        if (it != catalog.entities.end()) return it->second;
        break;
    }
    case kDeclaration:
        if (!catalog.sgmlDeclaration.empty()) return catalog.sgmlDeclaration;
        break;
    case kDtdDeclaration: {
        auto it = catalog.dtdDeclarations.find(key);
        if (it != catalog.dtdDeclarations.end()) return it->second;
        break;
    }
    case kPublicOfFile: // the key is a file's canonical name: the public identifier whose entry names it
        // Resolving a name takes a system call per folder: an existing file that is not the key's
        // file cannot have its canonical name, and is passed over by its identity alone.
        {
            const SeenFile& wanted = Seen(key);
            // The map is ordered by identifier, so of several identifiers for one file the lowest
            // in that order is returned, not the first in the catalog.
            for (auto& [id, file] : catalog.publicIds) {
                SeenFile& entry = Seen(file);
                if (wanted.exists && entry.exists &&
                    (entry.device != wanted.device || entry.inode != wanted.inode))
                    continue;
                // Kept with the file, so further lookups need not resolve the same name again.
                if (!entry.canonicalKnown) {
                    entry.canonical = Canonical(file);
                    entry.canonicalKnown = true;
                }
                if (entry.canonical == key) return id;
            }
        }
        break;
    }
    for (const std::string& file : catalog.next) {
        std::string found = Search(file, kind, key, visited);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::string Catalogs::Lookup(Kind kind, const std::string& key) {
    // Shared by all roots: a catalog reached from two of them is searched once.
    std::set<std::string> visited;
    for (const std::string& root : roots_) {
        std::string found = Search(root, kind, key, visited);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::string Catalogs::ResolvePublic(const std::string& publicId) {
    return Lookup(kPublic, NormalizePublicId(publicId));
}

std::string Catalogs::ResolveSystem(const std::string& systemId) {
    return Lookup(kSystem, systemId);
}

std::string Catalogs::ResolveParameterEntity(const std::string& name, const std::string& publicId,
                                             const std::string& systemId) {
    std::string file;
    // The public identifier goes first and the system identifier is the fallback. Entity entries
    // are keyed with their percent sign, so the name "text" is sought as "%text".
    if (!publicId.empty()) file = ResolvePublic(publicId);
    if (file.empty() && !systemId.empty()) file = ResolveSystem(systemId);
    if (file.empty() && systemId.empty()) file = Lookup(kEntity, "%" + name);
    return file;
}

std::string Catalogs::SgmlDeclaration(const std::string& dtdFile) {
    // Goes from the file to its public identifier, and from that to the DTDDECL entry. If either
    // step finds nothing, the general declaration is used, whose search ignores the key.
    std::string publicId = dtdFile.empty() ? std::string() : Lookup(kPublicOfFile, Canonical(dtdFile));
    std::string file = publicId.empty() ? std::string() : Lookup(kDtdDeclaration, publicId);
    return file.empty() ? Lookup(kDeclaration, std::string()) : file;
}
