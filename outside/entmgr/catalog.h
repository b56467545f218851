// SGML Open catalogs: public identifiers to files.
#pragma once

#include <map>
#include <string>
#include <vector>

class Catalogs {
  public:
    // Catalog files separated by blanks, ';' or ':'; none: $SGML_CATALOG_FILES, else
    // /etc/sgml/catalog.
    explicit Catalogs(const std::string& files);
    // The file of a public identifier (white space normalised), or "" when no catalog has it.
    std::string ResolvePublic(const std::string& publicId);
    std::string ResolveSystem(const std::string& systemId);

  private:
    struct Catalog {
        std::map<std::string, std::string> publicIds;
        std::map<std::string, std::string> systemIds;
        std::vector<std::string> next;                              // CATALOG entries
        std::vector<std::pair<std::string, std::string>> delegates; // prefix, catalog
        bool loaded = false;
    };
    Catalog& Load(const std::string& path);
    std::string Find(const std::string& path, const std::string& id, bool isPublic, int depth);

    std::vector<std::string> roots_;
    std::map<std::string, Catalog> catalogs_;
};

// White space runs as one blank, none at the ends.
std::string NormalizePublicId(const std::string& id);
// `name` relative to the folder of `base` (absolute names and names without base stay).
std::string RelativeTo(const std::string& base, const std::string& name);
