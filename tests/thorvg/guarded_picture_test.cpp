// Pictures made to slip a file name past the guard: markup the engine's own
// parser may read differently, names hidden in entities, styles and other
// documents, Lottie assets marked embedded that are paths. On every engine
// present, none may open a file by name (a pipe nobody writes hangs the
// reader; a file outside the picture's folder must not show), and ordinary
// pictures must draw as they did before the guard wrote them anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "foundation/base64.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/engine_fonts.hpp"
#include "thorvg/references.hpp"
#include "thorvg/svg_lengths.hpp"
#include "thorvg/vector_picture.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;
constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};
constexpr Rgba CLEAR{0, 0, 0, 0};

// Far above a 40 x 20 render on a busy machine; an engine waiting on a pipe
// never returns at all.
constexpr std::chrono::milliseconds kDeadline{30000};

class GuardedPicture : public EachVectorEngine {
protected:
    // The bytes drawn by the engine as they are, with no guard between.
    std::vector<std::uint32_t> draw_unguarded(const std::string& bytes, const char* kind, std::uint32_t width,
                                              std::uint32_t height) {
        return draw_unguarded_with(lib(), bytes, kind, width, height);
    }
    static std::vector<std::uint32_t> draw_unguarded_with(const ThorvgLibrary& engine, const std::string& bytes,
                                                          const char* kind, std::uint32_t width,
                                                          std::uint32_t height) {
        std::vector<std::uint32_t> target(static_cast<std::size_t>(width) * height, 0);
        capi::Canvas* canvas = engine.swcanvas_create(capi::OptionDefault);
        EXPECT_EQ(engine.swcanvas_set_target(canvas, target.data(), width, width, height, capi::Abgr8888S),
                  capi::Success);
        capi::Animation* animation = engine.animation_new();
        capi::Paint* picture = engine.animation_get_picture(animation);
        EXPECT_EQ(engine.picture_load_data(picture, bytes.data(), std::uint32_t(bytes.size()), kind, "", true),
                  capi::Success);
        EXPECT_EQ(engine.picture_set_size(picture, float(width), float(height)), capi::Success);
        EXPECT_EQ(engine.canvas_add(canvas, picture), capi::Success);
        EXPECT_EQ(engine.canvas_draw(canvas, true), capi::Success);
        EXPECT_EQ(engine.canvas_sync(canvas), capi::Success);
        EXPECT_EQ(engine.canvas_destroy(canvas), capi::Success);
        EXPECT_EQ(engine.animation_del(animation), capi::Success);
        return target;
    }
    // What our stand-in (librsvg) draws of the bytes as they are, as bytes
    // R, G, B, A.
    static std::vector<std::uint8_t> librsvg_drawing(const std::string& svg, std::uint32_t width,
                                                     std::uint32_t height) {
        const auto& stand_in = loaded_engine(own_library());
        EXPECT_TRUE(stand_in.has_value());
        if (!stand_in) return {};
        const auto words = draw_unguarded_with(*stand_in, svg, "svg", width, height);
        std::vector<std::uint8_t> bytes(words.size() * 4);
        for (std::size_t i = 0; i < words.size(); ++i)
            for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = std::uint8_t(words[i] >> (8 * b));
        return bytes;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, GuardedPicture, ::testing::ValuesIn(vector_engines()), engine_name);

const std::string kSvgOpen = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                             "width='40' height='20'>";
const std::string kRedRight = "<rect x='20' width='20' height='20' fill='#ff0000'/>";

// A Lottie of 40 x 20: an image layer of the asset "img" (8 x 8, scaled to
// fill the left half) and a red solid on the right; `assets` is the JSON
// of the assets array's members.
std::string lottie_with(const std::string& assets, const std::string& extra = "") {
    const std::string transform = "{\"o\":{\"a\":0,\"k\":100},\"r\":{\"a\":0,\"k\":0},\"a\":{\"a\":0,\"k\":[0,0,0]},";
    return "{\"v\":\"5.7.4\",\"fr\":30,\"ip\":0,\"op\":30,\"w\":40,\"h\":20," + extra + "\"assets\":[" + assets +
           "],\"layers\":[{\"ddd\":0,\"ind\":1,\"ty\":2,\"refId\":\"img\",\"ks\":" + transform +
           "\"p\":{\"a\":0,\"k\":[0,0,0]},\"s\":{\"a\":0,\"k\":[250,250,100]}},\"ip\":0,\"op\":30,\"st\":0},"
           "{\"ddd\":0,\"ind\":2,\"ty\":1,\"sc\":\"#ff0000\",\"sw\":20,\"sh\":20,\"ks\":" + transform +
           "\"p\":{\"a\":0,\"k\":[20,0,0]},\"s\":{\"a\":0,\"k\":[100,100,100]}},\"ip\":0,\"op\":30,\"st\":0}]}";
}

// The SVG of 40 x 20 naming `name` for its left half, red on the right.
std::string svg_document(const std::string& name) {
    return kSvgOpen + "<image href='" + name + "' width='20' height='20'/>" + kRedRight + "</svg>";
}

std::string image_asset(const std::string& fields) { return "{\"id\":\"img\",\"w\":8,\"h\":8," + fields + "}"; }

// Every crafted form: what a picture may do to get a name to the engine.
// The left half is where a file opened by name would show; a document that
// isn't well-formed is refused whole, one that is draws its red half.
TEST_P(GuardedPicture, CraftedPicturesNeitherHangNorOpenAFileByName) {
    const fs::path dir = fresh_folder("crafted");
    const fs::path elsewhere = fresh_folder("crafted-elsewhere");
    const fs::path outside = fresh_folder("crafted-outside");
    for (const char* pipe : {"pipe.png", "pipe.svg", "pipe.css", "other.svg"})
        ASSERT_EQ(::mkfifo((dir / pipe).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((elsewhere / "pipe.png").c_str(), 0600), 0);
    fs::copy_file(fixture("green.png"), outside / "green.png");
    const std::string outside_png = (outside / "green.png").string();
    const std::string nested_svg = foundation::base64_encode(
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><image href='pipe.png' width='8' "
        "height='8'/></svg>");

    struct Case {
        const char* what;
        std::string file;
        std::string document;
        bool well_formed = true;
    };
    auto svg = [&](const std::string& body, const std::string& before = "") {
        return before + kSvgOpen + body + kRedRight + "</svg>";
    };
    const std::string image_pipe = "<image href='pipe.png' width='20' height='20'/>";
    const std::vector<Case> cases = {
        // The four that hung the engine before.
        {"an image inside a processing instruction", "a.svg", svg("<?x > " + image_pipe + " ?>")},
        {"an unquoted href", "a.svg", svg("<image href=pipe.png width='20' height='20'/>"), false},
        {"an image inside a declaration", "a.svg", svg("<!x \"" + image_pipe + "\">"), false},
        {"a Lottie asset marked embedded with a path", "a.json",
         lottie_with(image_asset("\"u\":\"\",\"p\":\"pipe.png\",\"e\":1"))},
        // Our own variants.
        {"an xlink:href with character references", "a.svg",
         svg("<image xlink:href='&#112;ipe&#x2e;png' width='20' height='20'/>")},
        {"an image inside a style's CDATA", "a.svg", svg("<style><![CDATA[ " + image_pipe + " ]]></style>")},
        {"an image inside a comment", "a.svg", svg("<!-- " + image_pipe + " -->")},
        {"an image inside a document type", "a.svg", svg("", "<!DOCTYPE svg [<!ENTITY x \"" + image_pipe + "\">]>")},
        {"an href on a pattern", "a.svg",
         svg("<defs><pattern id='p' xlink:href='pipe.png' width='20' height='20'/></defs>"
             "<rect width='20' height='20' fill='url(#p)'/>")},
        {"a use of another file", "a.svg", svg("<use href='other.svg#x'/><use xlink:href='pipe.svg#x'/>")},
        {"CSS naming files", "a.svg",
         svg("<style>@import url(pipe.css); rect.a { fill: url(pipe.png) }</style>"
             "<rect class='a' width='20' height='20' style='fill:url(\"pipe.png\")' fill='url(pipe.svg)'/>")},
        {"an entity of its own that spells the name", "a.svg",
         svg("<image href='&ent;' width='20' height='20'/>", "<!DOCTYPE svg [<!ENTITY ent \"pipe.png\">]>")},
        {"an external entity naming the pipe", "a.svg",
         svg("<text>&ext;</text>",
             "<!DOCTYPE svg [<!ENTITY ext SYSTEM \"pipe.png\">]>")},
        {"an external document type naming the pipe", "a.svg",
         svg(image_pipe, "<!DOCTYPE svg SYSTEM \"pipe.svg\">")},
        {"an SVG inside a data: address that names the pipe", "a.svg",
         svg("<image href='data:image/svg+xml;base64," + nested_svg + "' width='20' height='20'/>")},
        {"a filter image", "a.svg",
         svg("<filter id='f'><feImage href='pipe.png'/></filter><rect width='20' height='20' fill='none' filter='url(#f)'/>")},
        {"an image in another namespace and case", "a.svg",
         svg("<x:image xmlns:x='urn:x' x:href='pipe.png' width='20' height='20'/><IMAGE href='pipe.png'/>")},
        {"an image outside the folder by an absolute path", "a.svg",
         svg("<image href='" + outside_png + "' width='20' height='20'/>")},
        {"an image outside the folder by ..", "a.svg",
         svg("<image href='../crafted-outside/green.png' width='20' height='20'/>")},
        {"a Lottie asset whose \"u\" points elsewhere", "a.json",
         lottie_with(image_asset("\"u\":\"" + elsewhere.string() + "/\",\"p\":\"pipe.png\",\"e\":0"))},
        {"a Lottie asset with a file address", "a.json",
         lottie_with(image_asset("\"u\":\"\",\"p\":\"file://" + (dir / "pipe.png").string() + "\",\"e\":1"))},
        {"a Lottie asset with no \"e\"", "a.json", lottie_with(image_asset("\"u\":\"\",\"p\":\"pipe.png\""))},
        {"a Lottie image asset inside a precomposition", "a.json",
         lottie_with(image_asset("\"u\":\"\",\"p\":\"pipe.png\",\"e\":1") +
                     ",{\"id\":\"comp\",\"layers\":[],\"assets\":[{\"id\":\"deep\",\"w\":8,\"h\":8,\"u\":\"\","
                     "\"p\":\"pipe.png\",\"e\":1}],\"u\":\"\",\"p\":\"pipe.svg\"}")},
        {"a Lottie slot naming a file", "a.json",
         lottie_with(image_asset("\"u\":\"\",\"p\":\"pipe.png\",\"e\":1"),
                     "\"slots\":{\"s\":{\"p\":{\"id\":\"img\",\"w\":8,\"h\":8,\"u\":\"\",\"p\":\"pipe.png\","
                     "\"e\":1}}},")},
        {"a Lottie asset with an SVG naming the pipe", "a.json",
         lottie_with(image_asset("\"u\":\"\",\"p\":\"data:image/svg+xml;base64," + nested_svg + "\",\"e\":1"))},
        {"a Lottie asset outside the folder", "a.json",
         lottie_with(image_asset("\"u\":\"\",\"p\":\"" + outside_png + "\",\"e\":1"))},
    };
    const ThorvgLibrary& library = lib();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path picture = dir / c.file;
        write_text(picture, c.document);
        const auto drawn = render_within(kDeadline, [&library, picture] {
            return render_vector_frame_with(library, picture, 40, 20, 0);
        });
        ASSERT_TRUE(drawn.finished) << "the render hung";
        if (!c.well_formed) {
            EXPECT_FALSE(drawn.pixels.has_value()) << "a picture that isn't well-formed is refused whole";
            continue;
        }
        ASSERT_TRUE(drawn.pixels.has_value());
        EXPECT_TRUE(near(pixel(*drawn.pixels, 40, 30, 10), RED)) << "the rest of the picture";
        // Lottie draws a clear stand-in, SVG nothing, where the file was.
        EXPECT_TRUE(near(pixel(*drawn.pixels, 40, 10, 10), CLEAR));
        // Judging what it names (for the export's notes) opens the same way.
        const auto judged = render_within(kDeadline, [picture]() -> std::optional<std::vector<std::uint8_t>> {
            return std::vector<std::uint8_t>(references_left_out(picture).size());
        });
        ASSERT_TRUE(judged.finished) << "judging the references hung";
    }
    for (const char* pipe : {"pipe.png", "pipe.svg", "pipe.css", "other.svg"}) EXPECT_TRUE(fs::is_fifo(dir / pipe));
}

// A picture's data: addresses and named files carry their media type from
// their bytes, whatever the document or the name says; an SVG among them is
// drawn on each engine, its own names guarded too.
TEST_P(GuardedPicture, NamedAndEmbeddedPicturesShowWithTheirMediaType) {
    const fs::path dir = fresh_folder("media-types");
    fs::copy_file(fixture("green.png"), dir / "green.png");
    fs::copy_file(fixture("green.png"), dir / "green.bin");  // a PNG by its bytes, not its name
    const std::string green_svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                  "<rect width='8' height='8' fill='#00ff00'/></svg>";
    write_text(dir / "green.svg", green_svg);
    // An SVG naming a PNG of its folder: the inner name is embedded too.
    write_text(dir / "inner.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                  "<image href='green.png' width='8' height='8'/></svg>");
    const std::string png = foundation::base64_encode(read_text(fixture("green.png")));
    const std::vector<std::pair<const char*, std::string>> named = {
        {"a PNG file", "green.png"},
        {"a PNG file with another extension", "green.bin"},
        {"an SVG file", "green.svg"},
        {"an SVG file naming a PNG", "inner.svg"},
        {"a PNG data: address without a media type", "data:;base64," + png},
        {"a PNG data: address calling itself a JPEG", "data:image/jpeg;base64," + png},
        {"an SVG data: address percent-encoded", "data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 "
                                                 "width=%228%22 height=%228%22%3E%3Crect width=%228%22 height=%228%22 "
                                                 "fill=%22%2300ff00%22/%3E%3C/svg%3E"},
    };
    for (const auto& [what, name] : named) {
        SCOPED_TRACE(what);
        for (const bool lottie : {false, true}) {
            SCOPED_TRACE(lottie ? "Lottie" : "SVG");
            const fs::path picture = dir / (lottie ? "named.json" : "named.svg");
            write_text(picture, lottie ? lottie_with(image_asset("\"u\":\"\",\"p\":\"" + name + "\",\"e\":0"))
                                       : svg_document(name));
            const auto pixels = render_vector_frame_with(lib(), picture, 40, 20, 0.0f);
            ASSERT_TRUE(pixels.has_value());
            EXPECT_TRUE(near(pixel(*pixels, 40, 30, 10), RED));
            // Our stand-in's Lottie player draws PNG and JPEG assets only.
            const bool shown = !(lottie && GetParam().name == "StandIn" && std::string(what).find("SVG") != std::string::npos);
            EXPECT_TRUE(near(pixel(*pixels, 40, 10, 10), shown ? GREEN : CLEAR)) << "the named picture's ink";
            EXPECT_TRUE(references_left_out(picture).empty());
        }
    }
}

// Ordinary pictures (the fixtures, and the habits of drawing programs:
// metadata in other namespaces, comments, styles, gradients that refer to
// each other, a document type of shorthand entities) draw from the guard's
// document as the engine draws the original, or its plain equivalent.
TEST_P(GuardedPicture, OrdinaryPicturesDrawAsTheOriginal) {
    const fs::path dir = fresh_folder("ordinary");
    struct Case {
        const char* what;
        std::string file;
        std::string document;
        std::string reference{};  // drawn unguarded; empty: the document itself
    };
    const std::string inkscape =
        "<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n<!-- Created with a drawing program -->\n"
        "<svg xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/"
        "sodipodi-0.dtd' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns='http://www.w3.org/2000/svg' width='48' height='24' "
        "viewBox='0 0 48 24' sodipodi:docname='icon.svg' inkscape:version='1.2'>"
        "<sodipodi:namedview id='view' pagecolor='#ffffff'/><metadata><dc:title>icon</dc:title></metadata>"
        "<defs><linearGradient id='base'><stop offset='0' stop-color='#204a87'/><stop offset='1' "
        "stop-color='#729fcf'/></linearGradient><linearGradient id='g' xlink:href='#base' x1='0' y1='0' x2='48' "
        "y2='0' gradientUnits='userSpaceOnUse'/></defs>"
        "<style type='text/css'>.shade { fill: #ce5c00; opacity: 0.5 }</style>"
        "<g inkscape:label='Layer 1' inkscape:groupmode='layer'><rect width='24' height='24' fill='url(#g)'/>"
        "<path class='shade' d='M 24,0 H 48 V 24 Z'/><circle cx='36' cy='18' r='4' style='fill:#4e9a06;"
        "stroke:#000000;stroke-width:1'/></g></svg>";
    const std::string plain_shapes = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                                     "<rect width='20' height='20' style='fill:#336699'/>"
                                     "<rect x='20' width='20' height='20' fill='#ff0000'/></svg>";
    const std::string with_entities = "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
                                      "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' ["
                                      "<!ENTITY ns_svg 'http://www.w3.org/2000/svg'>"
                                      "<!ENTITY st0 'fill:#336699'>]>"
                                      "<svg xmlns='&ns_svg;' width='40' height='20'>"
                                      "<rect width='20' height='20' style='&st0;'/>"
                                      "<rect x='20' width='20' height='20' fill='#ff0000'/></svg>";
    const std::vector<Case> cases = {
        {"bands.svg", "bands.svg", read_text(fixture("bands.svg"))},
        {"viewbox_only.svg", "viewbox_only.svg", read_text(fixture("viewbox_only.svg"))},
        {"frames.json", "frames.json", read_text(fixture("frames.json"))},
        {"one_frame.lot", "one_frame.lot", read_text(fixture("one_frame.lot"))},
        {"a drawing program's icon", "icon.svg", inkscape},
        {"shorthand entities", "entities.svg", with_entities, plain_shapes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path picture = dir / c.file;
        write_text(picture, c.document);
        const bool lottie = !c.file.ends_with(".svg");
        const std::uint32_t width = 48;
        const std::uint32_t height = 24;
        const auto guarded = render_vector_frame_with(lib(), picture, width, height, 0.0f);
        ASSERT_TRUE(guarded.has_value());
        const auto original =
            draw_unguarded(c.reference.empty() ? c.document : c.reference, lottie ? "lot" : "svg", width, height);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < original.size(); ++i) {
            const std::uint32_t word = original[i];
            const Rgba expected{int(word & 0xff), int((word >> 8) & 0xff), int((word >> 16) & 0xff), int(word >> 24)};
            const Rgba actual{(*guarded)[i * 4], (*guarded)[i * 4 + 1], (*guarded)[i * 4 + 2], (*guarded)[i * 4 + 3]};
            if (!near(actual, expected, 1)) ++differing;
        }
        EXPECT_EQ(differing, 0u) << "of " << original.size() << " pixels";
        std::size_t inked = 0;
        for (std::size_t i = 3; i < guarded->size(); i += 4) inked += (*guarded)[i] > 0;
        EXPECT_GT(inked, guarded->size() / 8) << "the picture shows";
    }
}

std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// What the guard hands the engine, whatever it was given: no markup but
// elements, attributes and text, and no Lottie asset with a path.
TEST(PictureGuard, WritesOnlyWhatIsDrawn) {
    const fs::path dir = fresh_folder("written");
    fs::copy_file(fixture("green.png"), dir / "green.png");
    const std::string svg = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY e 'x'>]><!-- note -->"
                            "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><?pi data?>"
                            "<script>alert(1)</script><image href='green.png' width='8' height='8'/>"
                            "<text>&e; &amp; &lt;</text></svg>";
    const auto written = embed_references(svg, "svg", dir);
    EXPECT_TRUE(written.left_out.empty());
    for (const char* gone : {"<?", "<!", "script", "green.png", "&e;"})
        EXPECT_EQ(written.bytes.find(gone), std::string::npos) << gone << " in " << written.bytes;
    EXPECT_NE(written.bytes.find("href=\"data:image/png;base64,iVBOR"), std::string::npos) << written.bytes;
    EXPECT_NE(written.bytes.find("<text>x &amp; &lt;</text>"), std::string::npos) << written.bytes;

    const std::string lottie = lottie_with(image_asset("\"u\":\"\",\"p\":\"green.png\"") + "," +
                                           "{\"id\":\"gone\",\"u\":\"sub/\",\"p\":\"gone.png\",\"e\":1}");
    const auto lottie_written = embed_references(lottie, "lot", dir);
    const auto document = nlohmann::json::parse(lottie_written.bytes);
    ASSERT_EQ(document["assets"].size(), 2u);
    for (const auto& asset : document["assets"]) {
        EXPECT_EQ(asset["e"], 1);
        EXPECT_EQ(asset["u"], "");
        EXPECT_TRUE(asset["p"].get<std::string>().starts_with("data:image/png;base64,")) << asset["p"];
    }
    ASSERT_EQ(lottie_written.left_out.size(), 1u);
    EXPECT_EQ(lottie_written.left_out[0].name, "sub/gone.png");

    // A picture naming itself is followed only so deep.
    write_text(dir / "self.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                 "<image href='self.svg' width='8' height='8'/></svg>");
    const auto self = embed_references(read_text(dir / "self.svg"), "svg", dir);
    ASSERT_EQ(self.left_out.size(), 1u);
    EXPECT_EQ(self.left_out[0].reason, "it is nested too deeply");

    // A compressed SVG is unpacked and written anew like any other.
    const auto compressed = embed_references(gzipped(svg), "svg", dir);
    EXPECT_EQ(compressed.bytes, written.bytes);

    // What doesn't parse gives the engine nothing to read.
    for (const char* broken : {"<svg xmlns='http://www.w3.org/2000/svg'><image href=pipe.png/></svg>", "<svg",
                               "<html/>"})
        EXPECT_EQ(embed_references(broken, "svg", dir).bytes, "") << broken;
    EXPECT_EQ(embed_references("{\"layers\":[", "lot", dir).bytes, "");
}

// An SVG reached through a Lottie keeps to its folder as one read alone
// does: what it names outside is left out, with the same words, on every
// engine.
TEST_P(GuardedPicture, AnSvgInsideALottieKeepsToItsFolder) {
    const fs::path dir = fresh_folder("lottie-svg");
    const fs::path outside = fresh_folder("lottie-svg-outside");
    fs::copy_file(fixture("green.png"), outside / "green.png");
    for (const std::string& name : {(outside / "green.png").string(), std::string("../lottie-svg-outside/green.png")}) {
        SCOPED_TRACE(name);
        const std::string inner = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><image href='" +
                                  name + "' width='8' height='8'/></svg>";
        write_text(dir / "inner.svg", inner);
        const std::vector<std::pair<const char*, std::string>> assets = {
            {"as data:", "data:image/svg+xml;base64," + foundation::base64_encode(inner)},
            {"as a file", "inner.svg"},
        };
        for (const auto& [how, path] : assets) {
            SCOPED_TRACE(how);
            const std::string lottie = lottie_with(image_asset("\"u\":\"\",\"p\":\"" + path + "\",\"e\":0"));
            const auto written = embed_references(lottie, "lot", dir);
            ASSERT_EQ(written.left_out.size(), 1u);
            EXPECT_EQ(written.left_out[0].name, name);
            EXPECT_EQ(written.left_out[0].reason, "it is outside the picture's folder");
            EXPECT_EQ(embed_references(inner, "svg", dir).left_out, written.left_out) << "the rule of an SVG alone";
            write_text(dir / "a.json", lottie);
            const auto pixels = render_vector_frame_with(lib(), dir / "a.json", 40, 20, 0.0f);
            ASSERT_TRUE(pixels.has_value());
            EXPECT_TRUE(near(pixel(*pixels, 40, 30, 10), RED));
            EXPECT_TRUE(near(pixel(*pixels, 40, 10, 10), CLEAR)) << "the outside picture doesn't show";
        }
    }
}

// An SVG's words are drawn on every engine, in the built-in families and in
// the installed font fontconfig picks for a family the picture names: with
// the fonts it was given, or as glyph outlines by one that takes none.
TEST_P(GuardedPicture, SvgTextIsDrawn) {
    const fs::path dir = fresh_folder("svg-text");
    for (const char* family : {"sans-serif", "DejaVu Sans Mono", "serif", "'Some Family Nobody Has', serif"}) {
        SCOPED_TRACE(family);
        write_text(dir / "hello.svg", std::string("<svg xmlns='http://www.w3.org/2000/svg' width='300' height='120'>"
                                                  "<text x='10' y='100' font-size='100' font-family=\"") +
                                          family + "\" fill='#000000'>Hello</text></svg>");
        const auto pixels = render_vector_frame_with(lib(), dir / "hello.svg", 300, 120, 0.0f);
        ASSERT_TRUE(pixels.has_value());
        std::size_t inked = 0;
        for (std::size_t i = 3; i < pixels->size(); i += 4) inked += (*pixels)[i] > 128;
        EXPECT_GT(double(inked) / (300 * 120), 0.04) << "of the text's box inked";
    }
}

struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1;
};

InkBox ink_box(const std::vector<std::uint8_t>& pixels, int width) {
    InkBox box{width, int(pixels.size() / 4 / width), -1, -1};
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
        if (pixels[i * 4 + 3] <= 128) continue;
        const int x = int(i % width), y = int(i / width);
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    return box;
}

// Words written as glyph outlines (what an engine that takes no fonts is
// given) lie where librsvg's own text layout puts the words of the original
// picture, whichever way they are anchored, whatever size, family or anchor
// they have from the elements around them, in whatever unit, and wherever
// spans at any depth move them.
TEST_P(GuardedPicture, SvgTextOutlinesLieWhereTheWordsDo) {
    const fs::path dir = fresh_folder("svg-text-outlines");
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"start", "<text x='20' y='60' font-size='40'>Hello</text>"},
        {"middle", "<text x='200' y='60' font-size='40' text-anchor='middle'>Wavy</text>"},
        {"end, size in a style", "<text x='380' y='60' style='font-size:30px;text-anchor:end'>AVA To</text>"},
        {"span", "<text x='10' y='40' font-size='30'>Ab<tspan x='60' dy='40' font-size='20'>cd</tspan></text>"},
        {"size from a group", "<g font-size='40'><text x='20' y='60'>Hello</text></g>"},
        {"size in points", "<text x='20' y='60' font-size='30pt'>Hello</text>"},
        {"size from a group's style, in em and percent",
         "<g style='font-size:20px'><g><text x='20' y='60' font-size='2em'>He<tspan font-size='150%'>llo</tspan>"
         "</text></g></g>"},
        {"family and anchor from a group",
         "<g font-family='DejaVu Sans Mono' style='text-anchor:middle' font-size='30'><text x='200' y='60'>Wavy"
         "</text></g>"},
        {"nested spans",
         "<text x='20' y='50' font-size='30'>Ab<tspan fill='#0000ff'>c<tspan dy='40' font-size='20'>de<tspan "
         "dx='10' font-size='40'>f</tspan></tspan></tspan>g</text>"},
        {"dx on spans", "<text x='20' y='60' font-size='30'>He<tspan dx='40'>llo</tspan><tspan dx='2em'>!</tspan>"
                        "</text>"},
        {"dx and dy lists", "<text x='20' y='60' font-size='30' dx='5 10 15'>He<tspan dx='30,4' dy='20 5'>llo"
                            "</tspan></text>"},
        {"a span's own anchor",
         "<text x='380' y='50' font-size='30' text-anchor='end'>Ab<tspan x='20' y='100' text-anchor='start'>cd"
         "</tspan></text>"},
        {"positions in units", "<text x='0.25in' y='15mm' font-size='24px'>Units<tspan dx='1em'>far</tspan></text>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='120' "
                                            "font-family='DejaVu Sans'>") +
                                c.text + "</svg>";
        write_text(dir / "words.svg", svg);
        const auto outlined = embed_references(svg, "svg", dir, Embedding::Read, TextAs::Outlines).bytes;
        ASSERT_EQ(outlined.find("<text"), std::string::npos) << outlined;
        write_text(dir / "outlined.svg", outlined);
        const auto expected = librsvg_drawing(svg, 400, 120);
        const auto drawn = render_vector_frame_with(lib(), dir / "words.svg", 400, 120, 0.0f);
        const auto shapes = render_vector_frame_with(lib(), dir / "outlined.svg", 400, 120, 0.0f);
        ASSERT_TRUE(drawn && shapes);
        const InkBox want = ink_box(expected, 400);
        ASSERT_GT(want.right, want.left) << "librsvg draws the words";
        for (const auto& [what, pixels] : {std::pair{"as the engine draws the file", &*drawn},
                                           std::pair{"as outlines", &*shapes}}) {
            SCOPED_TRACE(what);
            const InkBox got = ink_box(*pixels, 400);
            EXPECT_NEAR(got.left, want.left, 3) << outlined;
            EXPECT_NEAR(got.right, want.right, 3);
            EXPECT_NEAR(got.top, want.top, 3);
            EXPECT_NEAR(got.bottom, want.bottom, 3);
            std::size_t inked = 0, wanted = 0;
            for (std::size_t i = 3; i < pixels->size(); i += 4) inked += (*pixels)[i] > 128;
            for (std::size_t i = 3; i < expected.size(); i += 4) wanted += expected[i] > 128;
            EXPECT_NEAR(double(inked), double(wanted), 0.15 * double(wanted)) << "pixels inked";
        }
    }
}

