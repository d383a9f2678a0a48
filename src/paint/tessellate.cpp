/*
 * Turns shapes into triangles, gathered in paint order into meshes that each have one clip
 * rectangle and one texture. The entry function walks the shape list and hands each shape to the
 * matching `add` overload of a short-lived Tessellator, which drops what misses the clip. Outlines
 * become point lists, and the fill and stroke builders append vertices and indices to the mesh
 * that `mesh_for` returns. Positions stay in points throughout; pixels matter for arc subdivision,
 * the feather width and glyph placement. Since meshes are shared, each builder offsets its indices
 * by the vertex count it found on entry.
 */
#include "paint/tessellate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>

namespace ovrane::paint {

namespace {

// Drops repeated points (and, for a closed path, a last point equal to the first).
std::vector<Pos2> distinct_points(std::span<const Pos2> points, bool closed) {
    // Each point is compared with the last one kept, not with its predecessor in the input, so a
    // chain of tiny steps still yields a point once it has moved more than 1e-6 in total. The
    // builders rely on this: an edge of no length has no direction to take a normal from.
    std::vector<Pos2> out;
    out.reserve(points.size());
    for (Pos2 p : points) {
        if (out.empty() || (p - out.back()).length_sq() > 1e-12f) out.push_back(p);
    }
    if (closed && out.size() > 1 && (out.front() - out.back()).length_sq() <= 1e-12f) out.pop_back();
    return out;
}

// The offset direction at a corner between two unit normals, lengthened so
// that offset edges stay parallel (a miter), within a limit for sharp turns.
Vec2 miter_normal(Vec2 n0, Vec2 n1, float limit) {
    // The average of two unit normals has length L, the cosine of half the turn, and dividing it
    // by L squared gives length 1/L. For normals (1,0) and (0,1) the average is (0.5,0.5), l2 is
    // 0.5 and the result is (1,1), which moves both edges out by exactly 1.
    Vec2 avg = (n0 + n1) * 0.5f;
    float l2 = avg.length_sq();
    // On a full reversal the normals cancel and the average has no usable direction, so the second
    // edge's normal stands in.
    if (l2 < 1e-12f) return n1;
    // True when 1/L would exceed the limit; with a limit of 4 that is L below 0.25. The corner is
    // then cut to the limit instead of shooting far out.
    if (l2 * limit * limit < 1.0f) return avg.normalized() * limit;
    return avg / l2;
}

Rect points_bounds(std::span<const Pos2> points) {
    Rect r = Rect::nothing();
    for (Pos2 p : points) r = r.union_with(p);
    return r;
}

}  // namespace

// A chord spanning the angle `step` departs from its arc by r * (1 - cos(step / 2)); setting that
// to the tolerance and solving for `step` gives the formula below. At a radius of 10 pixels the
// step is about 0.283, so a quarter turn takes 6 segments and a full circle 23. A zero, negative
// or NaN radius gives 1.
int arc_segments(float radius_px, float angle) {
    if (!(radius_px > 0.0f)) return 1;
    constexpr float tolerance = 0.1f;
    float step = radius_px <= tolerance ? std::numbers::pi_v<float> / 4.0f
                                        : 2.0f * std::acos(std::max(1.0f - tolerance / radius_px, -1.0f));
    // For a huge radius the arc cosine rounds to 0; this floor prevents a division by zero, and
    // the clamp below then bounds the count.
    step = std::max(step, 0.005f);
    return std::clamp(int(std::ceil(angle / step)), 1, 512);
}

std::vector<Pos2> circle_points(Pos2 center, float radius, float pixels_per_point) {
    if (!(radius > 0.0f)) return {};
    // Small circles keep at least 8 points: a radius of one pixel would otherwise get 7.
    int n = std::max(arc_segments(radius * pixels_per_point, 2.0f * std::numbers::pi_v<float>), 8);
    std::vector<Pos2> pts;
    pts.reserve(std::size_t(n));
    // Stops before the full turn, because the closed path supplies the edge from the last point
    // back to the first.
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(n);
        pts.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
    }
    return pts;
}

