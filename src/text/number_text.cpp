#include "text/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace korvo {

bool parseWholeNumber(const std::string& text, long long& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    long long result = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Tested before the multiplication, this keeps the result at or below 1000000000000009, so
        // neither the next digit nor the negation can overflow.
        if (result > 100000000000000LL)
            return false;
        result = result * 10 + (text[i] - '0');
        ++i;
    }
    // Blank text or a lone sign has no digits. `value` stays untouched on every false return.
    if (i == digitsStart)
        return false;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return false;
    value = negative ? -result : result;
    return true;
}

double leadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    double whole = 0;
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        whole = whole * 10 + (text[i] - '0');
        ++i;
        any = true;
    }
    double fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
        double scale = 0.1;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            fraction += (text[i] - '0') * scale;
            scale /= 10;
            ++i;
            any = true;
        }
    }
    return any ? whole + fraction : 0.0;
}

std::string numberText(double value, char decimalSeparator)
{
    char buffer[64];
    // Ten significant digits hide binary rounding, so 0.1 + 0.2 prints as "0.3".
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    std::string text = buffer;
    for (auto& c : text) {
        if (c == '.')
            c = decimalSeparator;
    }
    return text;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace korvo
