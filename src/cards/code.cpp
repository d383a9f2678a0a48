/*
 * Turns source text into an editor-window card whose lines appear one after another as if typed.
 * code_card_html normalises the text, asks comment_style_for once for the comment style, then
 * passes the lines in order to highlight_code_line, feeding the block-comment flag returned for
 * one line into the next. Each line is scanned left to right as code points, and its tokens are
 * wrapped in one-letter classes that the card's CSS colours. Line durations are shares of a total
 * typing time that depends on the amount of code.
 */
#include "cards/code.hpp"

#include "foundation/unicode.hpp"

#include <algorithm>
#include <vector>

namespace ovrane::cards {

namespace fd = ovrane::foundation;

// is_keyword searches the array from front to back, so order does not matter and the second "from"
// has no effect. SQL words are listed in lower case only; the Dash style finds their upper-case
// forms by folding the word first.
const std::array<std::string_view, 114> CODE_KEYWORDS{
    "fn",       "let",      "mut",       "pub",     "use",        "impl",      "struct",    "enum",     "match",
    "if",       "else",     "for",       "while",   "loop",       "return",    "break",     "continue", "in",
    "as",       "def",      "class",     "import",  "from",       "async",     "await",     "const",    "var",
    "function", "new",      "this",      "self",    "Self",       "true",      "false",     "True",     "False",
    "None",     "null",     "undefined", "nil",     "and",        "or",        "not",       "is",       "with",
    "try",      "except",   "catch",     "finally", "throw",      "raise",     "yield",     "lambda",   "static",
    "void",     "int",      "float",     "double",  "bool",       "string",    "char",      "package",  "interface",
    "type",     "extends",  "implements", "public", "private",    "protected", "export",    "default",  "switch",
    "case",     "elif",     "pass",      "do",      "then",       "end",       "where",     "select",   "from",
    "insert",   "update",   "delete",    "join",    "on",         "group",     "by",        "order",    "limit",
    "echo",     "print",    "mod",       "crate",   "trait",      "dyn",       "ref",       "move",     "go",
    "func",     "defer",    "chan",      "val",     "fun",        "when",      "object",    "override", "final",
    "abstract", "of",       "typeof",    "instanceof", "elseif",  "local",
};

// A non-empty name decides alone: it is trimmed and lower-cased, and one found in neither list
// gives Slash without a look at the code. Only an empty name leads to the guesses below, where the
// first match wins.
CommentStyle comment_style_for(std::string_view language, std::string_view code) {
    static constexpr std::array<std::string_view, 17> HASH{
        "r",    "py",   "rb",   "sh",   "zsh",   "yml",    "ps1",      "ruby",      "bash",
        "yaml", "toml", "perl", "shell", "python", "makefile", "dockerfile", "powershell"};
    static constexpr std::array<std::string_view, 4> DASH{"hs", "sql", "lua", "haskell"};
    const std::string name = fd::to_lower_full(fd::trim_white_space(language));
    if (!name.empty()) {
        if (std::find(HASH.begin(), HASH.end(), name) != HASH.end()) return CommentStyle::Hash;
        if (std::find(DASH.begin(), DASH.end(), name) != DASH.end()) return CommentStyle::Dash;
        return CommentStyle::Slash;
    }
    if (code.starts_with("#!")) return CommentStyle::Hash;
    const std::string lower = fd::to_lower_full(code);
    auto has = [&](std::string_view s) { return lower.find(s) != std::string::npos; };
    if (has("def ") || has("elif ")) return CommentStyle::Hash;
    // An import with no semicolon or brace anywhere in the code reads as Python-like, so "import
    // os" gives Hash while "import a from 'b';" goes on to the next test.
    if (has("import ") && code.find(';') == std::string_view::npos && code.find('{') == std::string_view::npos)
        return CommentStyle::Hash;
    if (has("select ") && has(" from ")) return CommentStyle::Dash;
    return CommentStyle::Slash;
}

namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_letter(char32_t c) { return is_ascii_letter(c) || fd::is_alphabetic(c); }
bool is_alphanumeric(char32_t c) { return is_letter(c) || is_ascii_digit(c) || fd::is_numeric(c); }

std::string utf8_of(std::span<const char32_t> chars) {
    std::string s;
    for (char32_t c : chars) fd::append_utf8(s, c);
    return s;
}

// The characters are escaped here, after tokenising, so the scanner sees plain source and not
// entities; cls is written as given and must be a plain class name.
void span_of(std::string& out, std::string_view cls, std::span<const char32_t> chars) {
    out += "<span class=\"";
    out += cls;
    out += "\">";
    out += escape_html(utf8_of(chars));
    out += "</span>";
}

// The exact comparison comes first because entries such as "None" and "Self" have capitals. With
// Dash a second search uses the lower-cased word, so "SELECT" matches "select".
bool is_keyword(std::string_view word, CommentStyle style) {
    if (std::find(CODE_KEYWORDS.begin(), CODE_KEYWORDS.end(), word) != CODE_KEYWORDS.end()) return true;
    if (style != CommentStyle::Dash) return false;
    const std::string lower = fd::to_lower_full(word);
    return std::find(CODE_KEYWORDS.begin(), CODE_KEYWORDS.end(), lower) != CODE_KEYWORDS.end();
}

}  // namespace

