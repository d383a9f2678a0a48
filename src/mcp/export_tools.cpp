/*
 * Turns agent calls into pictures and videos of the session's project, and lists, reads and
 * cancels the jobs that render in the background. Both rendering tools first bring session and
 * project file together, then check the arguments and output paths, and draw only when nothing was
 * refused. A video request becomes one output per shape, rendered one after another inside the
 * call or handed to one job each. Arguments are read through an IgnoredArguments whose remarks are
 * added to the finished answer. The job tools never touch the session: they work from the job
 * records by id.
 */
#include "mcp/export_tools.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "export/export_driver.hpp"
#include "export/stills.hpp"
#include "jobs/background_export.hpp"
#include "mcp/agent_paths.hpp"
#include "mcp/description.hpp"
#include "mcp/ignored_arguments.hpp"
#include "model/options.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

// Stills for agents are always this size, whatever the export quality.
constexpr std::uint32_t kStillShortSide = 720;
constexpr std::uint32_t kDefaultQuality = 1080;

constexpr std::string_view kBackgroundTip =
    "Each video renders in its own process and keeps going if this connection closes. Check them with job_status.";

// Both rendering tools stop here when the agent gave no output name, as there is no default place
// to write to.
std::expected<std::string, std::string> out_argument(const json& arguments) {
    auto out = get_string_argument(arguments, "out");
    if (!out) return std::unexpected(std::string("out is required"));
    return std::move(*out);
}

std::expected<std::string, std::string> id_argument(const json& arguments) {
    auto id = get_string_argument(arguments, "id");
    if (!id) return std::unexpected(std::string("id is required"));
    return std::move(*id);
}

// A missing quality gives 1080. Other numbers are passed on as given, not rounded to one of the
// three the hint names.
std::uint32_t quality_argument(const json& arguments, IgnoredArguments& ignored) {
    const auto quality = ignored.whole(arguments, "quality", "give 720, 1080 or 2160");
    if (!quality) return kDefaultQuality;
    // Capped while still 64 bits wide, because the cast alone would wrap: 4294967296 would become
    // 0, and with the cap it becomes 4294967295.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*quality, std::numeric_limits<std::uint32_t>::max()));
}

// The encoder writes an MP4 for any name that isn't a GIF's or a folder's:
// a video under another format's name would not play as that format.
std::optional<std::string> video_name_refused(const std::string& out) {
    // Only the last part of the path counts, so a dot in a folder's name is not taken for an
    // extension.
    const std::filesystem::path name = std::filesystem::path(out).filename();
    if (exporting::output_kind(name) != exporting::OutputKind::Mp4) return std::nullopt;
    // Compared in lower case, ASCII letters only, so the locale plays no part: "clip.MP4" passes
    // as ".mp4", while "clip.MOV" becomes ".mov" and is refused.
    std::string extension = name.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".mp4") return std::nullopt;
    return fmt::format("Can't export a video as \"{}\": Ovrane writes MP4 and GIF videos. Give a name ending in .mp4 or "
                       ".gif, or a name without an extension for a folder of PNG frames.",
                       out);
}

exporting::OutputFormat video_format(const std::string& path) {
    switch (exporting::output_kind(path)) {
    case exporting::OutputKind::Mp4: return exporting::OutputFormat::Mp4;
    case exporting::OutputKind::Gif: return exporting::OutputFormat::Gif;
    case exporting::OutputKind::PngFrames: return exporting::OutputFormat::PngFrames;
    }
    // Reached only by a value outside the three kinds. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return exporting::OutputFormat::Mp4;
}

std::string shape_word(model::VideoShape shape) { return std::string(model::agent_word(shape)); }

// Adds the note unless the list holds it already: every shape of one request
// loses the same media.
void add_note(json& notes, const std::string& note) {
    if (std::ranges::find(notes, json(note)) == notes.end()) notes.push_back(note);
}

