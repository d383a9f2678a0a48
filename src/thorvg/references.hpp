// What an SVG or Lottie picture refers to by name (an SVG <image> or
// <feImage>, a Lottie image asset) is a user's file like the picture itself:
// each is opened once here, without waiting and only when it is a regular
// file within what the picture may still take, and its bytes go into the
// document as a data: address. What can't be had that way is left out of the
// document and said. The engine gets a document written here, from the
// picture as a real parser reads it, that names no file: so no library ever
// opens a path of ours by name (an engine opening a pipe would wait for a
// writer for ever, and one reading a huge file would take the memory with
// it), and no markup the engine's own parser reads differently can hide a
// name from the guard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace ovrane::thorvg {

// A file a picture refers to that is left out of it: the name as the
// picture gives it, and why ("it isn't a regular file", "it is too large",
// the system's words).
struct LeftOutReference {
    std::string name{};
    std::string reason{};
    bool operator==(const LeftOutReference&) const = default;
};

// Which version of a file something was made from: the file itself, its
// size and its last changes. A file saved again, or another put in its
// place, is another version. All zero for no file at all.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileVersion&) const = default;
};

FileVersion version_of(const struct stat& info);

// The version of the file a path names now (links followed), all zero when
// there is none: told from the file's facts, without opening it.
FileVersion version_at(const std::filesystem::path& path);

// A file a document looked for, and the version it found (all zero when it
// found none, so one that appears later is a change too).
struct NamedFileVersion {
    std::filesystem::path path{};
    FileVersion version{};
    bool operator==(const NamedFileVersion&) const = default;
};

// A picture of more pixels than this is left out of a document: the engines
// decode every picture whole, so its memory follows what it claims. Half of
// what the program's own picture decoder takes, far above a camera's photo.
inline constexpr std::uint64_t kMaxEmbeddedPixels = std::uint64_t(1) << 25;

// Whether the files are read into the document, or only opened and judged
// (what would be left out is all the caller wants to know).
enum class Embedding { Read, JudgeOnly };

// How an SVG's text elements are written: as they are, or as shapes of
// their glyphs for an engine that draws no words (one given no fonts).
enum class TextAs { Words, Outlines };

struct SelfContained {
    std::string bytes{};
    std::vector<LeftOutReference> left_out{};
    // Every file the document looked for, in the order it did.
    std::vector<NamedFileVersion> files{};
};

// The document written anew with every file it names embedded (as
// "data:image/...;base64,...") or left out. An SVG keeps its elements,
// attributes and text, without comments, processing instructions, its
// document type, scripts, styles loaded from elsewhere and references to
// other files; a Lottie keeps everything, each asset with a path embedded
// or made a clear picture. Bytes that don't parse give an empty document.
// `kind` is "svg" or "lot" (empty: the first character that isn't blank
// tells); a gzip stream is unpacked first and read as an SVG, unless `kind`
// is "lot" (the drawing path refuses compressed pictures before they get
// here: this is for judging what one names).
// `folder` is where relative names are looked for. An SVG reaches only files
// in its folder and the folders below it, wherever it is found (alone, inside
// another SVG or inside a Lottie); a Lottie asset is found at the folder +
// its "u" + its "p", as Lottie players look for it. All the files one
// document embeds together stay within kMaxVectorFileBytes; a raster picture
// of more than kMaxEmbeddedPixels is left out.
// JudgeOnly gives the bytes back as they were, with what would be left out.
SelfContained embed_references(std::string bytes, std::string_view kind, const std::filesystem::path& folder,
                               Embedding embedding = Embedding::Read, TextAs text_as = TextAs::Words);


}  // namespace ovrane::thorvg
