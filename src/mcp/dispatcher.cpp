#include "mcp/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "export/file_guard.hpp"
#include "mcp/card_tools.hpp"
#include "mcp/description.hpp"
#include "mcp/director_tools.hpp"
#include "mcp/export_tools.hpp"
#include "mcp/guide.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/item_tools.hpp"
#include "mcp/media_tools.hpp"
#include "mcp/music_fit.hpp"
#include "mcp/option_lists.hpp"
#include "mcp/project_tools.hpp"
#include "mcp/slides.hpp"
#include "mcp/snippet_tools.hpp"
#include "mcp/status.hpp"
#include "mcp/unknown_arguments.hpp"
#include "model/timing.hpp"
#include "platform/memory.hpp"
#include "platform/stop_request.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// What a tool does with the project file.
enum class Saves {
    // Neither reads nor changes the project.
    No,
    // Reads the project: it answers from the file as it is now.
    Reads,
    // Changes the project and saves it: it works on the file as it is when
    // it starts, without holding it, and its change is then made to the
    // file as it is by the end, under the file's hold for that write alone.
    Changes,
    // Saves before it starts although it changes nothing, then runs long
    // (renders): it brings session and file together itself, without holding
    // the file for the render.
    First,
    // Starts a new project at a path: nothing of the file there is kept, so
    // only its save takes the lock.
    New,
};

struct ToolEntry {
    std::string_view name;
    // Null for a tool that this build does not have yet.
    ToolHandler handler = nullptr;
    Saves saves = Saves::No;
};

// Every tool, in catalogue order: one line per tool.
constexpr std::array<ToolEntry, 41> kTools{{
    {"create_project", create_project, Saves::New},
    {"open_project", open_project, Saves::No},
    {"get_project", get_project, Saves::Reads},
    {"list_options", list_options, Saves::No},
    {"list_fonts", list_fonts, Saves::No},
    {"add_drawing", add_drawing, Saves::Changes},
    {"add_text", add_text, Saves::Changes},
    {"add_image", add_image, Saves::Changes},
    {"install_thorvg", install_thorvg, Saves::No},
    {"update_element", update_element, Saves::Changes},
    {"remove_element", remove_element, Saves::Changes},
    {"move_element", move_element, Saves::Changes},
    {"set_scene", set_scene, Saves::Changes},
    {"add_slide", add_slide, Saves::Changes},
    {"auto_layout", auto_layout, Saves::Changes},
    {"check_device", check_device, Saves::No},
    {"install_model", install_model, Saves::No},
    {"add_narration", add_narration, Saves::Changes},
    {"cinematic_guide", cinematic_guide, Saves::No},
    {"review_production", review_production, Saves::Reads},
    {"auto_direct", auto_direct, Saves::Changes},
    {"make_music", make_music, Saves::Changes},
    {"save_project", save_project, Saves::Changes},
    {"list_templates", list_templates, Saves::No},
    {"create_from_template", create_from_template, Saves::Changes},
    {"list_snippets", list_snippets, Saves::No},
    {"add_snippet", add_snippet, Saves::Changes},
    {"list_cards", list_cards, Saves::No},
    {"add_card", add_card, Saves::Changes},
    {"add_html", add_html, Saves::Changes},
    {"update_card", update_card, Saves::Changes},
    {"preview_card", preview_card, Saves::Reads},
    {"install_card_engine", install_card_engine, Saves::No},
    {"duplicate_element", duplicate_element, Saves::Changes},
    {"remove_narration", remove_narration, Saves::Changes},
    {"get_status", get_status_tool, Saves::No},
    {"list_jobs", list_jobs, Saves::No},
    {"job_status", job_status, Saves::No},
    {"cancel_job", cancel_job, Saves::No},
    {"render_frame", render_frame, Saves::First},
    {"export_video", export_video, Saves::First},
}};

// The item indices an answer gives, moved to where the items ended up when
// the change was carried over to another writer's newer file.
void move_answer_indices(json& answer, const std::vector<std::optional<std::size_t>>& moves) {
    if (moves.empty() || !answer.is_object()) return;
    // An item another writer removed meanwhile is at no index: the number
    // it had would name whatever now stands there.
    auto moved = [&](json& index) {
        if (!index.is_number_unsigned() || index.get<std::size_t>() >= moves.size()) return;
        if (const auto to = moves[index.get<std::size_t>()])
            index = *to;
        else
            index = nullptr;
    };
    for (std::string_view key : {"added_index", "updated", "moved_to", "index"})
        if (auto found = answer.find(key); found != answer.end()) moved(*found);
    if (auto items = answer.find("items"); items != answer.end() && items->is_array())
        for (json& index : *items) moved(index);
}

