#pragma once
// Text as a JSON string: the one escaper for every JSON text the program
// writes by hand (the project file, a rewritten animation, a tool's answer
// sent without being copied).
#include <string>
#include <string_view>

namespace ovrane::foundation {

// Appends the text as the inside of a JSON string: '"' and '\' escaped, the
// control characters below 0x20 as \b \t \n \f \r or \u00xx (lower-case hex),
// every other byte as it is (DEL and all of UTF-8 included). The bytes are
// not checked: a caller whose text may not be UTF-8 replaces what isn't
// before it escapes.
void append_json_escaped(std::string& out, std::string_view text);

// The same in double quotes: a whole JSON string.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ovrane::foundation
