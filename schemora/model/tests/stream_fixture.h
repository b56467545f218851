// Test helpers for token streams: units written by hand.
#pragma once

#include "io/tokens.h"

#include <initializer_list>
#include <string>
#include <vector>

using Units = std::vector<uint16_t>;

// A terminated token: the code, the text's units and the 0 unit.
inline Units Named(uint16_t code, const std::string& text) {
    Units u{code};
    u.insert(u.end(), text.begin(), text.end());
    u.push_back(0);
    return u;
}

inline Units Join(std::initializer_list<Units> parts) {
    Units all;
    for (const Units& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