// The index of the item with `id`, when the project has it.
std::optional<std::size_t> index_of_id(const model::Project& project, std::uint64_t id) {
    const auto at = std::ranges::find(project.elements, id, &model::Element::id);
    if (at == project.elements.end()) return std::nullopt;
    return static_cast<std::size_t>(at - project.elements.begin());
}

// Items of the file that had the id of an item before them: each now has one
// of its own, so a change to one is never taken for the other.
std::vector<std::string> renumbered_notes(const std::vector<model::Renumbered>& renumbered,
                                          const model::Project& project) {
    std::vector<std::string> notes;
    for (const model::Renumbered& item : renumbered) {
        const auto at = index_of_id(project, item.now);
        if (!at) continue;
        const std::string words = item_words(project.elements[*at]);
        if (const auto first = index_of_id(project, item.was))
            notes.push_back(fmt::format("Item {} ({}) had the same id as item {} in the file; it now has an id of its "
                                        "own, so a change to either stays with it.",
                                        *at, words, *first));
        else
            notes.push_back(fmt::format("Item {} ({}) had the same id as an item before it in the file; it now has "
                                        "an id of its own.",
                                        *at, words));
    }
    return notes;
}

// What carrying a change over to another writer's newer file could not keep
// of both: a field both changed (this call's value stands), an item both
// moved (this call's place stands), an item one of them removed while the
// other changed it (it stays removed).
std::vector<std::string> carry_over_notes(const model::CarryReport& report, const model::Project& project) {
    std::vector<std::string> notes = renumbered_notes(report.renumbered, project);
    for (const model::Overwritten& field : report.overwritten) {
        if (!field.item) {
            notes.push_back(fmt::format(
                "Another program changed the setting {} meanwhile; this call's value replaced theirs.", field.field));
            continue;
        }
        const auto at = index_of_id(project, *field.item);
        if (!at) continue;
        notes.push_back(fmt::format("Another program changed {} of item {} ({}) meanwhile; this call's value replaced "
                                    "theirs.",
                                    field.field, *at, item_words(project.elements[*at])));
    }
    for (const std::uint64_t id : report.moved_by_both) {
        const auto at = index_of_id(project, id);
        if (!at) continue;
        notes.push_back(fmt::format("Another program moved item {} ({}) meanwhile; this call's place for it stands.",
                                    *at, item_words(project.elements[*at])));
    }
    for (const model::RemovedWhileChanged& removed : report.removed_while_changed) {
        if (removed.changed_by == model::Writer::Mine)
            notes.push_back(fmt::format("Another program removed the item {} meanwhile; this call's change to it was "
                                        "dropped.",
                                        item_words(removed.item)));
        else
            notes.push_back(fmt::format("Another program changed the item {} meanwhile; it stays removed, without "
                                        "that change.",
                                        item_words(removed.item)));
    }
    return notes;
}

