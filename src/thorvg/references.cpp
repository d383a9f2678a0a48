#include "thorvg/references.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <fmt/format.h>

#include "foundation/json_string.hpp"
#include "foundation/unicode.hpp"
#include "platform/user_file.hpp"
#include "thorvg/embedded_picture.hpp"
#include "thorvg/svg_lengths.hpp"
#include "thorvg/text_outlines.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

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
    TextAs text_as = TextAs::Words;
    std::uintmax_t budget = kMaxVectorFileBytes;
    // An SVG's folder, as its real path: what it names must be inside.
    std::optional<fs::path> confine{};
    // What the raster pictures it embeds may have in all, decoded.
    std::uint64_t pixel_budget = 2 * kMaxEmbeddedPixels;
    std::vector<LeftOutReference> left_out{};
    std::vector<NamedFileVersion> files{};

    void leave_out(const std::string& name, std::string reason) {
        left_out.push_back(LeftOutReference{name, std::move(reason)});
    }

    // The file's bytes (empty when only judging), or nothing when it is
    // left out. Every file looked for is remembered with the version found.
    std::optional<std::string> read(const std::string& name, const fs::path& file) {
        NamedFileVersion& looked = files.emplace_back(NamedFileVersion{file, {}});
        auto opened = platform::open_user_file(file, static_cast<std::size_t>(budget));
        if (!opened) {
            looked.version = version_at(file);
            leave_out(name, std::move(opened.error().text));
            return std::nullopt;
        }
        struct stat info {};
        if (::fstat(opened->get(), &info) == 0) looked.version = version_of(info);
        if (confine) {
            const auto real = opened_path(opened->get());
            if (!real || !inside(*confine, *real)) {
                leave_out(name, "it is outside the picture's folder");
                return std::nullopt;
            }
        }
        if (embedding == Embedding::JudgeOnly) {
            budget -= std::min<std::uintmax_t>(budget, info.st_size);
            // Its header, for a picture too large to be drawn.
            std::string head(std::min<std::size_t>(256 * 1024, static_cast<std::size_t>(info.st_size)), '\0');
            const ssize_t got = ::pread(opened->get(), head.data(), head.size(), 0);
            head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            if (auto reason = too_many_pixels(head)) {
                leave_out(name, std::move(*reason));
                return std::nullopt;
            }
            return std::string();
        }
        auto bytes = platform::read_opened_user_file(opened->get(), static_cast<std::size_t>(budget));
        if (!bytes) {
            leave_out(name, std::move(bytes.error().text));
            return std::nullopt;
        }
        budget -= bytes->size();
        return std::move(*bytes);
    }

    // Why a raster picture of these bytes is too large to embed (counting
    // it against what the document may still decode), or nothing.
    std::optional<std::string> too_many_pixels(std::string_view bytes) {
        const auto size = raster_pixel_size(bytes);
        if (!size) return std::nullopt;
        const std::uint64_t pixels = std::uint64_t((*size)[0]) * (*size)[1];
        if (pixels > kMaxEmbeddedPixels)
            return fmt::format("it is larger than a picture inside a picture may be ({} x {} pixels)", (*size)[0],
                               (*size)[1]);
        if (pixels > pixel_budget) return std::string("the pictures before it take all the pixels a picture may hold");
        pixel_budget -= pixels;
        return std::nullopt;
    }
};

bool starts_with_no_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool equal_no_case(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_no_case(a, b); }

bool contains_no_case(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (starts_with_no_case(text.substr(at), part)) return true;
    return false;
}

// How deep pictures may sit inside pictures (an SVG naming an SVG...).
constexpr int kMaxNesting = 4;

std::optional<std::string> written_svg(std::string_view bytes, const fs::path& folder, Gathering& gathering,
                                       int depth);

// The folder an SVG found in `folder` may reach into, as its real path; an
// empty path (nothing is inside it) when the folder can't be found.
fs::path svg_confine(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    return ec ? fs::path() : real;
}

// How a data: address or a file is named in a note: an address in full
// would be the whole picture.
std::string short_name(std::string_view name) {
    constexpr std::size_t kShown = 40;
    return name.size() <= kShown ? std::string(name) : std::string(name.substr(0, kShown)) + "...";
}

