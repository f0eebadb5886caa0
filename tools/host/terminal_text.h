// Text from outside (names a job announces) made safe to print on a
// terminal, one line each.
#pragma once

#include <string>

// A field as it is safe to print on a terminal: every character that could
// move the cursor, start an escape sequence or break the line (C0 and C1
// controls, DEL), the bidirectional overrides that could make the line read
// otherwise, and bytes that are not UTF-8 are written as \xNN or \u{N}; the
// backslash and the quote that closes the field take a backslash before them;
// the rest is written as it is.
std::string Printable(const std::string& text);
