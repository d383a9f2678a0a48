#pragma once
// The project file: one reader and two writers (pretty for saves, compact for
// autosaves and hand-off files), and the card's compact JSON that keys the
// card frame cache.
#include "model/item_ids.hpp"
#include "model/json_reader.hpp"
#include "model/project.hpp"
#include "platform/guarded_file.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ovrane::model {

// The most bytes a project file (or an autosave of one) may have: far above
// any real project, far below what would hurt to read.
inline constexpr std::size_t kMaxProjectFileBytes =
    static_cast<std::size_t>(platform::max_file_bytes(platform::FileUse::Project));

// A project as its file gave it, but for the items that had the id of an
// item before them: those have new ones (give_repeated_ids_new_ones).
struct ProjectRead {
    Project project{};
    std::vector<Renumbered> renumbered{};
};

// Reads a whole project file: one project value, then only white space. A
// file may have been written by hand or by another program, so repeated ids
// are made unique here, before anything is keyed by them.
std::expected<ProjectRead, ReadError> read_project_text(std::string_view text);
// The project exactly as stored, repeated ids and all, for a reader that
// makes them unique itself (make_ids_unique) before keying anything by them.
std::expected<Project, ReadError> read_stored_project_text(std::string_view text);
// The same as read_project_text, for a reader that needn't say which items took new ids.
std::expected<Project, ReadError> parse_project_json(std::string_view text);

// Readers at the reader's current position (for records that embed a project).
Project read_project(JsonReader& r);
void read_elements(JsonReader& r, std::vector<Element>& out);
Element read_element(JsonReader& r);
Kind read_kind(JsonReader& r);
Card read_card(JsonReader& r);
Camera read_camera(JsonReader& r);
Narration read_narration(JsonReader& r);
HandPhoto read_hand_photo(JsonReader& r);

std::string write_project_pretty(const Project& p);
// The text a save writes (pretty), only when it reads back as the same
// project: a number that isn't finite would give a file that can't be read,
// so such a project is refused with a sentence saying so.
std::expected<std::string, std::string> project_save_text(const Project& p);
std::string write_project_compact(const Project& p);
std::string write_card_json(const Card& c);

}  // namespace ovrane::model