// A picture's bytes as the data: address the engines read, with the media
// type its bytes show; an SVG among them is written anew like the picture
// itself. Nothing, and a note, for bytes that are no picture.
std::optional<std::string> embeddable(const std::string& name, std::string bytes, const fs::path& folder,
                                      Gathering& gathering, int depth) {
    const auto type = picture_media_type(bytes);
    if (!type) {
        gathering.leave_out(name, "it isn't a PNG, JPEG, WebP, GIF or SVG picture");
        return std::nullopt;
    }
    if (auto reason = gathering.too_many_pixels(bytes)) {
        gathering.leave_out(name, std::move(*reason));
        return std::nullopt;
    }
    if (*type == "image/svg+xml") {
        if (depth >= kMaxNesting) {
            gathering.leave_out(name, "it is nested too deeply");
            return std::nullopt;
        }
        // An SVG reaches only its own folder and below wherever it is found:
        // one inside an SVG stays within the outer one's folder already, one
        // inside a Lottie is held to its own.
        const bool confined_here = !gathering.confine.has_value();
        if (confined_here) gathering.confine = svg_confine(folder);
        auto inner = written_svg(bytes, folder, gathering, depth + 1);
        if (confined_here) gathering.confine.reset();
        if (!inner) {
            gathering.leave_out(name, "it isn't an SVG picture that can be read");
            return std::nullopt;
        }
        bytes = std::move(*inner);
    }
    return data_address(*type, bytes);
}

// A named file as a data: address (empty when only judging), or nothing.
std::optional<std::string> take_file(const std::string& name, const fs::path& file, Gathering& gathering, int depth) {
    auto bytes = gathering.read(name, file);
    if (!bytes) return std::nullopt;
    if (gathering.embedding == Embedding::JudgeOnly) return std::string();
    return embeddable(name, std::move(*bytes), file.parent_path(), gathering, depth);
}

// A data: address the document gives, written anew with its true media
// type: what it claims may be wrong, or missing, and an SVG in it may name
// files of its own.
std::optional<std::string> take_data(std::string_view address, const fs::path& folder, Gathering& gathering,
                                     int depth) {
    auto bytes = data_address_bytes(address);
    if (!bytes) {
        gathering.leave_out(short_name(address), "its data doesn't decode");
        return std::nullopt;
    }
    return embeddable(short_name(address), std::move(*bytes), folder, gathering, depth);
}

// ---- SVG ----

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

// What an SVG's own entities may add, in all: a plain-text entity is a
// common shorthand of drawing programs, a growing one an attack.
constexpr std::size_t kMaxEntityText = std::size_t(1) << 20;

std::string_view text_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

void append_escaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) out += "&quot;";
                else out += c;
                break;
            default: out += c; break;
        }
    }
}

// Style text without what loads from elsewhere: @import rules, and url()
// that isn't a part of the picture itself ("#id") becomes "none".
std::string without_outside_styles(std::string_view css) {
    std::string out;
    std::size_t at = 0;
    while (at < css.size()) {
        const std::string_view rest = css.substr(at);
        if (starts_with_no_case(rest, "@import")) {
            const std::size_t end = rest.find(';');
            at = end == std::string_view::npos ? css.size() : at + end + 1;
            continue;
        }
        if (starts_with_no_case(rest, "url(")) {
            const std::size_t close = rest.find(')');
            std::string_view inside_url = foundation::trim_ascii_blank(rest.substr(4, close == std::string_view::npos ? rest.size() : close - 4));
            if (!inside_url.empty() && (inside_url.front() == '"' || inside_url.front() == '\'')) inside_url.remove_prefix(1);
            if (close != std::string_view::npos && inside_url.starts_with('#')) {
                out += rest.substr(0, close + 1);
            } else {
                out += "none";
            }
            at = close == std::string_view::npos ? css.size() : at + close + 1;
            continue;
        }
        out += css[at++];
    }
    return out;
}

bool has_outside_styles(std::string_view text) {
    return contains_no_case(text, "url(") || contains_no_case(text, "@import");
}

// The elements that load the picture their href names.
bool loads_a_picture(std::string_view element) { return equal_no_case(element, "image") || equal_no_case(element, "feImage"); }

