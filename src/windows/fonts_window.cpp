/*
 * Lists fonts from five sources in one searchable window, and applies a picked one to the selected
 * text item or card. Each frame the sources are merged without duplicate names, filtered by search
 * and category, and drawn as rows, of which those near the view are laid out. A clicked row just
 * reports its name through `chosen`; the outer function acts on it after the window has ended,
 * clearing an old failure, asking for the font to be loaded and then writing the name into the
 * selection. Search text lives in the app, the category in the window's ImGui storage.
 */
#include "windows/fonts_window.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/font_loading.hpp"
#include "foundation/unicode.hpp"
#include "fonts/font_context.hpp"
#include "fonts/recommended_fonts.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "paint/painter.hpp"
#include "render/element_size.hpp"
#include "windows/window_frame.hpp"
#include "windows/window_widgets.hpp"

namespace ovrane::windows {

using namespace kit;

namespace {

constexpr ImU32 ROW_HIGHLIGHT = gui::rgb(253, 232, 218);
constexpr paint::Color32 SAMPLE_COLOR = paint::Color32::from_rgb(30, 30, 30);
constexpr ImU32 STATE_GREY = gui::DIM_TEXT;
constexpr std::string_view DEFAULT_SAMPLE = "Big ideas, simply drawn";
constexpr std::size_t SAMPLE_CHARACTERS = 28;
// Item spacing is added to this and to the 36 pixels of a row's own height alike, which leaves a
// gap of 4 between rows.
constexpr float ROW_PITCH = 40.0f;

constexpr std::string_view BUILT_IN_FONTS[] = {render::CLEAN_FONT, render::PEN_FONT, render::TYPEWRITER_FONT};

// Gives the style words of a recommended family, or nothing for other families, where font_entries
// falls back to "Downloaded".
std::optional<std::string_view> recommended_style(std::string_view family) {
    for (const fonts::RecommendedFont& f : fonts::RECOMMENDED_FONTS)
        if (f.family == family) return f.style;
    return std::nullopt;
}

// Decides whether a row can be drawn in its own face. A font that is not registered yet shows its
// bare name in a proportional face at 15 instead.
bool usable(const FontEntry& entry) {
    return entry.origin == FontOrigin::BuiltIn || fonts::is_font_registered(entry.name);
}

// The font of the selected Text item or card, when one is selected.
std::string* target_font(app::EditorApp& app) {
    // The index is checked against the list before use, since it may point past the last element.
    // The returned pointer reaches into the project, so it is fetched afresh when needed and not
    // kept across the window.
    if (!app.selection || *app.selection >= app.project.elements.size()) return nullptr;
    model::Kind& kind = app.project.elements[*app.selection].kind;
    if (auto* text_kind = std::get_if<model::TextKind>(&kind)) return &text_kind->font;
    if (auto* web = std::get_if<model::WebKind>(&kind)) return &web->card.font;
    return nullptr;
}

// Narrower than target_font: a selected card has a font to change but gives no sample, so its rows
// show the default one.
std::optional<std::string> selected_text(const app::EditorApp& app) {
    if (!app.selection || *app.selection >= app.project.elements.size()) return std::nullopt;
    const auto* text_kind = std::get_if<model::TextKind>(&app.project.elements[*app.selection].kind);
    if (!text_kind) return std::nullopt;
    return text_kind->text;
}

void font_category_menu_ui(gui::Ui& ui, std::string& category) {
    for (std::string_view word : FONT_CATEGORIES) {
        const std::string item(word);
        if (ImGui::Selectable(item.c_str(), item == category)) category = item;
        ui.record_widget("category:" + item);
    }
}

// Edits both strings in place before the list is filtered, so a change shows in the same frame.
void font_search_row_ui(gui::Ui& ui, std::string& search, std::string& category) {
    ImGui::SetNextItemWidth(200.0f);
    const std::string hint = gui::ui_text("🔍 Search 1,900+ fonts");
    ImGui::InputTextWithHint("##font_search", hint.c_str(), &search);
    gui::want_glyphs(search);
    ui.record_widget("font search");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(130.0f);
    if (gui::begin_combo(ui, "font category##font_category", category)) {
        font_category_menu_ui(ui, category);
        ImGui::EndCombo();
    }
}

void font_row_ui(gui::Ui& ui, const app::FontState& fonts, const FontEntry& entry,
                 const std::optional<std::string>& target, const std::string& sample,
                 std::optional<std::string>& chosen) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // ImGui refuses an invisible button of zero width, hence the floor of 1.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + 36.0f + spacing);
    // The buttons share one label, so the font's name tells them apart; this relies on
    // font_entries letting each name in once.
    ImGui::PushID(entry.name.c_str());
    const bool clicked = ImGui::InvisibleButton("##font_row", ImVec2(width, max.y - min.y));
    ImGui::PopID();
    ui.record_widget(entry.name + "##font");
    const bool hovered = ImGui::IsItemHovered();
    if (clicked) chosen = entry.name;

