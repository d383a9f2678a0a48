#pragma once
// SVG pictures and Lottie animations: recognising the files, reading their
// size and length, and rendering one frame into pixels through the vector
// engine (engine.hpp).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guarded_file.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/references.hpp"

namespace ovrane::thorvg {

// An SVG or Lottie file's natural size, its frame count (0 for a still
// picture, including a one-frame animation) and its length in seconds (0 when
// the engine cannot tell).
struct VectorPictureInfo {
    float width = 0.0f;
    float height = 0.0f;
    float frames = 0.0f;
    float duration = 0.0f;
    bool operator==(const VectorPictureInfo&) const = default;
};

// The largest frame side, in pixels.
inline constexpr std::uint32_t kMaxFrameSide = 4096;

// The most bytes an SVG or Lottie file may have: far above any real one.
inline constexpr std::uintmax_t kMaxVectorFileBytes = platform::max_file_bytes(platform::FileUse::VectorPicture);

// True for names that may be SVG or Lottie files (svg, lot and json in any
// case), told without reading the file: which size limit and reading rules
// apply before is_vector_picture reads it.
bool has_vector_extension(const std::filesystem::path& path);

// True for SVG and Lottie files: the extensions svg and lot in any case, and
// json files whose top level is an object with both "layers" and "fr". Needs
// no engine. A json file is read only when it is a regular file within
// kMaxVectorFileBytes, opened without waiting on a pipe.
bool is_vector_picture(const std::filesystem::path& path);

// Whether the text is a Lottie document: valid UTF-8 JSON whose top level is
// an object with both "layers" and "fr".
bool is_lottie_text(std::string_view text);

// is_vector_picture for a file whose bytes the caller has read already.
bool is_vector_picture_bytes(const std::filesystem::path& path, std::string_view bytes);

// The file's facts from its bytes, read by the caller (who opened the file
// once and checked it); `named` is the file's path, for its extension and
// folder. Under the engine's lock; nothing without an engine or when the
// engine cannot load the bytes.
std::optional<VectorPictureInfo> probe_vector_bytes(std::string bytes, const std::filesystem::path& named);

// What the SVG or Lottie file at `path` refers to and leaves out (nothing
// when the file itself can't be read): each file is opened and judged as the
// picture's loading would, but not read.
std::vector<LeftOutReference> references_left_out(const std::filesystem::path& path);

// The same for a file whose bytes the caller has read already; `named` is
// the file's path, for its extension and folder.
std::vector<LeftOutReference> references_left_out_of(std::string bytes, const std::filesystem::path& named);

// Why the file, read as it is now, gives the engine nothing to draw ("it is
// compressed...", "it isn't an SVG or Lottie picture that can be read"), or
// nothing when it goes on to the engine (or can't be read at all, which has
// its own words).
std::optional<std::string> vector_picture_refusal(const std::filesystem::path& path);

// The note that says the picture is drawn without what it refers to.
std::string left_out_note(const std::string& picture, const LeftOutReference& reference);

// The file's facts, under the engine's lock; nothing without an engine or
// when the engine cannot load the file.
std::optional<VectorPictureInfo> probe_vector_picture(const std::filesystem::path& path);

// One frame, stretched to width x height pixels (each 1..4096): width x
// height x 4 bytes, rows top to bottom, each pixel R, G, B, A with straight
// alpha. An animation's frame number wraps around its frame count; a still
// picture ignores it. Nothing without an engine or when the file cannot be
// loaded. The loaded picture is kept for the next frames of the same version
// of the file (the same file, size and time of change), a few of them in the
// whole process, so what it names is read and decoded once, not per frame.
std::optional<std::vector<std::uint8_t>> render_vector_frame(const std::filesystem::path& path, std::uint32_t width,
                                                             std::uint32_t height, float frame);

// A call of a door that draws pictures (an export, a still, an agent's
// render): render_vector_frame gives up on a picture the helper
// (draw_helper.hpp) dies or is late on twice for the rest of the call, and a
// later call tries it again.
struct VectorCall {
    std::uint64_t number = 0;
};

// Starts a call.
VectorCall begin_vector_call();

// Whether render_vector_frame (or a probe, whose caller may then draw a
// stand-in) gave up on the picture at `picture` since the call began (in it
// or in a call begun after it): it was drawn as nothing then, and the call's
// output must say so.
bool given_up_since(const VectorCall& call, const std::filesystem::path& picture);

// A frame drawn by render_vector_frame_or_smaller: its size and pixels.
struct VectorFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba{};
};

// The smallest side render_vector_frame_or_smaller goes down to.
inline constexpr std::uint32_t kSmallestFallbackSide = 256;

// render_vector_frame at width x height or, where the engine draws nothing
// there (no frame, or not one pixel of ink: engines have sizes they fail
// at), at the first of the halved sizes that it draws, down to
// kSmallestFallbackSide, or at a size between that one and the one above it
// that still draws (the gap is halved twice). A frame blank at every size comes back blank (at
// the first size drawn); nothing when no size draws at all.
std::optional<VectorFrame> render_vector_frame_or_smaller(const std::filesystem::path& path, std::uint32_t width,
                                                         std::uint32_t height, float frame);

// The same two operations on a given library, without the engine's lock:
// callers that hold a library of their own make sure one thread uses it at a
// time.
std::optional<VectorPictureInfo> probe_vector_picture_with(const ThorvgLibrary& library,
                                                           const std::filesystem::path& path);
std::optional<std::vector<std::uint8_t>> render_vector_frame_with(const ThorvgLibrary& library,
                                                                  const std::filesystem::path& path,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  float frame);

}  // namespace ovrane::thorvg
