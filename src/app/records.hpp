#pragma once
// The editor's messages and records: what the file-dialog and task threads
// send back, a running task as the user sees it, the action behind the
// unsaved-changes prompt, an autosave found at start and a running export.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "export/encoder.hpp"
#include "export/export_driver.hpp"
#include "model/autosave.hpp"
#include "model/options.hpp"
#include "model/project.hpp"
#include "platform/channel.hpp"
#include "voice/device.hpp"

namespace ovrane::app {

// What to do once the current project is safe.
// OpenDropped opens the file in EditorApp::pending_open_path (a project
// dropped on the window while there were unsaved changes).
enum class PendingAction : std::uint8_t { Nothing = 0, NewProject = 1, OpenDialog = 2, Quit = 3, OpenDropped = 4 };

// A save that found another program writing its file: where it goes, what
// follows it, and the GUI time of its next try.
struct WaitingSave {
    std::filesystem::path path{};
    PendingAction then = PendingAction::Nothing;
    double retry_at = 0.0;
};

// Another program's version of the file (`theirs`, made from `base`) that a
// save carried the unsaved edits over onto, and the status that save showed.
struct KeptChange {
    model::Project base{};
    model::Project theirs{};
    std::string said{};
};

namespace dialog {
struct OpenProject { std::filesystem::path path; };
struct SaveProjectAs { std::filesystem::path path; PendingAction then = PendingAction::Nothing; };
struct AddPictures { std::filesystem::path path; };
struct SetMusic { std::filesystem::path path; };
struct ExportTo { std::filesystem::path path; };
struct SetHandPhoto { std::filesystem::path path; };
}  // namespace dialog
using DialogResult = std::variant<dialog::OpenProject, dialog::SaveProjectAs, dialog::AddPictures, dialog::SetMusic,
                                  dialog::ExportTo, dialog::SetHandPhoto>;

namespace task {
struct DeviceReport { voice::DeviceReport report; std::map<std::string, bool> installed; };
struct AiJobDone { std::string job; std::expected<void, std::string> result; };
struct SpeechClip { std::filesystem::path path; float secs = 0.0f; };
struct SpeechReady {
    std::uint64_t item_id = 0;
    std::string text, model, voice;
    std::expected<SpeechClip, std::string> result;
};
struct MusicFile { std::filesystem::path path; std::optional<float> bpm; };
struct MusicReady { std::expected<MusicFile, std::string> result; };
struct ThorvgReady { std::expected<std::string, std::string> result; };
struct CardEngineReady { std::expected<std::string, std::string> result; };
struct ServiceDone { std::string text; };
}  // namespace task
using TaskResult = std::variant<task::DeviceReport, task::AiJobDone, task::SpeechReady, task::MusicReady,
                                task::ThorvgReady, task::CardEngineReady, task::ServiceDone>;

// One running background task: the text shown while it runs and its key.
struct TaskEntry {
    std::string label;
    std::string key;
    bool operator==(const TaskEntry&) const = default;
};

// An autosave left by an earlier editor process.
struct RecoveredAutosave {
    std::filesystem::path file;
    model::Autosave record;
};

// What an export worker sends once: the saved path or folder (none when the
// export was stopped), or the failure.
using ExportOutcome = std::expected<std::optional<std::string>, std::string>;

struct ExportRun {
    platform::Receiver<ExportOutcome> outcome_rx;
    std::vector<std::pair<model::VideoShape, std::filesystem::path>> outputs;
    model::Project project;
    std::shared_ptr<exporting::ExportProgress> progress;
    std::uint32_t quality = 1080;
    exporting::OutputKind kind = exporting::OutputKind::Mp4;
};

// Cards laid out for a shape the watch screen shows that is not the
// project's own: measured and rendered by the card browser on a worker
// thread, from a copy of the project. While no outcome has arrived the work
// runs, or is stopping once `stop` is set.
struct ShapeCards {
    model::VideoShape shape = model::VideoShape::Wide;
    // The project the work started from: its outcome fits only that one.
    model::Project source{};
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    platform::Receiver<std::expected<model::Project, std::string>> outcome_rx{};
    // The source with its cards laid out and rendered for the shape (its own
    // shape unchanged), or why that failed.
    std::optional<std::expected<model::Project, std::string>> outcome{};
};

}  // namespace ovrane::app
