// Writes logic files (compiled DTDs as rulesmith reads them) from a small description: elements
// with their content models, exclusions, inclusions and attributes. Elements 0 and 1 lead every
// file (element 0's group names the document's root, so its token is token 0); nested model
// groups are elements of their own whose names begin with a digit. Used by the sample
// generator and by rulesmith's tests, which also bend a file's version or end on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rulesample {

struct LogicToken {
    uint16_t element;       // index of an element or group; 0x7FFF for #PCDATA
    uint8_t occurrence = 0; // 0 once, 1 "?", 2 "+", 3 "*"
};

struct LogicAttribute {
    std::string name;
    uint8_t type = 0;         // 0: a list of allowed values
    std::string values;       // space-separated allowed values (type 0)
    std::string defaultValue; // empty: none
};

struct LogicElement {
    std::string name;
    uint16_t flags = 0; // content flags: occurrence, connector, ANY, declared content
    std::vector<LogicToken> tokens;
    std::vector<uint16_t> exclusions;
    std::vector<uint16_t> inclusions;
    std::vector<LogicAttribute> attributes;
};

class LogicFileBuilder {
  public:
    static constexpr uint16_t kPcdata = 0x7FFF;

    LogicFileBuilder();
    // Adds an element (or a group, when its name begins with a digit); returns its index.
    uint16_t Add(LogicElement element);
    LogicElement& At(uint16_t index) { return elements_[index]; }
    void SetRoot(uint16_t element);

    uint8_t major = 7; // version major x 256 + minor
    uint8_t minor = 0;
    uint8_t fileType = 0x0B;
    uint8_t product = 0x21;
    int endAfter = 27; // the last section written: 16, 18, 19, 22, 23, 25 or 27

    std::vector<uint8_t> Bytes() const;
    bool Write(const std::string& hostPath) const;

  private:
    std::vector<LogicElement> elements_;
};

// The sample DTD of the generator: a small book (book, front, title, chapter, section, para,
// emph, note, figure, graphic) with a nested group and list attributes.
LogicFileBuilder SampleBookLogic();

} // namespace rulesample
