/*
 * Compiles both sample scripts afresh on each call and returns copies of the data of the resources
 * whose type is the given number; types given by name never match.
 */
#include "sample_resources.h"

namespace fuzz {

std::string SampleScriptFolder() {
    return SUITE_SOURCE_DIR "/platform/resources/tests/res";
}

std::vector<std::vector<uint8_t>> SampleResources(uint16_t type) {
    std::vector<std::vector<uint8_t>> found;
    for (const char* script : {"all_kinds.rc", "library.rc"}) {
        rc::Compiled compiled = rc::CompileScript(SampleScriptFolder() + "/" + script, {});
        for (const rc::Resource& r : compiled.resources)
            if (r.type.numeric && r.type.number == type) found.push_back(r.data);
    }
    return found;
}

} // namespace fuzz
