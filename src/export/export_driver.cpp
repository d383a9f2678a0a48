#include "export/export_driver.hpp"
#include "platform/processor.hpp"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(OVRANE_AVX2_LOOPS)
#include <immintrin.h>
#endif
#endif

#include <fmt/format.h>

#include "export/file_guard.hpp"
#include "export/output_file.hpp"
#include "export/prepare.hpp"
#include "export/soundtrack.hpp"
#include "foundation/io_error.hpp"
#include "model/timing.hpp"
#include "model/unreadable_media.hpp"
#include "scene/decode_picture.hpp"
#include "platform/channel.hpp"
#include "platform/memory.hpp"
#include "platform/stop_request.hpp"
#include "platform/user_file.hpp"
#include "thorvg/engine.hpp"
#include "render/element_size.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::exporting {

namespace {

using Result = std::expected<ExportOutcome, std::string>;

// Saturating float to u32: negative and NaN give 0, too large the largest.
std::uint32_t saturate_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

bool moving_entrance(model::Reveal reveal) {
    using R = model::Reveal;
    switch (reveal) {
        case R::MoveIn:
        case R::SlideDown:
        case R::FromLeft:
        case R::FromRight:
        case R::Spin:
        case R::FromAnchor:
        case R::Glide:
        case R::Carry:
            return true;
        default:
            return false;
    }
}

bool moving_exit(model::Exit exit) {
    using E = model::Exit;
    return exit != E::Stay && exit != E::FadeOut && exit != E::ShrinkOut && exit != E::Erase;
}

// What the encoder thread leaves behind.
struct EncoderEnd {
    std::optional<Result> result;  // nothing: an exception escaped it
};

}  // namespace

std::optional<std::string> video_length_problem(float length) {
    if (!(length > 0.0f)) return "There's nothing to export yet. Add something to the board first.";
    if (!std::isfinite(length) || length > kMaxVideoSecs)
        return std::string(
            "This video would be longer than 3 hours, which is more than an export can make. Check how long the "
            "items take to draw and pause, and the hold at the end.");
    return std::nullopt;
}

float export_fps(OutputKind kind) { return kind == OutputKind::Gif ? kGifFps : kVideoFps; }

std::uint32_t export_frame_count(float length, float fps) { return saturate_u32(std::ceil(length * fps)); }

std::uint32_t export_short_side(OutputKind kind, std::uint32_t quality) {
    if (kind == OutputKind::Gif) return kGifShortSide;
    return std::clamp<std::uint32_t>(quality, 360, 2160);
}

float motion_estimate(const model::Project& project, const model::TimelineState& a, const model::TimelineState& b,
                      std::uint32_t width) {
    const float w = static_cast<float>(width);
    const float reference = project.shape == model::VideoShape::Wide ? 1920.0f : 1080.0f;
    const float dx = b.camera.center[0] - a.camera.center[0];
    const float dy = b.camera.center[1] - a.camera.center[1];
    const float pan = std::sqrt(dx * dx + dy * dy) * a.camera.zoom * w / reference;
    const float zoom = std::abs(std::log(b.camera.zoom / std::max(a.camera.zoom, 0.001f))) * w * 0.5f;
    float m = std::isnan(zoom) ? pan : std::max(pan, zoom);
    auto raise = [&](float from, float to) {
        if (from < 1.0f && to > 0.0f) m = std::max(m, std::abs(to - from) * w * 1.15f * 2.0f);
    };
    const std::size_t n = std::min({project.elements.size(), a.progress.size(), b.progress.size(),
                                    a.exit_progress.size(), b.exit_progress.size()});
    for (std::size_t j = 0; j < n; ++j) {
        const model::Element& e = project.elements[j];
        if (moving_entrance(e.reveal)) raise(a.progress[j], b.progress[j]);
        if (moving_exit(e.exit)) raise(a.exit_progress[j], b.exit_progress[j]);
    }
    return m;
}