std::vector<Pos2> rounded_rect_points(const Rect& rect, Rounding rounding, float pixels_per_point) {
    // No radius may exceed half the shorter side, or neighbouring arcs would overlap and the
    // outline would no longer be convex. A 20 by 6 rectangle with rounding 5 gets radius 3.
    float limit = std::max(std::min(rect.width(), rect.height()) * 0.5f, 0.0f);
    struct Corner {
        float r;
        Pos2 c;
        float start;
    };
    constexpr float pi = std::numbers::pi_v<float>;
    auto rad = [limit](std::uint8_t r) { return std::min(float(r), limit); };
    float nw = rad(rounding.nw), ne = rad(rounding.ne), se = rad(rounding.se), sw = rad(rounding.sw);
    Corner corners[4] = {
        {nw, {rect.min.x + nw, rect.min.y + nw}, pi},
        {ne, {rect.max.x - ne, rect.min.y + ne}, 1.5f * pi},
        {se, {rect.max.x - se, rect.max.y - se}, 0.0f},
        {sw, {rect.min.x + sw, rect.max.y - sw}, 0.5f * pi},
    };
    std::vector<Pos2> pts;
    for (const Corner& c : corners) {
        // With no radius the arc's centre is the corner itself, so one point makes a sharp corner.
        if (c.r <= 0.0f) {
            pts.push_back(c.c);
            continue;
        }
        int n = arc_segments(c.r * pixels_per_point, 0.5f * pi);
        // Both ends of the arc are included, since the straight sides run from one arc's last
        // point to the next one's first. Where two arcs meet with no side between them the point
        // occurs twice, and the builders drop the repeat.
        for (int i = 0; i <= n; ++i) {
            float a = c.start + 0.5f * pi * float(i) / float(n);
            pts.push_back({c.c.x + c.r * std::cos(a), c.c.y + c.r * std::sin(a)});
        }
    }
    return pts;
}

// The points must form a convex outline, because the interior is a fan of triangles from the first
// point. Either winding works. Fewer than three distinct points, or an area that is zero or not
// finite, add nothing to the mesh.
void fill_convex_polygon(Mesh& out, std::span<const Pos2> input, Color32 color, float feather,
                         const std::function<Pos2(Pos2)>* uv_of) {
    if (color.is_transparent()) return;
    std::vector<Pos2> pts = distinct_points(input, true);
    const std::size_t n = pts.size();
    if (n < 3) return;
    // Twice the signed area, whose sign tells the winding. For the square (0,0), (1,0), (1,1),
    // (0,1) it is +2, and the first edge's normal comes out as (0,-1), away from the interior.
    double area2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2& a = pts[i];
        const Pos2& b = pts[(i + 1) % n];
        area2 += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    if (!(area2 != 0.0) || !std::isfinite(area2)) return;
    // Outward edge normals whichever way the points turn.
    const float sign = area2 > 0.0 ? 1.0f : -1.0f;
    auto edge_normal = [&](std::size_t i) {
        Vec2 d = (pts[(i + 1) % n] - pts[i]).normalized();
        return Vec2{d.y, -d.x} * sign;
    };
    auto uv = [&](Pos2 p) { return uv_of ? (*uv_of)(p) : WHITE_UV; };
    const auto base = std::uint32_t(out.vertices.size());
    if (!(feather > 0.0f)) {
        for (const Pos2& p : pts) out.vertices.push_back({p, uv(p), color});
        for (std::uint32_t i = 1; i + 1 < n; ++i) out.add_triangle(base, base + i, base + i + 1);
        return;
    }
    out.vertices.reserve(out.vertices.size() + 2 * n);
    // The edge that ends at point 0 is the last one, so the loop starts with its normal and passes
    // each normal on to the next corner.
    Vec2 prev = edge_normal(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 next = edge_normal(i);
        // Half a feather each way puts the exact edge in the middle of the fade. Texture
        // coordinates are taken at the moved positions, so the image does not shift with the rim.
        Vec2 nrm = miter_normal(prev, next, 8.0f) * (feather * 0.5f);
        Pos2 inner = pts[i] - nrm;
        Pos2 outer = pts[i] + nrm;
        out.vertices.push_back({inner, uv(inner), color});
        out.vertices.push_back({outer, uv(outer), Color32::transparent()});
        prev = next;
    }
    out.indices.reserve(out.indices.size() + 3 * (n - 2) + 6 * n);
    // Inner and outer vertices alternate, so the inner one of point i is base + 2 * i and the fan
    // steps by two. The next loop joins each inner edge to its outer edge with two triangles.
    for (std::uint32_t i = 1; i + 1 < n; ++i) out.add_triangle(base, base + 2 * i, base + 2 * (i + 1));
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t j = (i + 1) % std::uint32_t(n);
        std::uint32_t in_i = base + 2 * i, out_i = in_i + 1, in_j = base + 2 * j, out_j = in_j + 1;
        out.add_triangle(in_i, out_i, out_j);
        out.add_triangle(in_i, out_j, in_j);
    }
}