// Writes the tree libxml2 read as a new document that holds only what is
// drawn: elements, attributes and text, every reference to a file embedded
// or gone. Comments, processing instructions, the document type and its
// entity declarations are left behind, so the engine can't read the picture
// any differently from what was judged here.
struct SvgWriter {
    xmlDoc* doc = nullptr;
    fs::path folder{};
    Gathering& gathering;
    int depth = 0;
    std::string out{};
    std::size_t entity_text = 0;
    bool root_written = false;

    // A plain-text entity the document declares itself; nothing for one
    // from outside, one holding markup or entities, or past the limit.
    std::optional<std::string> entity(const xmlChar* name) {
        const xmlEntity* declared = xmlGetDocEntity(doc, name);
        if (!declared) return std::nullopt;
        const std::string_view content = text_of(declared->content);
        if (declared->etype == XML_INTERNAL_PREDEFINED_ENTITY) return std::string(content);
        if (declared->etype != XML_INTERNAL_GENERAL_ENTITY) return std::nullopt;
        if (content.find_first_of("<&") != std::string_view::npos) return std::nullopt;
        entity_text += content.size();
        if (entity_text > kMaxEntityText) return std::nullopt;
        return std::string(content);
    }

    // The text of an attribute's value or an element's content; nothing
    // when it uses an entity that can't be had.
    std::optional<std::string> text(const xmlNode* node) {
        std::string value;
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                value += text_of(node->content);
            } else if (node->type == XML_ENTITY_REF_NODE) {
                auto expanded = entity(node->name);
                if (!expanded) return std::nullopt;
                value += *expanded;
            }
        }
        return value;
    }

    // What an href becomes: a data: address for a picture element, the same
    // "#id" for a part of this picture, otherwise nothing (the attribute is
    // left out, and said when it named a file).
    std::optional<std::string> reference(std::string_view element, const std::string& value) {
        const std::string name(foundation::trim_ascii_blank(value));
        const bool picture = loads_a_picture(element);
        if (name.empty()) return std::nullopt;
        if (name.starts_with('#')) return picture ? std::nullopt : std::optional<std::string>(name);
        if (!picture) {
            // A link is no part of the drawing; another document's parts are.
            if (!equal_no_case(element, "a")) gathering.leave_out(name, "it is a part of another file");
            return std::nullopt;
        }
        if (starts_with_no_case(name, "data:")) return take_data(name, folder, gathering, depth);
        const auto file = svg_reference_file(name, folder);
        if (!file) {
            gathering.leave_out(name, file.error());
            return std::nullopt;
        }
        auto data = take_file(name, *file, gathering, depth);
        // Only judging: the attribute stays, empty.
        return data;
    }

    static std::string qualified(const xmlNs* ns, const xmlChar* name) {
        std::string out;
        if (ns && ns->prefix) out = std::string(text_of(ns->prefix)) + ":";
        return out + std::string(text_of(name));
    }

    void attribute(std::string_view name, std::string_view value) {
        out += ' ';
        out += name;
        out += "=\"";
        append_escaped(out, value, true);
        out += '"';
    }

    // A namespace's address, its entities (a drawing program's shorthand)
    // replaced.
    std::string namespace_address(std::string_view href) {
        std::string out_href;
        for (std::size_t at = 0; at < href.size(); ++at) {
            const std::size_t end = href.find(';', at);
            if (href[at] == '&' && end != std::string_view::npos) {
                const std::string entity_name(href.substr(at + 1, end - at - 1));
                if (auto expanded = entity(reinterpret_cast<const xmlChar*>(entity_name.c_str()))) {
                    out_href += *expanded;
                    at = end;
                    continue;
                }
            }
            out_href += href[at];
        }
        return out_href;
    }

    // An attribute's value, its entities replaced; nothing when absent.
    std::optional<std::string> property(const xmlNode* node, std::string_view wanted) {
        for (const xmlAttr* a = node->properties; a; a = a->next)
            if (!a->ns && text_of(a->name) == wanted) return text(a->children);
        return std::nullopt;
    }

    // A property given by attribute or in the style attribute (which wins).
    std::optional<std::string> styled(const xmlNode* node, std::string_view wanted) {
        std::optional<std::string> value = property(node, wanted);
        if (const auto style = property(node, "style")) {
            for (std::string_view rest = *style; !rest.empty();) {
                const std::size_t end = std::min(rest.find(';'), rest.size());
                const std::string_view declaration = rest.substr(0, end);
                rest.remove_prefix(std::min(end + 1, rest.size()));
                const std::size_t colon = declaration.find(':');
                if (colon == std::string_view::npos) continue;
                if (foundation::trim_ascii_blank(declaration.substr(0, colon)) == wanted)
                    value = std::string(foundation::trim_ascii_blank(declaration.substr(colon + 1)));
            }
        }
        return value;
    }

    // What a text element's words take from the elements around it (what
    // the engine takes from them itself, such as fill, stays with them).
    struct TextStyle {
        double font_size = kDefaultFontSize;
        std::string family{};
        TextAnchor anchor = TextAnchor::Start;
    };
    // The style each open element gives what it holds, the innermost last.
    std::vector<TextStyle> text_styles{TextStyle{}};

    TextStyle text_style_of(const xmlNode* node, const TextStyle& parent) {
        TextStyle style = parent;
        if (const auto size = styled(node, "font-size"))
            style.font_size = svg_font_size(*size, parent.font_size).value_or(parent.font_size);
        if (auto family = styled(node, "font-family"); family && foundation::trim_ascii_blank(*family) != "inherit")
            style.family = std::move(*family);
        if (const auto anchor = styled(node, "text-anchor")) {
            const std::string_view value = foundation::trim_ascii_blank(*anchor);
            if (value == "start") style.anchor = TextAnchor::Start;
            else if (value == "middle") style.anchor = TextAnchor::Middle;
            else if (value == "end") style.anchor = TextAnchor::End;
        }
        return style;
    }

    // A run of words in a style, placed where the words before it end.
    static TextRun styled_run(const TextStyle& style) {
        TextRun run;
        run.font_size = style.font_size;
        run.family = style.family;
        run.anchor = style.anchor;
        return run;
    }

    // The words a text node or an entity gives a text element; nothing for
    // anything else (an entity that can't be had gives nothing too).
    std::optional<std::string> words_of(const xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            return std::string(text_of(node->content));
        if (node->type == XML_ENTITY_REF_NODE) return entity(node->name);
        return std::nullopt;
    }

    static bool is_span(const xmlNode* node) {
        return node->type == XML_ELEMENT_NODE && equal_no_case(text_of(node->name), "tspan");
    }

    // A text element's content as runs, in the order it comes: one where
    // the element or a span starts, placing what follows it (x and y start a
    // line, dx and dy move on from where the words before ended; of a list,
    // only the first, as librsvg places words), and one for each
    // piece of words. `owners` gets the element each run belongs to.
    void text_runs(const xmlNode* node, const TextStyle& style, std::vector<TextRun>& runs,
                   std::vector<const xmlNode*>& owners) {
        TextRun start = styled_run(style);
        const auto length = [&](std::string_view name) -> std::optional<double> {
            const auto value = property(node, name);
            return value ? svg_length(*value, style.font_size) : std::nullopt;
        };
        start.x = length("x");
        start.y = length("y");
        start.dx = length("dx").value_or(0.0);
        start.dy = length("dy").value_or(0.0);
        runs.push_back(std::move(start));
        owners.push_back(node);
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (auto words = words_of(child)) {
                TextRun run = styled_run(style);
                run.words = std::move(*words);
                runs.push_back(std::move(run));
                owners.push_back(node);
            } else if (is_span(child)) {
                text_runs(child, text_style_of(child, style), runs, owners);
            }
        }
    }

    // What of an element's looks its outlines keep: a span's transform is
    // none of them (renderers ignore it there).
    void copy_presentation(const xmlNode* node, bool span = false) {
        for (const char* name : {"id", "class", "style", "transform", "fill", "fill-opacity", "fill-rule", "stroke",
                                 "stroke-width", "stroke-opacity", "stroke-linejoin", "opacity", "visibility",
                                 "display"}) {
            if (span && std::string_view(name) == "transform") continue;
            auto value = property(node, name);
            if (!value) continue;
            if (has_outside_styles(*value)) value = without_outside_styles(*value);
            attribute(name, *value);
        }
    }

    // A text element for an engine that draws no words: a group with the
    // element's looks, in it a group for each span (at any depth) with the
    // span's, and a path of glyph outlines for each piece of words.
    void text_as_outlines(const xmlNode* node) {
        std::vector<TextRun> runs;
        std::vector<const xmlNode*> owners;
        text_runs(node, text_style_of(node, text_styles.back()), runs, owners);
        const std::vector<std::string> paths = text_outline_paths(runs);
        std::vector<const xmlNode*> open{node};
        out += "<g";
        copy_presentation(node);
        out += '>';
        const auto close_until = [&](const xmlNode* element) {
            while (open.size() > 1 && open.back() != element) {
                out += "</g>";
                open.pop_back();
            }
        };
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const xmlNode* owner = owners[i];
            // A span's first run (where it starts) opens its group.
            if (std::ranges::find(open, owner) == open.end()) {
                close_until(owner->parent);
                out += "<g";
                copy_presentation(owner, true);
                out += '>';
                open.push_back(owner);
                continue;
            }
            close_until(owner);
            if (paths[i].empty()) continue;
            out += "<path";
            attribute("d", paths[i]);
            out += "/>";
        }
        close_until(node);
        out += "</g>";
    }

    void element(const xmlNode* node) {
        const std::string_view local = text_of(node->name);
        if (equal_no_case(local, "script")) return;
        if (gathering.text_as == TextAs::Outlines && equal_no_case(local, "text")) return text_as_outlines(node);
        const std::string name = qualified(node->ns, node->name);
        const bool root = !root_written;
        root_written = true;
        const auto size = root ? stated_size(node) : std::nullopt;
        out += '<';
        out += name;
        for (const xmlNs* ns = node->nsDef; ns; ns = ns->next)
            attribute(ns->prefix ? "xmlns:" + std::string(text_of(ns->prefix)) : std::string("xmlns"),
                      namespace_address(text_of(ns->href)));
        if (size) {
            attribute("width", fmt::format("{}", size->first));
            attribute("height", fmt::format("{}", size->second));
        }
        for (const xmlAttr* a = node->properties; a; a = a->next) {
            const std::string attribute_name = qualified(a->ns, a->name);
            if (size && !a->ns && (text_of(a->name) == "width" || text_of(a->name) == "height")) continue;
            const bool href = contains_no_case(text_of(a->name), "href");
            auto value = text(a->children);
            if (!value) {
                if (href && loads_a_picture(local))
                    gathering.leave_out(attribute_name, "it names an entity of the picture's own");
                continue;
            }
            if (href) {
                value = reference(local, *value);
                if (!value) continue;
            } else if (has_outside_styles(*value)) {
                value = without_outside_styles(*value);
            }
            attribute(attribute_name, *value);
        }
        if (!node->children) {
            out += "/>";
            return;
        }
        out += '>';
        if (equal_no_case(local, "style")) {
            // One text, so no rule is split where an entity was.
            if (auto css = text(node->children)) append_escaped(out, without_outside_styles(*css), false);
        } else if (gathering.text_as == TextAs::Outlines) {
            text_styles.push_back(text_style_of(node, text_styles.back()));
            children(node->children);
            text_styles.pop_back();
        } else {
            children(node->children);
        }
        out += "</" + name + ">";
    }

    // The picture's size in user units with both sides stated as plain
    // numbers, where the root gives them otherwise: with units (30pt), or
    // one side alone (or the other a percentage), which then follows from
    // the given one and the view box's shape, as SVG renderers size such a
    // picture. Nothing where the root gives both as numbers already, or too
    // little to tell (the engine then sizes it by its view box or content).
    std::optional<std::pair<double, double>> stated_size(const xmlNode* node) {
        const double font_size = text_style_of(node, TextStyle{}).font_size;
        const auto width_text = property(node, "width");
        const auto height_text = property(node, "height");
        const auto side = [&](const std::optional<std::string>& text) -> std::optional<double> {
            const auto length = text ? svg_length(*text, font_size) : std::nullopt;
            return length && *length > 0.0 && std::isfinite(*length) ? length : std::nullopt;
        };
        std::optional<double> width = side(width_text);
        std::optional<double> height = side(height_text);
        std::optional<double> aspect;  // width over height
        if (const auto box = property(node, "viewBox")) {
            double numbers[4]{};
            int count = 0;
            for (std::string_view rest = *box; count < 4;) {
                const std::size_t at = rest.find_first_not_of(" \t\n\r,");
                if (at == std::string_view::npos) break;
                rest.remove_prefix(at);
                const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), numbers[count]);
                if (error != std::errc() || !std::isfinite(numbers[count])) break;
                rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
                ++count;
            }
            if (count == 4 && numbers[2] > 0.0 && numbers[3] > 0.0) aspect = numbers[2] / numbers[3];
        }
        if (width && !height && aspect) height = *width / *aspect;
        if (height && !width && aspect) width = *height * *aspect;
        if (!width || !height) return std::nullopt;
        const auto plain = [](const std::optional<std::string>& text) {
            if (!text) return false;
            const std::string_view value = foundation::trim_ascii_blank(*text);
            double number = 0.0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            const std::string_view rest(end, static_cast<std::size_t>(value.data() + value.size() - end));
            return error == std::errc() && (rest.empty() || rest == "px");
        };
        if (plain(width_text) && plain(height_text)) return std::nullopt;
        return std::pair{*width, *height};
    }

    void children(const xmlNode* node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                element(node);
            } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                append_escaped(out, text_of(node->content), false);
            } else if (node->type == XML_ENTITY_REF_NODE) {
                if (auto expanded = entity(node->name)) append_escaped(out, *expanded, false);
            }
        }
    }
};

