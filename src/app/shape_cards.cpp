#include "app/shape_cards.hpp"

#include <thread>
#include <utility>

#include "export/prepare.hpp"
#include "platform/stop_request.hpp"
#include "reframe/card_fit.hpp"
#include "web/browser.hpp"

namespace ovrane::app {

namespace {

using Outcome = std::expected<model::Project, std::string>;

// The shape shown whose cards want laying out, if any.
std::optional<model::VideoShape> wanted_shape(const EditorApp& app) {
    if (!app.watching || !app.shape_override || *app.shape_override == app.project.shape) return std::nullopt;
    if (!reframe::has_cards_to_narrow(app.project, *app.shape_override)) return std::nullopt;
    return app.shape_override;
}

bool stopping(const ShapeCards& run) { return run.stop->load(std::memory_order_relaxed); }

// The export's own preparation, on a copy: the browser measures the narrowed
// cards and renders their frames into the card cache.
Outcome lay_out_cards(const model::Project& project, model::VideoShape shape, const std::atomic<bool>& stop) {
    const platform::StopScope scope(stop);
    Outcome carded = exporting::render_cards_for_shape(project, shape);
    // Stopped midway, a card may have kept its wide size: not an outcome.
    if (stop.load(std::memory_order_relaxed)) return std::unexpected(std::string(platform::kStoppedText));
    return carded;
}

void start_laying_out(EditorApp& app, model::VideoShape shape) {
    auto channel = platform::Channel<Outcome>::unbounded();
    ShapeCards run;
    run.shape = shape;
    run.source = model::clone_project(app.project);
    run.outcome_rx = std::move(channel.receiver);
    // A system that refuses a thread ends the program through the uncaught
    // exception, as for every other task.
    std::thread([project = model::clone_project(app.project), shape, stop = run.stop,
                 tx = std::move(channel.sender), gui = app.gui] {
        (void)tx.send(lay_out_cards(project, shape, *stop));
        // A stopped worker's end is news too: the window may start the next.
        if (gui) gui->request_repaint();
    }).detach();
    app.shape_cards = std::move(run);
}

void take_outcome(EditorApp& app, const gui::Ui& ui) {
    ShapeCards& run = *app.shape_cards;
    auto arrived = run.outcome_rx.try_receive();
    if (!arrived && arrived.error() == platform::ReceiveError::Empty) return;
    if (!arrived || stopping(run)) {
        app.shape_cards.reset();
        return;
    }
    if (!*arrived) set_status(app, ui, arrived->error());
    run.outcome = std::move(*arrived);
    // Made again from the laid-out cards (when they still fit).
    if (*run.outcome) app.watch_copy.reset();
}

}  // namespace

void shape_cards_step(EditorApp& app, const gui::Ui& ui) {
    if (app.shape_cards && !app.shape_cards->outcome) take_outcome(app, ui);
    const std::optional<model::VideoShape> wanted = wanted_shape(app);
    if (app.shape_cards && !stopping(*app.shape_cards)) {
        ShapeCards& run = *app.shape_cards;
        const bool same_project = model::projects_equal(run.source, app.project);
        // A watch copy made before the project changed is made again.
        if (!same_project) app.watch_copy.reset();
        if (!run.outcome) {
            if (!same_project || wanted != run.shape) run.stop->store(true, std::memory_order_relaxed);
        } else if (!same_project || app.shape_override != run.shape) {
            app.shape_cards.reset();
        }
    }
    // Without a browser the cards stay as they are; the preview never
    // fetches one.
    if (!app.shape_cards && wanted && web::find_browser()) start_laying_out(app, *wanted);
}

const model::Project& watch_copy_source(const EditorApp& app, model::VideoShape shape) {
    if (!app.shape_cards || app.shape_cards->shape != shape) return app.project;
    const auto& outcome = app.shape_cards->outcome;
    if (!outcome || !*outcome || !model::projects_equal(app.shape_cards->source, app.project)) return app.project;
    return **outcome;
}

std::optional<model::VideoShape> cards_being_laid_out(const EditorApp& app) {
    if (!app.shape_cards || app.shape_cards->outcome || stopping(*app.shape_cards)) return std::nullopt;
    return app.shape_cards->shape;
}

bool shape_cards_pending(const EditorApp& app) { return app.shape_cards && !app.shape_cards->outcome; }

void stop_shape_cards(EditorApp& app) {
    if (!app.shape_cards) return;
    app.shape_cards->stop->store(true, std::memory_order_relaxed);
    app.shape_cards.reset();
}

}  // namespace ovrane::app