// Runs a tool that changes the project: on the file's latest project, with
// its saves held back until it has done its work, which then is written in
// one short hold of the file. A call stopped midway leaves the session and
// the file as they were.
ToolOutcome change_project(McpSession& session, const ToolEntry& tool, const json& arguments) {
    if (auto fresh = take_in_file_changes(session); !fresh) return std::unexpected(fresh.error());
    model::Project before = session.project;
    // A call that ends by an exception (no memory left for it) leaves the
    // session's project as it found it, as the file still is: nothing of it
    // was written. Moved back, which takes no memory.
    struct RestoreWhenThrown {
        McpSession& session;
        model::Project& before;
        int exceptions = std::uncaught_exceptions();
        ~RestoreWhenThrown() {
            if (std::uncaught_exceptions() > exceptions) session.project = std::move(before);
        }
    } restore_when_thrown{session, before};
    const bool had_path = session.path.has_value();
    const float length_before = model::video_length(session.project);
    session.holding_saves = true;
    session.save_asked = false;
    struct LetSavesGo {
        McpSession& session;
        ~LetSavesGo() { session.holding_saves = false; }
    } let_saves_go{session};
    ToolOutcome outcome = tool.handler(session, arguments);
    // Composed music ends with the video: a tool that makes the video
    // longer or shorter has it made again to the new length.
    if (outcome && tool_keeps_music_fitted(tool.name) && model::video_length(session.project) != length_before)
        fit_music_to_video(session);
    session.holding_saves = false;
    // A file claimed for a save that never came is left empty: it goes.
    auto drop_claim = [&] {
        if (had_path || !session.path) return;
        std::error_code ignored;
        std::filesystem::remove(*session.path, ignored);
        session.path.reset();
    };
    auto cancelled = [&] {
        session.project = before;
        drop_claim();
        return std::unexpected(std::string(kCancelledText));
    };
    if (session.call->stopped() && (!outcome || session.save_asked)) return cancelled();
    if (!outcome) drop_claim();
    if (!outcome || !session.save_asked) return outcome;
    auto written = write_project_change(session, before, LastStep::Yes);
    if (!written) {
        if (session.call->stopped()) return cancelled();
        // A change the file could not take is refused whole: kept, it would
        // show in every answer as done and be written by the next save, so
        // an agent that tries again would get it twice.
        session.project = std::move(before);
        drop_claim();
        return std::unexpected(written.error());
    }
    if (!*written) return outcome;
    remove_dropped_clips(before, **written, session.project);
    // Indices, counts and lengths as the file now has them.
    move_answer_indices(*outcome, (*written)->mine_at);
    if (auto total = outcome->find("total_secs"); total != outcome->end())
        *total = float_json(model::video_length(session.project));
    if (auto count = outcome->find("count"); count != outcome->end()) *count = session.project.elements.size();
    add_outcome_notes(outcome, carry_over_notes(**written, session.project));
    return outcome;
}

}  // namespace

ToolOutcome call_tool(McpSession& session, std::string_view name, const json& arguments) {
    for (const ToolEntry& tool : kTools) {
        if (tool.name != name) continue;
        if (!tool.handler)
            return std::unexpected(fmt::format("This build of Ovrane doesn't have the tool {} yet.", name));
        ToolOutcome outcome = std::unexpected(std::string());
        if (tool.saves == Saves::Reads)
            if (auto fresh = take_in_file_changes(session); !fresh) return std::unexpected(fresh.error());
        // Saving under another name writes the file's latest project there
        // and takes nothing else from the file it leaves, which may no
        // longer even be a project.
        const auto path = get_string_argument(arguments, "path");
        if (tool.saves != Saves::Changes) {
            outcome = tool.handler(session, arguments);
        } else if (name == "save_project" && path && !names_session_file(session, *path)) {
            (void)take_in_file_changes(session);
            outcome = tool.handler(session, arguments);
        } else {
            outcome = change_project(session, tool, arguments);
        }
        // A stopped call answers only that it was stopped.
        if (outcome || outcome.error() != kCancelledText) {
            add_outcome_notes(outcome, renumbered_notes(std::exchange(session.renumbered, {}), session.project));
            add_outcome_notes(outcome, unknown_argument_notes(name, arguments, session.project));
        }
        return outcome;
    }
    return std::unexpected("Unknown tool " + std::string(name));
}

ToolOutcome call_tool_under(McpSession& session, std::string_view name, const json& arguments,
                            const std::shared_ptr<CallControl>& control) {
    auto previous = std::exchange(session.call, control);
    struct Restore {
        McpSession& session;
        std::shared_ptr<CallControl>& previous;
        ~Restore() { session.call = std::move(previous); }
    } restore{session, previous};
    // Outputs put in place answer as done: a cancel after that comes too late.
    const platform::StopScope stoppable(control->stop_flag(), [control] { return control->begin_last_step(); });
    // What a call can't find memory for ends the call, never the door: the
    // call's own memory is freed as it unwinds, and nothing was written.
    platform::hold_memory_reserve();
    try {
        const platform::ServeFirstShortfall served;
        return call_tool(session, name, arguments);
    } catch (const std::bad_alloc&) {
        return too_large_outcome(session);
    } catch (const std::length_error&) {
        return too_large_outcome(session);
    }
}

ToolOutcome too_large_outcome(const McpSession& session) {
    return std::unexpected(exporting::too_large_to_draw(
        session.project.elements.size(),
        session.path ? std::optional<std::filesystem::path>(*session.path) : std::nullopt));
}

std::vector<std::string_view> tool_names() {
    std::vector<std::string_view> names;
    for (const ToolEntry& tool : kTools) names.push_back(tool.name);
    return names;
}

}  // namespace ovrane::mcp
