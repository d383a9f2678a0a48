#pragma once
// The painting context: font families and text layout, the glyph atlas, the
// texture manager, and the shapes painted in the current pass. One context
// serves one painting thread at a time (the editor's, or one export's);
// handles of it may be shared, and every call takes the context's lock.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "paint/shapes.hpp"
#include "paint/tessellate.hpp"
#include "paint/text.hpp"
#include "paint/texture.hpp"

namespace ovrane::paint {

// One line of a text laid out without wrapping: where its row stands in the
// galley of the whole text.
struct LineBox {
    std::uint32_t start = 0;  // its bytes in the text, the line break left out
    std::uint32_t end = 0;
    float top = 0.0f;
    float height = 0.0f;
    float ascent = 0.0f;
    float left = 0.0f;
    float width = 0.0f;
};

// Texts past this many bytes are measured, and painted, a line at a time;
// a line past it, a piece of at most this many bytes at a time.
inline constexpr std::size_t LONG_TEXT_BYTES = 16 * 1024;

// A stretch of a line too long to lay out whole, laid out alone: the pieces
// of a line stand side by side in reading order, each cut after white space
// where it can be (else between characters), so that the words of a piece
// are shaped and ordered as in the whole line.
struct LinePiece {
    std::uint32_t line = 0;  // its line's index
    std::uint32_t start = 0;  // its bytes in the text
    std::uint32_t end = 0;
    float x = 0.0f;  // its left edge from its line's left edge
    float width = 0.0f;
};

struct MeasuredLines {
    Vec2 size;  // widest row, sum of row heights
    std::vector<LineBox> lines;
    // Only for lines longer than LONG_TEXT_BYTES, in the order of their
    // lines and, within a line, of their bytes.
    std::vector<LinePiece> pieces;

    // The pieces of the line at `index` (none when it was laid out whole).
    std::span<const LinePiece> pieces_of(std::size_t index) const;
};

class FontSet;
class Painter;

// Takes, in drawing order, shapes a pass has recorded so far; called on the
// painting thread, the context's lock not held.
using SliceSink = std::function<void(std::vector<ClippedShape> shapes)>;

struct RawInput {
    Rect screen_rect = Rect::from_min_size({0.0f, 0.0f}, {1920.0f, 1080.0f});
    float pixels_per_point = 1.0f;
    // The largest texture the consumer takes; the glyph atlas grows no taller.
    std::uint32_t max_texture_side = 8192;
};

// When both are set, a pass whose recorded shapes would take more than
// `bytes` (with the triangles they become, as `recorded_bytes` reckons)
// hands them to `sink` and goes on with none, so that a crowded pass never
// holds all its shapes at once. Shapes are only handed over while the pass
// has painted into one layer of the background order, which every other
// layer is drawn over.
struct PassSlices {
    std::size_t bytes = 0;
    SliceSink sink;
};

// About what a recorded shape takes, with the triangles it is tessellated
// into at `pixels_per_point`.
std::size_t recorded_bytes(const Shape& shape, float pixels_per_point);

// What decides how a text shape already tessellated looks: the installed
// families and where the glyph atlas holds its glyphs. Primitives kept from an
// earlier pass are good as long as this compares equal.
struct TextVersion {
    std::uint64_t families = 0;
    std::uint64_t atlas_generation = 0;
    std::size_t atlas_width = 0;
    std::size_t atlas_height = 0;
    bool operator==(const TextVersion&) const = default;
};

struct FullOutput {
    std::vector<ClippedShape> shapes;  // in drawing order
    float pixels_per_point = 1.0f;
    TexturesDelta textures_delta;
};

class PaintContext {
public:
    explicit PaintContext(std::uint32_t max_texture_side = 8192);
    ~PaintContext();
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;

    static std::shared_ptr<PaintContext> create(std::uint32_t max_texture_side = 8192);