struct FreeXmlDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The SVG as a document written here, or nothing when it isn't well-formed
// XML with an svg element at its root. Read with no network, no external
// entities or document type loaded, no entity replaced and libxml2's own
// size limits.
std::optional<std::string> written_svg(std::string_view bytes, const fs::path& folder, Gathering& gathering,
                                       int depth) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // libxml2 sets itself up once, before any two threads parse at a time.
    static const bool ready = (xmlInitParser(), true);
    (void)ready;
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    const std::unique_ptr<xmlDoc, FreeXmlDoc> doc(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOptions));
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || text_of(root->name) != "svg") return std::nullopt;
    SvgWriter writer{doc.get(), folder, gathering, depth};
    writer.element(root);
    return std::move(writer.out);
}

// ---- Lottie ----

// Deeper than any real animation: a document nested deeper is refused.
constexpr int kMaxJsonDepth = 256;

// What an object of the Lottie holds that the guard rewrites, as a JSON
// reader takes it (of a key given twice, the last).
struct LottieObject {
    bool composition = false;            // it has "layers"
    std::optional<std::string> path{};   // its "p", when a string
    std::optional<std::string> prefix{}; // its "u", when a string
    bool font_path = false;              // its "fPath" is a string
    bool asset() const { return path && !composition; }
    bool rewritten() const { return path || font_path; }
};

