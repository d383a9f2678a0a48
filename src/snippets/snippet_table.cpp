/*
 * Holds the table of ready-made shots, each with a form to fill in, a function that builds its
 * layout tree and one that words its voice-over. find_snippet looks an entry up by id; both
 * functions of an entry then read the same field values by string keys, so a key must be spelled
 * alike in the form, the builder and the spoken line. Builders return a single card or rows and
 * columns of texts, drawings and cards, with no positions worked out here. Speech is made from the
 * fields and not from the tree, so rewording a drawn text leaves the spoken one as it was.
 */
#include "snippets/snippet_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/unicode.hpp"
#include "model/content_match.hpp"
#include "model/ready_items.hpp"
#include "snippets/picture_pick.hpp"

namespace ovrane::snippets {

namespace {

using model::CardField;
using model::Emphasis;
using model::LayoutColumn;
using model::LayoutLeaf;
using model::LayoutNode;
using model::LayoutRow;
using model::Reveal;
using model::SnippetContext;

constexpr model::CardFieldKind Line = model::LineField{};
constexpr model::CardFieldKind Lines = model::LinesField{};

// ---- Form fields -----------------------------------------------------------

const std::array kHookQuestion = {
    CardField{Line, "question", "Question", "The viewer's question, in their words",
              "Why do leaves change colour in autumn?"},
};
// "picture" is the one key in these forms that names a drawing. Left empty, or filled with a name
// the catalogue lacks, it gives way to the words of the promise.
const std::array kPromise = {
    CardField{Line, "promise", "Promise", "What the viewer gets", "3 habits that grow your savings"},
    CardField{Line, "picture", "Picture", "Optional: a drawing name, picked from the words if empty", ""},
};
// An empty "like" drops the comparison from both the shot and the voice-over. "source" is drawn on
// the card but not spoken.
const std::array kBigNumber = {
    CardField{Line, "value", "Number", "87%, $2.4M, 1,200+", "1 in 3"},
    CardField{Line, "label", "What it means", "", "adults have no emergency savings"},
    CardField{Line, "like", "That's like...", "Optional: a comparison people can picture",
              "every third person you pass on the street"},
    CardField{Line, "source", "Source", "Optional", ""},
};
const std::array kDefinition = {
    CardField{Line, "term", "Word", "", "Photosynthesis"},
    CardField{Line, "meaning", "What it means", "In plain words", "How plants turn light into food"},
};
const std::array kPoints = {
    CardField{Line, "heading", "Heading", "Optional", "Three habits"},
    CardField{Lines, "points", "Points", "One per line, a few words each",
              "Pay yourself first\nAutomate a small transfer\nReview spending every Sunday"},
};
const std::array kFlow = {
    CardField{Lines, "stages", "Stages", "One per line, a few words each",
              "Sunlight and water\nThe leaf\nSugar for the plant"},
};
const std::array kBeforeAfter = {
    CardField{Line, "before", "Before", "", "Hours of manual edits"},
    CardField{Line, "after", "After", "", "One click, done"},
    CardField{Line, "before_title", "Left heading", "", "Before"},
    CardField{Line, "after_title", "Right heading", "", "After"},
};
const std::array kMythFact = {
    CardField{Line, "myth", "Myth", "What people believe", "You need a lot of money to start investing"},
    CardField{Line, "why", "Why it's wrong", "Optional: the mistake behind it",
              "Most apps let you buy a slice of a share"},
    CardField{Line, "fact", "Fact", "What's true", "You can start with the price of a coffee"},
};
const std::array kMistake = {
    CardField{Line, "mistake", "The mistake", "", "Saving whatever is left at the end of the month"},
    CardField{Line, "instead", "Do this instead", "", "Save first, the day you get paid"},
};
const std::array kCharacter = {
    CardField{Line, "name", "Name", "", "Maya"},
    CardField{Line, "problem", "Their problem", "", "earns well but never has money left"},
};
const std::array kTurningPoint = {
    CardField{Line, "change", "What changed", "", "Then she started saving on payday"},
};
const std::array kSteps = {
    CardField{Line, "title", "Title", "", "How to start"},
    CardField{Lines, "steps", "Steps", "One per line",
              "Open a savings account\nSet a transfer for payday\nForget about it"},
};
const std::array kCompare = {
    CardField{Line, "left_title", "Left heading", "", "Renting"},
    CardField{Lines, "left", "Left points", "One per line", "Flexible\nNo repairs to pay"},
    CardField{Line, "right_title", "Right heading", "", "Buying"},
    CardField{Lines, "right", "Right points", "One per line", "Builds equity\nStable monthly cost"},
};
const std::array kChart = {
    CardField{Line, "title", "Title", "", "Where a leaf's energy goes"},
    CardField{Lines, "data", "Numbers", "One per line: label, value",
              "Growth, 45%\nRespiration, 30%\nRepair, 15%\nStorage, 10%"},
};
const std::array kTimeline = {
    CardField{Line, "title", "Title", "", "A short history of flight"},
    CardField{Lines, "events", "Events", "One per line: date: what happened",
              "1903: First powered flight\n1969: Moon landing\n2021: First flight on Mars"},
};
// The stars travel to the quote card as typed, while say_quote takes them out of the spoken line.
const std::array kQuote = {
    CardField{Lines, "quote", "Quote", "Wrap words in **stars** to highlight them",
              "Do not save what is left after spending; **spend what is left after saving**."},
    CardField{Line, "author", "Who said it", "", "Walter Brennick"},
};
const std::array kRecap = {
    CardField{Line, "title", "Title", "", "Remember"},
    CardField{Lines, "items", "Items", "One per line", "Save first\nAutomate it\nCheck in weekly"},
};
const std::array kTakeaway = {
    CardField{Line, "takeaway", "Takeaway", "One short sentence", "Pay yourself first."},
};
const std::array kCallToAction = {
    CardField{Line, "headline", "Headline", "", "Follow for one money tip a day"},
    CardField{Line, "subline", "Line under it", "Optional", "Next: the 50/30/20 rule"},
    CardField{Line, "button", "Button", "Optional", "Follow"},
};

// ---- Item helpers ------------------------------------------------------------

model::Element& element_of(LayoutNode& node) { return std::get<LayoutLeaf>(node.node).element; }

LayoutNode text(SnippetContext& context, std::string_view words, Reveal reveal, float size,
                Emphasis emphasis = Emphasis::None) {
    LayoutNode node = model::build_text_element(context, words, reveal, size);
    // Set on every text, so an omitted argument means no emphasis, whatever the element came with.
    element_of(node).emphasis = emphasis;
    return node;
}

LayoutNode drawing(SnippetContext& context, std::string_view name, float scale) {
    return model::build_drawing_element(context.project, name, scale);
}

// Enters with a pop: drawn in 0.7 s, then a 0.2 s pause.
LayoutNode popped(LayoutNode node) {
    // element_of throws std::bad_variant_access for a row or column, so this and the other styling
    // helpers need a bare leaf. Style a node first, then wrap it.
    model::Element& e = element_of(node);
    e.reveal = Reveal::Pop;
    e.draw_secs = 0.7f;
    e.pause_secs = 0.2f;
    return node;
}

// A drawing built at 0.8 and shown at 1.2, popping in.
LayoutNode popped_large(SnippetContext& context, std::string_view name) {
    LayoutNode node = popped(drawing(context, name, 0.8f));
    // Only the scale changes at this point; whatever else the element got when it was built at 0.8
    // stays, and so do the pop timings.
    element_of(node).scale = 1.2f;
    return node;
}

// The arrow that joins stages and sides, sliding in from the left.
LayoutNode joining_arrow(SnippetContext& context) {
    // Builders can put this in a row without knowing the frame's width: when the row has to become
    // a column, fit_layout_to_width turns sideways arrows to point down it.
    LayoutNode node = drawing(context, "Arrow", 0.8f);
    model::Element& e = element_of(node);
    e.reveal = Reveal::FromLeft;
    e.draw_secs = 0.6f;
    e.pause_secs = 0.1f;
    e.fill = model::Rgb{90, 160, 230};
    return node;
}

// A braced list copies its nodes into the vector even when they were moved into the list, so
// LayoutNode must stay copyable. The order of children counts beyond looks, since
// place_layout_node appends their elements depth first in that order.
LayoutNode row(std::vector<LayoutNode> children) { return LayoutNode{LayoutRow{std::move(children)}}; }
LayoutNode column(std::vector<LayoutNode> children) { return LayoutNode{LayoutColumn{std::move(children), false}}; }
// The flag makes the children share a left edge, where column centres them. Used for lines that
// are read one below the other.
LayoutNode left_column(std::vector<LayoutNode> children) {
    return LayoutNode{LayoutColumn{std::move(children), true}};
}

// Three readings of a field: field gives the text as get_field_text answers it, for drawing; tidy
// prepares it to stand inside a spoken sentence; no_stops is for sentences whose format string
// brings its own full stop.
std::string field(const FieldValues& values, std::string_view key) { return get_field_text(values, key); }
std::string tidy(const FieldValues& values, std::string_view key) { return tidy_spoken_line(field(values, key)); }
std::string no_stops(const FieldValues& values, std::string_view key) {
    // The result needs a string of its own, because the text returned by field is a temporary that
    // ends with this statement.
    return std::string(without_trailing_full_stops(field(values, key)));
}

// "First: ...", "Second: ..." for every line, joined by single blanks.
std::string ordinal_sentences(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += ' ';
        // Ordinals count from one, hence i + 1. No lines at all give an empty string.
        out += fmt::format("{}: {}.", ordinal_word(i + 1), tidy_spoken_line(lines[i]));
    }
    return out;
}

// ---- Shots -----------------------------------------------------------------

LayoutNode build_hook_question(SnippetContext& c, const FieldValues& v) {
    LayoutNode question = text(c, field(v, "question"), Reveal::Typewriter, 84.0f, Emphasis::Underline);
    LayoutNode mark = popped_large(c, "Question mark");
    // Safe to set after popped_large, which touches the reveal, the timings and the scale but not
    // the emphasis.
    element_of(mark).emphasis = Emphasis::Pulse;
    return row({std::move(question), std::move(mark)});
}

LayoutNode build_promise(SnippetContext& c, const FieldValues& v) {
    const std::string promise = field(v, "promise");
    LayoutNode line = text(c, promise, Reveal::Typewriter, 84.0f, Emphasis::Underline);
    // The same promise text serves as the drawn line and as the words to pick a picture from.
    return row({std::move(line), popped_large(c, pick_snippet_picture(v, "picture", promise))});
}

LayoutNode build_big_number(SnippetContext& c, const FieldValues& v) {
    // The card has its own key names: the form's "source" is handed over as "note".
    LayoutNode card = model::build_card_element(
        c, "stat", {{"value", field(v, "value")}, {"label", field(v, "label")}, {"note", field(v, "source")}});
    element_of(card).draw_secs = 2.4f;
    const std::string like = field(v, "like");
    // Without a comparison the card is the whole tree, a bare leaf with no column around it.
    if (like.empty()) return card;
    LayoutNode line = text(c, fmt::format("That's like {}.", without_trailing_full_stops(like)), Reveal::WordByWord,
                           56.0f, Emphasis::Underline);
    return column({std::move(card), std::move(line)});
}

LayoutNode build_definition(SnippetContext& c, const FieldValues& v) {
    const std::string term = field(v, "term");
    const std::string meaning = field(v, "meaning");
    LayoutNode words = left_column({text(c, term, Reveal::Typewriter, 84.0f, Emphasis::Highlight),
                                    text(c, meaning, Reveal::WordByWord, 56.0f)});
    // The form has no picture field, so the key is empty and the drawing comes from the word and
    // its meaning together; either of them can supply the match.
    return row({std::move(words), drawing(c, pick_snippet_picture(v, "", fmt::format("{} {}", term, meaning)), 1.4f)});
}

LayoutNode build_points(SnippetContext& c, const FieldValues& v) {
    std::vector<LayoutNode> children;
    const std::string heading = field(v, "heading");
    // An empty heading adds no child, so the first point moves up to the top.
    if (!heading.empty()) children.push_back(text(c, heading, Reveal::Typewriter, 84.0f, Emphasis::Underline));
    const std::vector<std::string> points = get_field_lines(v, "points");
    for (std::size_t i = 0; i < points.size() && i < 5; ++i) {
        // The picture is picked from the bare point and the number is added only to the drawn
        // text. "Pay yourself first" is drawn as "1. Pay yourself first", and through "pay" it
        // gets the Coin unless a drawing's name matches earlier.
        LayoutNode picture = popped(drawing(c, pick_drawing_for_text(points[i]), 0.8f));
        children.push_back(
            row({std::move(picture), text(c, fmt::format("{}. {}", i + 1, points[i]), Reveal::WordByWord, 56.0f)}));
    }
    return left_column(std::move(children));
}

LayoutNode build_flow(SnippetContext& c, const FieldValues& v) {
    std::vector<LayoutNode> children;
    const std::vector<std::string> stages = get_field_lines(v, "stages");
    for (std::size_t i = 0; i < stages.size() && i < 4; ++i) {
        // An arrow goes before each stage but the first, so the row alternates: four stages make
        // three arrows and seven children. Each stage is one column, which keeps its picture and
        // words together if the row is turned into a column.
        if (i > 0) children.push_back(joining_arrow(c));
        LayoutNode picture = drawing(c, pick_drawing_for_text(stages[i]), 1.2f);
        children.push_back(column({std::move(picture), text(c, stages[i], Reveal::Cascade, 42.0f)}));
    }
    return row(std::move(children));
}

LayoutNode build_before_after(SnippetContext& c, const FieldValues& v) {
    LayoutNode before = build_before_after_items(c, field(v, "before_title"), field(v, "before"), "Sad face");
    LayoutNode arrow = joining_arrow(c);
    LayoutNode after = build_before_after_items(c, field(v, "after_title"), field(v, "after"), "Happy face");
    // Relies on build_before_after_items putting the body text last and as a leaf; with another
    // child at the end the highlight would land on that one or the call would throw. It also has
    // to come before after is moved into the row.
    element_of(std::get<LayoutColumn>(after.node).children.back()).emphasis = Emphasis::Highlight;
    return row({std::move(before), std::move(arrow), std::move(after)});
}

// A popping drawing beside a line of text.
LayoutNode marked_line(SnippetContext& c, std::string_view mark, std::string_view words,
                       Emphasis emphasis = Emphasis::None) {
    LayoutNode picture = popped(drawing(c, mark, 0.8f));
    return row({std::move(picture), text(c, words, Reveal::WordByWord, 56.0f, emphasis)});
}

LayoutNode build_myth_fact(SnippetContext& c, const FieldValues& v) {
    std::vector<LayoutNode> children;
    children.push_back(marked_line(c, "Cross mark", fmt::format("Myth: {}", field(v, "myth"))));
    // The reason is optional, so the column holds two lines or three. The initializer keeps why
    // alive only for this statement, which is as long as it is needed.
    if (const std::string why = field(v, "why"); !why.empty()) children.push_back(marked_line(c, "Light bulb", why));
    children.push_back(marked_line(c, "Tick", fmt::format("Fact: {}", field(v, "fact")), Emphasis::Highlight));
    return left_column(std::move(children));
}

// The column is written out because left_column sets no third flag, the one that moves "Instead:"
// in past the sign. The first child is a row of sign and text, the second a bare text.
LayoutNode build_mistake(SnippetContext& c, const FieldValues& v) {
    LayoutNode stop = marked_line(c, "Warning sign", fmt::format("Stop: {}", field(v, "mistake")));
    LayoutNode instead =
        text(c, fmt::format("Instead: {}", field(v, "instead")), Reveal::WordByWord, 56.0f, Emphasis::Underline);
    // "Instead:" starts under "Stop:", past the warning sign.
    return LayoutNode{LayoutColumn{{std::move(stop), std::move(instead)}, true, true}};
}

LayoutNode build_character(SnippetContext& c, const FieldValues& v) {
    const std::string name = field(v, "name");
    // The name opens both lines, so the problem must read on from it: "Maya" and "earns well but
    // never has money left" give "Meet Maya." and "Maya earns well but never has money left."
    LayoutNode words = left_column(
        {text(c, fmt::format("Meet {}.", name), Reveal::Typewriter, 84.0f),
         text(c, fmt::format("{} {}.", name, no_stops(v, "problem")), Reveal::WordByWord, 56.0f)});
    return row({std::move(words), drawing(c, "Thinking person", 1.6f)});
}

LayoutNode build_turning_point(SnippetContext& c, const FieldValues& v) {
    LayoutNode bulb = drawing(c, "Light bulb", 1.4f);
    // Colour and emphasis are set on the bulb while it is still a leaf, before the row takes it.
    element_of(bulb).fill = model::Rgb{255, 205, 64};
    element_of(bulb).emphasis = Emphasis::Float;
    return row({std::move(bulb), text(c, field(v, "change"), Reveal::WordByWord, 56.0f)});
}

LayoutNode build_steps(SnippetContext& c, const FieldValues& v) {
    // The steps go to the card as one text; only the voice-over splits them into lines with
    // get_field_lines.
    return model::build_card_element(c, "steps", {{"title", field(v, "title")}, {"steps", field(v, "steps")}});
}

LayoutNode build_compare(SnippetContext& c, const FieldValues& v) {
    return model::build_card_element(c, "compare",
                                     {{"left_title", field(v, "left_title")},
                                      {"left", field(v, "left")},
                                      {"right_title", field(v, "right_title")},
                                      {"right", field(v, "right")}});
}

LayoutNode build_chart(SnippetContext& c, const FieldValues& v) {
    // The form offers no style, so "auto" is fixed here.
    return model::build_card_element(
        c, "chart", {{"title", field(v, "title")}, {"data", field(v, "data")}, {"style", "auto"}});
}

LayoutNode build_timeline(SnippetContext& c, const FieldValues& v) {
    return model::build_card_element(c, "timeline", {{"title", field(v, "title")}, {"events", field(v, "events")}});
}

LayoutNode build_quote(SnippetContext& c, const FieldValues& v) {
    // The form does not ask for a role, so the card gets an empty one. The quote keeps its stars,
    // which mark the words to highlight.
    return model::build_card_element(
        c, "quote", {{"quote", field(v, "quote")}, {"author", field(v, "author")}, {"role", ""}});
}

LayoutNode build_recap(SnippetContext& c, const FieldValues& v) {
    return model::build_card_element(c, "checklist", {{"title", field(v, "title")}, {"items", field(v, "items")}});
}

// The takeaway glides in from an earlier text that says the same: one that
// shares at least two of its longer words, and at least half of them.
bool glides_from_earlier(const model::Project& project, const model::Element& takeaway) {
    if (project.elements.empty()) return false;
    const auto* kind = std::get_if<model::TextKind>(&takeaway.kind);
    if (!kind) return false;
    std::size_t longer = 0;
    for (const std::string& word : lower_case_words(kind->text)) {
        // Counts characters and not bytes, so accented letters do not make a word longer. A word
        // that occurs twice in the takeaway is counted twice.
        if (foundation::utf8_length(word) >= 4) ++longer;
    }
    for (const model::Element& earlier : project.elements) {
        const std::size_t shared = model::count_shared_words(earlier, takeaway);
        // Doubling the shared count avoids the rounding of longer / 2. With five longer words, two
        // shared give 4 against 5 and fail, three give 6 and pass; halving would round 2.5 down to
        // 2 and let two pass. The separate minimum of two keeps a single common word from linking
        // short takeaways.
        if (shared >= 2 && 2 * shared >= longer) return true;
    }
    return false;
}

LayoutNode build_takeaway(SnippetContext& c, const FieldValues& v) {
    LayoutNode key = popped_large(c, "Key");
    LayoutNode line = text(c, field(v, "takeaway"), Reveal::Typewriter, 84.0f, Emphasis::Circle);
    // Replaces the Typewriter reveal given above when a related text is already in the project.
    // Must happen before line is moved into the row.
    if (glides_from_earlier(c.project, element_of(line))) element_of(line).reveal = Reveal::Glide;
    return row({std::move(key), std::move(line)});
}

LayoutNode build_call_to_action(SnippetContext& c, const FieldValues& v) {
    // The form's "button" becomes the card's "action"; the other two keys are the same on both
    // sides.
    return model::build_card_element(
        c, "end_card",
        {{"headline", field(v, "headline")}, {"subline", field(v, "subline")}, {"action", field(v, "button")}});
}

// ---- Voice-over lines --------------------------------------------------------

std::string say_question(const FieldValues& v) { return field(v, "question"); }
// Spoken as typed: nothing is added, so the punctuation is the user's own.
std::string say_promise(const FieldValues& v) { return field(v, "promise"); }

std::string say_big_number(const FieldValues& v) {
    // The value and its meaning form one sentence: "1 in 3" and "adults have no emergency savings"
    // give "1 in 3 adults have no emergency savings."
    std::string line = fmt::format("{} {}.", field(v, "value"), no_stops(v, "label"));
    if (!field(v, "like").empty()) line = fmt::format("{} That's like {}.", line, no_stops(v, "like"));
    return line;
}

std::string say_definition(const FieldValues& v) {
    // The meaning has to read on after "is", so it goes through tidy while the term, which opens
    // the sentence, stays as typed.
    return fmt::format("{} is {}.", field(v, "term"), tidy(v, "meaning"));
}

std::string say_points(const FieldValues& v) {
    const std::string heading = field(v, "heading");
    const std::string sentences = ordinal_sentences(get_field_lines(v, "points"));
    // The heading gets its full stop here. Without one the format is skipped, or the line would
    // open with a stray ". ".
    return heading.empty() ? sentences : fmt::format("{}. {}", heading, sentences);
}

std::string say_flow(const FieldValues& v) {
    std::string out;
    const std::vector<std::string> stages = get_field_lines(v, "stages");
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // Only the first stage starts the sentence; the others go on with it.
        out += i == 0 ? std::string(without_trailing_full_stops(stages[i]))
                      : fmt::format(", then {}", tidy_spoken_line(stages[i]));
    }
    return out + ".";
}