void stroke_path(Mesh& out, std::span<const Pos2> input, bool closed, const Stroke& stroke, float feather) {
    if (stroke.is_empty()) return;
    std::vector<Pos2> pts = distinct_points(input, closed);
    const std::size_t n = pts.size();
    if (n < 2) return;
    // A closed path of two points would run over the same segment there and back, so it is drawn
    // once as an open line.
    if (n == 2) closed = false;
    const std::size_t segments = closed ? n : n - 1;
    auto seg_dir = [&](std::size_t s) { return (pts[(s + 1) % n] - pts[s]).normalized(); };

    std::vector<Vec2> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!closed && i == 0) {
            normals[i] = seg_dir(0).rot90();
        } else if (!closed && i == n - 1) {
            normals[i] = seg_dir(n - 2).rot90();
        } else {
            // The segment that arrives at point i; adding n first keeps the unsigned index from
            // wrapping below zero at i = 0.
            Vec2 d0 = seg_dir((i + n - 1) % n);
            Vec2 d1 = seg_dir(i);
            normals[i] = miter_normal(d0.rot90(), d1.rot90(), 4.0f);
        }
    }

    const auto base = std::uint32_t(out.vertices.size());
    const Color32 clear = Color32::transparent();
    if (!(feather > 0.0f)) {
        float h = stroke.width * 0.5f;
        for (std::size_t i = 0; i < n; ++i) {
            out.colored_vertex(pts[i] + normals[i] * h, stroke.color);
            out.colored_vertex(pts[i] - normals[i] * h, stroke.color);
        }
        for (std::uint32_t s = 0; s < segments; ++s) {
            // The remainder joins the last segment of a closed path to the first point's vertices.
            // An open path has one segment fewer, so it does not wrap.
            std::uint32_t a = base + 2 * s, b = base + 2 * ((s + 1) % std::uint32_t(n));
            out.add_triangle(a, b, a + 1);
            out.add_triangle(a + 1, b, b + 1);
        }
        return;
    }

    if (stroke.width <= feather) {
        // Thinner than a pixel: a ridge one pixel either side whose peak is
        // the colour scaled by the width, which gives the same coverage.
        Color32 c = stroke.color.gamma_multiply(stroke.width / feather);
        // The ridge's cross-section is a triangle two feathers wide and width / feather high. With
        // width 0.25 and feather 1 its area is 0.25, the same as the line's.
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 o = normals[i] * feather;
            out.colored_vertex(pts[i] + o, clear);
            out.colored_vertex(pts[i], c);
            out.colored_vertex(pts[i] - o, clear);
        }
        for (std::uint32_t s = 0; s < segments; ++s) {
            std::uint32_t a = base + 3 * s, b = base + 3 * ((s + 1) % std::uint32_t(n));
            for (std::uint32_t k = 0; k < 2; ++k) {
                out.add_triangle(a + k, b + k, a + k + 1);
                out.add_triangle(a + k + 1, b + k, b + k + 1);
            }
        }
        return;
    }

    // Width 3 with feather 1 gives 1 and 2: a solid core 2 wide with a rim of 1 on each side,
    // whose midpoint lies at 1.5, the true edge.
    const float inner = (stroke.width - feather) * 0.5f;
    const float outer = (stroke.width + feather) * 0.5f;
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 along{};
        if (!closed && i == 0) along = seg_dir(0) * (feather * 0.5f);
        if (!closed && i == n - 1) along = -seg_dir(n - 2) * (feather * 0.5f);
        // At an open end the core starts half a pixel inside and the rim
        // reaches half a pixel beyond the end.
        out.colored_vertex(pts[i] + normals[i] * outer - along, clear);
        out.colored_vertex(pts[i] + normals[i] * inner + along, stroke.color);
        out.colored_vertex(pts[i] - normals[i] * inner + along, stroke.color);
        out.colored_vertex(pts[i] - normals[i] * outer - along, clear);
    }
    for (std::uint32_t s = 0; s < segments; ++s) {
        std::uint32_t a = base + 4 * s, b = base + 4 * ((s + 1) % std::uint32_t(n));
        // Three bands across the line, between the four vertices of each point: rim, core, rim.
        for (std::uint32_t k = 0; k < 3; ++k) {
            out.add_triangle(a + k, b + k, a + k + 1);
            out.add_triangle(a + k + 1, b + k, b + k + 1);
        }
    }
    // The end vertices form a quad with its clear corners outermost, so the colour also fades
    // along the line. A closed path has no ends to cover.
    if (!closed) {
        for (std::uint32_t a : {base, base + 4 * std::uint32_t(n - 1)}) {
            out.add_triangle(a, a + 1, a + 2);
            out.add_triangle(a, a + 2, a + 3);
        }
    }
}

