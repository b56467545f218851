#include "tint.h"

#include <cstdint>
#include <cstring>

bool TintCodeColour(const char* text, int rgb[3]) {
    if (!text || std::strlen(text) != 2 || text[0] < '0' || text[0] > '7' || text[1] < '0' || text[1] > '8')
        return false;
    // Which of red, green, blue each base colour has at full strength.
    static const uint8_t kFull[8] = {7, 0, 4, 2, 1, 3, 6, 5};
    int base = text[0] - '0';
    int tint = text[1] - '0';
    int other = tint == 0 ? 255 : tint == 8 ? 0 : 255 - 32 * tint;
    for (int k = 0; k < 3; ++k)
        rgb[k] = tint == 0 || (kFull[base] & (4 >> k)) ? 255 : other;
    return true;
}
