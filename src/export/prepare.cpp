/*
 * Does the slow work that has to be finished before painting: drawing web cards, fetching
 * programs, loading the vector engine and finding fonts. Cards go through a copy of the project:
 * an element becomes a request, the request is rendered, and the measured values are written back
 * into the copy. ffmpeg is judged by starting it, before a download as well as after, so success
 * means that it ran. Card and ffmpeg failures come back as text and stop the work, a font failure
 * only adds a note, and the result of the vector engine install is dropped.
 */
#include "export/prepare.hpp"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "export/ffmpeg.hpp"
#include "foundation/archive.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/io_error.hpp"
#include "foundation/tree_search.hpp"
#include "fonts/font_files.hpp"
#include "fonts/web_fonts.hpp"
#include "model/timing.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "reframe/card_fit.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/install.hpp"
#include "thorvg/vector_picture.hpp"
#include "web/browser.hpp"
#include "web/card_download.hpp"
#include "web/card_render.hpp"
#include "web/card_size.hpp"
#include "web/card_store.hpp"

namespace ovrane::exporting {

namespace fs = std::filesystem;

namespace {

// The position of a name also numbers its files in download_ffmpeg_from: ffprobe, at 1, is fetched
// as part1.zip and unpacked into x1.
constexpr std::array<std::string_view, 3> kPrograms = {"ffmpeg", "ffprobe", "ffplay"};

bool has_card(const model::Project& project) {
    for (const model::Element& e : project.elements)
        if (std::holds_alternative<model::WebKind>(e.kind)) return true;
    return false;
}

}  // namespace

std::expected<model::Project, std::string> render_project_cards(const model::Project& project) {
    // has_card is tested first, so a project without cards neither looks for a browser nor
    // downloads anything.
    if (has_card(project) && !web::find_browser()) {
        auto installed = web::download_card_engine();
        if (!installed) return std::unexpected(installed.error());
    }
    // An early return drops this copy, so the caller never receives a project with only some of
    // its cards measured.
    model::Project copy = model::clone_project(project);
    for (model::Element& element : copy.elements) {
        auto request = web::make_card_request(element.id, element.kind, element.color);
        if (!request) continue;
        auto baked = web::render_card_frames(*request);
        if (!baked) return std::unexpected("A card couldn't be drawn: " + baked.error());
        // std::get throws for any other kind, so this relies on a request being made for WebKind
        // elements only. From here to the end of the loop body the local name web hides the
        // namespace.
        auto& web = std::get<model::WebKind>(element.kind);
        web.h = baked->h;
        web.frames = static_cast<float>(baked->frames);
        web.fps = baked->fps;
    }
    return copy;
}

std::expected<model::Project, std::string> render_cards_for_shape(const model::Project& project,
                                                                  model::VideoShape shape) {
    // Rendered at their own widths first: whether a card reads in the other
    // shape depends on its rendered height.
    auto carded = render_project_cards(project);
    // The error test comes first because the shape can only be read from a project that was
    // rendered.
    if (!carded || carded->shape == shape || !has_card(*carded)) return carded;
    // The second rendering goes over every card again, so that height, frame count and rate match
    // the new widths.
    return render_project_cards(reframe::cards_for_shape(*carded, shape, web::rendered_card_sizer()));
}

// Stops at the first request whose key is not in the cache. Without any card the answer is false,
// and no browser is looked for.
bool cards_need_rendering(const model::Project& project) {
    bool any = false;
    for (const model::Element& element : project.elements) {
        const auto request = web::make_card_request(element.id, element.kind, element.color);
        if (!request) continue;
        if (!web::read_card_cache(request->key)) return true;
        any = true;
    }
    // render_project_cards fetches the card engine for any card when no
    // browser is found, even when every card is cached.
    return any && !web::find_browser();
}

namespace {

// Failing to start, failing to be waited for and ending with another status all count as "not
// available". The output is discarded because only the status matters.
bool answers_version(platform::Command command) {
    command.std_out = platform::StdioNull{};
    command.std_err = platform::StdioNull{};
    auto child = platform::spawn(command);
    if (!child) return false;
    auto status = child->wait();
    return status && platform::succeeded(*status);
}

}  // namespace

bool ffmpeg_available() { return answers_version(ffmpeg_command({"-version"})); }

bool ffplay_available() { return answers_version(ffplay_command({"-version"})); }

fs::path ffmpeg_dir() { return foundation::app_data_dir() / "ffmpeg"; }

std::string ffmpeg_download_url(std::string_view service, std::string_view program) {
    // Trailing slashes go first, so a service written with or without one gives the same address,
    // with a single slash before "redirect".
    std::string url(service);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + "/redirect/latest/macos/amd64/release/" + std::string(program) + ".zip";
}

std::expected<void, std::string> download_ffmpeg() {
#ifdef __APPLE__
    return download_ffmpeg_from(kFfmpegDownloadService);
#else
    if (ffmpeg_available()) return {};
    return std::unexpected(std::string(kFfmpegInstallMessage));
#endif
}

std::expected<void, std::string> download_ffmpeg_from(std::string_view service) {
    const fs::path folder = ffmpeg_dir();
    const fs::path download = folder / "download";
    std::error_code ec;
    // This also creates the ffmpeg folder above it, where the lock file is placed next.
    fs::create_directories(download, ec);
    if (ec) return std::unexpected(foundation::io_error_text(ec));

    // Another process fetching at the same moment would use the same names:
    // the second waits for the first and then finds ffmpeg installed.
    auto lock = platform::lock_file(folder / "download.lock");
    if (!lock) return std::unexpected(lock.error());
    if (ffmpeg_available()) return {};
    // Made again because the process that held the lock before may have removed this folder in its
    // clean-up and still left no ffmpeg that starts.
    fs::create_directories(download, ec);
    if (ec) return std::unexpected(foundation::io_error_text(ec));

    for (std::size_t k = 0; k < kPrograms.size(); ++k) {
        const fs::path archive = download / ("part" + std::to_string(k) + ".zip");
        platform::Command curl;
        curl.program = "curl";
        // With -f an HTTP error becomes a failing status instead of an error page saved as the
        // archive, and -L follows the service's redirect. Each archive may take up to 600 seconds.
        curl.args = {"-sfL", "--max-time", "600", "-o", archive.string(), ffmpeg_download_url(service, kPrograms[k])};
        curl.std_in = platform::StdioNull{};
        auto child = platform::spawn(curl);
        if (!child) return std::unexpected("curl isn't available: " + child.error());
        auto status = child->wait();
        if (!status || !platform::succeeded(*status))
            return std::unexpected(
                std::string("The ffmpeg download failed. Check the internet connection and try again."));
        // Each archive gets its own folder, so files of the same name in two archives don't
        // overwrite each other.
        if (!foundation::unpack_archive(archive, download / ("x" + std::to_string(k)), true))
            return std::unexpected(std::string("Couldn't unpack ffmpeg."));
    }

    for (std::string_view program : kPrograms) {
        // The search covers the folders of all three archives. A program that isn't found is
        // passed over, and the test at the end starts ffmpeg only.
        auto found = foundation::find_file_in_tree(download, program);
        if (!found) continue;
        const fs::path target = folder / program;
        fs::remove(target, ec);
        fs::rename(*found, target, ec);
        if (ec) {
            // A rename can fail where a copy still works, for example across file systems. Only
            // the copy's error is reported, and the source goes away with the download folder.
            std::error_code copy_error;
            fs::copy_file(*found, target, fs::copy_options::overwrite_existing, copy_error);
            if (copy_error) return std::unexpected(foundation::io_error_text(copy_error));
        }
        fs::permissions(target, static_cast<fs::perms>(0755), ec);
    }
    fs::remove_all(download, ec);

    if (!ffmpeg_available())
        return std::unexpected(std::string("ffmpeg was downloaded but won't start on this computer."));
    return {};
}

bool project_needs_vector_engine(const model::Project& project) {
    for (const model::Element& e : project.elements)
        if (std::holds_alternative<model::VectorKind>(e.kind)) return true;
    if (project.hand_look == model::HandLook::Asset) return true;
    return project.hand_photo && thorvg::is_vector_picture(project.hand_photo->path);
}

void ensure_vector_engine(const model::Project& project) {
    if (!project_needs_vector_engine(project)) return;
    if (!thorvg::thorvg_version()) (void)thorvg::thorvg_install();
}

// A failed download doesn't stop the export: what counts is whether a font file can be found after
// the fetch.
std::vector<std::string> fetch_fonts_for(const model::Project& project) {
    const std::vector<std::string> fonts = model::fonts_in_use(project.elements);
    fonts::fetch_project_fonts(fonts);
    std::vector<std::string> notes;
    // Keeps the place in the font list from one call to the next, so it must not be reset inside
    // the loop.
    std::size_t pos = 0;
    while (const auto family = fonts::next_missing_font(fonts, pos))
        if (!fonts::find_font_file(*family))
            notes.push_back(fmt::format("The font \"{}\" couldn't be downloaded, so its text shows in the built-in "
                                        "font.",
                                        *family));
    return notes;
}

}  // namespace ovrane::exporting