namespace {

// The texture a shape is drawn with; none for a callback.
std::optional<TextureId> shape_texture(const Shape& shape) {
    if (const auto* m = std::get_if<Mesh>(&shape)) return m->texture_id;
    if (const auto* r = std::get_if<RectShape>(&shape)) return r->fill_texture_id;
    if (std::holds_alternative<PaintCallback>(shape)) return std::nullopt;
    // Must agree with the texture the `add` overloads ask `mesh_for` for, or the reserved room
    // would be counted for the wrong run.
    return TextureId::font();
}

// State for one call of `tessellate_shapes`. The glyph lookup and the shapes are borrowed and must
// outlive it, and `at` must name the shape being added, because `reserve_run` looks ahead from
// there.
struct Tessellator {
    float ppp;
    float feather;
    const GlyphLookup& glyphs;
    std::span<const ClippedShape> shapes;
    std::vector<ClippedPrimitive> out;
    // The shape being tessellated.
    std::size_t at = 0;

    // Looks at the last primitive alone: joining an earlier mesh would draw a shape beneath ones
    // it should cover. The reference is good until `out` grows again, so fill and stroke each ask
    // anew.
    Mesh& mesh_for(const Rect& clip, TextureId texture) {
        if (!out.empty() && out.back().clip_rect == clip) {
            if (auto* m = std::get_if<Mesh>(&out.back().primitive); m && m->texture_id == texture) return *m;
        }
        Mesh m;
        m.texture_id = texture;
        reserve_run(m, clip, texture);
        out.push_back({clip, std::move(m)});
        return std::get<Mesh>(out.back().primitive);
    }

    // Room in a new mesh for the ready-made meshes of the shapes that will
    // join it (the run from this shape on with its clip and texture), so that
    // a mesh gathered from thousands of strokes is not moved as it grows.
    void reserve_run(Mesh& m, const Rect& clip, TextureId texture) const {
        std::size_t vertices = 0;
        std::size_t indices = 0;
        for (std::size_t j = at; j < shapes.size() && shapes[j].clip_rect == clip; ++j) {
            // A callback has no texture and so ends the run too. So does a rectangle whose stroke
            // needs the font texture while its fill uses another; nothing is reserved then.
            if (shape_texture(shapes[j].shape) != texture) break;
            if (const auto* other = std::get_if<Mesh>(&shapes[j].shape)) {
                vertices += other->vertices.size();
                indices += other->indices.size();
            }
        }
        m.vertices.reserve(vertices);
        m.indices.reserve(indices);
    }

