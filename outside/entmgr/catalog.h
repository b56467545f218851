// SGML Open catalogs: external identifiers and entity names to files.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class Catalogs {
  public:
    // Catalog files separated by blanks, ';' or ':'; none: $SGML_CATALOG_FILES, else
    // /etc/sgml/catalog.
    explicit Catalogs(const std::string& files);
    // The file of an external parameter entity, or "" when the catalogs have none for it: a
    // SYSTEM entry for its system identifier, a PUBLIC entry for its public identifier
    // (white space normalised; DELEGATE entries whose prefix it starts with lead to the
    // catalogs for it), and, for an entity declared without a system identifier, an
    // "ENTITY %name" entry. The catalog files are searched in order, each one's CATALOG entries
    // right after it; every file is read at most once per lookup.
    std::string ResolveParameterEntity(const std::string& name, const std::string& publicId,
                                       const std::string& systemId);
    std::string ResolvePublic(const std::string& publicId);
    std::string ResolveSystem(const std::string& systemId);
    // The SGML declaration of a DTD file: the DTDDECL entry of a public identifier whose PUBLIC
    // entry names that file, else the first SGMLDECL entry; "" when there is neither.
    std::string SgmlDeclaration(const std::string& dtdFile);
    // Starts the lookups of another parse: a catalog file that may have changed since it was
    // read is read again (all of them then, as they name each other), and the files that
    // PUBLIC entries name are looked at afresh.
    void Refresh();

  private:
    // What a catalog file was when it was read; `trusted` when it had not changed for a while,
    // so that a change within the file system's time granularity cannot go unseen.
    struct Stamp {
        bool exists = false, trusted = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modified = 0, changed = 0; // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::string& path);
    struct Catalog {
        std::map<std::string, std::string> publicIds;
        std::map<std::string, std::string> systemIds;
        std::map<std::string, std::string> entities;                // "name" or "%name"
        std::map<std::string, std::string> dtdDeclarations;         // public identifier -> file
        std::vector<std::string> next;                              // CATALOG entries
        std::vector<std::pair<std::string, std::string>> delegates; // prefix, catalog
        std::string sgmlDeclaration;
        bool loaded = false;
        Stamp stamp;
    };
    enum Kind { kPublic, kSystem, kEntity, kDeclaration, kDtdDeclaration, kPublicOfFile };
    Catalog& Load(const std::string& path);
    std::string Lookup(Kind kind, const std::string& key);
    std::string Search(const std::string& path, Kind kind, const std::string& key,
                       std::set<std::string>& visited);

    // A file that PUBLIC entries (or the DTD) name, as seen in this parse: its identity, and its
    // canonical name once it has to be compared.
    struct SeenFile {
        bool exists = false;
        unsigned long long device = 0, inode = 0;
        std::string canonical;
        bool canonicalKnown = false;
    };
    SeenFile& Seen(const std::string& file);

    std::vector<std::string> roots_;
    std::map<std::string, Catalog> catalogs_;
    std::map<std::string, SeenFile> seen_;
};

// White space runs as one blank, none at the ends.
std::string NormalizePublicId(const std::string& id);
// `name` relative to the folder of `base` (absolute names and names without base stay).
std::string RelativeTo(const std::string& base, const std::string& name);