// Renders the shapes in order while the call waits. The first failure or cancel ends the request
// with an error in place of the answer, so the list of videos is returned only when every shape
// was made.
ToolOutcome export_in_foreground(McpSession& session, const std::vector<std::pair<model::VideoShape, std::string>>& outputs,
                                 std::uint32_t quality, std::span<const model::VideoShape> shapes) {
    json videos = json::array();
    json notes = json::array();
    if (auto warning = short_video_length_warning(session.project, shapes)) notes.push_back(*warning);
    const std::uint64_t shape_count = outputs.size();
    std::uint64_t frames_before = 0;  // of the shapes already exported
    for (const auto& [shape, path] : outputs) {
        // The client that asked may cancel the export (its ffmpeg is killed
        // and the temporary file removed) and follows its frames.
        exporting::ExportProgress progress;
        const std::string word = shape_word(shape);
        // Progress is counted over the whole request. With two shapes of 300 frames each, frame
        // 120 of the second reports 300 + 120 = 420 done of 600. Until the export has set its
        // total, the message says the video is being prepared.
        auto link = session.call->link(progress.cancel, [&progress, &frames_before, shape_count, word] {
            const std::uint64_t total = progress.total.load(std::memory_order_relaxed);
            const std::uint64_t frame = progress.frame.load(std::memory_order_relaxed);
            // Every shape of one request has the same length, so the same
            // number of frames.
            return CallMeasure{.done = frames_before + frame,
                               .total = total * shape_count,
                               .message = total == 0 ? fmt::format("Preparing the {} video", word)
                                                     : fmt::format("Exporting the {} video: frame {} of {}", word,
                                                                   frame, total)};
        });
        auto made = exporting::export_animation(session.project, path, quality, shape, progress,
                                                reframe::reframe_project);
        // The link must go before frames_before grows and before progress is destroyed, as its
        // callback reads both by reference. Left in place, it would count the finished shape
        // twice: 300 + 300 after the first shape of 300 frames.
        link.reset();
        frames_before += progress.total.load(std::memory_order_relaxed);
        if (!made) return std::unexpected(made.error());
        const auto* saved = std::get_if<exporting::Saved>(&*made);
        // A result other than Saved is answered as a cancel. The exact text matters: call_tool
        // compares errors with it and adds no notes to a stopped call.
        if (!saved) return std::unexpected(std::string(kCancelledText));
        videos.push_back(json{{"shape", shape_word(shape)}, {"video", saved->path}});
        for (const std::string& warning : saved->warnings) add_note(notes, warning);
    }
    return json{{"notes", std::move(notes)},
                {"secs", float_json(model::video_length(session.project))},
                {"videos", std::move(videos)}};
}

// A job is given the path of the project file, not the session's project, so export_video must
// have synced the two before this runs. The answer comes back once the jobs are started, with the
// ids that job_status and cancel_job take.
ToolOutcome export_in_background(const McpSession& session,
                                 const std::vector<std::pair<model::VideoShape, std::string>>& outputs,
                                 std::uint32_t quality) {
    json started = json::array();
    json notes = json::array();
    for (const auto& [shape, path] : outputs) {
        auto job = jobs::start_background_export(session.path.value_or(""), path, quality, shape);
        if (!job) return std::unexpected(job.error());
        started.push_back(json{{"job", job->id}, {"out", job->out}, {"shape", shape_word(shape)}, {"state", job->state}});
        // Told now: the jobs read the same files, and no one may be watching
        // when they end.
        const auto sound = exporting::output_sound(exporting::output_kind(path));
        for (const std::string& note : exporting::unreadable_media_notes(session.project, sound)) add_note(notes, note);
    }
    return json{{"jobs", std::move(started)}, {"notes", std::move(notes)}, {"tip", kBackgroundTip}};
}

}  // namespace

json job_answer(const jobs::JobInfo& job) { return json::parse(jobs::job_to_json(job)); }

std::optional<jobs::JobInfo> find_job(std::string_view id) {
    auto job = jobs::read_job(id);
    // For example, "a/b" could be read as the record "ab" once the slash is dropped; the ids then
    // differ, and the answer is no job.
    if (!job || job->id != id) return std::nullopt;
    return job;
}