    void add(const Rect& clip, const LineSegmentShape& s) {
        Rect b = points_bounds(s.points).expand(s.stroke.width * 0.5f + feather);
        if (s.stroke.is_empty() || !b.intersects(clip)) return;
        stroke_path(mesh_for(clip, TextureId::font()), s.points, false, s.stroke, feather);
    }

    void add(const Rect& clip, const PathShape& s) {
        Rect b = points_bounds(s.points).expand(s.stroke.width * 0.5f + feather);
        if (!b.intersects(clip)) return;
        // The fill goes in before the stroke, which therefore covers its edge. Open paths are not
        // filled.
        if (s.closed && !s.fill.is_transparent()) fill_convex_polygon(mesh_for(clip, TextureId::font()), s.points, s.fill, feather);
        if (!s.stroke.is_empty()) stroke_path(mesh_for(clip, TextureId::font()), s.points, s.closed, s.stroke, feather);
    }

    void add(const Rect& clip, const CircleShape& s) {
        if (!(s.radius > 0.0f)) return;
        Rect b = Rect::from_center_size(s.center, {2 * s.radius, 2 * s.radius}).expand(s.stroke.width * 0.5f + feather);
        if (!b.intersects(clip)) return;
        std::vector<Pos2> pts = circle_points(s.center, s.radius, ppp);
        if (!s.fill.is_transparent()) fill_convex_polygon(mesh_for(clip, TextureId::font()), pts, s.fill, feather);
        if (!s.stroke.is_empty()) stroke_path(mesh_for(clip, TextureId::font()), pts, true, s.stroke, feather);
    }

    void add(const Rect& clip, const RectShape& s) {
        // Turns away negative and NaN sizes but lets zero through: a rectangle of no width has no
        // area to fill, yet its outline reduces to two points and is stroked as a line.
        if (!(s.rect.width() >= 0.0f && s.rect.height() >= 0.0f)) return;
        if (!s.rect.expand(s.stroke.width * 0.5f + feather).intersects(clip)) return;
        std::vector<Pos2> pts = rounded_rect_points(s.rect, s.rounding, ppp);
        if (!s.fill.is_transparent()) {
            bool textured = s.uv.min != s.uv.max;
            if (textured) {
                const Rect r = s.rect;
                const Rect uv = s.uv;
                // Maps the rectangle linearly onto the uv range: with x from 100 to 200 and u from
                // 0 to 1, x = 150 gives u = 0.5. Zero sizes do not reach the division, as the fill
                // returns first.
                std::function<Pos2(Pos2)> map = [r, uv](Pos2 p) {
                    return Pos2{uv.min.x + (p.x - r.min.x) / r.width() * uv.width(),
                                uv.min.y + (p.y - r.min.y) / r.height() * uv.height()};
                };
                fill_convex_polygon(mesh_for(clip, s.fill_texture_id), pts, s.fill, feather, &map);
            } else {
                fill_convex_polygon(mesh_for(clip, s.fill_texture_id), pts, s.fill, feather);
            }
        }
        if (!s.stroke.is_empty()) stroke_path(mesh_for(clip, TextureId::font()), pts, true, s.stroke, feather);
    }

