#include "thorvg/vector_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/user_file.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/engine_fonts.hpp"
#include "thorvg/loaded_pictures.hpp"
#include "thorvg/references.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

// The text after the last "." of the file name; nothing for a name without
// a dot, a name whose only dot is its first character, and "..".
std::optional<std::string> extension_of(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_lottie_document(const fs::path& path) {
    // Read before any engine sees it: a link to /dev/zero or a pipe named
    // x.json must neither grow without end nor wait for a writer.
    auto text = platform::read_regular_file(path, static_cast<std::size_t>(kMaxVectorFileBytes));
    return text && is_lottie_text(*text);
}

// The kind the file's extension names; empty when the bytes must tell.
std::string vector_kind_of(const fs::path& path) {
    const auto named = extension_of(path);
    const std::string extension = named ? foundation::to_lower_full(*named) : std::string();
    if (extension == "svg") return "svg";
    if (extension == "lot" || extension == "json") return "lot";
    return {};
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

bool is_compressed(std::string_view bytes) { return bytes.starts_with("\x1f\x8b"); }

std::optional<VectorFile> vector_file_of(std::string bytes, const fs::path& path) {
    // A compressed SVG is no picture of ours, whatever its name: what it
    // names can't be embedded or left out without unpacking it, and it is
    // refused alike when added and when a project names it.
    if (bytes.empty() || is_compressed(bytes)) return std::nullopt;
    VectorFile file;
    file.kind = vector_kind_of(path);
    auto written = embed_references(std::move(bytes), file.kind, folder_of(path));
    file.bytes = std::move(written.bytes);
    file.named = std::move(written.files);
    if (file.bytes.starts_with('<')) file.font_families = svg_font_families(file.bytes);
    if (file.bytes.empty() || file.bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return file;
}

std::optional<std::string> read_vector_bytes(const fs::path& path) {
    if (path.native().find('\0') != std::string::npos) return std::nullopt;
    auto bytes = platform::read_regular_file(path, static_cast<std::size_t>(kMaxVectorFileBytes));
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<VectorFile> read_vector_file(const fs::path& path) {
    auto bytes = read_vector_bytes(path);
    if (!bytes) return std::nullopt;
    return vector_file_of(std::move(*bytes), path);
}

bool side_in_range(std::uint32_t side) { return side >= 1 && side <= kMaxFrameSide; }

}  // namespace

namespace {

std::string lower_extension(const fs::path& path) {
    const auto extension = extension_of(path);
    return extension ? foundation::to_lower_full(*extension) : std::string();
}

}  // namespace

namespace {

// The keys of a JSON document's top level, read as a stream: a tree of the
// whole file would take tens of times its size.
struct TopLevelKeys : nlohmann::json_sax<nlohmann::json> {
    std::size_t depth = 0;
    bool started = false;
    bool object = false;
    bool layers = false;
    bool frame_rate = false;

    bool value() {
        started = true;
        return depth > 0;  // a lone value is no object
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return false; }
    bool start(bool is_object) {
        if (!started) object = is_object;
        started = true;
        ++depth;
        return true;
    }
    bool start_object(std::size_t) override { return start(true); }
    bool start_array(std::size_t) override { return start(false); }
    bool key(string_t& name) override {
        if (depth == 1) {
            layers = layers || name == "layers";
            frame_rate = frame_rate || name == "fr";
        }
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

bool is_lottie_text(std::string_view text) {
    if (!foundation::is_valid_utf8(text)) return false;
    TopLevelKeys keys;
    return nlohmann::json::sax_parse(text, &keys) && keys.object && keys.layers && keys.frame_rate;
}

bool has_vector_extension(const fs::path& path) {
    const std::string lower = lower_extension(path);
    return lower == "svg" || lower == "lot" || lower == "json";
}

bool is_vector_picture(const fs::path& path) {
    const std::string lower = lower_extension(path);
    if (lower == "svg" || lower == "lot") return true;
    if (lower == "json") return is_lottie_document(path);
    return false;
}

namespace {

// The calls that draw pictures (vector_picture.hpp): the number of the
// latest one, and the pictures given up on, with the call they were given
// up in, the latest kGivenUpKept of them.
constexpr std::size_t kGivenUpKept = 256;

struct GivenUpPictures {
    std::mutex lock{};
    std::uint64_t call = 1;
    std::deque<std::pair<std::string, std::uint64_t>> given_up{};
};

GivenUpPictures& given_up_pictures() {
    static auto* pictures = new GivenUpPictures();
    return *pictures;
}

std::uint64_t latest_call() {
    GivenUpPictures& pictures = given_up_pictures();
    const std::lock_guard hold(pictures.lock);
    return pictures.call;
}

// A version of a picture file as the helper knows it: the key it is kept
// under there (the helper may have let go of it since, and says so), and the
// call it was given up in, the helper dying or being late on it twice.
struct HelperPicture {
    std::string path{};
    FileVersion version{};
    std::vector<NamedFileVersion> named{};  // what it embedded, as for a picture kept here
    std::uint64_t key = 0;
    std::optional<std::uint64_t> given_up_in{};
    std::uint64_t used = 0;
};

// Given up in this call: each further try would cost the wait (or the
// crash) once more. A later call tries it again: what took the helper down
// may have been the machine (a kill from outside, a lack of memory), not the
// picture.
bool given_up_now(const HelperPicture& picture) { return picture.given_up_in == latest_call(); }

// Notes that the picture at `path` was given up on in the latest call;
// answers that call.
std::uint64_t log_given_up(const std::string& path) {
    GivenUpPictures& pictures = given_up_pictures();
    const std::lock_guard hold(pictures.lock);
    pictures.given_up.emplace_back(path, pictures.call);
    if (pictures.given_up.size() > kGivenUpKept) pictures.given_up.pop_front();
    return pictures.call;
}

void give_up(HelperPicture& picture) { picture.given_up_in = log_given_up(picture.path); }

// The versions the helper was given, touched only under the engine's lock:
// at most kRememberedHelperPictures, the one used longest ago forgotten
// first.
constexpr std::size_t kRememberedHelperPictures = 256;

struct HelperPictures {
    fs::path library{};  // the engine they were given to
    std::vector<HelperPicture> known{};
    std::uint64_t next_key = 1;
    std::uint64_t clock = 0;
};

HelperPictures& helper_pictures() {
    static auto* pictures = new HelperPictures();
    return *pictures;
}

// What was known of another engine (before an install) says nothing of
// this one.
void forget_other_engines(const ThorvgLibrary& library) {
    HelperPictures& pictures = helper_pictures();
    if (pictures.library == library.path) return;
    pictures.known.clear();
    pictures.library = library.path;
}

HelperPicture* helper_picture(const fs::path& path, const FileVersion& version) {
    HelperPictures& pictures = helper_pictures();
    for (HelperPicture& picture : pictures.known) {
        if (picture.path == path.native() && picture.version == version && named_files_unchanged(picture.named)) {
            picture.used = ++pictures.clock;
            return &picture;
        }
    }
    return nullptr;
}

// The entry for this version, made when there is none. Another version of
// the file gives its entry and key over to it, so that the helper lets go of
// the older picture as it keeps the newer one.
HelperPicture& remember_helper_picture(const fs::path& path, const FileVersion& version,
                                      const std::vector<NamedFileVersion>& named) {
    if (HelperPicture* known = helper_picture(path, version)) return *known;
    HelperPictures& pictures = helper_pictures();
    for (HelperPicture& older : pictures.known) {
        if (older.path != path.native()) continue;
        older.version = version;
        older.named = named;
        older.given_up_in.reset();
        older.used = ++pictures.clock;
        return older;
    }
    if (pictures.known.size() >= kRememberedHelperPictures)
        pictures.known.erase(std::ranges::min_element(pictures.known, {}, &HelperPicture::used));
    pictures.known.push_back(HelperPicture{path.native(), version, named, pictures.next_key++, std::nullopt,
                                          ++pictures.clock});
    return pictures.known.back();
}

}  // namespace

bool is_vector_picture_bytes(const fs::path& path, std::string_view bytes) {
    const std::string lower = lower_extension(path);
    if (lower == "svg" || lower == "lot") return true;
    if (lower == "json") return is_lottie_text(bytes);
    return false;
}

std::optional<VectorPictureInfo> probe_vector_picture_with(const ThorvgLibrary& library, const fs::path& path) {
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    return probe_loaded(library, *file);
}

std::optional<std::vector<std::uint8_t>> render_vector_frame_with(const ThorvgLibrary& library, const fs::path& path,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  float frame) {
    if (!side_in_range(width) || !side_in_range(height)) return std::nullopt;
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    return render_loaded(library, *file, width, height, frame);
}

namespace {

std::optional<VectorPictureInfo> probe_under_lock(const VectorFile& file, const fs::path& path) {
    thorvg_init_engine();
    auto info = engine_slot().with(
        [&](const std::optional<ThorvgLibrary>& library) -> std::optional<VectorPictureInfo> {
            if (!library) return std::nullopt;
            if (!draw_helper_program()) return probe_loaded(*library, file);
            const HelperDocument document{file.bytes, file.kind};
            // A helper that dies or is late is started again, once.
            HelperAnswer answer = helper_probe(*library, document);
            if (answer.status == HelperStatus::Broke) answer = helper_probe(*library, document);
            // Its size and length unknown, the caller may draw a stand-in
            // for the picture (a hand's): the call's output says so.
            if (answer.status == HelperStatus::Broke) (void)log_given_up(path.native());
            if (answer.status != HelperStatus::Done) return std::nullopt;
            return VectorPictureInfo{answer.facts.width, answer.facts.height, answer.facts.total_frames,
                                     answer.facts.duration};
        });
    if (!info) return std::nullopt;
    return *info;
}

}  // namespace

std::optional<VectorPictureInfo> probe_vector_picture(const fs::path& path) {
    // Read before the engine's lock is taken: a slow disk holds up no one else.
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    return probe_under_lock(*file, path);
}

std::vector<LeftOutReference> references_left_out(const fs::path& path) {
    auto bytes = read_vector_bytes(path);
    if (!bytes) return {};
    return references_left_out_of(std::move(*bytes), path);
}

std::vector<LeftOutReference> references_left_out_of(std::string bytes, const fs::path& named) {
    return embed_references(std::move(bytes), vector_kind_of(named), folder_of(named), Embedding::JudgeOnly).left_out;
}

std::optional<std::string> vector_picture_refusal(const fs::path& path) {
    auto bytes = read_vector_bytes(path);
    if (!bytes) return std::nullopt;
    if (is_compressed(*bytes)) return std::string("it is compressed, and compressed pictures aren't read");
    if (!vector_file_of(std::move(*bytes), path)) return std::string("it isn't an SVG or Lottie picture that can be read");
    return std::nullopt;
}

std::string left_out_note(const std::string& picture, const LeftOutReference& reference) {
    return fmt::format("The picture \"{}\" refers to \"{}\", which is left out of it: {}.", picture, reference.name,
                       reference.reason);
}

std::optional<VectorPictureInfo> probe_vector_bytes(std::string bytes, const fs::path& named) {
    const auto file = vector_file_of(std::move(bytes), named);
    if (!file) return std::nullopt;
    return probe_under_lock(*file, named);
}

std::optional<std::vector<std::uint8_t>> render_vector_frame(const fs::path& path, std::uint32_t width,
                                                             std::uint32_t height, float frame) {
    // Checked before the engine is touched, so a bad size never loads it.
    if (!side_in_range(width) || !side_in_range(height)) return std::nullopt;
    if (path.native().find('\0') != std::string::npos) return std::nullopt;
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxVectorFileBytes));
    if (!opened) return std::nullopt;
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) return std::nullopt;
    const FileVersion version = version_of(info);
    thorvg_init_engine();

    // A version of the picture loaded before is drawn as it is.
    enum class Found { NoEngine, Drawn, NotKept, Failed };
    const bool helped = draw_helper_program().has_value();
    std::optional<std::vector<std::uint8_t>> pixels;
    // Each helper that dies or is late on this frame; the second gives the
    // picture up.
    int breaks = 0;
    const auto found = engine_slot().with([&](const std::optional<ThorvgLibrary>& library) {
        if (!library) return Found::NoEngine;
        if (helped) {
            forget_other_engines(*library);
            HelperPicture* known = helper_picture(path, version);
            if (!known) return Found::NotKept;
            if (given_up_now(*known)) return Found::Failed;
            HelperAnswer answer = helper_draw(*library, known->key, nullptr, width, height, frame);
            switch (answer.status) {
                case HelperStatus::Done: pixels = std::move(answer.pixels); return Found::Drawn;
                case HelperStatus::NotKept: return Found::NotKept;
                case HelperStatus::Refused: return Found::Drawn;
                case HelperStatus::Broke: break;
            }
            // The helper is ended; the next one is given the document.
            ++breaks;
            return Found::NotKept;
        }
        if (!has_kept_picture(path, version)) return Found::NotKept;
        pixels = render_kept_picture(*library, path, version, width, height, frame);
        return Found::Drawn;
    });
    if (!found || *found == Found::NoEngine || *found == Found::Failed) return std::nullopt;
    if (*found == Found::Drawn) return pixels;

    // Read, with what it names, before the engine's lock is taken again: a
    // slow disk holds up no one else.
    auto bytes = platform::read_opened_user_file(opened->get(), static_cast<std::size_t>(kMaxVectorFileBytes));
    if (!bytes) return std::nullopt;
    const auto file = vector_file_of(std::move(*bytes), path);
    if (!file) return std::nullopt;
    auto drawn = engine_slot().with(
        [&](const std::optional<ThorvgLibrary>& library) -> std::optional<std::vector<std::uint8_t>> {
            if (!library) return std::nullopt;
            if (!helped) return render_and_keep(*library, path, version, *file, width, height, frame);
            forget_other_engines(*library);
            HelperPicture& known = remember_helper_picture(path, version, file->named);
            // Given up meanwhile, by another door's frame.
            if (given_up_now(known)) return std::nullopt;
            const HelperDocument document{file->bytes, file->kind};
            // A helper that dies or is late may have been taken down by the
            // machine (a kill from outside, a lack of memory, a load that
            // left it too little time): a new one tries once more.
            while (breaks < 2) {
                HelperAnswer answer = helper_draw(*library, known.key, &document, width, height, frame);
                if (answer.status == HelperStatus::Done) return std::move(answer.pixels);
                if (answer.status != HelperStatus::Broke) return std::nullopt;
                ++breaks;
            }
            give_up(known);
            return std::nullopt;
        });
    if (!drawn) return std::nullopt;
    return std::move(*drawn);
}

VectorCall begin_vector_call() {
    GivenUpPictures& pictures = given_up_pictures();
    const std::lock_guard hold(pictures.lock);
    return VectorCall{++pictures.call};
}

bool given_up_since(const VectorCall& call, const fs::path& picture) {
    GivenUpPictures& pictures = given_up_pictures();
    const std::lock_guard hold(pictures.lock);
    return std::ranges::any_of(pictures.given_up, [&](const std::pair<std::string, std::uint64_t>& given) {
        return given.second >= call.number && given.first == picture.native();
    });
}

namespace {

// How many sizes between a halved size that draws and the empty one above
// it are tried: each step halves the gap.
constexpr int kFallbackSteps = 2;

bool has_ink(const std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0) return true;
    return false;
}

}  // namespace

std::optional<VectorFrame> render_vector_frame_or_smaller(const fs::path& path, std::uint32_t width,
                                                         std::uint32_t height, float frame) {
    std::optional<VectorFrame> first;
    for (std::uint32_t w = width, h = height;; w = std::max<std::uint32_t>(w / 2, 1), h = std::max<std::uint32_t>(h / 2, 1)) {
        auto pixels = render_vector_frame(path, w, h, frame);
        if (pixels && has_ink(*pixels)) {
            VectorFrame inked{w, h, std::move(*pixels)};
            // Below a size that came back empty: the sizes between are tried
            // too, so the picture loses as little of its sharpness as can be.
            if (w != width || h != height) {
                float low = 1.0f;
                float high = 2.0f;
                for (int step = 0; step < kFallbackSteps; ++step) {
                    const float middle = (low + high) / 2.0f;
                    const auto mw = std::min(width, static_cast<std::uint32_t>(static_cast<float>(w) * middle));
                    const auto mh = std::min(height, static_cast<std::uint32_t>(static_cast<float>(h) * middle));
                    auto larger = render_vector_frame(path, mw, mh, frame);
                    if (larger && has_ink(*larger)) {
                        inked = VectorFrame{mw, mh, std::move(*larger)};
                        low = middle;
                    } else {
                        high = middle;
                    }
                }
            }
            return inked;
        }
        if (pixels && !first) first = VectorFrame{w, h, std::move(*pixels)};
        // A frame blank at every size is a blank frame (an animation's
        // empty start), drawn as such at the size asked.
        if (std::max(w, h) <= kSmallestFallbackSide) break;
    }
    return first;
}

}  // namespace ovrane::thorvg