std::string say_before_after(const FieldValues& v) {
    // The two headings are spoken as labels before a colon, so changing them in the form changes
    // the voice-over as well as the picture.
    return fmt::format("{}: {}. {}: {}.", field(v, "before_title"), tidy(v, "before"), field(v, "after_title"),
                       tidy(v, "after"));
}

std::string say_myth_fact(const FieldValues& v) {
    const std::string why = field(v, "why");
    // The optional part carries its own leading blank, so leaving it out gives "It's a myth. The
    // truth: ..." with a single blank between the sentences.
    const std::string why_part = why.empty() ? std::string() : fmt::format(" {}.", without_trailing_full_stops(why));
    return fmt::format("You've probably heard that {}. It's a myth.{} The truth: {}.", tidy(v, "myth"), why_part,
                       tidy(v, "fact"));
}

std::string say_mistake(const FieldValues& v) {
    // Both fields continue a sentence begun here, so they work best as phrases: "Stop" is followed
    // by the mistake, "Instead," by the remedy.
    return fmt::format("Stop {}. Instead, {}.", tidy(v, "mistake"), tidy(v, "instead"));
}

std::string say_character(const FieldValues& v) {
    const std::string name = field(v, "name");
    return fmt::format("Meet {}. {} {}.", name, name, no_stops(v, "problem"));
}

