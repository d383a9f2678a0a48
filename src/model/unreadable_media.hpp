#pragma once
// The media files a project uses that can't be read: a clip, music file,
// picture or hand photo that was moved, deleted or locked away. What they
// would have given is missing from the video, so every front end says so
// instead of passing the result off as complete.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/project.hpp"

namespace ovrane::model {

enum class MediaUse : std::uint8_t { Narration, Picture, Music, HandPhoto };

struct UnreadableMedia {
    MediaUse use = MediaUse::Picture;
    std::optional<std::size_t> item{};  // play-order index of a clip's or picture's item
    std::string path{};
    bool operator==(const UnreadableMedia&) const = default;
};

// Whether a regular file at `path` opens for reading (a folder, a device or
// a pipe does not count; a pipe is never waited on), within `max_bytes`.
bool media_file_readable(const std::string& path,
                         std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max());

// The most bytes each kind of file may have: its reader leaves a larger one
// out as it does one it can't open. None by default.
struct MediaLimits {
    std::uintmax_t picture = std::numeric_limits<std::uintmax_t>::max();
    std::uintmax_t vector_picture = std::numeric_limits<std::uintmax_t>::max();
    std::uintmax_t narration = std::numeric_limits<std::uintmax_t>::max();
    std::uintmax_t music = std::numeric_limits<std::uintmax_t>::max();
    std::uintmax_t hand_photo = std::numeric_limits<std::uintmax_t>::max();
    bool operator==(const MediaLimits&) const = default;
};

// The files the project uses that can't be read (or are larger than
// `limits` allow): per item in play order its picture, then its narration
// clip (only one that is scheduled to play), then the music, then the hand
// photo (only when a hand is drawn with the photo hand look). Paths are
// taken as they are in memory (absolute, once a project file was read).
std::vector<UnreadableMedia> unreadable_media(const Project& project, const MediaLimits& limits = {});

// The limits every door reads media with (platform/guarded_file.hpp), for
// telling which of a project's files will be left out.
MediaLimits media_limits();

// Whether what goes missing shows in the pictures (a picture, the hand
// photo) rather than being heard; a still or a silent output loses only
// those.
bool seen_in_pictures(MediaUse use);

// One sentence naming the file and what the output loses, e.g.
// The narration clip "/talk/talk media/narration-2.wav" can't be read, so its voice is left out.
// The file tells which item it belongs to, so the sentence needs no item number.
std::string unreadable_media_note(const UnreadableMedia& media);

}  // namespace ovrane::model
