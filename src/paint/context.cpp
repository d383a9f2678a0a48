#include "paint/context.hpp"

#include <algorithm>
#include <bit>
#include <numbers>

#include "foundation/unicode.hpp"
#include "paint/bidi.hpp"
#include "paint/fonts.hpp"
#include "paint/painter.hpp"

namespace ovrane::paint {

namespace {

constexpr std::size_t GALLEY_CACHE_LIMIT = 4096;
constexpr std::size_t MEASURED_LIMIT = 16;

void hash_mix(std::size_t& h, std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

std::size_t hash_job(const LayoutJob& job) {
    std::size_t h = std::hash<std::string>{}(job.text);
    for (const LayoutSection& s : job.sections) {
        hash_mix(h, s.byte_start);
        hash_mix(h, s.byte_end);
        hash_mix(h, std::bit_cast<std::uint32_t>(s.format.font.size));
        hash_mix(h, std::size_t(s.format.font.family.kind));
        hash_mix(h, std::hash<std::string>{}(s.format.font.family.name));
        hash_mix(h, s.format.color.to_word());
    }
    hash_mix(h, std::bit_cast<std::uint32_t>(job.wrap_width));
    hash_mix(h, std::size_t(job.halign));
    return h;
}

// Where the piece of a long line that starts at `from` ends: after the last
// white space within LONG_TEXT_BYTES that leaves it at least half that long,
// else before the last character there that begins a letter of its own (not
// a mark or joiner belonging to the one before it).
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t end) {
    if (end - from <= LONG_TEXT_BYTES) return end;
    const std::size_t limit = from + LONG_TEXT_BYTES;
    std::size_t after_space = 0;
    std::size_t letter = 0;
    for (std::size_t pos = from; pos < limit;) {
        const std::size_t start = pos;
        const char32_t c = foundation::decode_utf8(text, pos);
        if (pos > limit) break;
        if (start > from && !joins_previous(c)) letter = start;
        if (foundation::is_white_space(c)) after_space = pos;
    }
    if (after_space >= from + LONG_TEXT_BYTES / 2) return after_space;
    if (letter > from) return letter;
    // Nothing but one letter and its marks: cut at a character.
    std::size_t cut = limit;
    while (cut > from + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::span<const LinePiece> MeasuredLines::pieces_of(std::size_t index) const {
    const auto [lo, hi] = std::ranges::equal_range(pieces, std::uint32_t(index), {}, &LinePiece::line);
    return {lo, hi};
}

std::size_t recorded_bytes(const Shape& shape, float pixels_per_point) {
    // A vertex and an index of a triangle list.
    constexpr std::size_t VERTEX = sizeof(Vertex);
    constexpr std::size_t INDEX = sizeof(std::uint32_t);
    // A stroked and filled outline: four vertices and eighteen indices of
    // its stroke per point, two and about nine of its fill, and the point.
    constexpr std::size_t PATH_POINT = sizeof(Pos2) + 6 * VERTEX + 27 * INDEX;
    constexpr std::size_t GLYPH = 4 * VERTEX + 6 * INDEX;
    std::size_t bytes = sizeof(ClippedShape);
    if (const auto* path = std::get_if<PathShape>(&shape)) {
        bytes += path->points.size() * PATH_POINT;
    } else if (const auto* mesh = std::get_if<Mesh>(&shape)) {
        // The recorded mesh and its copy in the primitive.
        bytes += 2 * (mesh->vertices.size() * VERTEX + mesh->indices.size() * INDEX);
    } else if (const auto* text = std::get_if<TextShape>(&shape)) {
        if (text->galley)
            for (const Row& row : text->galley->rows) bytes += row.glyphs.size() * GLYPH;
    } else if (const auto* circle = std::get_if<CircleShape>(&shape)) {
        const int points = arc_segments(circle->radius * pixels_per_point, 2.0f * std::numbers::pi_v<float>);
        bytes += std::size_t(std::max(points, 8)) * PATH_POINT;
    } else if (const auto* rect = std::get_if<RectShape>(&shape)) {
        const Rounding& r = rect->rounding;
        const float corner = float(std::max({r.nw, r.ne, r.sw, r.se}));
        const int points = 4 * (arc_segments(corner * pixels_per_point, 0.5f * std::numbers::pi_v<float>) + 1);
        bytes += std::size_t(points) * PATH_POINT;
    } else {
        bytes += 4 * PATH_POINT;
    }
    return bytes;
}

PaintContext::PaintContext(std::uint32_t max_texture_side)
    : fonts_(std::make_unique<FontSet>(max_texture_side)), textures_(std::make_shared<TextureManager>()) {
    input_.max_texture_side = max_texture_side;
}

PaintContext::~PaintContext() = default;

std::shared_ptr<PaintContext> PaintContext::create(std::uint32_t max_texture_side) {
    return std::make_shared<PaintContext>(max_texture_side);
}

FullOutput PaintContext::run(const RawInput& input, const std::function<void(PaintContext&)>& paint,
                             const PassSlices& slices) {
    {
        std::lock_guard lock(mutex_);
        input_.screen_rect = input.screen_rect;
        input_.pixels_per_point = input.pixels_per_point > 0.0f ? input.pixels_per_point : 1.0f;
        if (input.max_texture_side != input_.max_texture_side) {
            input_.max_texture_side = input.max_texture_side;
            fonts_->set_max_texture_side(input.max_texture_side);
        }
        slices_ = slices;
        layers_.clear();
        recorded_bytes_ = 0;
        ++pass_;
    }
    try {
        if (paint) paint(*this);
    } catch (...) {
        // The sink may hold the caller's locals: never called once its pass is gone.
        std::lock_guard lock(mutex_);
        slices_ = {};
        throw;
    }
    FullOutput out;
    std::lock_guard lock(mutex_);
    std::stable_sort(layers_.begin(), layers_.end(),
                     [](const Layer& a, const Layer& b) { return a.id.order < b.id.order; });
    for (Layer& layer : layers_) {
        for (ClippedShape& s : layer.shapes) out.shapes.push_back(std::move(s));
    }
    layers_.clear();
    recorded_bytes_ = 0;
    slices_ = {};
    out.pixels_per_point = input_.pixels_per_point;
    // A glyph that finds the atlas full has it emptied for the glyphs after
    // it, which drops those this pass placed before: they are placed again
    // here, so that the pass's texture changes hold every glyph its shapes
    // use, where tessellating them will look. (Without this the consumer
    // would draw this pass from an atlas that has them elsewhere or not at
    // all, and whether it does would depend on what the context met before.)
    place_glyphs(out.shapes, out.pixels_per_point);
    flush_atlas_delta();
    out.textures_delta = textures_->take_delta();
    // Galleys not asked for in this pass or the one before are forgotten.
    std::erase_if(galleys_, [this](const auto& e) { return e.second.last_used + 1 < pass_; });
    return out;
}

Rect PaintContext::screen_rect() const {
    std::lock_guard lock(mutex_);
    return input_.screen_rect;
}

float PaintContext::pixels_per_point() const {
    std::lock_guard lock(mutex_);
    return input_.pixels_per_point;
}

Painter PaintContext::layer_painter(LayerId layer) { return Painter(*this, layer, screen_rect()); }

void PaintContext::add_shape(LayerId layer, const Rect& clip, Shape shape) {
    std::unique_lock lock(mutex_);
    if (const auto* text = std::get_if<TextShape>(&shape); text && text->galley) {
        prepare_glyphs(*text->galley, input_.pixels_per_point);
    }
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id == layer; });
    if (it == layers_.end()) {
        layers_.push_back({layer, {}});
        it = layers_.end() - 1;
    }
    if (slices_.bytes > 0) recorded_bytes_ += recorded_bytes(shape, input_.pixels_per_point);
    it->shapes.push_back({clip, std::move(shape)});
    // Later layers are drawn over the lowest one, so its shapes may go first.
    if (slices_.bytes == 0 || !slices_.sink || recorded_bytes_ <= slices_.bytes || layers_.size() != 1 ||
        layers_.front().id.order != Order::Background)
        return;
    std::vector<ClippedShape> slice = std::move(layers_.front().shapes);
    layers_.front().shapes = {};
    recorded_bytes_ = 0;
    const SliceSink sink = slices_.sink;
    lock.unlock();
    sink(std::move(slice));
}

TexturesDelta PaintContext::take_textures_delta(const std::vector<ClippedShape>& shapes) {
    std::lock_guard lock(mutex_);
    place_glyphs(shapes, input_.pixels_per_point);
    flush_atlas_delta();
    return textures_->take_delta();
}

void PaintContext::prepare_glyphs(const Galley& galley, float pixels_per_point) {
    for (const Row& row : galley.rows) {
        for (const Glyph& g : row.glyphs) {
            if (g.visible) fonts_->glyph(g.face, g.glyph_index, g.font_size * pixels_per_point);
        }
    }
}

void PaintContext::place_glyphs(const std::vector<ClippedShape>& shapes, float pixels_per_point) {
    // Twice at most: when the atlas runs full it is emptied once and the
    // second round places all of them; what does not fit an empty atlas is
    // left out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t generation = fonts_->atlas().generation;
        for (const ClippedShape& s : shapes) {
            if (const auto* text = std::get_if<TextShape>(&s.shape); text && text->galley) {
                prepare_glyphs(*text->galley, pixels_per_point);
            }
        }
        if (fonts_->atlas().generation == generation && !fonts_->atlas_full()) break;
    }
}

std::shared_ptr<const Galley> PaintContext::layout_text(LayoutJob job) {
    std::lock_guard lock(mutex_);
    std::size_t h = hash_job(job);
    auto [lo, hi] = galleys_.equal_range(h);
    for (auto it = lo; it != hi; ++it) {
        if (it->second.galley->job == job) {
            it->second.last_used = pass_;
            return it->second.galley;
        }
    }
    auto galley = std::make_shared<const Galley>(fonts_->layout(std::move(job)));
    if (galleys_.size() >= GALLEY_CACHE_LIMIT) {
        std::erase_if(galleys_, [this](const auto& e) { return e.second.last_used < pass_; });
        if (galleys_.size() >= GALLEY_CACHE_LIMIT) galleys_.clear();
    }
    galleys_.emplace(h, CachedGalley{galley, pass_});
    return galley;
}

std::shared_ptr<const Galley> PaintContext::layout_no_wrap(std::string text, FontId font, Color32 color) {
    return layout_text(LayoutJob::simple(std::move(text), std::move(font), color));
}

std::shared_ptr<const Galley> PaintContext::layout_wrapped(std::string text, FontId font, Color32 color,
                                                           float wrap_width) {
    return layout_text(LayoutJob::simple(std::move(text), std::move(font), color, wrap_width));
}

Vec2 PaintContext::text_size_no_wrap(std::string_view text, const FontId& font) {
    if (text.size() <= LONG_TEXT_BYTES) return layout_no_wrap(std::string(text), font, Color32::black())->size;
    return measure_lines_no_wrap(text, font)->size;
}

std::shared_ptr<const MeasuredLines> PaintContext::measure_lines_no_wrap(std::string_view text, const FontId& font) {
    std::lock_guard lock(mutex_);
    std::size_t h = std::hash<std::string_view>{}(text);
    hash_mix(h, std::bit_cast<std::uint32_t>(font.size));
    hash_mix(h, std::size_t(font.family.kind));
    hash_mix(h, std::hash<std::string>{}(font.family.name));
    for (MeasuredText& m : measured_) {
        if (m.hash == h && m.bytes == text.size()) {
            m.last_used = pass_;
            return m.lines;
        }
    }
    // Lines are laid out apart in a galley without wrapping: one row each,
    // as wide as its own glyphs, the rows one under the other, each at its
    // paragraph's start. A long line is laid out a piece at a time, the
    // pieces side by side in its direction (that of its first piece).
    auto measured = std::make_shared<MeasuredLines>();
    std::vector<bool> right_to_left;
    float top = 0.0f;
    const auto row_of = [&](std::string_view part) {
        return fonts_->layout(LayoutJob::simple(std::string(part), font, Color32::black()));
    };
    for (std::size_t from = 0;;) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        LineBox box{std::uint32_t(from), std::uint32_t(end), top, 0.0f, 0.0f, 0.0f, 0.0f};
        bool backwards = false;
        if (end - from <= LONG_TEXT_BYTES) {
            const Galley line = row_of(text.substr(from, end - from));
            box.height = line.size.y;
            box.ascent = line.rows.empty() ? 0.0f : line.rows.front().ascent;
            box.width = line.size.x;
            backwards = !line.rows.empty() && (line.rows.front().level & 1u) != 0;
        } else {
            const std::size_t first = measured->pieces.size();
            double x = 0.0;  // summed in double, as a row's pen is
            for (std::size_t at = from; at < end;) {
                const std::size_t cut = piece_end(text, at, end);
                const Galley piece = row_of(text.substr(at, cut - at));
                if (at == from) backwards = !piece.rows.empty() && (piece.rows.front().level & 1u) != 0;
                if (!piece.rows.empty() && piece.size.y > box.height) {
                    box.height = piece.size.y;
                    box.ascent = piece.rows.front().ascent;
                }
                measured->pieces.push_back(LinePiece{std::uint32_t(measured->lines.size()), std::uint32_t(at),
                                                     std::uint32_t(cut), float(x), piece.size.x});
                x += piece.size.x;
                at = cut;
            }
            box.width = float(x);
            if (backwards)
                for (std::size_t i = first; i < measured->pieces.size(); ++i) {
                    LinePiece& piece = measured->pieces[i];
                    piece.x = box.width - piece.x - piece.width;
                }
        }
        measured->lines.push_back(box);
        right_to_left.push_back(backwards);
        measured->size.x = std::max(measured->size.x, box.width);
        top += box.height;
        if (end == text.size()) break;
        from = end + 1;
    }
    measured->size.y = top;
    for (std::size_t i = 0; i < measured->lines.size(); ++i)
        if (right_to_left[i]) measured->lines[i].left = measured->size.x - measured->lines[i].width;
    if (measured_.size() >= MEASURED_LIMIT)
        measured_.erase(std::ranges::min_element(measured_, {}, &MeasuredText::last_used));
    measured_.push_back(MeasuredText{h, text.size(), measured, pass_});
    return measured;
}