    ImDrawList* list = ImGui::GetWindowDrawList();
    if (hovered || (target && *target == entry.name)) list->AddRectFilled(min, max, ROW_HIGHLIGHT, 6.0f);

    const bool own_face = usable(entry);
    const paint::FontId font =
        own_face ? render::font_for_name(entry.name, 20.0f) : paint::FontId::proportional(15.0f);
    const float mid_y = (min.y + max.y) * 0.5f;
    // The name ends before the state at the right, however long that is (a
    // failed download's state is short; its whole message shows above the
    // list).
    const std::string state = gui::ui_text(font_row_state(entry, fonts));
    ImFont* small = gui::body_font();
    const ImVec2 extent = small->CalcTextSizeA(11.0f, 1e9f, 0.0f, state.c_str());
    const float state_x = max.x - 8.0f - extent.x;
    // For a row from 0 to 400 with a state 60 wide, state_x is 332 and the name ends at 280, the
    // fixed limit. A state 150 wide puts state_x at 242, and the name ends at 234. The outer max
    // keeps the clip from turning inside out in a very narrow row.
    const paint::Rect clip =
        paint::Rect::from_min_max({min.x, min.y}, {std::max(min.x, std::min(max.x - 120.0f, state_x - 8.0f)), max.y});
    ui.paint_into(clip, [&](paint::Painter& painter) {
        // The room passed on leaves out the 8 pixels of left padding, so a line that fits is not
        // cut by the clip.
        const std::string left = own_face ? font_sample_line(painter.ctx(), entry.name, sample, font,
                                                        clip.max.x - min.x - 8.0f)
                                          : entry.name;
        auto galley = painter.ctx().layout_no_wrap(left, font, SAMPLE_COLOR);
        painter.galley({min.x + 8.0f, mid_y - galley->size.y * 0.5f}, galley);
    });

    list->AddText(small, 11.0f, ImVec2(state_x, mid_y - extent.y * 0.5f), STATE_GREY, state.c_str());
}

// Only the rows in view are laid out; the rest take their place as space.
void font_rows_ui(gui::Ui& ui, const app::FontState& fonts, const std::vector<const FontEntry*>& rows,
                  const std::optional<std::string>& target, const std::string& sample,
                  std::optional<std::string>& chosen) {
    const float pitch = ROW_PITCH + ImGui::GetStyle().ItemSpacing.y;
    // The cursor's screen position already includes the scroll, so rows are placed from it without
    // subtracting the scroll again.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float scroll = ImGui::GetScrollY();
    const float view = ImGui::GetWindowHeight();
    const auto first = std::size_t(std::max(0.0f, std::floor(scroll / pitch)));
    // With a pitch of 44, a scroll of 100 and a view of 440, first is 2 and last is 14, so rows 2
    // to 13 are drawn. When a filter leaves fewer rows than first, the loop does not run.
    const std::size_t last = std::min(rows.size(), std::size_t(std::ceil((scroll + view) / pitch)) + 1);
    for (std::size_t i = first; i < last; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + float(i) * pitch));
        font_row_ui(ui, fonts, *rows[i], target, sample, chosen);
    }
    // The cursor returns to the top and one blank item takes the full height, so the scroll bar
    // covers the rows that were skipped too.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(1.0f, float(rows.size()) * pitch));
}

}  // namespace

// The first entry with a name wins and later ones are dropped, so the order of calls decides which
// label, file and origin a font shows.
void push_unique_font_entry(std::vector<FontEntry>& entries, std::set<std::string>& names, FontEntry entry) {
    if (!names.insert(entry.name).second) return;
    entries.push_back(std::move(entry));
}

