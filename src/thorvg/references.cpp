#include "thorvg/references.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/base64.hpp"
#include "platform/user_file.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

// Bytes [from, to) of the document replaced by `text`.
struct Edit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text{};
};

std::string apply_edits(const std::string& bytes, std::vector<Edit> edits) {
    std::ranges::sort(edits, {}, &Edit::from);
    std::string out;
    std::size_t copied = 0;
    for (const Edit& edit : edits) {
        out.append(bytes, copied, edit.from - copied);
        out += edit.text;
        copied = edit.to;
    }
    out.append(bytes, copied);
    return out;
}

// The file an open descriptor really is, links and ".." resolved.
std::optional<fs::path> opened_path(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
    return fs::path(std::string(target, static_cast<std::size_t>(n)));
}

// Whether the file is in the folder or below it; nothing is inside a folder
// that couldn't be found.
bool inside(const fs::path& folder, const fs::path& file) {
    const std::string& base = folder.native();
    const std::string& name = file.native();
    if (base.empty()) return false;
    if (base == "/") return true;
    return name.size() > base.size() && name.starts_with(base) && name[base.size()] == '/';
}

// The files one document takes in, within what it may still take.
struct Gathering {
    Embedding embedding = Embedding::Read;
    std::uintmax_t budget = kMaxVectorFileBytes;
    // An SVG's folder, as its real path: what it names must be inside.
    std::optional<fs::path> confine{};
    std::vector<LeftOutReference> left_out{};

    void leave_out(const std::string& name, std::string reason) {
        left_out.push_back(LeftOutReference{name, std::move(reason)});
    }

    // The file as a data: address (empty when only judging), or nothing when
    // it is left out.
    std::optional<std::string> take(const std::string& name, const fs::path& file) {
        auto opened = platform::open_user_file(file, static_cast<std::size_t>(budget));
        if (!opened) {
            leave_out(name, std::move(opened.error().text));
            return std::nullopt;
        }
        if (confine) {
            const auto real = opened_path(opened->get());
            if (!real || !inside(*confine, *real)) {
                leave_out(name, "it is outside the picture's folder");
                return std::nullopt;
            }
        }
        if (embedding == Embedding::JudgeOnly) {
            struct stat info {};
            if (::fstat(opened->get(), &info) == 0) budget -= std::min<std::uintmax_t>(budget, info.st_size);
            return std::string();
        }
        auto bytes = platform::read_opened_user_file(opened->get(), static_cast<std::size_t>(budget));
        if (!bytes) {
            leave_out(name, std::move(bytes.error().text));
            return std::nullopt;
        }
        budget -= bytes->size();
        // No media type: the engines tell the picture's kind by its bytes.
        return "data:;base64," + foundation::base64_encode(*bytes);
    }
};

bool starts_with_no_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_blank(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        append_utf8(out, 0xFFFD);
    }
}

std::optional<std::uint32_t> hex_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                            ? c - '0'
                                                            : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return value;
}

// ---- SVG ----

std::string_view local_name(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// An attribute's value with XML's own entities and character references
// replaced; nothing when it uses an entity the document declares itself.
std::optional<std::string> decode_attribute(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view entity = raw.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.starts_with("#x")) {
            const auto code = hex_number(entity.substr(2));
            if (!code) return std::nullopt;
            append_utf8(out, *code);
        } else if (entity.starts_with('#') && entity.size() > 1 && entity.size() <= 8 &&
                   std::all_of(entity.begin() + 1, entity.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            append_utf8(out, static_cast<std::uint32_t>(std::stoul(std::string(entity.substr(1)))));
        } else {
            return std::nullopt;
        }
        i = end;
    }
    return out;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            if (const auto code = hex_number(text.substr(i + 1, 2))) {
                out += static_cast<char>(*code);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The file an SVG reference names, as an address relative to the picture's
// folder (or a file: address), or why it names none.
std::expected<fs::path, std::string> svg_reference_file(std::string_view href, const fs::path& folder) {
    std::string_view rest = href;
    // A scheme: letters first, then letters, digits, "+", "-" or ".".
    std::size_t colon = 0;
    while (colon < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[colon])) || rest[colon] == '+' ||
                                   rest[colon] == '-' || rest[colon] == '.'))
        ++colon;
    if (colon > 0 && colon < rest.size() && rest[colon] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        if (!starts_with_no_case(rest, "file:")) return std::unexpected(std::string("only files are read"));
        rest.remove_prefix(5);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            if (starts_with_no_case(rest, "localhost/")) rest.remove_prefix(9);
            if (!rest.starts_with('/')) return std::unexpected(std::string("only files on this computer are read"));
        }
    }
    // What follows "?" or "#" is no part of a file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const fs::path named(percent_decoded(rest));
    if (named.empty()) return std::unexpected(std::string("it names no file"));
    return named.is_absolute() ? named : folder / named;
}

