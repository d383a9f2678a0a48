/*
 * Escapes text for JSON in one pass, copying the stretches between escaped characters whole and
 * replacing only the characters that need it.
 */
#include "foundation/json_string.hpp"

namespace ovrane::foundation {

namespace {

// The unsigned type matters: as negative signed chars, UTF-8 bytes from 0x80 up would pass the
// test for control characters.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_escape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    out += "\\u00";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
    // Runs without anything to escape go in whole: a text may be a line of
    // tens of megabytes.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape(c)) continue;
        out.append(text, run, i - run);
        append_escape(out, c);
        run = i + 1;
    }
    // Adds what follows the last escape, or the whole text when nothing was escaped.
    out.append(text, run, text.size() - run);
}

void append_json_string(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    append_json_escaped(out, text);
    out.push_back('"');
}

}  // namespace ovrane::foundation