std::string say_change(const FieldValues& v) { return field(v, "change"); }

std::string say_steps(const FieldValues& v) {
    const std::string title = field(v, "title");
    const std::string sentences = ordinal_sentences(get_field_lines(v, "steps"));
    // Follows the same pattern as say_points: a title of its own sentence, then the ordinals.
    return title.empty() ? sentences : fmt::format("{}. {}", title, sentences);
}

std::string say_compare(const FieldValues& v) {
    // Asks about the two headings only; the points of either side are left to the card.
    return fmt::format("{} or {}?", field(v, "left_title"), tidy(v, "right_title"));
}

// Shared by the chart and the timeline, whose numbers and events are shown but not read out.
std::string say_title(const FieldValues& v) { return field(v, "title"); }

std::string say_quote(const FieldValues& v) {
    std::string quote = field(v, "quote");
    // The search resumes at the same position because erase slides the following text into it. "a
    // **b** c" loses the pair at 2 and becomes "a b** c", then the pair at 3, leaving "a b c".
    for (std::size_t at = quote.find("**"); at != std::string::npos; at = quote.find("**", at)) quote.erase(at, 2);
    // No full stop is added, so the quote ends as the user ended it.
    return fmt::format("{} said: {}", field(v, "author"), quote);
}

std::string say_recap(const FieldValues& v) {
    std::string items;
    const std::vector<std::string> lines = get_field_lines(v, "items");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) items += ", ";
        // Items are joined by commas into one sentence after the title, unlike points and steps,
        // where each line becomes a sentence with an ordinal.
        items += tidy_spoken_line(lines[i]);
    }
    return fmt::format("{}: {}.", field(v, "title"), items);
}