void embed_svg(const std::string& bytes, const fs::path& folder, Gathering& gathering, std::vector<Edit>& edits) {
    auto reference = [&](std::size_t from, std::size_t to) {
        const auto decoded = decode_attribute(std::string_view(bytes).substr(from, to - from));
        if (!decoded) {
            gathering.leave_out(bytes.substr(from, to - from), "it names an entity of the picture's own");
            edits.push_back(Edit{from, to, {}});
            return;
        }
        const std::string name(trim_blank(*decoded));
        // Data and parts of the picture itself name no file.
        if (name.empty() || starts_with_no_case(name, "data:") || name.starts_with('#')) return;
        const auto file = svg_reference_file(name, folder);
        std::optional<std::string> data;
        if (file) data = gathering.take(name, *file);
        else gathering.leave_out(name, file.error());
        edits.push_back(Edit{from, to, data.value_or(std::string())});
    };

    const std::size_t size = bytes.size();
    std::size_t at = 0;
    auto skip_past = [&](std::string_view end, std::size_t from) {
        const std::size_t found = bytes.find(end, from);
        at = found == std::string::npos ? size : found + end.size();
    };
    while ((at = bytes.find('<', at)) != std::string::npos) {
        const std::string_view here = std::string_view(bytes).substr(at);
        if (here.starts_with("<!--")) {
            skip_past("-->", at + 4);
        } else if (here.starts_with("<![CDATA[")) {
            skip_past("]]>", at + 9);
        } else if (here.starts_with("<?")) {
            skip_past("?>", at + 2);
        } else if (here.starts_with("<!")) {
            // A declaration, with its internal subset in brackets.
            int depth = 0;
            char quote = 0;
            for (at += 2; at < size; ++at) {
                const char c = bytes[at];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    break;
                }
            }
        } else if (here.starts_with("</")) {
            skip_past(">", at + 2);
        } else {
            // A start tag: its name, then name="value" pairs.
            std::size_t i = at + 1;
            auto name_end = [&](std::size_t from) {
                while (from < size && !is_blank(bytes[from]) && bytes[from] != '/' && bytes[from] != '>' &&
                       bytes[from] != '=')
                    ++from;
                return from;
            };
            const std::size_t tag_end = name_end(i);
            const std::string_view tag = local_name(std::string_view(bytes).substr(i, tag_end - i));
            const bool loads_a_picture = tag == "image" || tag == "feImage";
            i = tag_end;
            for (;;) {
                while (i < size && is_blank(bytes[i])) ++i;
                if (i >= size || bytes[i] == '>' || bytes[i] == '/' || bytes[i] == '<') break;
                const std::size_t attribute_end = name_end(i);
                const std::string_view attribute = std::string_view(bytes).substr(i, attribute_end - i);
                i = attribute_end;
                while (i < size && is_blank(bytes[i])) ++i;
                if (i >= size || bytes[i] != '=') break;
                ++i;
                while (i < size && is_blank(bytes[i])) ++i;
                if (i >= size || (bytes[i] != '"' && bytes[i] != '\'')) break;
                const std::size_t value_end = bytes.find(bytes[i], i + 1);
                if (value_end == std::string::npos) break;
                if (loads_a_picture && local_name(attribute) == "href") reference(i + 1, value_end);
                i = value_end + 1;
            }
            at = std::max(i, at + 1);
        }
    }
}

// ---- Lottie ----

// Steps through JSON text without building it: what a Lottie image asset
// says, and where.
struct JsonCursor {
    std::string_view text;
    std::size_t at = 0;

    char peek() {
        while (at < text.size() && is_blank(text[at])) ++at;
        return at < text.size() ? text[at] : '\0';
    }

    bool take(char c) {
        if (peek() != c) return false;
        ++at;
        return true;
    }

    // A string's text, its escapes decoded; the cursor goes past it.
    std::optional<std::string> string() {
        if (peek() != '"') return std::nullopt;
        std::string out;
        for (++at; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '"') {
                ++at;
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++at >= text.size()) return std::nullopt;
            switch (text[at]) {
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto code = hex_number(text.substr(at + 1, 4));
                    if (!code || at + 4 >= text.size()) return std::nullopt;
                    at += 4;
                    if (*code >= 0xD800 && *code <= 0xDBFF && text.substr(at + 1, 2) == "\\u") {
                        const auto low = hex_number(text.substr(at + 3, 4));
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                            at += 6;
                        }
                    }
                    append_utf8(out, *code);
                    break;
                }
                default: out += text[at]; break;
            }
        }
        return std::nullopt;
    }

    // Past any one value; false on text that isn't JSON.
    bool skip() {
        const char first = peek();
        if (first == '"') return string().has_value();
        if (first == '{' || first == '[') {
            std::size_t depth = 0;
            while (at < text.size()) {
                const char c = text[at];
                if (c == '"') {
                    if (!string()) return false;
                    continue;
                }
                ++at;
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) return true;
            }
            return false;
        }
        const std::size_t start = at;
        while (at < text.size() && !is_blank(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
        return at > start;
    }
};

