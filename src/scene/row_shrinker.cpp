/*
 * Shrinks an RGBA picture by area averaging while its rows arrive one by one from the top.
 * start_shrinking works out which source pixels each target pixel covers and their weights. Each
 * shrink_row narrows one source row into `reduced`, adds it to the sums of the target rows it
 * touches, and writes out those that are complete. finish_shrinking, called last, writes whatever
 * is left and gives up the picture.
 */
#include "scene/row_shrinker.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovrane::scene {
namespace {

// Per target pixel of one row: colour × alpha (3), alpha, plain colour (3).
constexpr std::size_t K = 7;

// Each target pixel covers source / target source pixels, and its weights are the covered shares,
// adding up to 1. For 5 to 2 the ratio is 2.5: pixel 0 starts at source 0 with weights 0.4, 0.4,
// 0.2, and pixel 1 starts at source 2 with 0.2, 0.4, 0.4, so both share source pixel 2.
std::vector<CoverSpan> cover_spans(std::uint32_t source, std::uint32_t target) {
    std::vector<CoverSpan> spans(target);
    const double ratio = double(source) / double(target);
    for (std::uint32_t t = 0; t < target; ++t) {
        const double start = t * ratio;
        const double end = std::min(double(source), (t + 1) * ratio);
        const auto first = std::uint32_t(std::floor(start));
        const auto last = std::min(source, std::uint32_t(std::ceil(end)));
        CoverSpan& span = spans[t];
        span.first = first;
        for (std::uint32_t s = first; s < last; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(start, double(s));
            span.weights.push_back(float(std::max(overlap, 0.0) / (end - start)));
        }
    }
    return spans;
}

std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

void write_target_row(RowShrinker& s, std::uint32_t y, const std::vector<float>& acc) {
    const std::uint32_t width = s.out.width;
    for (std::uint32_t x = 0; x < width; ++x) {
        const float* v = &acc[std::size_t(x) * K];
        std::uint8_t* p = &s.out.rgba[(std::size_t(y) * width + x) * 4];
        const float a = v[3];
        // Dividing by the alpha sum keeps transparent pixels from tinting the colour: half opaque
        // red and half transparent black gives 32512.5 / 127.5 = 255 red at alpha 128. Where alpha
        // is 0 the plain average stands in, which also avoids dividing by zero.
        for (int c = 0; c < 3; ++c) p[c] = to_byte(a > 0.0f ? v[c] / a : v[4 + c]);
        p[3] = to_byte(a);
    }
}

// Target rows whose span ends at or before source row `end` are written out.
void close_rows_ending_by(RowShrinker& s, std::uint32_t end) {
    // `open` holds consecutive target rows starting at `open_from`, and their spans end in order,
    // so the first one that isn't finished stops the search.
    while (!s.open.empty()) {
        const CoverSpan& span = s.down[s.open_from];
        if (span.first + span.weights.size() > end) break;
        write_target_row(s, s.open_from, s.open.front());
        s.open.erase(s.open.begin());
        ++s.open_from;
    }
}

}  // namespace

RowShrinker start_shrinking(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width,
                            std::uint32_t height) {
    RowShrinker s;
    s.source_width = source_width;
    s.source_height = source_height;
    s.out = stages::RgbaPicture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    s.across = cover_spans(source_width, width);
    s.down = cover_spans(source_height, height);
    s.reduced.resize(std::size_t(width) * K);
    return s;
}

// `src` must hold source_width RGBA pixels with straight alpha. Rows are numbered by the order of
// the calls, and those past source_height are ignored.
void shrink_row(RowShrinker& s, const std::uint8_t* src) {
    if (s.next_row >= s.source_height) return;
    const std::uint32_t sy = s.next_row++;
    const std::uint32_t width = s.out.width;
    for (std::uint32_t x = 0; x < width; ++x) {
        float v[K] = {};
        const CoverSpan& span = s.across[x];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::uint8_t* p = src + std::size_t(span.first + k) * 4;
            const float w = span.weights[k];
            const float a = float(p[3]);
            v[0] += w * float(p[0]) * a;
            v[1] += w * float(p[1]) * a;
            v[2] += w * float(p[2]) * a;
            v[3] += w * a;
            v[4] += w * float(p[0]);
            v[5] += w * float(p[1]);
            v[6] += w * float(p[2]);
        }
        std::copy(v, v + K, &s.reduced[std::size_t(x) * K]);
    }
    // Target rows whose span begins by this row open, with sums of zero.
    const std::uint32_t height = s.out.height;
    // Several target rows can be open at once: shrinking 5 rows to 2, source row 2 opens target
    // row 1 while row 0 still needs it.
    while (s.open_from + s.open.size() < height && s.down[s.open_from + s.open.size()].first <= sy)
        s.open.emplace_back(s.reduced.size(), 0.0f);
    for (std::size_t i = 0; i < s.open.size(); ++i) {
        const CoverSpan& span = s.down[s.open_from + i];
        // The first test also keeps the unsigned subtraction from wrapping below zero.
        if (sy < span.first || sy - span.first >= span.weights.size()) continue;
        const float w = span.weights[sy - span.first];
        std::vector<float>& acc = s.open[i];
        for (std::size_t j = 0; j < acc.size(); ++j) acc[j] += w * s.reduced[j];
    }
    // Shrinking 5 rows to 2, target row 0 covers source rows 0 to 2, so it is written after row 2.
    close_rows_ending_by(s, sy + 1);
}

// Target rows that no source row reached come out as transparent black, their sums being zero. The
// picture is moved out, so the shrinker can't be used again afterwards.
stages::RgbaPicture finish_shrinking(RowShrinker&& s) {
    // Rows that never came stay as far as they got; a span past the source
    // (none, for a target no taller) is written from what it has.
    const std::uint32_t height = s.out.height;
    while (s.open_from + s.open.size() < height) s.open.emplace_back(s.reduced.size(), 0.0f);
    close_rows_ending_by(s, s.source_height);
    while (!s.open.empty()) {
        write_target_row(s, s.open_from, s.open.front());
        s.open.erase(s.open.begin());
        ++s.open_from;
    }
    return std::move(s.out);
}

}  // namespace ovrane::scene
