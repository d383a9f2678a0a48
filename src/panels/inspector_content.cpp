// The kind's own block of the inspector's Content section: the text and its
// size and font, a card's template fields and render status, and the
// one-line notes of drawings and pictures.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "cards/templates.hpp"
#include "cards/theme.hpp"
#include "foundation/overloaded.hpp"
#include "gui/fonts.hpp"
#include "gui/number_fields.hpp"
#include "gui/text_fields.hpp"
#include "gui/widgets.hpp"
#include "model/card_templates.hpp"
#include "panels/canvas.hpp"
#include "panels/drawing_panel.hpp"
#include "panels/inspector_sections.hpp"
#include "render/element_size.hpp"
#include "web/card_store.hpp"

namespace ovrane::panels {

namespace inspector {

namespace {

// A label on the left of a row, the control following on the same line.
void row_label(gui::Ui& ui, std::string_view text) {
    // Moves the text down to the baseline of the framed control that follows; without it the label
    // would sit too high.
    ImGui::AlignTextToFramePadding();
    gui::label(ui, text, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::SameLine();
}

// The text is read-only here: a click merely asks for the font list, and the family is changed
// elsewhere.
void text_font_row(gui::Ui& ui, const model::TextKind& text, Action& action) {
    row_label(ui, "Font");
    // The button shows the family in its own face, painted over the button.
    const float width =
        std::min(std::max(150.0f, float(text.font.size()) * 9.0f + 20.0f), gui::room_to_right().value_or(FLT_MAX));
    // The width allows 9 points per byte of the name plus 20, at least 150 and at most the room
    // left. A name of 5 bytes would need 65 and gets 150; one of 20 bytes gets 200.
    const bool clicked = ImGui::Button("##text_font", ImVec2(width, 26.0f));
    ui.record_widget("Font");
    hover_text("Choose from Google Fonts and the fonts on this computer");
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const paint::Rect rect = paint::Rect::from_min_max({min.x, min.y}, {max.x, max.y});
    const std::string name = text.font;
    ui.paint_into(rect, [&](paint::Painter& painter) {
        place_text(painter, rect.center(), Align::Center, name, render::font_for_name(name, 15.0f),
                   paint::Color32::from_rgb(30, 30, 34));
    });
    if (clicked) action = InspectorAction::Fonts;
}

void text_content(gui::Ui& ui, model::TextKind& text, bool focus, Action& action) {
    // ImGui gives the focus to the next widget submitted, so this has to stay directly before the
    // text area.
    if (focus) ImGui::SetKeyboardFocusHere();
    // A new item's words are selected whenever the field takes the focus
    // (the focus asked for lands a frame later), so the first key typed
    // replaces them.
    gui::text_area(ui, "##text", text.text, 3, "", 0.0f, text.text == NEW_TEXT_WORDS);
    row_label(ui, "Letter size");
    gui::slider_number(ui, "##letter_size", text.size, {12.0f, 220.0f}, "%.0f");
    text_font_row(ui, text, action);
}

// An empty value is replaced by the first option even if the list is never opened. card_field then
// sees a change and stores it, so a choice field, unlike an empty text field, gets an entry the
// first time it is drawn. Without options the value stays empty.
void card_choice_list(gui::Ui& ui, const model::CardField& field, const model::ChoiceField& choice,
                      std::string& value) {
    const std::string shown = value.empty() && !choice.options.empty() ? std::string(choice.options.front()) : value;
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool open = gui::begin_combo(ui, fmt::format("{}##{}", field.key, field.key), shown);
    if (!open) {
        value = shown;
        return;
    }
    // Set before the rows are drawn, so the default option is already highlighted when the list
    // opens.
    value = shown;
    for (std::string_view option : choice.options) {
        // A string_view need not end in a zero byte, which ImGui's label needs, hence the copy.
        if (ImGui::Selectable(std::string(option).c_str(), option == value)) value = std::string(option);
        ui.record_widget(std::string(option));
    }
    ImGui::EndCombo();
}

// The widgets edit a copy of the stored text, and the map is written only when that copy has
// changed. Drawing a text field therefore leaves the card's fields alone until the user types.
void card_field(gui::Ui& ui, const model::CardField& field, std::map<std::string, std::string>& fields,
                bool focus_here) {
    strong_label(ui, field.label);
    const std::string key(field.key);
    // Looked up with find, because the map's [] operator would add an empty entry just by looking.
    const auto stored = fields.find(key);
    std::string value = stored == fields.end() ? std::string() : stored->second;
    if (focus_here) ImGui::SetKeyboardFocusHere();
    const std::string id = "##" + key;
    // Each kind of field has its own branch; a kind added to the variant needs one here too, or
    // the visit will not compile.
    std::visit(foundation::overloaded{
                   [&](const model::LineField&) { gui::text_line(ui, id, value, field.hint); },
                   [&](const model::LinesField&) { gui::text_area(ui, id, value, 4, field.hint); },
                   [&](const model::TextField&) { gui::text_area(ui, id, value, 7, ""); },
                   [&](const model::ChoiceField& choice) { card_choice_list(ui, field, choice, value); },
               },
               field.kind);
    // A missing entry counts as empty text, so an untouched empty field adds nothing.
    const std::string before = stored == fields.end() ? std::string() : stored->second;
    // Clearing a field that had an entry stores empty text; the entry is not removed.
    if (value != before) fields[key] = value;
}

void card_rendering_row(gui::Ui& ui) {
    gui::spinner(ui);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    gui::label(ui, "Drawing the card…", ImGui::GetColorU32(ImGuiCol_Text));
}

// Looks the card up by a key made from its id, kind and colour. No request means no status line at
// all, and a key without a state is shown as still being drawn.
void card_status(gui::Ui& ui, const model::Element& item) {
    const auto request = web::make_card_request(item.id, item.kind, item.color);
    if (!request) return;
    const std::optional<web::CardState> state = web::card_state(request->key);
    if (!state || std::holds_alternative<web::Rendering>(*state)) return card_rendering_row(ui);
    // The pointer refers into the local state, so it is good until this function returns.
    if (const auto* failed = std::get_if<web::Failed>(&*state)) {
        // A wrap position of 0 wraps a long message at the right edge of the content. It must be
        // popped before the early return.
        ImGui::PushTextWrapPos(0.0f);
        gui::label(ui, failed->message, RED_TEXT);
        ImGui::PopTextWrapPos();
        return;
    }
    // Rendering and Failed have returned by now, so Ready is what remains; a new state would make
    // this get throw unless it is handled above. A card without frames counts as still, and a
    // length of 2.34 reads "2.3 s".
    const web::Baked& baked = std::get<web::Ready>(*state).baked;
    if (baked.frames != 0)
        gui::label(ui, fmt::format("Ready · animates for {:.1f} s", baked.secs), GREEN_TEXT);
    else
        gui::label(ui, "Ready · still card", GREEN_TEXT);
}

// The web parameter is the WebKind inside item.kind, not a copy. Edits made through it are seen by
// card_status at the end, which reads the item itself.
void card_content(gui::Ui& ui, model::Element& item, model::WebKind& web, bool focus, Action& action) {
    model::Card& card = web.card;
    const model::CardTemplate& tmpl = model::card_template_or_html(card.template_key);
    weak_label(ui, tmpl.description);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    bool first = true;
    for (const model::CardField& field : tmpl.fields) {
        // Scopes the widget ids to the field's key, so widgets of different fields cannot clash.
        // Each push needs its pop within the same turn of the loop.
        ImGui::PushID(std::string(field.key).c_str());
        // Only the first field may take the focus; otherwise later fields would take it away
        // again.
        card_field(ui, field, card.fields, first && focus);
        ImGui::PopID();
        first = false;
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    gui::checkbox(ui, "Animate", card.animate);
    hover_text("The card plays its own motion. Turn off for a still card brought in by the entrance below.");

    row_label(ui, "Font");
    // An empty font is shown as "Clean" without being stored, so the card's font stays empty.
    const std::string font = card.font.empty() ? std::string("Clean") : card.font;
    const std::string font_label = gui::ui_text(font) + "##card_font";
    const float font_width = std::min(std::max(150.0f, ImGui::CalcTextSize(font.c_str()).x + 20.0f),
                                      gui::room_to_right().value_or(FLT_MAX));
    if (ImGui::Button(font_label.c_str(), ImVec2(font_width, 24.0f)))
        action = InspectorAction::Fonts;
    ui.record_widget("Font");

    row_label(ui, "Layout width");
    gui::drag_number(ui, "##layout_width", web.w, 4.0f, gui::NumberRange{200.0f, 3800.0f}, "%.0f px");

    // The button merely leaves a request. Once edit_card_as_html has run, the key is "html" and
    // the button no longer appears.
    if (card.template_key != "html") {
        if (gui::button(ui, "Edit as HTML")) action = InspectorAction::AsHtml;
        hover_text("Turn this card into HTML and CSS you can change freely");
    }
    // Drawn last so that the status is looked up with the edits made above in this frame.
    card_status(ui, item);
}

}  // namespace

// The branches hold references into item.kind while they draw, so nothing called from here may
// assign another kind to the item. The focus matters to text and cards alone, as the other kinds
// have no field to type in.
void kind_content(gui::Ui& ui, model::Element& item, bool focus, Action& action) {
    std::visit(foundation::overloaded{
                   [&](model::DrawingKind&) { weak_label(ui, "Drawn line by line, then coloured in."); },
                   [&](model::TextKind& text) { text_content(ui, text, focus, action); },
                   [&](model::ImageKind&) {
                       weak_label(ui, "Tip: \"Paint in stages\" brings it in as one colour, then a sketch, then "
                                      "grey, then full colour.");
                   },
                   [&](model::VectorKind& vector) {
                       weak_label(ui, vector.frames > 0.0f ? "Lottie animation, played by ThorVG"
                                                           : "SVG picture, drawn sharp at any zoom by ThorVG");
                   },
                   [&](model::WebKind& web) { card_content(ui, item, web, focus, action); },
               },
               item.kind);
}

}  // namespace inspector

// Does nothing for an item that is not a card. The card keeps its font and animate setting, while
// its former template fields are dropped.
void edit_card_as_html(model::Element& item) {
    auto* web = std::get_if<model::WebKind>(&item.kind);
    if (!web) return;
    const cards::CardTheme style = cards::card_font_css(item.color, web->card.font);
    // Has to run before the two assignments below: it reads the template key and fields that they
    // overwrite.
    const cards::CardHtml html = cards::card_to_html(web->card, style);
    web->card.template_key = "html";
    web->card.fields = {{"css", html.css}, {"html", html.body}};
}

}  // namespace ovrane::panels