// One image asset: where its fields are and what they say.
struct AssetField {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string value{};  // a string's text; a number's or word's characters
    bool present = false;
};

bool asset(JsonCursor& cursor, const std::string& folder, Gathering& gathering, std::vector<Edit>& edits) {
    const std::size_t open = cursor.at;
    ++cursor.at;
    AssetField path;
    AssetField prefix;
    AssetField embedded;
    bool composition = false;
    for (bool first = true;; first = false) {
        if (cursor.take('}')) break;
        if (!first && !cursor.take(',')) return false;
        const auto key = cursor.string();
        if (!key || !cursor.take(':')) return false;
        const char kind = cursor.peek();
        const std::size_t from = cursor.at;
        AssetField* field = *key == "p" ? &path : *key == "u" ? &prefix : *key == "e" ? &embedded : nullptr;
        if (field && (kind == '"' || field == &embedded)) {
            if (kind == '"') {
                auto text = cursor.string();
                if (!text) return false;
                field->value = std::move(*text);
            } else {
                if (!cursor.skip()) return false;
                field->value = std::string(cursor.text.substr(from, cursor.at - from));
            }
            *field = AssetField{from, cursor.at, std::move(field->value), true};
            continue;
        }
        composition |= *key == "layers";
        if (!cursor.skip()) return false;
    }
    if (!path.present || composition) return true;
    // A Lottie player reads an asset from its "p" itself when "e" says it
    // is embedded; the players leave an embedded one that isn't data out.
    const bool is_embedded = embedded.present && embedded.value != "0" && embedded.value != "false" &&
                             embedded.value != "null";
    if (is_embedded) return true;
    std::string data;
    if (!starts_with_no_case(path.value, "data:")) {
        const std::string name = prefix.value + path.value;
        auto taken = gathering.take(name, fs::path(folder + name));
        data = taken.value_or(std::string());
        edits.push_back(Edit{path.from, path.to, "\"" + data + "\""});
    }
    // Marked embedded, so the engine never looks for it by name.
    if (embedded.present) edits.push_back(Edit{embedded.from, embedded.to, "1"});
    else edits.push_back(Edit{open + 1, open + 1, "\"e\":1,"});
    return true;
}

void embed_lottie(const std::string& bytes, const fs::path& folder, Gathering& gathering, std::vector<Edit>& edits) {
    JsonCursor cursor{bytes};
    // As a Lottie player puts the folder and the asset's "u" and "p" together.
    std::string root = folder.empty() ? std::string("./") : folder.string();
    if (!root.ends_with('/')) root += '/';
    if (!cursor.take('{')) return;
    for (bool first = true;; first = false) {
        if (cursor.take('}')) return;
        if (!first && !cursor.take(',')) return;
        const auto key = cursor.string();
        if (!key || !cursor.take(':')) return;
        if (*key != "assets" || cursor.peek() != '[') {
            if (!cursor.skip()) return;
            continue;
        }
        ++cursor.at;
        for (bool first_asset = true;; first_asset = false) {
            if (cursor.take(']')) break;
            if (!first_asset && !cursor.take(',')) return;
            const bool done = cursor.peek() == '{' ? asset(cursor, root, gathering, edits) : cursor.skip();
            if (!done) return;
        }
    }
}

char first_character(std::string_view bytes) {
    for (char c : bytes)
        if (!is_blank(c)) return c;
    return '\0';
}

}  // namespace

SelfContained embed_references(std::string bytes, std::string_view kind, const fs::path& folder,
                               Embedding embedding) {
    // A compressed SVG is left to the engine whole: with no folder to look
    // in, it loads nothing the picture names.
    const bool compressed = bytes.starts_with("\x1f\x8b");
    const bool svg = !compressed && (kind == "svg" || (kind.empty() && first_character(bytes) == '<'));
    const bool lottie = kind == "lot" || (kind.empty() && first_character(bytes) == '{');
    Gathering gathering;
    gathering.embedding = embedding;
    std::vector<Edit> edits;
    if (svg) {
        std::error_code ec;
        gathering.confine = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
        if (ec) gathering.confine = fs::path();
        embed_svg(bytes, folder, gathering, edits);
    } else if (lottie) {
        embed_lottie(bytes, folder, gathering, edits);
    }
    SelfContained out;
    out.left_out = std::move(gathering.left_out);
    out.bytes = edits.empty() || embedding == Embedding::JudgeOnly ? std::move(bytes) : apply_edits(bytes, std::move(edits));
    return out;
}

}  // namespace ovrane::thorvg