// An SVG that gives one side of its size (or the other as a percentage) and
// a view box has the other side from the view box's shape, and a side in
// points or inches is that many pixels: probed and drawn alike on every
// engine, as librsvg sizes it (rsvg-convert's sizes of these files).
TEST_P(GuardedPicture, SvgSizeFollowsItsUnitsAndViewBox) {
    const fs::path dir = fresh_folder("svg-size");
    struct Case {
        const char* size;
        float width;
        float height;
    };
    const Case cases[] = {
        {"height='100pt' viewBox='0 0 1000 400'", 1000.0f / 3.0f, 400.0f / 3.0f},
        {"width='3in' viewBox='0 0 1000 400'", 288.0f, 115.2f},
        {"width='50%' height='200' viewBox='0 0 1000 400'", 500.0f, 200.0f},
        {"width='30pt' height='1.5cm' viewBox='0 0 1000 400'", 40.0f, 56.6929f},
        {"width='300' height='300px' viewBox='0 0 1000 400'", 300.0f, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + c.size +
                                "><rect width='1000' height='400' fill='#ff0000'/>"
                                "<circle cx='500' cy='200' r='180' fill='#0000ff'/></svg>";
        write_text(dir / "sized.svg", svg);
        const auto info = probe_vector_picture_with(lib(), dir / "sized.svg");
        ASSERT_TRUE(info.has_value());
        EXPECT_NEAR(info->width, c.width, 0.01f);
        EXPECT_NEAR(info->height, c.height, 0.01f);
        // Drawn at its size, it is drawn as librsvg draws it there.
        const auto w = std::uint32_t(std::lround(c.width)), h = std::uint32_t(std::lround(c.height));
        const auto drawn = render_vector_frame_with(lib(), dir / "sized.svg", w, h, 0.0f);
        ASSERT_TRUE(drawn.has_value());
        const auto expected = librsvg_drawing(svg, w, h);
        const InkBox want = ink_box(expected, int(w)), got = ink_box(*drawn, int(w));
        EXPECT_NEAR(got.left, want.left, 2);
        EXPECT_NEAR(got.right, want.right, 2);
        EXPECT_NEAR(got.top, want.top, 2);
        EXPECT_NEAR(got.bottom, want.bottom, 2);
        // The circle is round, in the middle.
        const Rgba blue{0, 0, 255, 255};
        EXPECT_TRUE(near(pixel(*drawn, w, w / 2, h / 2), blue, 8));
        const std::uint32_t r = std::uint32_t(std::min(c.width / 1000.0f, c.height / 400.0f) * 170.0f);
        EXPECT_TRUE(near(pixel(*drawn, w, w / 2 + r, h / 2), blue, 8)) << "across";
        EXPECT_TRUE(near(pixel(*drawn, w, w / 2, h / 2 + r), blue, 8)) << "down";
    }
}

// Lengths and font sizes as an SVG writes them, in pixels: units, lists,
// signs and exponents, sizes relative to the parent's, and what is none.
TEST(PictureGuard, SvgLengthsInPixels) {
    struct Case {
        const char* value;
        std::optional<double> length;     // with a font size of 10
        std::optional<double> font_size;  // with a parent's size of 10
    };
    const Case cases[] = {
        {"12", 12, 12},          {" 12px ", 12, 12},      {"30pt", 40, 40},        {"1pc", 16, 16},
        {"1in", 96, 96},         {"2.54cm", 96, 96},      {"25.4mm", 96, 96},      {"101.6Q", 96, 96},
        {"1.5em", 15, 15},       {"2ex", 10, 10},         {"150%", std::nullopt, 15},
        {"10 20", 10, 10},       {"10,20", 10, 10},       {"+5", 5, 5},            {"-5", -5, std::nullopt},
        {"1e1px", 10, 10},       {"1e1em", 100, 100},     {".5in", 48, 48},        {"medium", std::nullopt, 16},
        {"x-large", std::nullopt, 16 * 1.44}, {"larger", std::nullopt, 12}, {"inherit", std::nullopt, 10},
        {"", std::nullopt, std::nullopt}, {"12furlongs", std::nullopt, std::nullopt}, {"px", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt}, {"nan", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto length = svg_length(c.value, 10.0);
        ASSERT_EQ(length.has_value(), c.length.has_value());
        if (length) {
            EXPECT_NEAR(*length, *c.length, 1e-9);
        }
        const auto size = svg_font_size(c.value, 10.0);
        ASSERT_EQ(size.has_value(), c.font_size.has_value());
        if (size) {
            EXPECT_NEAR(*size, *c.font_size, 1e-9);
        }
    }
}

// The families a picture's text names, as its attributes and styles give them.
TEST(PictureGuard, FontFamiliesOfAPicture) {
    EXPECT_EQ(svg_font_families("<svg><text font-family=\"'Open Sans', Arial,sans-serif\">a</text>"
                                "<text style=\"fill:red;font-family: &quot;x&quot; ;font-size:3\">b</text>"
                                "<style>text { FONT-FAMILY: \"Noto Serif\", serif }</style>"
                                "<text font-family='Arial'/></svg>"),
              (std::vector<std::string>{"Open Sans", "Arial", "sans-serif", "x", "Noto Serif", "serif"}));
    EXPECT_TRUE(svg_font_families("<svg><rect fill='red'/><text>font-family</text></svg>").empty());
    // A style sheet's form feed separates as a space does.
    EXPECT_EQ(svg_font_families("<svg><style>text{font-family:\f'Noto Serif'\f,\fserif}</style></svg>"),
              (std::vector<std::string>{"Noto Serif", "serif"}));
}

// The smallest PNG of that size an engine would decode whole: a header
// saying so, then one row of data (the guard reads no further).
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    std::string png = read_text(fixture("green.png"));
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    return png;
}

// A raster picture inside a picture is decoded whole by every engine, so one
// claiming more pixels than a picture may take is left out before an engine
// sees it; its size is read from its header, for each format.
TEST(PictureGuard, PicturesTooLargeToDrawAreLeftOut) {
    const fs::path dir = fresh_folder("large");
    auto gif = [](std::uint16_t w, std::uint16_t h) {
        std::string out = "GIF89a";
        out += {char(w & 0xff), char(w >> 8), char(h & 0xff), char(h >> 8)};
        return out + std::string("\x80\x00\x00", 3);
    };
    auto jpeg = [](std::uint16_t w, std::uint16_t h) {
        // A start, an APP0 segment, then a baseline frame header.
        std::string out("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08", 13);
        out += {char(h >> 8), char(h & 0xff), char(w >> 8), char(w & 0xff)};
        return out + std::string("\x01\x01\x11\x00", 4);
    };
    auto webp = [](std::uint32_t w, std::uint32_t h) {
        std::string out = "RIFF";
        out += std::string("\x20\x00\x00\x00", 4) + "WEBPVP8X" + std::string("\x0A\x00\x00\x00\x00\x00\x00\x00", 8);
        for (const std::uint32_t side : {w - 1, h - 1}) out += {char(side & 0xff), char((side >> 8) & 0xff), char(side >> 16)};
        return out;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a PNG of 20000 x 20000", png_claiming(20000, 20000), false},
        {"a PNG of 8192 x 4096", png_claiming(8192, 4096), true},
        {"a PNG of 65536 x 1", png_claiming(65536, 1), true},
        {"a PNG of 8193 x 4096", png_claiming(8193, 4096), false},
        {"a GIF of 60000 x 60000", gif(60000, 60000), false},
        {"a GIF of 100 x 100", gif(100, 100), true},
        {"a JPEG of 30000 x 20000", jpeg(30000, 20000), false},
        {"a JPEG of 3000 x 2000", jpeg(3000, 2000), true},
        {"a WebP of 16383 x 16383", webp(16383, 16383), false},
        {"a WebP of 640 x 480", webp(640, 480), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(dir / "pic.bin", c.bytes);
        for (const bool lottie : {false, true}) {
            SCOPED_TRACE(lottie ? "Lottie" : "SVG");
            const std::string document = lottie ? lottie_with(image_asset("\"u\":\"\",\"p\":\"pic.bin\",\"e\":0"))
                                                : svg_document("pic.bin");
            const auto written = embed_references(document, lottie ? "lot" : "svg", dir);
            const auto judged = embed_references(document, lottie ? "lot" : "svg", dir, Embedding::JudgeOnly);
            EXPECT_EQ(judged.left_out, written.left_out) << "the export's notes say what drawing leaves out";
            if (c.kept) {
                EXPECT_TRUE(written.left_out.empty());
                EXPECT_NE(written.bytes.find(foundation::base64_encode(c.bytes)), std::string::npos);
            } else {
                ASSERT_EQ(written.left_out.size(), 1u);
                EXPECT_EQ(written.left_out[0].name, "pic.bin");
                EXPECT_TRUE(written.left_out[0].reason.starts_with("it is larger than a picture inside a picture may be"))
                    << written.left_out[0].reason;
                EXPECT_EQ(written.bytes.find(foundation::base64_encode(c.bytes)), std::string::npos);
            }
        }
    }
    // Many pictures each within the bound, but more than a document may hold
    // decoded in all.
    write_text(dir / "big.png", png_claiming(8192, 4096));
    std::string many = kSvgOpen;
    for (int i = 0; i < 3; ++i) many += "<image href='big.png' width='20' height='20'/>";
    const auto written = embed_references(many + "</svg>", "svg", dir);
    ASSERT_EQ(written.left_out.size(), 1u);
    EXPECT_EQ(written.left_out[0].reason, "the pictures before it take all the pixels a picture may hold");
}

// What the guard writes of an SVG, each rule on its own: the elements that
// load a picture, the entities it expands, the data: addresses it reads and
// the styles that load from elsewhere.
TEST(PictureGuard, SvgRulesEachHold) {
    const fs::path dir = fresh_folder("svg-rules");
    fs::copy_file(fixture("green.png"), dir / "green.png");
    const std::string png = read_text(fixture("green.png"));
    auto svg = [&](const std::string& body, const std::string& before = "") {
        return before + kSvgOpen + body + "</svg>";
    };

    // A filter's picture is a picture the guard embeds, like an image's.
    const auto filter = embed_references(
        svg("<filter id='f'><feImage href='green.png'/></filter><rect width='8' height='8' filter='url(#f)'/>"), "svg",
        dir);
    EXPECT_TRUE(filter.left_out.empty());
    EXPECT_NE(filter.bytes.find("<feImage href=\"data:image/png;base64,"), std::string::npos) << filter.bytes;
    EXPECT_NE(filter.bytes.find("filter=\"url(#f)\""), std::string::npos) << "a part of the picture stays";

    // Entities holding markup or other entities add nothing.
    const auto markup = embed_references(
        svg("<text>&m;|&n;</text>", "<!DOCTYPE svg [<!ENTITY a 'aaaa'><!ENTITY m \"<rect width='8' height='8'/>\">"
                                    "<!ENTITY n '&a;&a;'>]>"),
        "svg", dir);
    EXPECT_NE(markup.bytes.find("<text>|</text>"), std::string::npos) << markup.bytes;

    // Plain entities expand up to 1 MiB in all.
    const std::string block(300 * 1024, 'x');
    const auto grown = embed_references(
        svg("<text>&b;&b;&b;&b;&b;</text>", "<!DOCTYPE svg [<!ENTITY b '" + block + "'>]>"), "svg", dir);
    EXPECT_GE(grown.bytes.size(), 3 * block.size());
    EXPECT_LT(grown.bytes.size(), 4 * block.size()) << "the expansion stops at its limit";

    // Base64 that lost its padding is read; the media type is the bytes'.
    std::string padded_png = png + std::string((3 - png.size() % 3) % 3 + 1, '\0');  // its Base64 ends in "="
    std::string base64 = foundation::base64_encode(padded_png);
    ASSERT_TRUE(base64.ends_with('='));
    while (base64.ends_with('=')) base64.pop_back();
    const auto unpadded = embed_references(svg("<image href='data:image/jpeg;base64," + base64 + "'/>"), "svg", dir);
    EXPECT_TRUE(unpadded.left_out.empty());
    EXPECT_NE(unpadded.bytes.find("href=\"data:image/png;base64," + foundation::base64_encode(padded_png) + "\""),
              std::string::npos);
    const auto named = embed_references(svg("<image href='green.png'/>"), "svg", dir);
    EXPECT_NE(named.bytes.find("href=\"data:image/png;base64,"), std::string::npos);

    // Styles name no file: url() of another file becomes none, @import goes.
    const auto styled = embed_references(
        svg("<style>@import url(green.css); rect { fill: url(green.png) }</style>"
            "<rect style='fill:url(\"green.png\")' fill='url(green.png#x)' stroke='url(#own)'/>"),
        "svg", dir);
    for (const char* gone : {"green", "@import"}) EXPECT_EQ(styled.bytes.find(gone), std::string::npos) << styled.bytes;
    EXPECT_NE(styled.bytes.find("rect { fill: none }"), std::string::npos) << styled.bytes;
    EXPECT_NE(styled.bytes.find("style=\"fill:none\""), std::string::npos) << styled.bytes;
    EXPECT_NE(styled.bytes.find("stroke=\"url(#own)\""), std::string::npos) << styled.bytes;
}

// What the guard writes of a Lottie: the same document, keys in their order
// and numbers as written, with only its paths rewritten; a font named by
// path loses the path; a document nested past any real one is refused.
TEST(PictureGuard, LottieRulesEachHold) {
    const fs::path dir = fresh_folder("lottie-rules");
    // "ty" comes first in a layer and a shape, before what it types; keys
    // in no order a sorted writer would keep.
    const std::string plain =
        R"({"v":"5.7.4","fr":29.97,"ip":0,"op":60,"w":40,"h":20,"nm":"plain","ddd":0,"assets":[],)"
        R"("layers":[{"ty":4,"nm":"shape","ind":1,"ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[20,10,0]}},)"
        R"("shapes":[{"ty":"rc","s":{"a":0,"k":[40,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)"
        R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}],"ip":0,"op":60,"st":0,"bm":0,)"
        R"("e":1.0e0,"x":-0.5,"big":18446744073709551615,"neg":-9007199254740993,"t":"\u00e9\"\\\n","n":null,"b":[true,false]}]})";
    const auto written = embed_references(plain, "lot", dir);
    EXPECT_TRUE(written.left_out.empty());
    EXPECT_EQ(nlohmann::ordered_json::parse(written.bytes), nlohmann::ordered_json::parse(plain));
    EXPECT_NE(written.bytes.find(R"({"ty":4,"nm":"shape")"), std::string::npos) << written.bytes;
    EXPECT_NE(written.bytes.find(R"({"ty":"rc","s":)"), std::string::npos) << written.bytes;
    EXPECT_NE(written.bytes.find(R"("fr":29.97,)"), std::string::npos) << "numbers as written";
    EXPECT_NE(written.bytes.find(R"("e":1.0e0,)"), std::string::npos) << "numbers as written";

    // A font file named by path.
    const std::string fonts = lottie_with(
        "", R"("fonts":{"list":[{"fName":"Sans","fFamily":"Sans","fStyle":"Regular","fPath":"/etc/passwd","origin":3}]},)");
    const auto fonts_written = nlohmann::ordered_json::parse(embed_references(fonts, "lot", dir).bytes);
    EXPECT_EQ(fonts_written["fonts"]["list"][0]["fPath"], "");
    EXPECT_EQ(fonts_written["fonts"]["list"][0]["fName"], "Sans");

    // An asset's path given twice, the last as a reader takes it: one "p",
    // the picture or a clear one, in the first one's place.
    fs::copy_file(fixture("green.png"), dir / "green.png");
    const auto twice = nlohmann::ordered_json::parse(
        embed_references(lottie_with(R"({"id":"img","p":"gone.png","w":8,"u":"","p":"green.png","h":8})"), "lot", dir)
            .bytes);
    const auto& asset = twice["assets"][0];
    EXPECT_EQ(asset.size(), 6u) << asset.dump();
    EXPECT_EQ(std::next(asset.begin())->get<std::string>().substr(0, 22), "data:image/png;base64,") << asset.dump();
    EXPECT_EQ(asset["e"], 1);

    // Nested past any real animation: refused whole, not walked, on a file
    // of a few megabytes.
    const std::size_t levels = 1'000'000;
    const std::string deep = R"({"fr":30,"layers":[],"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    EXPECT_EQ(embed_references(deep, "lot", dir).bytes, "");
    const std::string shallow = R"({"fr":30,"layers":[],"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(embed_references(shallow, "lot", dir).bytes, shallow);
    write_text(dir / "deep.json", deep);
    EXPECT_TRUE(is_vector_picture(dir / "deep.json")) << "told by its top level alone";
}

}  // namespace
}  // namespace ovrane::thorvg
