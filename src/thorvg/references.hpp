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

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::thorvg {

// A file a picture refers to that is left out of it: the name as the
// picture gives it, and why ("it isn't a regular file", "it is too large",
// the system's words).
struct LeftOutReference {
    std::string name{};
    std::string reason{};
    bool operator==(const LeftOutReference&) const = default;
};

// Whether the files are read into the document, or only opened and judged
// (what would be left out is all the caller wants to know).
enum class Embedding { Read, JudgeOnly };

struct SelfContained {
    std::string bytes{};
    std::vector<LeftOutReference> left_out{};
};

// The document written anew with every file it names embedded (as
// "data:image/...;base64,...") or left out. An SVG keeps its elements,
// attributes and text, without comments, processing instructions, its
// document type, scripts, styles loaded from elsewhere and references to
// other files; a Lottie keeps everything, each asset with a path embedded
// or made a clear picture. Bytes that don't parse give an empty document.
// `kind` is "svg" or "lot" (empty: the first character that isn't blank
// tells; gzip-compressed bytes are an SVG);
// `folder` is where relative names are looked for. An SVG reaches only files
// in its folder and the folders below it; a Lottie asset is found at the
// folder + its "u" + its "p", as Lottie players look for it. All the files
// one document embeds together stay within kMaxVectorFileBytes.
// JudgeOnly gives the bytes back as they were, with what would be left out.
SelfContained embed_references(std::string bytes, std::string_view kind, const std::filesystem::path& folder,
                               Embedding embedding = Embedding::Read);


}  // namespace ovrane::thorvg
