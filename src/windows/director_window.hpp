#pragma once
// The Director window: the project's production score, the cinematic polish,
// what works and one card per thing to improve, with one-click fixes.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "app/editor_app.hpp"
#include "director/preset.hpp"
#include "director/review.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

// What the window's buttons asked for in one frame.
struct DirectorRequests {
    std::optional<director::CinematicPreset> polish;
    // An item and the opening line that replaces its text.
    std::optional<std::pair<std::size_t, std::string>> new_opening_line;
    std::optional<std::size_t> go_to_item;
};

// Shows the window while its flag is set: reviews the project, lays the
// window out and carries out its requests.
void director_window(app::EditorApp& app, gui::Ui& ui);

// The window's contents for one review.
void director_window_ui(gui::Ui& ui, const director::ProductionReview& review, DirectorRequests& requests);

// Carries out the requests on the project (after the window).
void apply_director_requests(app::EditorApp& app, gui::Ui& ui, const DirectorRequests& requests);

}  // namespace ovrane::windows