using JsonSax = nlohmann::json_sax<nlohmann::json>;

// The Lottie is read twice as a stream of values, never held as a tree (a
// tree of a file of small values takes tens of times the file): first to
// find the objects to rewrite, numbered in the order they open, then to
// write the document anew with them rewritten.
struct LottieSurvey : JsonSax {
    struct Open {
        bool object = false;
        std::size_t number = 0;
        std::string key{};
        LottieObject found{};
    };
    std::vector<Open> open{};
    std::size_t objects = 0;
    bool started = false;
    std::vector<std::pair<std::size_t, LottieObject>> rewritten{};

    // A value of the open object's current key (or of an array, or the top).
    bool value(const std::string* text) {
        if (!started) {
            started = true;
            if (!text) return true;
            return false;  // a document that is a lone value is no Lottie
        }
        if (open.empty() || !open.back().object) return true;
        Open& parent = open.back();
        if (parent.key == "p") parent.found.path = text ? std::optional<std::string>(*text) : std::nullopt;
        else if (parent.key == "u") parent.found.prefix = text ? std::optional<std::string>(*text) : std::nullopt;
        else if (parent.key == "fPath") parent.found.font_path = text != nullptr;
        return true;
    }
    bool scalar() { return value(nullptr) && started && !open.empty(); }
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t& text) override { return value(&text) && !open.empty(); }
    bool binary(binary_t&) override { return false; }
    bool start(bool object) {
        const bool top = !started;
        if (!value(nullptr)) return false;
        if (top && !object) return false;
        if (open.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
        open.push_back(Open{object, object ? objects++ : 0});
        return true;
    }
    bool start_object(std::size_t) override { return start(true); }
    bool start_array(std::size_t) override { return start(false); }
    bool key(string_t& name) override {
        open.back().key = name;
        if (name == "layers") open.back().found.composition = true;
        return true;
    }
    bool end_object() override {
        if (open.back().found.rewritten()) rewritten.emplace_back(open.back().number, std::move(open.back().found));
        open.pop_back();
        return true;
    }
    bool end_array() override {
        open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// An asset with a path ("p" a string: an image, a sound, a slot's image) is
// embedded through the guard or made a clear picture; "e":1 and an empty
// "u" so no player looks for it by name. A composition's "u" and "p" mean
// nothing and go. A font file named by path is no part of what is drawn
// here: its "fPath" is emptied. Everything else is written as it was, keys
// in their order (some players read a layer's or a shape's "ty" before what
// it types) and numbers as they were written.
struct LottieWriter : JsonSax {
    // Sorted by number: objects end in another order than they open.
    const std::vector<std::pair<std::size_t, LottieObject>>& rewritten;
    const std::string& root;
    Gathering& gathering;
    std::string out{};

    LottieWriter(const std::vector<std::pair<std::size_t, LottieObject>>& objects_rewritten, const std::string& folder,
                 Gathering& files)
        : rewritten(objects_rewritten), root(folder), gathering(files) {}

    struct Open {
        bool object = false;
        bool first = true;
        const LottieObject* found = nullptr;
        std::string data{};
        bool wrote_u = false;
        bool wrote_e = false;
        bool wrote_p = false;
    };
    std::vector<Open> open{};
    std::size_t objects = 0;
    // Inside a value left out: how many of its containers are open.
    int skipping = 0;
    bool skip_next = false;

    const LottieObject* found(std::size_t number) const {
        const auto at = std::ranges::lower_bound(rewritten, number, {}, &std::pair<std::size_t, LottieObject>::first);
        return at != rewritten.end() && at->first == number ? &at->second : nullptr;
    }

    // The data: address of an asset's picture, or a clear one.
    std::string asset_data(const LottieObject& asset) {
        const std::string& path = *asset.path;
        std::optional<std::string> data;
        if (starts_with_no_case(foundation::trim_ascii_blank(path), "data:")) {
            data = take_data(path, root, gathering, 0);
        } else if (!path.empty()) {
            const std::string name = asset.prefix.value_or(std::string()) + path;
            data = take_file(name, fs::path(root + name), gathering, 0);
        }
        return data ? std::move(*data) : data_address("image/png", transparent_png());
    }

    // Whether the value starting now is written; in an array, after its comma.
    bool begin_value() {
        if (skipping > 0) return false;
        if (skip_next) {
            skip_next = false;
            return false;
        }
        if (!open.empty() && !open.back().object) {
            if (!open.back().first) out += ',';
            open.back().first = false;
        }
        return true;
    }
    bool scalar(std::string_view text) {
        if (begin_value()) out += text;
        return true;
    }
    bool null() override { return scalar("null"); }
    bool boolean(bool yes) override { return scalar(yes ? "true" : "false"); }
    bool number_integer(number_integer_t number) override { return scalar(fmt::format("{}", number)); }
    bool number_unsigned(number_unsigned_t number) override { return scalar(fmt::format("{}", number)); }
    bool number_float(number_float_t, const string_t& text) override { return scalar(text); }
    bool string(string_t& text) override {
        if (begin_value()) foundation::append_json_string(out, text);
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start(bool object) {
        const std::size_t number = object ? objects++ : 0;
        if (!begin_value()) {
            ++skipping;
            return true;
        }
        Open here{object};
        if (object) {
            here.found = found(number);
            if (here.found && here.found->asset()) here.data = asset_data(*here.found);
        }
        open.push_back(std::move(here));
        out += object ? '{' : '[';
        return true;
    }
    bool start_object(std::size_t) override { return start(true); }
    bool start_array(std::size_t) override { return start(false); }

    void member(Open& object, std::string_view name) {
        if (!object.first) out += ',';
        object.first = false;
        foundation::append_json_string(out, name);
        out += ':';
    }
    // A member written in place of the one the document has (the value it
    // had is left out), once.
    void replace(Open& object, bool& wrote, std::string_view name, std::string_view value, bool quoted) {
        skip_next = true;
        if (wrote) return;
        wrote = true;
        member(object, name);
        if (quoted) foundation::append_json_string(out, value);
        else out += value;
    }
    bool key(string_t& name) override {
        if (skipping > 0) return true;
        Open& object = open.back();
        const LottieObject* rewrite = object.found;
        if (rewrite && rewrite->asset() && (name == "u" || name == "e" || name == "p")) {
            if (name == "u") replace(object, object.wrote_u, "u", "", true);
            else if (name == "e") replace(object, object.wrote_e, "e", "1", false);
            else replace(object, object.wrote_p, "p", object.data, true);
        } else if (rewrite && rewrite->composition && (name == "u" || name == "p")) {
            skip_next = true;
        } else if (rewrite && rewrite->font_path && name == "fPath") {
            bool wrote = false;
            replace(object, wrote, "fPath", "", true);
        } else {
            member(object, name);
        }
        return true;
    }
    bool end_object() override {
        if (skipping > 0) {
            --skipping;
            return true;
        }
        Open& object = open.back();
        if (object.found && object.found->asset()) {
            if (!object.wrote_u) member(object, "u"), foundation::append_json_string(out, "");
            if (!object.wrote_e) member(object, "e"), out += '1';
            if (!object.wrote_p) member(object, "p"), foundation::append_json_string(out, object.data);
        }
        out += '}';
        open.pop_back();
        return true;
    }
    bool end_array() override {
        if (skipping > 0) {
            --skipping;
            return true;
        }
        out += ']';
        open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The Lottie as a document written here, or nothing when it isn't a JSON
// object or nests deeper than kMaxJsonDepth.
std::optional<std::string> written_lottie(std::string_view bytes, const fs::path& folder, Gathering& gathering) {
    LottieSurvey survey;
    if (!nlohmann::json::sax_parse(bytes, &survey) || survey.open.size() != 0 || !survey.started) return std::nullopt;
    std::ranges::sort(survey.rewritten, {}, &std::pair<std::size_t, LottieObject>::first);
    // As a Lottie player puts the folder and the asset's "u" and "p" together.
    std::string root = folder.empty() ? std::string("./") : folder.string();
    if (!root.ends_with('/')) root += '/';
    LottieWriter writer(survey.rewritten, root, gathering);
    writer.out.reserve(bytes.size());
    if (!nlohmann::json::sax_parse(bytes, &writer)) return std::nullopt;
    return std::move(writer.out);
}

// ---- the document ----

char first_character(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    for (char c : bytes)
        if (!foundation::is_ascii_blank(c)) return c;
    return '\0';
}

// A gzip stream's contents, within `limit` bytes.
std::optional<std::string> gunzipped(std::string_view bytes, std::size_t limit) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT_MAX));
    std::string out;
    char chunk[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (out.size() > limit) status = Z_MEM_ERROR;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

FileVersion version_of(const struct stat& info) {
    const auto ns = [](const timespec& at) { return std::int64_t(at.tv_sec) * 1'000'000'000 + at.tv_nsec; };
    return FileVersion{info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

FileVersion version_at(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FileVersion{};
    return version_of(info);
}

SelfContained embed_references(std::string bytes, std::string_view kind, const fs::path& folder,
                               Embedding embedding, TextAs text_as) {
    Gathering gathering;
    gathering.embedding = embedding;
    gathering.text_as = text_as;
    // A compressed SVG is unpacked and read like any other, so what it names
    // is judged too (the drawing path refuses it before it comes here).
    const bool compressed = bytes.starts_with("\x1f\x8b") && kind != "lot";
    std::optional<std::string> plain;
    if (compressed) plain = gunzipped(bytes, static_cast<std::size_t>(kMaxVectorFileBytes));
    const std::string_view document = plain ? std::string_view(*plain) : std::string_view(bytes);
    const char first = first_character(document);
    const bool svg = plain || kind == "svg" || (kind.empty() && first == '<');
    const bool lottie = !svg && (kind == "lot" || (kind.empty() && first == '{'));
    std::optional<std::string> written;
    if (compressed && !plain) {
        // Not a stream that unpacks: nothing for the engine.
    } else if (svg) {
        gathering.confine = svg_confine(folder);
        written = written_svg(document, folder, gathering, 0);
    } else if (lottie) {
        written = written_lottie(document, folder, gathering);
    }
    SelfContained out;
    out.left_out = std::move(gathering.left_out);
    out.files = std::move(gathering.files);
    out.bytes = embedding == Embedding::JudgeOnly ? std::move(bytes) : written.value_or(std::string());
    return out;
}

}  // namespace ovrane::thorvg