// Each pass of the loop consumes one token from p, or switches in_block on and goes round again.
// The order of the tests matters: comments and strings are taken whole before words and numbers,
// so a "#" inside quotes starts no comment. An empty line returns in_block unchanged, which
// carries an open block across blank lines.
HighlightedLine highlight_code_line(std::span<const char32_t> line, CommentStyle style, bool in_block) {
    std::string out;
    const std::size_t n = line.size();
    auto at = [&](std::size_t i) -> char32_t { return i < n ? line[i] : 0; };
    std::size_t p = 0;
    while (p < n) {
        if (in_block) {
            std::size_t close = p;
            while (close + 1 < n && !(line[close] == U'*' && line[close + 1] == U'/')) ++close;
            if (close + 1 >= n) {
                span_of(out, "c", line.subspan(p));
                return {std::move(out), true};
            }
            span_of(out, "c", line.subspan(p, close + 2 - p));
            in_block = false;
            p = close + 2;
            continue;
        }
        const char32_t ch = line[p];
        const bool has_next = p + 1 < n;
        const char32_t next = at(p + 1);
        if ((style == CommentStyle::Hash && ch == U'#') ||
            (style == CommentStyle::Dash && ch == U'-' && has_next && next == U'-') ||
            (style == CommentStyle::Slash && ch == U'/' && has_next && next == U'/')) {
            span_of(out, "c", line.subspan(p));
            break;
        }
        if (style == CommentStyle::Slash && ch == U'/' && has_next && next == U'*') {
            in_block = true;
            continue;
        }
        if (ch == U'"' || ch == U'\'' || ch == U'`') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. That step can go past n, hence the min below. An unclosed string runs to the
            // end of its line and is not carried into the next.
            std::size_t end = p + 1;
            while (end < n && line[end] != ch) end += line[end] == U'\\' ? 2 : 1;
            end = std::min(end + 1, n);
            span_of(out, "s", line.subspan(p, end - p));
            p = end;
            continue;
        }
        if (is_ascii_digit(ch) && (p == 0 || !(is_alphanumeric(line[p - 1]) || line[p - 1] == U'_'))) {
            // Letters, dots and underscores stay in the run, which keeps "0xFF", "1_000" and
            // "3.14f" whole. A sign is not part of it.
            std::size_t end = p + 1;
            while (end < n && (is_ascii_letter(line[end]) || is_ascii_digit(line[end]) || line[end] == U'.' ||
                               line[end] == U'_'))
                ++end;
            span_of(out, "n", line.subspan(p, end - p));
            p = end;
            continue;
        }
        if (is_letter(ch) || ch == U'_') {
            std::size_t end = p + 1;
            while (end < n && (is_alphanumeric(line[end]) || line[end] == U'_')) ++end;
            const std::span<const char32_t> name = line.subspan(p, end - p);
            const std::string word = utf8_of(name);
            // Keywords are tested before calls, so "if(" is coloured as a keyword. A name counts
            // as called only when the parenthesis follows directly.
            if (is_keyword(word, style)) {
                span_of(out, "k", name);
            } else if (end < n && line[end] == U'(') {
                span_of(out, "f", name);
            } else {
                out += escape_html(word);
            }
            p = end;
            continue;
        }
        out += escape_html(utf8_of(line.subspan(p, 1)));
        ++p;
    }
    return {std::move(out), in_block};
}

