// Pictures made to slip a file name past the guard: markup the engine's own
// parser may read differently, names hidden in entities, styles and other
// documents, Lottie assets marked embedded that are paths. On every engine
// present, none may open a file by name (a pipe nobody writes hangs the
// reader; a file outside the picture's folder must not show), and ordinary
// pictures must draw as they did before the guard wrote them anew.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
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
#include "thorvg/references.hpp"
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
        std::vector<std::uint32_t> target(static_cast<std::size_t>(width) * height, 0);
        capi::Canvas* canvas = lib().swcanvas_create(capi::OptionDefault);
        EXPECT_EQ(lib().swcanvas_set_target(canvas, target.data(), width, width, height, capi::Abgr8888S),
                  capi::Success);
        capi::Animation* animation = lib().animation_new();
        capi::Paint* picture = lib().animation_get_picture(animation);
        EXPECT_EQ(lib().picture_load_data(picture, bytes.data(), std::uint32_t(bytes.size()), kind, "", true),
                  capi::Success);
        EXPECT_EQ(lib().picture_set_size(picture, float(width), float(height)), capi::Success);
        EXPECT_EQ(lib().canvas_add(canvas, picture), capi::Success);
        EXPECT_EQ(lib().canvas_draw(canvas, true), capi::Success);
        EXPECT_EQ(lib().canvas_sync(canvas), capi::Success);
        EXPECT_EQ(lib().canvas_destroy(canvas), capi::Success);
        EXPECT_EQ(lib().animation_del(animation), capi::Success);
        return target;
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

}  // namespace
}  // namespace ovrane::thorvg