// Sources go from most to least specific: a downloaded font comes before its recommended or
// catalogue twin, so the entry that carries the file is the one kept.
std::vector<FontEntry> font_entries(const app::FontState& fonts) {
    std::vector<FontEntry> entries;
    std::set<std::string> names;
    for (std::string_view name : BUILT_IN_FONTS)
        push_unique_font_entry(entries, names, {std::string(name), "Built in", std::nullopt, FontOrigin::BuiltIn});
    for (const auto& [name, file] : fonts.downloaded)  // a map: ascending by name
        push_unique_font_entry(entries, names,
                               {name, std::string(recommended_style(name).value_or("Downloaded")), file,
                                FontOrigin::Web});
    for (const fonts::RecommendedFont& f : fonts::RECOMMENDED_FONTS)
        push_unique_font_entry(entries, names,
                               {std::string(f.family), std::string(f.style), std::nullopt, FontOrigin::Web});
    for (const auto& [name, category] : fonts.catalogue)
        push_unique_font_entry(entries, names, {name, category, std::nullopt, FontOrigin::Web});
    for (const auto& [name, path] : fonts.installed)
        push_unique_font_entry(entries, names, {name, "On this computer", std::nullopt, FontOrigin::ThisComputer});
    return entries;
}

// Both tests must pass. The search matches anywhere in the name, ignoring case, and an empty
// search lets every name through.
bool keep_font_entry(const FontEntry& entry, std::string_view search, std::string_view category) {
    if (!search.empty() &&
        foundation::to_lower_full(entry.name).find(foundation::to_lower_full(search)) == std::string::npos)
        return false;
    if (category == "All") return true;
    // Goes by the file and not the label, so a downloaded font that is labelled with its
    // recommended style is found here as well.
    if (category == "Downloaded") return entry.file.has_value();
    if (category == "On this computer") return entry.origin == FontOrigin::ThisComputer;
    return entry.label == category;
}

// The order matters: a download under way hides an earlier error. Built-in and installed fonts
// count as present, while a web font needs a place in the downloaded map, or else its label gets
// the arrow.
std::string font_row_state(const FontEntry& entry, const app::FontState& fonts) {
    if (fonts.downloading.contains(entry.name)) return "Downloading…";
    if (fonts.errors.contains(entry.name)) return std::string(FONT_FAILED);
    const bool present = entry.origin != FontOrigin::Web || fonts.downloaded.contains(entry.name);
    if (present) return entry.label;
    return fmt::format("{} · ⬇", entry.label);
}

// Needs both the name of the last failure and its stored error; when either is gone, the message
// goes too.
std::optional<std::string> font_failure_words(const app::FontState& fonts) {
    if (!fonts.last_failed) return std::nullopt;
    const auto error = fonts.errors.find(*fonts.last_failed);
    if (error == fonts.errors.end()) return std::nullopt;
    return fmt::format("{} {}", error->second, FONT_FAILED_ADVICE);
}

std::string font_sample_text(const std::optional<std::string>& item_text) {
    if (!item_text) return std::string(DEFAULT_SAMPLE);
    // Without a line break find gives npos, and substr then takes the whole text.
    std::string_view line = std::string_view(*item_text).substr(0, item_text->find('\n'));
    // Text with "\r\n" endings would otherwise keep a stray carriage return: "Hi\r\nthere" gives
    // "Hi".
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t pos = 0, characters = 0;
    // Counts decoded characters and not bytes, so the cut at 28 does not fall inside a multi-byte
    // one.
    while (pos < line.size() && characters < SAMPLE_CHARACTERS) {
        (void)foundation::decode_utf8(line, pos);
        ++characters;
    }
    const std::string sample(line.substr(0, pos));
    // Trimming serves the blank test alone; the sample goes back with its spaces.
    if (foundation::trim_white_space(sample).empty()) return std::string(DEFAULT_SAMPLE);
    return sample;
}

// Tries the name with the full sample, then with fewer and fewer words, then the name by itself.
// That last one is not measured, so a long name may be wider than the room and is cut by the row's
// clip.
std::string font_sample_line(paint::PaintContext& ctx, const std::string& name, std::string_view sample,
                             paint::FontId font, float room) {
    const auto fits = [&](const std::string& line) {
        return ctx.layout_no_wrap(line, font, SAMPLE_COLOR)->size.x <= room;
    };
    const std::string whole = fmt::format("{}  ·  {}", name, sample);
    if (fits(whole)) return whole;
    // From "Big ideas, simply drawn" the loop tries "Big ideas, simply…", then "Big ideas,…", then
    // "Big…". Trimming first means no space stands at the front to yield an empty sample.
    const std::string_view words = foundation::trim_white_space(sample);
    // Word ends from the last one back: the first line that fits keeps the most.
    for (std::size_t end = words.rfind(' '); end != std::string_view::npos && end > 0;
         end = words.rfind(' ', end - 1)) {
        const std::string line =
            fmt::format("{}  ·  {}…", name, foundation::trim_white_space(words.substr(0, end)));
        if (fits(line)) return line;
    }
    return name;
}