float PaintContext::row_height(const FontId& font) {
    std::lock_guard lock(mutex_);
    return fonts_->row_height(font);
}

TextVersion PaintContext::text_version() const {
    std::lock_guard lock(mutex_);
    const GlyphAtlas& atlas = fonts_->atlas();
    return {families_added_, atlas.generation, atlas.width, atlas.height};
}

std::expected<void, std::string> PaintContext::add_font_family(const std::string& name,
                                                               std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    auto result = fonts_->add_family(name, std::move(bytes));
    // Galleys laid out in the family before it existed used the fallback fonts.
    if (result) {
        galleys_.clear();
        measured_.clear();
        ++families_added_;
    }
    return result;
}

bool PaintContext::has_font_family(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return fonts_->has_family(name);
}

TextureHandle PaintContext::load_texture(std::string name, ImageData image, TextureOptions options) {
    TextureId id = textures_->alloc(std::move(name), std::move(image), options);
    return TextureHandle(textures_, id);
}

std::optional<TextureMeta> PaintContext::texture_meta(TextureId id) const { return textures_->meta(id); }

void PaintContext::flush_atlas_delta() {
    if (auto delta = fonts_->take_atlas_delta()) textures_->set_font_atlas(std::move(*delta));
}

std::vector<ClippedPrimitive> PaintContext::tessellate(const std::vector<ClippedShape>& shapes,
                                                       float pixels_per_point) {
    std::lock_guard lock(mutex_);
    if (!(pixels_per_point > 0.0f)) pixels_per_point = 1.0f;
    // Every glyph first, so the atlas does not change while quads are made.
    place_glyphs(shapes, pixels_per_point);
    const FontSet& fonts = *fonts_;
    GlyphLookup lookup = [&fonts](const Glyph& g, float pixel_size) -> std::optional<GlyphQuad> {
        const AtlasGlyph* a = fonts.find_glyph(g.face, g.glyph_index, pixel_size);
        if (!a || a->width <= 0 || a->height <= 0) return std::nullopt;
        float s = pixel_size / a->pixel_size;
        float aw = float(fonts.atlas().width);
        float ah = float(fonts.atlas().height);
        GlyphQuad q;
        q.rect = Rect::from_min_size({float(a->left) * s, -float(a->top) * s},
                                     {float(a->width) * s, float(a->height) * s});
        q.uv = Rect::from_min_max({float(a->x) / aw, float(a->y) / ah},
                                  {float(a->x + a->width) / aw, float(a->y + a->height) / ah});
        return q;
    };
    return tessellate_shapes(shapes, pixels_per_point, lookup);
}

FontImage PaintContext::font_atlas_image() const {
    std::lock_guard lock(mutex_);
    return fonts_->atlas().image();
}

void PaintContext::request_repaint() {
    std::function<void()> cb;
    {
        std::lock_guard lock(mutex_);
        cb = repaint_;
    }
    if (cb) cb();
}

void PaintContext::set_repaint_callback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    repaint_ = std::move(callback);
}

}  // namespace ovrane::paint