BlurSamples blur_samples(float motion, float t, float frame_time) {
    BlurSamples samples;
    if (motion < 6.0f) {
        samples.times = {t};
        return samples;
    }
    std::uint32_t n = saturate_u32(std::ceil(motion / 2.5f));
    if (n < 3) n = 2;
    if (n >= 20) n = 20;
    const float half = frame_time * 0.5f;
    const float shutter = std::min(static_cast<float>(n) * 2.5f / motion, 1.0f) * half;
    const float start = t - shutter / 2.0f;
    samples.shutter = shutter;
    samples.times.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k)
        samples.times.push_back(std::max(start + (static_cast<float>(k) + 0.5f) * shutter / static_cast<float>(n), 0.0f));
    return samples;
}

namespace {

#if defined(OVRANE_AVX2_LOOPS)

// Sixteen bytes at a time where the processor has AVX2; answers how many.
__attribute__((target("avx2"))) std::size_t accumulate_sixteen_at_a_time(const std::uint8_t* in, std::uint16_t* acc,
                                                                         std::size_t n, bool first) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        __m256i* sum = reinterpret_cast<__m256i*>(acc + i);
        if (!first) v = _mm256_add_epi16(v, _mm256_loadu_si256(sum));
        _mm256_storeu_si256(sum, v);
    }
    return i;
}
#endif

}  // namespace

void multiply_band(std::span<const std::uint8_t> bytes, std::uint32_t times, std::span<std::uint16_t> sums) {
    const std::size_t n = std::min(bytes.size(), sums.size());
    const std::uint8_t* in = bytes.data();
    std::uint16_t* acc = sums.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(short(times));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), factor));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 8), _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), factor));
    }
#endif
    for (; i < n; ++i) acc[i] = static_cast<std::uint16_t>(in[i] * times);
}

void accumulate_band(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> sums, bool first) {
    const std::size_t n = std::min(bytes.size(), sums.size());
    const std::uint8_t* in = bytes.data();
    std::uint16_t* acc = sums.data();
    std::size_t i = 0;
#if defined(OVRANE_AVX2_LOOPS)
    if (platform::processor_has_avx2()) i = accumulate_sixteen_at_a_time(in, acc, n, first);
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time (the bytes may alias nothing the compiler can
    // rule out, so it would not do this itself).
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i lo = _mm_unpacklo_epi8(v, zero);
        __m128i hi = _mm_unpackhi_epi8(v, zero);
        if (!first) {
            lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)));
            hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 8)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 8), hi);
    }
#endif
    if (first) {
        for (; i < n; ++i) acc[i] = in[i];
    } else {
        for (; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + in[i]);
    }
}

namespace {

// (x + n / 2) / n for the sums of at most twenty paintings, as a multiply by
// a reciprocal and a shift: exact for x below 2^13 and n up to 20, and it
// keeps the per-byte loop free of divisions.
struct RoundedDivision {
    std::uint32_t half = 0;
    std::uint32_t reciprocal = 0;
    static constexpr unsigned kShift = 22;
    explicit RoundedDivision(std::uint32_t n)
        : half(n / 2), reciprocal(((std::uint32_t(1) << kShift) + n - 1) / n) {}
    std::uint8_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint8_t>(((sum + half) * reciprocal) >> kShift);
    }
#if defined(__SSE2__)
    // The same for four sums in 32-bit lanes. The products stay below 2^32
    // (a sum is at most 255 n), so the 64-bit multiplies give the same bits.
    __m128i four(__m128i sums) const {
        const __m128i r = _mm_set1_epi32(int(reciprocal));
        const __m128i v = _mm_add_epi32(sums, _mm_set1_epi32(int(half)));
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(v, r), kShift);
        const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), r), kShift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }
#endif
};

#if defined(OVRANE_AVX2_LOOPS)
// The last painting added to the sums and the mean taken, sixteen bytes at a
// time where the processor has AVX2: 32-bit products below 2^32 are whole in
// a low multiply. Answers how many bytes were done.
__attribute__((target("avx2"))) std::size_t finish_sixteen_at_a_time(const std::uint8_t* in, const std::uint16_t* acc,
                                                                     std::size_t count, const RoundedDivision& mean,
                                                                     std::uint8_t* dst) {
    const __m256i half = _mm256_set1_epi32(int(mean.half));
    const __m256i reciprocal = _mm256_set1_epi32(int(mean.reciprocal));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i total = _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i)));
        const __m256i low = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(total)), half), reciprocal),
            RoundedDivision::kShift);
        const __m256i high = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(total, 1)), half), reciprocal),
            RoundedDivision::kShift);
        // Each mean is at most 255: packing keeps it, and the lanes are put
        // back in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
    }
    return i;
}
#endif

}  // namespace