    // One painting pass: the screen rectangle and pixels per point are taken
    // from input, paint is called (painters record shapes), and the shapes and
    // the texture changes since the last pass come back.
    FullOutput run(const RawInput& input, const std::function<void(PaintContext&)>& paint,
                   const PassSlices& slices = {});
    Rect screen_rect() const;
    float pixels_per_point() const;
    // A painter on a layer, clipped to the screen rectangle.
    Painter layer_painter(LayerId layer);

    // Called by painters; text shapes get their glyphs rasterised here, so that
    // the pass's texture changes carry them.
    void add_shape(LayerId layer, const Rect& clip, Shape shape);

    // Text layout (cached between passes: the same job answers the same galley).
    std::shared_ptr<const Galley> layout_text(LayoutJob job);
    std::shared_ptr<const Galley> layout_no_wrap(std::string text, FontId font, Color32 color);
    std::shared_ptr<const Galley> layout_wrapped(std::string text, FontId font, Color32 color, float wrap_width);
    // The size of the galley `layout_no_wrap` gives, for measuring: a long
    // text is laid out a line at a time (`measure_lines_no_wrap`).
    Vec2 text_size_no_wrap(std::string_view text, const FontId& font);
    // The rows `layout_no_wrap` would give, without their glyphs: the text
    // is laid out a line at a time, and a long line a piece at a time, so
    // that all its glyphs are never held at once (a galley keeps tens of
    // bytes per character). Kept for a few texts.
    std::shared_ptr<const MeasuredLines> measure_lines_no_wrap(std::string_view text, const FontId& font);
    float row_height(const FontId& font);
    TextVersion text_version() const;

    // Installs a family from font file bytes (TrueType or OpenType); later
    // layouts in that family use it, falling back to the proportional fonts.
    std::expected<void, std::string> add_font_family(const std::string& name, std::vector<std::uint8_t> bytes);
    bool has_font_family(const std::string& name) const;

    // The texture changes since the pass began or since this was last
    // called, with every glyph of `shapes` placed in the atlas first: what a
    // consumer uploads before drawing a slice of the pass.
    TexturesDelta take_textures_delta(const std::vector<ClippedShape>& shapes);

    TextureHandle load_texture(std::string name, ImageData image, TextureOptions options);
    std::optional<TextureMeta> texture_meta(TextureId id) const;
    const std::shared_ptr<TextureManager>& textures() const { return textures_; }

    // Shapes into clipped triangle meshes at a pixels-per-point value.
    std::vector<ClippedPrimitive> tessellate(const std::vector<ClippedShape>& shapes, float pixels_per_point);

    // A copy of the glyph atlas (the texture under TextureId::font()).
    FontImage font_atlas_image() const;

    // Asks the owner to paint again (from any thread).
    void request_repaint();
    void set_repaint_callback(std::function<void()> callback);

private:
    struct CachedGalley {
        std::shared_ptr<const Galley> galley;
        std::uint64_t last_used = 0;
    };
    struct MeasuredText {
        std::size_t hash = 0;  // of the text and its font
        std::size_t bytes = 0;
        std::shared_ptr<const MeasuredLines> lines;
        std::uint64_t last_used = 0;
    };
    struct Layer {
        LayerId id;
        std::vector<ClippedShape> shapes;
    };

    void prepare_glyphs(const Galley& galley, float pixels_per_point);
    // Every glyph of the shapes' texts in the atlas at once (the atlas is
    // emptied and filled again when they did not all fit beside the rest).
    void place_glyphs(const std::vector<ClippedShape>& shapes, float pixels_per_point);
    void flush_atlas_delta();

    mutable std::mutex mutex_;
    std::unique_ptr<FontSet> fonts_;
    std::shared_ptr<TextureManager> textures_;
    RawInput input_;
    std::vector<Layer> layers_;
    PassSlices slices_;               // of the pass being painted
    std::size_t recorded_bytes_ = 0;  // of the shapes in layers_
    std::unordered_multimap<std::size_t, CachedGalley> galleys_;
    std::vector<MeasuredText> measured_;  // long texts' sizes, the latest last
    std::uint64_t pass_ = 0;
    std::uint64_t families_added_ = 0;
    std::function<void()> repaint_;
};

}  // namespace ovrane::paint
