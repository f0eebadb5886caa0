// Names printed by the status monitor: nothing in a name can act on the
// terminal or forge a line.
#include "tools/host/terminal_text.h"

#include <gtest/gtest.h>

TEST(TerminalText, EscapesWhatCouldActOnTheTerminal) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Korvane LBP 7", "Korvane LBP 7"},
        {"", ""},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8"},
        {"a\nb\r\t", "a\\x0Ab\\x0D\\x09"},                     // a forged second line
        {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},  // terminal escapes
        {"del\x7F", "del\\x7F"},
        {"\xC2\x9B" "31m", "\\u{9B}31m"},                       // C1 CSI in UTF-8
        {"\x9B" "31m", "\\x9B31m"},                              // C1 CSI as a raw byte
        {"\xE2\x80\xAEtxt.exe", "\\u{202E}txt.exe"},           // right-to-left override
        {"q\" port \"x", "q\\\" port \\\"x"},                    // a forged field
        {"\\\\server\\lbp", "\\\\\\\\server\\\\lbp"},
        {"\xC0\x80", "\\xC0\\x80"},                              // overlong NUL
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                     // a surrogate
        {"\xE2\x82", "\\xE2\\x82"},                              // cut sequence at the end
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},            // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}
