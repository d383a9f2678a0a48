/*
 * Turns project text into records and back by way of the field lists in project_form.hpp. A file's
 * text goes through read_stored_project_text, then read_project_text makes its ids unique, and
 * parse_project_json passes on the project without the list of new ids. Outward, both layouts come
 * from the same write_record call, and project_save_text reads its text back before giving it out.
 */
#include "model/project_file.hpp"

#include "model/project_form.hpp"
#include "model/repeated_ids.hpp"

namespace ovrane::model {

Card read_card(JsonReader& r) { return read_record<Card>(r); }
Camera read_camera(JsonReader& r) { return read_record<Camera>(r); }
Narration read_narration(JsonReader& r) { return read_record<Narration>(r); }
HandPhoto read_hand_photo(JsonReader& r) { return read_record<HandPhoto>(r); }
Kind read_kind(JsonReader& r) { return KindCodec::read(r); }
Element read_element(JsonReader& r) { return read_record<Element>(r); }
// Assigns the whole list, so what out held before is replaced, not added to.
void read_elements(JsonReader& r, std::vector<Element>& out) { out = Codec<std::vector<Element>>::read(r); }
Project read_project(JsonReader& r) { return read_record<Project>(r); }

std::expected<Project, ReadError> read_stored_project_text(std::string_view text) {
    return JsonReader::parse_whole<Project>(text, [](JsonReader& r) { return read_project(r); });
}

std::expected<ProjectRead, ReadError> read_project_text(std::string_view text) {
    auto project = read_stored_project_text(text);
    if (!project) return std::unexpected(std::move(project.error()));
    ProjectRead read{.project = std::move(*project)};
    NewIds ids = new_ids_beside({&read.project});
    // With null for the second argument, repeats take new ids in file order, as for the base in
    // carry_change_over.
    read.renumbered = make_ids_unique(read.project, nullptr, ids);
    return read;
}

std::expected<Project, ReadError> parse_project_json(std::string_view text) {
    auto read = read_project_text(text);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->project);
}

std::string write_project_pretty(const Project& p) {
    JsonWriter w(true);
    write_record(w, p);
    return std::move(w.out);
}

std::expected<std::string, std::string> project_save_text(const Project& p) {
    std::string text = write_project_pretty(p);
    // Uses the stored reader because read_project_text would renumber repeated ids, and a project
    // holding such ids would then differ from p and be refused.
    auto again = read_stored_project_text(text);
    if (again && projects_equal(p, *again)) return text;
    return std::unexpected(std::string(
        "The project holds a number that isn't finite (infinity or not a number), so it wasn't saved and the file "
        "keeps its last saved state. Give that value a finite number and try again."));
}

std::string write_project_compact(const Project& p) {
    JsonWriter w(false);
    write_record(w, p);
    return std::move(w.out);
}

std::string write_card_json(const Card& c) {
    JsonWriter w(false);
    write_record(w, c);
    return std::move(w.out);
}

}  // namespace ovrane::model
