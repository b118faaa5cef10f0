#pragma once

#include <string>

namespace korvo {

// A whole decimal number, optionally signed, with blanks around it allowed.
bool parseWholeNumber(const std::string& text, long long& value);

// The leading decimal number of a text with "." as decimal point, as the
// package versions are read: "1.5" and "1.50" give 1.5, "1.1 beta" gives 1.1,
// a text that does not begin with a number gives 0.
double leadingNumber(const std::string& text);

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1 for any other character.
int hexDigitValue(char c);

// A number as plain decimal text ("1.5", "12", "0") with the given decimal separator.
std::string numberText(double value, char decimalSeparator = '.');

} // namespace korvo