void average_band(std::span<const std::uint16_t> sums, std::uint32_t n, std::span<std::uint8_t> out) {
    if (n == 0) return;
    const std::size_t count = std::min(sums.size(), out.size());
    const RoundedDivision mean(n);
    const std::uint16_t* acc = sums.data();
    std::uint8_t* dst = out.data();
    for (std::size_t i = 0; i < count; ++i) dst[i] = mean(acc[i]);
}

void finish_blur_band(std::span<const std::uint8_t> bytes, std::span<const std::uint16_t> sums, std::uint32_t n,
                      std::span<std::uint8_t> out) {
    if (n == 0) return;
    const std::size_t count = std::min({bytes.size(), sums.size(), out.size()});
    const RoundedDivision mean(n);
    const std::uint8_t* in = bytes.data();
    const std::uint16_t* acc = sums.data();
    std::uint8_t* dst = out.data();
    std::size_t i = 0;
#if defined(OVRANE_AVX2_LOOPS)
    if (platform::processor_has_avx2()) i = finish_sixteen_at_a_time(in, acc, count, mean, dst);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)));
        const __m128i hi =
            _mm_add_epi16(_mm_unpackhi_epi8(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 8)));
        const __m128i q0 = mean.four(_mm_unpacklo_epi16(lo, zero));
        const __m128i q1 = mean.four(_mm_unpackhi_epi16(lo, zero));
        const __m128i q2 = mean.four(_mm_unpacklo_epi16(hi, zero));
        const __m128i q3 = mean.four(_mm_unpackhi_epi16(hi, zero));
        const __m128i words = _mm_packs_epi32(q0, q1);  // each at most 255
        const __m128i words2 = _mm_packs_epi32(q2, q3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(words, words2));
    }
#endif
    for (; i < count; ++i) dst[i] = mean(std::uint32_t(acc[i]) + in[i]);
}

ExportPainter new_export_painter(const model::Project& project, std::uint32_t short_side, model::VideoShape shape,
                                 const offscreen::ReframeFn& reframe) {
    ExportPainter painter{offscreen::new_frame_renderer(project, short_side, shape, reframe), {}, {}, {}, {}};
    // The export's painters paint side by side: together they get about one
    // band thread per processor, so fewer threads wait on each other.
    const long processors = paint::usable_processors();
    painter.renderer.band_threads = std::uint32_t(std::max<long>(1, (processors + kExportPainters - 1) / kExportPainters));
    // An export shows each card frame in one frame, painted by one painter
    // (motion blur may want a neighbour too): a few kept frames are enough,
    // and the memory of those let go is reused for the next ones.
    painter.renderer.textures.card_frame_limit = kExportCardFramesKept;
    // The context lives behind a shared pointer, so the measure stays valid
    // when the painter is moved.
    paint::PaintContext* gui = painter.renderer.context.get();
    painter.measure = [gui](const model::Element& e) { return render::element_bounding_size(*gui, e); };
    return painter;
}