    void add(const Rect& clip, const TextShape& s) {
        if (!s.galley) return;
        const Galley& g = *s.galley;
        const bool rotated = s.angle != 0.0f;
        const Rot2 rot = Rot2::from_angle(s.angle);
        Rect bounds = g.rect();
        if (rotated) {
            // The text turns about its top-left corner, from which no point of the galley is
            // farther than the diagonal, so this square holds it at whatever angle.
            float r = g.size.length();
            bounds = Rect::from_center_size(s.pos, {2 * r, 2 * r});
        } else {
            bounds = bounds.translate(s.pos.to_vec2());
        }
        // Glyphs can reach a little beyond their cells (italics, accents).
        float slack = 0.0f;
        for (const Row& row : g.rows) slack = std::max(slack, row.height);
        if (!bounds.expand(slack).intersects(clip)) return;
        Mesh& mesh = mesh_for(clip, TextureId::font());
        for (const Row& row : g.rows) {
            for (const Glyph& glyph : row.glyphs) {
                if (!glyph.visible) continue;
                auto quad = glyphs(glyph, glyph.font_size * ppp);
                if (!quad) continue;
                Color32 color = s.override_color.value_or(glyph.color);
                Vec2 pen{glyph.x + glyph.offset.x, row.top + row.ascent + glyph.offset.y};
                if (!rotated) {
                    Pos2 origin = s.pos + pen;
                    // Rounds the pen to a whole pixel, so equal glyphs land alike on the pixel
                    // grid. At 2 pixels per point, 10.3 becomes 20.6, then 21, which is 10.5
                    // points.
                    Vec2 snapped{std::round(origin.x * ppp), std::round(origin.y * ppp)};
                    Rect px = quad->rect.translate(snapped);
                    Rect pt{{px.min.x / ppp, px.min.y / ppp}, {px.max.x / ppp, px.max.y / ppp}};
                    mesh.add_rect_with_uv(pt, quad->uv, color);
                } else {
                    const Rect& q = quad->rect;
                    Pos2 corners[4];
                    // Corners run top-left, top-right, bottom-right, bottom-left, and the uvs
                    // below must keep that order. The offsets are in pixels, hence the division by
                    // ppp before turning; rotated glyphs are not snapped.
                    Vec2 offs[4] = {{q.min.x, q.min.y}, {q.max.x, q.min.y}, {q.max.x, q.max.y}, {q.min.x, q.max.y}};
                    for (int i = 0; i < 4; ++i) corners[i] = s.pos + rot * (pen + offs[i] / ppp);
                    Pos2 uvs[4] = {quad->uv.left_top(), quad->uv.right_top(), quad->uv.right_bottom(),
                                   quad->uv.left_bottom()};
                    mesh.add_quad(corners, uvs, color);
                }
            }
        }
    }

    void add(const Rect& clip, const Mesh& m) {
        if (m.indices.empty()) return;
        // Copied first and measured where it landed, one pass over the
        // vertices while they are at hand; taken back when outside the clip.
        const std::size_t primitives = out.size();
        Mesh& into = mesh_for(clip, m.texture_id);
        const std::size_t vertices = into.vertices.size();
        const std::size_t indices = into.indices.size();
        into.append(m);
        Rect bounds = Rect::nothing();
        for (std::size_t i = vertices; i < into.vertices.size(); ++i) bounds = bounds.union_with(into.vertices[i].pos);
        if (bounds.intersects(clip)) return;
        // A larger count means `mesh_for` started a mesh for this shape alone, so it goes
        // entirely; otherwise the shared mesh is cut back to its earlier lengths.
        if (out.size() > primitives) {
            out.pop_back();
        } else {
            into.vertices.resize(vertices);
            into.indices.resize(indices);
        }
    }

    void add(const Rect& clip, const PaintCallback& cb) {
        if (!cb.rect.intersects(clip)) return;
        // Being no mesh, the callback also ends the current run, so later shapes start a new mesh
        // and are drawn after it.
        out.push_back({clip, cb});
    }
};

}  // namespace

std::vector<ClippedPrimitive> tessellate_shapes(std::span<const ClippedShape> shapes, float pixels_per_point,
                                                const GlyphLookup& glyphs) {
    // Written so that NaN is replaced too, along with zero and negative scales; the feather is the
    // reciprocal of this value.
    if (!(pixels_per_point > 0.0f)) pixels_per_point = 1.0f;
    Tessellator t{pixels_per_point, 1.0f / pixels_per_point, glyphs, shapes, {}};
    for (; t.at < shapes.size(); ++t.at) {
        const ClippedShape& cs = shapes[t.at];
        if (cs.clip_rect.is_empty()) continue;
        std::visit([&](const auto& s) { t.add(cs.clip_rect, s); }, cs.shape);
    }
    // A shape that produced no triangles may have left an empty mesh behind.
    std::erase_if(t.out, [](const ClippedPrimitive& p) {
        const Mesh* m = std::get_if<Mesh>(&p.primitive);
        return m && m->indices.empty();
    });
    // A returned member is not moved implicitly, so without the explicit move all the meshes would
    // be copied.
    return std::move(t.out);
}

}  // namespace ovrane::paint
