// Far-East language detection.
#include "zeltaime.h"

#include "win32/win32.h"

namespace {
int g_language = 0;
}

int ImeDetectLanguage() {
    static const struct {
        const char* language;
        int country;
        int result;
    } kTable[] = {{"jpn", 81, 1}, {"cht", 886, 2}, {"chs", 86, 3}, {"kor", 82, 4}};
    char language[30];
    GetProfileStringA("intl", "sLanguage", "not found", language, sizeof language);
    for (const auto& row : kTable) {
        if (lstrcmpiA(language, row.language) != 0) continue;
        return static_cast<int>(GetProfileIntA("intl", "iCountry", -1)) == row.country ? row.result : 0;
    }
    return 0;
}

int ImeInit() {
    g_language = ImeDetectLanguage();
    return 1;
}

int ImeGetCharset() {
    static const int kCharsets[] = {0, 128, 136, 134, 129};
    return g_language >= 0 && g_language <= 4 ? kCharsets[g_language] : 0;
}

int ImeIsDbcsEnabled() {
    return GetSystemMetrics(SM_DBCSENABLED);
}
