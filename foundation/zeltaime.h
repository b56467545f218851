// Far-East language detection from WIN.INI [intl].
#pragma once

// 0 none, 1 Japanese, 2 traditional Chinese, 3 simplified Chinese, 4 Korean.
int ImeInit();
int ImeDetectLanguage();
// Character set for fonts: 128, 136, 134, 129, or 0 (ANSI).
int ImeGetCharset();
int ImeIsDbcsEnabled();
