#pragma once

#include <QStringView>

// True for text made only of characters XML 1.0 allows: no control
// characters other than tab, line feed and carriage return, no unpaired
// surrogates, no U+FFFE or U+FFFF.
inline bool isXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;  // every supplementary character is allowed
            continue;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return false;  // also a low surrogate without its high one
    }
    return true;
}