std::string say_takeaway(const FieldValues& v) { return field(v, "takeaway"); }
std::string say_headline(const FieldValues& v) { return field(v, "headline"); }

}  // namespace

// One side of a before-and-after shot: heading, drawing, body, from top to bottom. Keep the body
// last, because build_before_after finds it as the last child to highlight it.
LayoutNode build_before_after_items(SnippetContext& context, std::string_view title, std::string_view body,
                                    std::string_view drawing_name) {
    LayoutNode heading = text(context, title, Reveal::Cascade, 42.0f);
    LayoutNode picture = drawing(context, drawing_name, 1.2f);
    return column({std::move(heading), std::move(picture), text(context, body, Reveal::WordByWord, 56.0f)});
}

// Each entry ties a form to the two functions that read its keys, so these three change together.
// The size is part of the type: a row beyond 19 does not compile, and a larger size without a new
// row would add an entry with an empty id.
const std::array<SnippetDef, 19> SNIPPETS = {{
    {"hook_question", "Hook question",
     "A question the video answers, written fast with a question mark beside it. Opens a video.", "hook",
     kHookQuestion, build_hook_question, say_question},
    {"promise", "Promise",
     "Says what the viewer will get, with a matching picture. A hook when the topic isn't a question.", "hook",
     kPromise, build_promise, say_promise},
    {"big_number", "Big number",
     "One surprising number that counts up, and what it means. Proof, or a hook on its own.", "proof", kBigNumber, build_big_number, say_big_number},
    {"definition", "Definition", "A word in big letters with what it means underneath. Explains one idea.", "explain",
     kDefinition, build_definition, say_definition},
    {"points", "Three points",
     "A heading and up to five short points, each with its own picture. Tips, reasons, features.", "explain", kPoints,
     build_points, say_points},
    {"flow", "Cause and effect",
     "Two to four stages joined by arrows, each with a picture. Shows how one thing leads to the next.", "explain",
     kFlow, build_flow, say_flow},
    {"before_after", "Before and after",
     "The problem on one side, the result on the other, with an arrow between. Shows a change.", "explain",
     kBeforeAfter, build_before_after, say_before_after},
    {"myth_fact", "Myth and fact", "A common belief crossed out, then what's true. Corrects a mistake.", "explain",
     kMythFact, build_myth_fact, say_myth_fact},
    {"mistake", "Common mistake", "A warning sign, the mistake, and what to do instead.", "explain", kMistake,
     build_mistake, say_mistake},
    {"character", "Meet someone", "A person and their problem. Starts a story the viewer can see themselves in.",
     "hook", kCharacter, build_character, say_character},
    {"turning_point", "Turning point", "The moment things change: a light bulb and one line.", "explain",
     kTurningPoint, build_turning_point, say_change},
    {"steps", "Steps", "A numbered how-to that builds step by step.", "explain", kSteps, build_steps, say_steps},
    {"compare", "Compare", "Two options side by side with their points.", "explain", kCompare, build_compare,
     say_compare},
    {"chart", "Chart", "Numbers drawn as bars, a line or a donut, picked from the data.", "proof", kChart, build_chart,
     say_title},
    {"timeline", "Timeline", "Dates and what happened, in order.", "explain", kTimeline, build_timeline, say_title},
    {"quote", "Quote", "Someone's words, with the important part highlighted.", "proof", kQuote, build_quote,
     say_quote},
    {"recap", "Recap", "A checklist of what the video covered, ticked off one by one.", "close", kRecap, build_recap,
     say_recap},
    {"takeaway", "Takeaway", "The one line to remember, circled.", "close", kTakeaway, build_takeaway, say_takeaway},
    {"call_to_action", "Call to action", "An end card: what to do next, with a button.", "close", kCallToAction,
     build_call_to_action, say_headline},
}};

const SnippetDef* find_snippet(std::string_view id) {
    // Ids are compared exactly, letter case included. The pointer refers into the constant table,
    // so it stays valid and must not be freed; null means there is no such id, and callers have to
    // check for it.
    const auto it = std::ranges::find(SNIPPETS, id, &SnippetDef::id);
    return it == SNIPPETS.end() ? nullptr : &*it;
}

}  // namespace ovrane::snippets