std::uint32_t paint_export_frame(ExportPainter& painter, std::uint32_t index, float fps,
                                 std::vector<std::uint8_t>& pixels) {
    offscreen::FrameRenderer& renderer = painter.renderer;
    const model::Project& board = renderer.project;
    const float dt = 1.0f / fps;
    const float quarter = dt * 0.25f;
    const float t = static_cast<float>(index) * dt;
    const model::TimelineState before = model::evaluate_timeline(board, painter.measure, std::max(t - quarter, 0.0f));
    const model::TimelineState after = model::evaluate_timeline(board, painter.measure, t + quarter);
    const BlurSamples samples = blur_samples(motion_estimate(board, before, after, renderer.width), t, dt);
    const auto n = static_cast<std::uint32_t>(samples.times.size());
    if (n == 1) {
        offscreen::run_offscreen_frame_into(renderer, t, pixels);
        return 1;
    }
    // The sums and the mean are made band by band on the painting threads,
    // as each band of each sample is finished; the last sample is painted
    // into the frame itself and averaged in place.
    const std::size_t row_bytes = std::size_t(renderer.width) * 4;
    std::vector<std::uint16_t>& sums = painter.sums;
    platform::resize_in_bulk(sums, row_bytes * renderer.height);
    // A band that is the bare background in every sample (the board beside
    // the items, about half of it) is its own mean and is never summed.
    std::vector<std::uint32_t>& bare = painter.bare_samples;
    bare.assign(renderer.height, 0);
    constexpr std::uint32_t kSummed = UINT32_MAX;
    for (std::uint32_t k = 0; k < n; ++k) {
        const bool first = k == 0;
        const bool last = k + 1 == n;
        std::vector<std::uint8_t>& target = last ? pixels : painter.scratch;
        // Samples before the last are only summed: their bare bands are read
        // where the background lies instead of copied first.
        renderer.bare_bands_in_frame = last;
        offscreen::run_offscreen_frame_into(renderer, samples.times[k], target, [&](const offscreen::FrameBand& band) {
            const std::size_t offset = std::min(std::size_t(band.first_row) * row_bytes, sums.size());
            const std::size_t bytes = std::min(band.bytes.size(), sums.size() - offset);
            const std::span<std::uint16_t> band_sums(sums.data() + offset, bytes);
            const std::span<const std::uint8_t> painted = band.bytes.first(bytes);
            std::uint32_t& bare_so_far = bare[std::min<std::size_t>(band.first_row, bare.size() - 1)];
            if (bare_so_far == k) {
                // Bare in every sample so far; the last sample's band, the
                // frame's own, holds the background already.
                if (band.background) {
                    ++bare_so_far;
                    return;
                }
                // Drawn on for the first time: the samples before, all the
                // background, go into the sums now.
                if (k > 0) {
                    const auto& background = *renderer.finished_background;
                    multiply_band(std::span(background).subspan(offset, bytes), k, band_sums);
                }
                bare_so_far = kSummed;
            }
            if (last)
                finish_blur_band(painted, band_sums, n, std::span(target.data() + offset, bytes));
            else
                accumulate_band(painted, band_sums, first);
        });
    }
    return n;
}

OutputSound output_sound(OutputKind kind) {
    return kind == OutputKind::Mp4 ? OutputSound::Soundtrack : OutputSound::Silent;
}

namespace {

// The project's SVG and Lottie pictures, each once: its vector items and a
// vector hand picture in use.
std::vector<std::string> vector_pictures_of(const model::Project& project) {
    std::vector<std::string> pictures;
    for (const model::Element& element : project.elements)
        if (const auto* vector = std::get_if<model::VectorKind>(&element.kind)) pictures.push_back(vector->path);
    if (project.hand_photo && project.hand_look == model::HandLook::Photo && project.hand != model::Pen::None &&
        thorvg::has_vector_extension(project.hand_photo->path))
        pictures.push_back(project.hand_photo->path);
    std::ranges::sort(pictures);
    const auto repeated = std::ranges::unique(pictures);
    pictures.erase(repeated.begin(), repeated.end());
    return pictures;
}

std::string undrawn_picture_note(const std::string& picture) {
    // Said as it happened: the file refused before any engine saw it, or
    // the engine in use (ours or ThorVG) failed on it.
    std::string reason;
    if (auto refused = thorvg::vector_picture_refusal(picture)) {
        reason = std::move(*refused);
    } else {
        const auto engine = thorvg::vector_engine_version();
        const std::string engine_title = engine ? thorvg::vector_engine_title(*engine) : std::string("none");
        reason = fmt::format("the vector engine ({}) couldn't draw it", engine_title);
    }
    return fmt::format("The picture \"{}\" can't be drawn: {}, so it shows as an empty box.", picture, reason);
}

// The notes of what the project's SVG and Lottie pictures refer to and are
// drawn without, and of those the engine draws at no size, each picture once.
void add_left_out_reference_notes(const model::Project& project, std::vector<std::string>& notes) {
    for (const std::string& picture : vector_pictures_of(project)) {
        for (const thorvg::LeftOutReference& reference : thorvg::references_left_out(picture))
            notes.push_back(thorvg::left_out_note(picture, reference));
        // A file that is there but that the engine draws at no size shows
        // as the empty picture box; an unreadable one has its note already.
        const bool readable = platform::open_user_file(picture, std::size_t(thorvg::kMaxVectorFileBytes)).has_value();
        if (!readable || !thorvg::thorvg_available()) continue;
        if (thorvg::render_vector_frame_or_smaller(picture, 64, 64, 0.0f)) continue;
        notes.push_back(undrawn_picture_note(picture));
    }
}

}  // namespace