CardHtml code_card_html(const Fields& fields) {
    std::string code;
    for (char c : field(fields, "code")) {
        if (c == '\t') code += "    ";
        else code.push_back(c);
    }
    // Dropping trailing white space avoids empty numbered lines at the end. It must come before
    // split_lines, as the lines are views into code, which may not change afterwards.
    code.resize(fd::trim_white_space_end(code).size());
    const std::vector<std::string_view> lines = split_lines(code);
    const CommentStyle style = comment_style_for(field(fields, "language"), code);

    std::size_t total_bytes = 0;
    for (std::string_view line : lines) total_bytes += fd::trim_white_space(line).size();
    const float total = static_cast<float>(std::max<std::size_t>(total_bytes, 1));
    // 100 bytes give 3 seconds; the clamp holds short snippets at 1.5 and long ones at 7. The
    // minimum total of 1 keeps the division below defined for blank code.
    const float typing = std::clamp(total * 0.03f, 1.5f, 7.0f);
    float t = 0.5f;

    // The longest line sets the type size so that it fits the card's width
    // (monospace characters are 0.61 em, the line number takes 2.2 em); lines
    // longer than that at the smallest size wrap under their first.
    std::size_t longest = 0;
    for (std::string_view line : lines) longest = std::max(longest, fd::utf8_length(line));
    // A longest line of 60 characters gives 2.2 + 36.6 = 38.80 em, which the CSS divides into the
    // free width to get the type size.
    const std::string ems = two_decimals(2.2 + 0.61 * static_cast<double>(longest));

    CardHtml html;
    html.body =
        "<div class=\"win a\" style=\"--anim:pop;--dur:.6s\"><div class=\"bar\"><i style=\"background:#ff5f57\"></i>"
        "<i style=\"background:#febc2e\"></i><i style=\"background:#28c840\"></i><span>" +
        escape_html(fd::trim_white_space(field(fields, "title"))) + "</span></div><pre style=\"--em:" + ems + "\">";
    bool in_block = false;
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t trimmed = fd::trim_white_space(line).size();
        // A line's share follows its trimmed bytes: 25 of 100 bytes in 3 seconds last 0.75. The
        // limits keep short lines visible and long ones brisk, so the durations need not add up to
        // typing.
        const float dur =
            std::clamp(static_cast<float>(std::max<std::size_t>(trimmed, 1)) * typing / total, 0.12f, 1.2f);
        chars.clear();
        for (std::size_t pos = 0; pos < line.size();) chars.push_back(fd::decode_utf8(line, pos));
        // One animation step per code point makes the wipe look like typing; CSS steps() needs at
        // least 1, hence the minimum for empty lines.
        const std::size_t steps = std::max<std::size_t>(chars.size(), 1);
        HighlightedLine lit = highlight_code_line(chars, style, in_block);
        in_block = lit.in_block;
        html.body += "<span class=\"l a\" style=\"--anim:wipe;--dur:" + two_decimals(dur) + "s;" + delay_text(t) +
                     ";animation-timing-function:steps(" + std::to_string(steps) + ",end)\"><span class=\"no\">" +
                     std::to_string(i + 1) + "</span>" + lit.html + "</span>";
        // The next line waits for this one to finish plus a short pause, while a blank line costs
        // only 0.1 seconds.
        t += trimmed != 0 ? dur + 0.05f : 0.1f;
    }
    html.body += "</pre></div>";
    // The 140px in the size formula is the side padding of #card (2 x 40) and pre (2 x 30), so
    // they change together. The 2.2em hanging indent equals the number's box, which puts wrapped
    // text under the code and not under the number.
    html.css =
        "#card{padding:20px 40px 56px}.win{background:#1d1f2b;border-radius:20px;overflow:hidden;"
        "box-shadow:0 14px 30px rgba(0,0,0,.24)}.bar{display:flex;align-items:center;gap:12px;padding:18px 22px;"
        "background:#262938}.bar i{width:16px;height:16px;border-radius:50%;display:block}.bar span{margin-left:14px;"
        "min-width:0;color:#aab1c8;font:600 22px var(--font)}pre{padding:26px 30px;font:500 28px/1.55 'JetBrains Mono',"
        "'Fira Code','Cascadia Code',Consolas,'DejaVu Sans Mono',monospace;font-size:max(16px,min(28px,"
        "calc((var(--w) - 140px) / var(--em))));color:#e6e9f0;white-space:pre-wrap;overflow-wrap:anywhere}"
        ".l{display:block;padding-left:2.2em;text-indent:-2.2em}.no{display:inline-block;width:2.2em;text-indent:0;"
        "color:#596079;user-select:none}.k{color:#c792ea}.s{color:#c3e88d}.c{color:#6b7394;font-style:italic}"
        ".n{color:#f78c6c}.f{color:#82aaff}";
    return html;
}

}  // namespace ovrane::cards
