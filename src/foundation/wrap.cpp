#include "foundation/wrap.hpp"

#include <algorithm>
#include <vector>

#include "foundation/unicode.hpp"

namespace ovrane::foundation {

namespace {

// Byte length of the run of code points from the start for which `keep` holds.
template <typename Pred>
std::size_t prefix_while(std::string_view text, Pred keep) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!keep(decode_utf8(text, next))) break;
        pos = next;
    }
    return pos;
}

}  // namespace

std::string rewrap_text(std::string_view text, std::size_t width) {
    const std::size_t lead_len = prefix_while(text, [](char32_t c) { return !is_alphabetic(c) && !is_numeric(c); });
    // A text without any letter or digit has no lead at all.
    const std::string_view lead = lead_len < text.size() ? text.substr(0, lead_len) : std::string_view{};
    const bool bullet = lead.find_first_of("*-") != std::string_view::npos ||
                        lead.find("\u2022") != std::string_view::npos;

    std::string head;
    std::string joint = "\n";
    std::string_view body = text;
    if (bullet) {
        head = lead;
        joint += "    ";
        body = text.substr(lead.size());
    } else {
        head = text.substr(0, prefix_while(text, is_white_space));
        joint += head;
    }

    std::vector<std::string> lines;
    std::size_t line_chars = 0;
    for (std::string_view word : split_white_space(body)) {
        const std::size_t chars = utf8_length(word);
        if (!lines.empty() && line_chars + 1 + chars <= width) {
            lines.back() += ' ';
            lines.back() += word;
            line_chars += 1 + chars;
        } else {
            lines.emplace_back(word);
            line_chars = chars;
        }
    }

    std::string out = head;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += joint;
        out += lines[i];
    }
    return out;
}

std::string rewrap_balanced(std::string_view text, std::size_t width) {
    const auto line_count = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') + 1; };
    std::string best = rewrap_text(text, width);
    const auto lines = line_count(best);
    for (std::size_t w = width; w-- > 1;) {
        std::string narrower = rewrap_text(text, w);
        if (line_count(narrower) > lines) break;
        best = std::move(narrower);
    }
    return best;
}

}  // namespace ovrane::foundation