std::vector<std::string> undrawable_picture_notes(const model::Project& project) {
    std::vector<std::string> pictures;
    for (const model::Element& element : project.elements)
        if (const auto* image = std::get_if<model::ImageKind>(&element.kind)) pictures.push_back(image->path);
    std::ranges::sort(pictures);
    const auto repeated = std::ranges::unique(pictures);
    pictures.erase(repeated.begin(), repeated.end());
    std::vector<std::string> notes;
    for (const std::string& picture : pictures)
        if (auto reason = scene::picture_decode_problem(picture))
            notes.push_back(
                fmt::format("The picture \"{}\" can't be drawn: {}, so it shows as an empty box.", picture, *reason));
    return notes;
}

std::vector<std::string> unreadable_media_notes(const model::Project& project, OutputSound sound) {
    std::vector<std::string> notes;
    for (const model::UnreadableMedia& media : model::unreadable_media(project, model::media_limits()))
        if (sound == OutputSound::Soundtrack || model::seen_in_pictures(media.use))
            notes.push_back(model::unreadable_media_note(media));
    add_left_out_reference_notes(project, notes);
    std::vector<std::string> pictures = undrawable_picture_notes(project);
    notes.insert(notes.end(), pictures.begin(), pictures.end());
    return notes;
}

void add_given_up_picture_notes(const model::Project& project, const thorvg::VectorCall& call,
                                std::vector<std::string>& notes) {
    for (const std::string& picture : vector_pictures_of(project)) {
        if (!thorvg::given_up_since(call, picture)) continue;
        std::string note = undrawn_picture_note(picture);
        if (std::ranges::find(notes, note) == notes.end()) notes.push_back(std::move(note));
    }
}