ToolOutcome render_frame(McpSession& session, const json& arguments) {
    // call_tool runs this tool without taking in file changes first, so it happens here, before
    // the project's shape is read or anything is drawn.
    if (auto saved = sync_project_file(session); !saved) return std::unexpected(saved.error());
    auto given = out_argument(arguments);
    if (!given) return std::unexpected(given.error());
    const std::string out = agent_output_path(session, *given);
    IgnoredArguments ignored;
    const bool replace_other = ignored.flag(arguments, "overwrite").value_or(false);
    // Asked before drawing, so a refused path costs no render and leaves the file there as it was.
    if (auto refused = agent_output_refused(session, out, exporting::OutputFormat::Png, replace_other))
        return std::unexpected(std::move(*refused));
    const float time = ignored.number(arguments, "time").value_or(0.0f);
    model::VideoShape shape = session.project.shape;
    // Without the argument the project's own shape is used. An unknown word is an error, not a
    // fallback, so the agent never gets a picture in a shape it didn't ask for.
    if (const auto word = ignored.text(arguments, "shape")) {
        const auto parsed = model::parse_shape(*word);
        if (!parsed) return std::unexpected(fmt::format("Unknown shape '{}'. Use wide, tall or square.", *word));
        shape = *parsed;
    }
    // Must be taken before the render: it is handed to add_given_up_picture_notes afterwards to
    // tell which drawing the notes are about.
    const thorvg::VectorCall pictures_call = thorvg::begin_vector_call();
    if (auto made = exporting::render_still_frame(session.project, out, kStillShortSide, shape, time); !made)
        return std::unexpected(made.error());
    std::vector<std::string> notes = exporting::unreadable_media_notes(session.project, exporting::OutputSound::Silent);
    exporting::add_given_up_picture_notes(session.project, pictures_call, notes);
    json answer{{"notes", notes}, {"picture", out}, {"shape", shape_word(shape)}, {"time", float_json(time)}};
    ignored.add_to(answer);
    return answer;
}

ToolOutcome export_video(McpSession& session, const json& arguments) {
    if (auto saved = sync_project_file(session); !saved) return std::unexpected(saved.error());
    auto given = out_argument(arguments);
    if (!given) return std::unexpected(given.error());
    const std::string out = agent_output_path(session, *given);
    IgnoredArguments ignored;
    const std::uint32_t quality = quality_argument(arguments, ignored);
    std::vector<model::VideoShape> shapes{session.project.shape};
    if (const auto words = ignored.text(arguments, "shape")) {
        auto parsed = model::parse_shape_list(*words);
        if (auto* problem = std::get_if<std::string>(&parsed)) return std::unexpected(std::move(*problem));
        shapes = std::get<std::vector<model::VideoShape>>(std::move(parsed));
    }
    const auto outputs = exporting::outputs_for_shapes(out, shapes);
    const bool replace_other = ignored.flag(arguments, "overwrite").value_or(false);
    // Every path is checked before the first export starts, so a refusal of the third shape's file
    // doesn't come after two finished videos.
    for (const auto& [shape, path] : outputs)
        if (auto refused = agent_output_refused(session, path, video_format(path), replace_other))
            return std::unexpected(std::move(*refused));
    // Checks the name as the agent wrote it, not the resolved path, so the error quotes what the
    // agent will recognise.
    if (auto refused = video_name_refused(*given)) return std::unexpected(std::move(*refused));
    const bool background = ignored.flag(arguments, "background").value_or(false);
    ToolOutcome outcome = background ? export_in_background(session, outputs, quality)
                                     : export_in_foreground(session, outputs, quality, shapes);
    // Only a successful outcome holds a JSON answer to add to; a failed one holds just its error
    // text.
    if (outcome) ignored.add_to(*outcome);
    return outcome;
}

ToolOutcome list_jobs(McpSession&, const json&) {
    json listed = json::array();
    for (const jobs::JobInfo& job : jobs::load_jobs()) listed.push_back(job_answer(job));
    return json{{"jobs", std::move(listed)}};
}

ToolOutcome job_status(McpSession&, const json& arguments) {
    auto id = id_argument(arguments);
    if (!id) return std::unexpected(id.error());
    auto job = find_job(*id);
    if (!job) return std::unexpected(fmt::format("No job {}.", *id));
    return job_answer(*job);
}

// Only asks for the stop and answers at once with the id; job_status shows what became of the job.
ToolOutcome cancel_job(McpSession&, const json& arguments) {
    auto id = id_argument(arguments);
    if (!id) return std::unexpected(id.error());
    // The exact id is confirmed before the request, so an id that merely resembles another job's
    // can't cancel that one.
    if (!find_job(*id)) return std::unexpected(fmt::format("No job {}.", *id));
    if (auto asked = jobs::request_job_cancel(*id); !asked) return std::unexpected(asked.error());
    return json{{"cancelling", *id}};
}

}  // namespace ovrane::mcp
