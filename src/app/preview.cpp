/*
 * Plays the project's soundtrack through an ffplay child process while the document is being
 * watched. play_preview mixes on a detached thread, and poll_preview picks the finished mix up and
 * starts the player. The generation counter ties the two together: each stop raises it, so a mix
 * begun earlier is dropped on arrival.
 */
#include "app/preview.hpp"

#include <cerrno>
#include <cmath>
#include <thread>

#include "app/history.hpp"
#include "export/ffmpeg.hpp"
#include "export/soundtrack.hpp"
#include "foundation/float_text.hpp"

namespace ovrane::app {

void stop_preview(EditorApp& app) {
    ++app.preview_generation;  // an awaited mix is no longer wanted
    if (!app.preview_child) return;
    platform::Child child = std::move(*app.preview_child);
    app.preview_child.reset();
    // The wait after the kill collects the ended process, so no zombie stays behind.
    child.kill(SIGKILL);
    (void)child.wait();
}

void play_preview(EditorApp& app, float time) {
    stop_preview(app);
    if (!app.ffplay_found) return;
    // Read after stop_preview has raised it, so this mix carries the current number.
    const std::uint64_t generation = app.preview_generation;
    // Mixing runs ffmpeg: never on the main thread.
    std::thread([project = model::clone_project(app.project), tx = app.preview_tx, gui = app.gui, generation,
                 time] {
        PreviewMix mix{generation, time, exporting::mix_soundtrack(project)};
        tx.send(std::move(mix));
        // Asks for a frame, so that a window at rest gets to handle the mix.
        if (gui) gui->request_repaint();
    }).detach();
}

bool poll_preview(EditorApp& app) {
    while (auto mix = app.preview_rx.try_receive()) {
        if (mix->generation != app.preview_generation || !mix->path) continue;
        platform::Command command = exporting::ffplay_command(
            {"-nodisp", "-autoexit", "-loglevel", "quiet", "-ss",
             foundation::plain_text(mix->time > 0.0f ? mix->time : 0.0f), mix->path->string()});
        command.std_in = platform::StdioNull{};
        command.std_out = platform::StdioNull{};
        command.std_err = platform::StdioNull{};
        command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
        if (auto child = platform::spawn(command)) app.preview_child = std::move(*child);
    }
    if (app.preview_child && app.preview_child->try_wait()) app.preview_child.reset();
    return app.preview_child.has_value();
}

bool snap_item_starts_to_beats(model::Project& project) {
    if (!project.music_bpm || !(*project.music_bpm > 0.0f) || !project.beat_sync || !project.music) return false;
    auto& items = project.elements;
    if (items.empty()) return false;
    const float beat = 60.0f / *project.music_bpm;
    bool changed = false;
    float t = items[0].draw_secs + items[0].pause_secs + items[0].move_secs;
    for (std::size_t i = 1; i < items.size(); ++i) {
        t += items[i].move_secs;
        // The signed way to the nearest beat: at 120 BPM a beat is 0.5 s, so a start at 3.1 s
        // gives -0.1 and a pause of 0.5 s before it becomes 0.4 s.
        const float d = std::round(t / beat) * beat - t;
        if (std::fabs(d) > 0.01f && std::fabs(d) <= 0.15f && items[i - 1].pause_secs + d >= 0.15f) {
            items[i - 1].pause_secs += d;
            // Later items start from the shifted time, so their own distances already include this
            // change.
            t += d;
            changed = true;
        }
        t += items[i].draw_secs + items[i].pause_secs;
    }
    return changed;
}

void watch_from(EditorApp& app, float time) {
    // Commits pending edits first, so the beat snapping becomes an undo step of its own.
    commit_undo_step(app);
    if (snap_item_starts_to_beats(app.project)) commit_undo_step(app);
    app.watch_copy.reset();
    app.watching = true;
    app.playing = true;
    app.watch_time = time;
    // Comes after the snapping because the mix is made from a copy of the project taken here.
    play_preview(app, time);
}

}  // namespace ovrane::app