Result export_animation(const model::Project& project, const std::string& output, std::uint32_t quality,
                        model::VideoShape shape, ExportProgress& progress, const offscreen::ReframeFn& reframe) {
    const OutputKind kind = output_kind(output);
    const float length = model::video_length(project);
    if (auto problem = video_length_problem(length)) return std::unexpected(std::move(*problem));
    if (auto clash = output_overwrites_input(output, project, std::nullopt)) return std::unexpected(std::move(*clash));
    const float fps = export_fps(kind);
    const std::uint32_t total = export_frame_count(length, fps);
    progress.total.store(total, std::memory_order_relaxed);
    progress.frame.store(0, std::memory_order_relaxed);

    // The target is tried before the long preparation and any painting: an
    // MP4 or GIF gets its temporary file now, a frame folder its folder.
    std::optional<StagedFile> staged;
    if (kind == OutputKind::PngFrames) {
        std::error_code ec;
        std::filesystem::create_directories(output, ec);
        if (ec) return std::unexpected("Couldn't create the folder: " + foundation::io_error_text(ec));
    } else {
        auto made = StagedFile::create(output);
        if (!made) return std::unexpected(made.error());
        staged = std::move(*made);
    }

    // Whether ffmpeg answers is asked beside the preparation and the first
    // paintings (starting it takes a noticeable moment), and the answer is
    // awaited before anything slow and before the encoder starts.
    // (No future: not an MP4, or the answer was taken already.)
    std::future<bool> ffmpeg_found;
    if (kind == OutputKind::Mp4) {
        try {
            ffmpeg_found = std::async(std::launch::async, ffmpeg_available);
        } catch (const std::system_error&) {
            std::promise<bool> answered;
            answered.set_value(ffmpeg_available());
            ffmpeg_found = answered.get_future();
        }
    }
    auto ffmpeg_missing = [&]() -> std::optional<std::string> {
        if (!ffmpeg_found.valid() || ffmpeg_found.get()) return std::nullopt;
        auto fetched = download_ffmpeg();
        if (!fetched) return fetched.error();
        return std::nullopt;
    };
    ensure_vector_engine(project);
    // The pictures the notes below try are tried again in the frames of
    // this export, whatever an earlier call gave up on.
    const thorvg::VectorCall pictures_call = thorvg::begin_vector_call();
    const std::vector<std::string> font_notes = fetch_fonts_for(project);
    if (cards_need_rendering(project))
        if (auto missing = ffmpeg_missing()) return std::unexpected(std::move(*missing));
    auto carded = render_cards_for_shape(project, shape);
    if (!carded) return std::unexpected(carded.error());
    const model::Project timed = model::beat_snapped_copy(*carded);
    carded = {};

    std::optional<std::string> mix;
    std::vector<std::string> warnings = unreadable_media_notes(timed, output_sound(kind));
    warnings.insert(warnings.end(), font_notes.begin(), font_notes.end());
    if (kind == OutputKind::Mp4) {
        SoundtrackMix mixed = mix_soundtrack_checked(timed);
        if (mixed.path) mix = mixed.path->string();
        if (mixed.problem)
            warnings.push_back("The soundtrack couldn't be mixed, so the video has no sound: " + *mixed.problem);
    }
    // A stop asked for while preparing ends the call before any painting.
    if (progress.cancel.load(std::memory_order_relaxed)) return Cancelled{};

    // Frame buffers come back from the encoder once written, so painting
    // goes into memory that is already mapped instead of fresh pages.
    auto [spent_sender, spent] = platform::Channel<std::vector<std::uint8_t>>::unbounded();
    // Painting a frame leaves the processors idle while one thread lays out
    // and tessellates the scene, so a few painters, each with a renderer of
    // its own, paint frames side by side: painter p takes frames p, p + P,
    // p + 2P, ... and this thread hands them to the encoder in order. A
    // renderer's frames depend only on their time, so the frames are the
    // same as one renderer would paint.
    // On two processors or fewer ffmpeg takes most of the time: a third
    // painter's memory (its frames, motion-blur sums and textures, all fresh
    // pages) costs more than the waits it would hide.
    const std::uint32_t side_by_side = paint::usable_processors() <= 2 ? 2 : kExportPainters;
    const std::uint32_t painters = std::max<std::uint32_t>(1, std::min(side_by_side, total));
    const std::uint32_t short_side = export_short_side(kind, quality);
    std::mutex spent_lock;
    auto reuse_buffer = [&]() {
        std::lock_guard guard(spent_lock);
        auto buffer = spent.try_receive();
        return buffer ? std::move(*buffer) : std::vector<std::uint8_t>{};
    };
    std::atomic<bool> stop{false};
    // The painters paint one board at one size: its background and vignette
    // are painted once for all of them (and read from one place in memory),
    // and each picture and card is decoded and its stage images derived once.
    const auto shared_board = std::make_shared<offscreen::SharedBoard>();
    const auto shared_looks = std::make_shared<scene::SharedLooks>();
    // Declared before the painters' receivers, so that however this call
    // ends, the receivers go first (a painter waiting to hand over a frame
    // gives up) and the painters are joined after.
    std::vector<std::jthread> workers;
    std::vector<platform::Receiver<RgbaFrame>> painted;
    std::optional<std::string> painters_failed;
    // A painter that finds no memory for a frame ends (its channel with it),
    // and the export then ends as a call that ran out of memory does: by
    // std::bad_alloc on this thread, once the encoder has let its file go.
    std::atomic<bool> out_of_memory{false};
    for (std::uint32_t p = 0; p < painters; ++p) {
        auto [out, in] = platform::Channel<RgbaFrame>::bounded(1);
        painted.push_back(std::move(in));
        try {
            workers.emplace_back([&, p, out = std::move(out)]() mutable {
                try {
                    ExportPainter painter = new_export_painter(timed, short_side, shape, reframe);
                    painter.renderer.shared_board = shared_board;
                    painter.renderer.textures.shared_looks = shared_looks;
                    for (std::uint32_t i = p; i < total; i += painters) {
                        if (stop.load(std::memory_order_relaxed)) return;
                        RgbaFrame frame{reuse_buffer(), painter.renderer.width, painter.renderer.height};
                        paint_export_frame(painter, i, fps, frame.pixels);
                        if (!out.send(std::move(frame))) return;
                    }
                } catch (const std::bad_alloc&) {
                    out_of_memory.store(true);
                    out = {};
                } catch (const std::length_error&) {
                    out_of_memory.store(true);
                    out = {};
                }
            });
        } catch (const std::system_error& e) {
            painters_failed = "The video encoder couldn't be started: " + std::string(e.what());
            break;
        }
    }

    // The painters start on the first frames while ffmpeg is looked for.
    auto stop_painters = [&] {
        stop.store(true, std::memory_order_relaxed);
        painted.clear();  // painters waiting to hand over a frame give up
        workers.clear();  // joined
    };
    if (auto missing = ffmpeg_missing()) {
        stop_painters();
        return std::unexpected(std::move(*missing));
    }

    auto [sender, receiver] = platform::Channel<EncoderMessage>::bounded(kEncoderQueue);
    EncoderParams params{output, mix, fps, length, kind, std::move(spent_sender)};
    params.cancel = &progress.cancel;
    // What this thread's caller says about finishing (an agent's call that
    // was cancelled gets nothing), and the export's own stop flag.
    params.last_step = [outer = platform::last_step_gate(), cancel = &progress.cancel] {
        if (cancel->load(std::memory_order_relaxed)) return false;
        return !outer || outer();
    };
    // From here the encoder owns the temporary file.
    if (staged) params.staging = staged->release().string();
    if (kind == OutputKind::Mp4) {
        // The size every painter's renderer gives its frames.
        const offscreen::OutputSize size = offscreen::output_size(short_side, shape);
        params.width = size.width;
        params.height = size.height;
    }
    const std::string staging = params.staging;
    EncoderEnd end;
    std::thread encoder;
    try {
        encoder = std::thread([&end, receiver = std::move(receiver), params = std::move(params)]() mutable {
            try {
                end.result = run_encoder(std::move(receiver), params);
            } catch (...) {
                end.result.reset();
            }
        });
    } catch (const std::system_error& e) {
        stop_painters();
        if (!staging.empty()) (void)StagedFile::adopt(output, staging);  // dropped: removed unless written in place
        return std::unexpected("The video encoder couldn't be started: " + std::string(e.what()));
    }

    bool cancelled = false;
    for (std::uint32_t i = 0; i < total && !painters_failed; ++i) {
        if (progress.cancel.load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        std::optional<RgbaFrame> frame = painted[i % painters].receive();
        if (!frame) break;
        if (!sender.send(EncoderMessage(std::move(*frame)))) break;  // the encoder has ended
        progress.frame.store(i + 1, std::memory_order_relaxed);
    }

    progress.frames_done.store(true, std::memory_order_relaxed);
    stop_painters();
    const bool ran_out = out_of_memory.load();
    (void)sender.send(cancelled || painters_failed || ran_out ? EncoderMessage(Cancel{}) : EncoderMessage(Finish{}));
    sender = {};
    encoder.join();

    if (ran_out) throw std::bad_alloc();
    if (painters_failed) return std::unexpected(*painters_failed);
    if (!end.result) return std::unexpected(std::string("The video encoder stopped unexpectedly."));
    if (cancelled) return Cancelled{};
    // What the pictures' decoding found while painting (a file cut short
    // shows only then) joins what their heads told before.
    for (std::string& note : undrawable_picture_notes(timed))
        if (std::ranges::find(warnings, note) == warnings.end()) warnings.push_back(std::move(note));
    if (end.result->has_value()) {
        if (auto* saved = std::get_if<Saved>(&**end.result)) {
            // A picture given up on while the frames were painted (its
            // helper died or was late twice) is an empty box in some of them.
            add_given_up_picture_notes(timed, pictures_call, warnings);
            saved->warnings = std::move(warnings);
        }
    }
    return std::move(*end.result);
}

}  // namespace ovrane::exporting