void fonts_window_ui(const app::FontState& fonts, std::string& search, std::string& category,
                     const std::optional<std::string>& target, const std::string& sample,
                     std::optional<std::string>& chosen, gui::Ui& ui) {
    font_search_row_ui(ui, search, category);
    const std::string_view status =
        fonts.catalogue_status == "loading"   ? "Loading the Google Fonts list…"
        : fonts.catalogue_status == "offline" ? "Google Fonts list unavailable (offline?). Recommended fonts still "
                                                "work when online."
                                              : "Picking a font downloads it once, then it works offline.";
    gui::text(ui, status, gui::TextStyle{gui::Tone::Weak, true, true});
    // What went wrong with the last font that failed, and what to do.
    if (const std::optional<std::string> failed = font_failure_words(fonts)) {
        ImGui::PushStyleColor(ImGuiCol_Text, gui::WARNING_RED);
        gui::text(ui, *failed, gui::TextStyle{gui::Tone::Plain, true, true});
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));

    // The kept pointers refer into this vector, so it must stay unchanged until the rows are
    // drawn.
    const std::vector<FontEntry> entries = font_entries(fonts);
    std::vector<const FontEntry*> kept;
    for (const FontEntry& e : entries)
        if (keep_font_entry(e, search, category)) kept.push_back(&e);
    // The rows stay clickable without a target; a pick then loads the font and changes no item.
    if (!target) text(ui, "Select a text item on the board to apply a font.", gui::ACCENT);
    // The rows read the scroll and height of the current window, so they have to be drawn inside
    // this child for its own scrolling to count.
    ImGui::BeginChild("##font_list");
    font_rows_ui(ui, fonts, kept, target, sample, chosen);
    ImGui::EndChild();
}

void fonts_window(app::EditorApp& app, gui::Ui& ui) {
    std::optional<std::string> target;
    // Copied, so that the rows compare against a name of their own and not a pointer into the
    // project.
    if (const std::string* font = target_font(app)) target = *font;
    const std::string sample = font_sample_text(selected_text(app));

    std::optional<std::string> chosen;
    bool open = true;
    if (begin_editor_window("Fonts", open, WindowPlace::BesideInspector, ImVec2(420.0f, 560.0f))) {
        // The category lives in the window's own memory, "All" until picked.
        ImGuiStorage* memory = ImGui::GetStateStorage();
        const ImGuiID key = ImGui::GetID("font-category");
        // ImGui's storage holds integers, so the category is kept as its index. Clamping keeps a
        // stored index within the table.
        const int stored = memory->GetInt(key, 0);
        std::string category(FONT_CATEGORIES[std::clamp(stored, 0, int(std::size(FONT_CATEGORIES)) - 1)]);
        fonts_window_ui(app.font_state, app.font_search, category, target, sample, chosen, ui);
        const auto* found = std::find(std::begin(FONT_CATEGORIES), std::end(FONT_CATEGORIES), category);
        // A word not in the table is stored as 0, the first category.
        memory->SetInt(key, found == std::end(FONT_CATEGORIES) ? 0 : int(found - std::begin(FONT_CATEGORIES)));
    }
    ImGui::End();
    if (!open) app.windows.fonts = false;

    if (!chosen) return;
    // Picking a font that failed tries it again.
    app.font_state.errors.erase(*chosen);
    // A failure of some other font keeps its message.
    if (app.font_state.last_failed == *chosen) app.font_state.last_failed.reset();
    // Runs with or without a target. The result is not waited on: the name is written to the item
    // below whatever state the load is in.
    app::ensure_font_loaded(app.font_state, app.gui, *chosen);
    if (!target) return;
    // The selection is looked up again for a fresh pointer, and a null one leaves the project as
    // it was.
    if (std::string* font = target_font(app)) *font = *chosen;
}

}  // namespace ovrane::windows
