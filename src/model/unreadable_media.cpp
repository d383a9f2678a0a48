#include "model/unreadable_media.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "platform/guarded_file.hpp"
#include "platform/user_file.hpp"

namespace ovrane::model {

bool media_file_readable(const std::string& path, std::uintmax_t max_bytes) {
    if (path.empty()) return false;
    const auto limit = static_cast<std::size_t>(
        std::min<std::uintmax_t>(max_bytes, std::numeric_limits<std::size_t>::max()));
    return platform::open_user_file(path, limit).has_value();
}

std::vector<UnreadableMedia> unreadable_media(const Project& project, const MediaLimits& limits) {
    std::vector<UnreadableMedia> found;
    auto check = [&](MediaUse use, std::optional<std::size_t> item, const std::string& path, std::uintmax_t limit) {
        if (!path.empty() && !media_file_readable(path, limit)) found.push_back({use, item, path});
    };
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        const Element& element = project.elements[i];
        if (const auto* image = std::get_if<ImageKind>(&element.kind))
            check(MediaUse::Picture, i, image->path, limits.picture);
        if (const auto* vector = std::get_if<VectorKind>(&element.kind))
            check(MediaUse::Picture, i, vector->path, limits.vector_picture);
        // A clip without a length is never scheduled, so nothing of it is lost.
        const auto& narration = element.narration;
        if (narration && narration->audio && narration->secs > 0.0f)
            check(MediaUse::Narration, i, *narration->audio, limits.narration);
    }
    if (project.music) check(MediaUse::Music, std::nullopt, *project.music, limits.music);
    if (project.hand_photo && project.hand_look == HandLook::Photo && project.hand != Pen::None)
        check(MediaUse::HandPhoto, std::nullopt, project.hand_photo->path, limits.hand_photo);
    return found;
}

bool seen_in_pictures(MediaUse use) { return use == MediaUse::Picture || use == MediaUse::HandPhoto; }

std::string unreadable_media_note(const UnreadableMedia& media) {
    switch (media.use) {
    case MediaUse::Narration:
        return fmt::format("The narration clip \"{}\" can't be read, so its voice is left out.", media.path);
    case MediaUse::Picture:
        return fmt::format("The picture \"{}\" can't be read, so an empty placeholder box stands in for it.",
                           media.path);
    case MediaUse::Music:
        return fmt::format("The music file \"{}\" can't be read, so the video has no music.", media.path);
    case MediaUse::HandPhoto:
        return fmt::format("The hand photo \"{}\" can't be read, so a drawn hand stands in for it.", media.path);
    }
    return {};
}

MediaLimits media_limits() {
    using platform::FileUse;
    return MediaLimits{
        .picture = platform::max_file_bytes(FileUse::Picture),
        .vector_picture = platform::max_file_bytes(FileUse::VectorPicture),
        .narration = platform::max_file_bytes(FileUse::NarrationClip),
        .music = platform::max_file_bytes(FileUse::Music),
        .hand_photo = platform::max_file_bytes(FileUse::HandPhoto),
    };
}

}  // namespace ovrane::model
