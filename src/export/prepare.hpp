#pragma once
#include <vector>
// What an export or a still needs before its first frame is painted: the
// frames of every card, the ffmpeg program, the vector engine and the
// project's fonts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/project.hpp"

namespace ovrane::exporting {

// A copy of the project whose card items have their frames rendered (into
// the card engine's cache) and their measured height, frame count and frame
// rate stored. When the project has a card and no browser is found, the card
// engine is downloaded first; its message is returned unchanged when that
// fails. A card that cannot be rendered: "A card couldn't be drawn: " + the
// card engine's message. The given project is never changed.
std::expected<model::Project, std::string> render_project_cards(const model::Project& project);

// render_project_cards for a project about to be shown in `shape`: a card
// that shape would show too small to read is first laid out at the narrow
// cards' width (see reframe::cards_for_shape), then every card is rendered.
// The same messages as render_project_cards.
std::expected<model::Project, std::string> render_cards_for_shape(const model::Project& project,
                                                                  model::VideoShape shape);

// Whether render_project_cards has slow work to do: a browser to start for
// a card not in the card engine's cache yet, or the card engine to fetch.
bool cards_need_rendering(const model::Project& project);

// True when the program "ffmpeg" found through the search path starts with
// "-version" and ends with status 0.
bool ffmpeg_available();
// The same for "ffplay", the player of the editor's audio preview.
bool ffplay_available();

// The data folder's "ffmpeg" folder, which start-up puts first on the search
// path (only the path).
std::filesystem::path ffmpeg_dir();

// On Linux ffmpeg comes from the system's packages.
inline constexpr std::string_view kFfmpegInstallMessage =
    "ffmpeg isn't installed. Install it with your package manager (for example: sudo apt install ffmpeg), then try "
    "again.";

// Makes ffmpeg available for an MP4 export, or says why it is not. On macOS
// the static builds of ffmpeg, ffprobe and ffplay are downloaded into the
// ffmpeg folder; elsewhere the user is asked to install the system's
// package.
std::expected<void, std::string> download_ffmpeg();

// The download service of static macOS builds, and the address of one
// program's archive on a service ("https://host" or "file:///folder").
inline constexpr std::string_view kFfmpegDownloadService = "https://ffmpeg.martin-riedl.de";
std::string ffmpeg_download_url(std::string_view service, std::string_view program);

// The download and install itself, from the given service: each archive is
// fetched with curl and unpacked into the "download" folder of the ffmpeg
// folder, each program found is moved (or copied) into the ffmpeg folder
// and made executable, the download folder is removed, and ffmpeg must
// start afterwards. Two processes never download at the same time.
std::expected<void, std::string> download_ffmpeg_from(std::string_view service);

// True when painting the project may need the vector engine: a vector item,
// the gallery hand look, or a hand photo that is an SVG or Lottie picture.
bool project_needs_vector_engine(const model::Project& project);

// Asks for the vector engine when the project needs one and installs it when
// none is loaded; the install's result does not matter to the export.
void ensure_vector_engine(const model::Project& project);

// Makes sure the project's text fonts have font files (installed, else
// downloaded); painting falls back to the default family for a font that
// has none. Answers a note for each such font, for the export's notes.
std::vector<std::string> fetch_fonts_for(const model::Project& project);

}  // namespace ovrane::exporting
