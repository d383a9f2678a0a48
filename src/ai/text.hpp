#pragma once
// Text from outside the program (file names, a child's output) as UTF-8.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrane::ai {

// A path as text for a child's argument list, invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// The last line of a program's output (decoded as lossy UTF-8, its line
// ending removed), or nothing when there is no line at all. A final line feed
// ends the last line rather than starting an empty one; "a\n\n" ends with an
// empty line.
std::optional<std::string> last_line(std::string_view output);

// The last line of decoded text that holds more than white space, without its
// line ending; empty when there is none.
std::string_view last_non_blank_line(std::string_view text);

}  // namespace ovrane::ai
