/*
 * Turns file names and program output into UTF-8 text and picks the last line out of it.
 * last_line() returns a string of its own, while last_non_blank_line() returns a view into the
 * caller's text, which must outlive it.
 */
#include "ai/text.hpp"

#include "foundation/unicode.hpp"

namespace ovrane::ai {

using foundation::utf8_lossy;

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::optional<std::string> last_line(std::string_view output) {
    if (output.empty()) return std::nullopt;
    std::string text = utf8_lossy(output);
    std::string_view view = text;
    // Drops one line feed only: "a\r\n" becomes "a\r" here and "a" below, while "a\n\n" still ends
    // with an empty line.
    if (view.back() == '\n') view.remove_suffix(1);
    std::size_t start = view.rfind('\n');
    std::string_view line = start == std::string_view::npos ? view : view.substr(start + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::string_view last_non_blank_line(std::string_view text) {
    for (;;) {
        text = foundation::trim_white_space_end(text);
        if (text.empty()) return text;
        const std::size_t start = text.rfind('\n');
        std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
        // The line keeps its leading white space, so an indented one won't match a starts_with()
        // test.
        if (!foundation::trim_white_space(line).empty()) return line;
        text = text.substr(0, start == std::string_view::npos ? 0 : start);
    }
}

}  // namespace ovrane::ai
