/*
 * Turns a filled-in form into a run of shots. A constant array of fields describes each form, and
 * a matching builder reads the texts by key and answers a list of beats, leaving out optional ones
 * whose text is empty; TEMPLATES pairs the two under an id. build_from_template finds the row,
 * runs the builder, sets title and look, hands the beats to add_snippet_shot in order and snaps
 * the starts last. Builders don't touch the project, so the beat list is complete before anything
 * changes. Field keys and snippet ids are plain strings that the compiler can't check against each
 * other.
 */
#include "snippets/templates.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "foundation/unicode.hpp"
#include "model/timing.hpp"
#include "snippets/add_shot.hpp"

namespace ovrane::snippets {

namespace {

using model::CardField;

// Both are typed as CardFieldKind rather than as their own field types, so the rows below can name
// the kind of a field in one word.
constexpr model::CardFieldKind Line = model::LineField{};
constexpr model::CardFieldKind Lines = model::LinesField{};

// Every template's form ends with the call to action, the tease of the next
// video and the button.
template <std::size_t N>
constexpr std::array<CardField, N + 3> with_closing(const std::array<CardField, N>& own,
                                                    std::string_view cta_example = "Follow for more",
                                                    std::string_view button_example = "Follow") {
    // The template's own fields stay in front, because template_title reads positions 0 and 1.
    // With the 5 fields of kExplain the result has 8: cta lands at index 5, next at 6 and button
    // at 7. append_closing_beats looks these three up by key, so a form passed in here must not
    // use the same keys for something else.
    std::array<CardField, N + 3> out{};
    std::copy(own.begin(), own.end(), out.begin());
    out[N] = CardField{Line, "cta", "Call to action", "Optional: what to do next", cta_example};
    out[N + 1] = CardField{Line, "next", "Tease the next video", "Optional", ""};
    out[N + 2] = CardField{Line, "button", "Button", "Optional", button_example};
    return out;
}

// The form arrays need static storage, since the rows of TEMPLATES keep only a span over them.
// Their keys must match what the builder asks for; takeaway and the closing three are read by
// append_closing_beats instead.
const auto kExplain = with_closing(std::array{
    CardField{Line, "question", "Opening question", "The viewer's question", "Why are leaves green?"},
    CardField{Line, "term", "The idea", "", "Chlorophyll"},
    CardField{Line, "meaning", "What it means", "In plain words", "The pigment that catches sunlight"},
    CardField{Lines, "stages", "How it works", "2 to 4 stages, one per line",
              "Sunlight hits the leaf\nChlorophyll catches red and blue\nGreen bounces back to your eyes"},
    CardField{Line, "takeaway", "The one thing to remember", "Optional: one short sentence",
              "Leaves are green because they reflect green light."},
});
// The number of lines in tips also decides the shape of the video: tips_beats adds a recap from
// two tips on.
const auto kTips = with_closing(std::array{
    CardField{Line, "promise", "Opening line", "Promise a number: 3 habits, 5 mistakes",
              "3 habits that grow your savings"},
    CardField{Lines, "tips", "Tips", "One per line, a few words each",
              "Pay yourself first\nAutomate a small transfer\nReview spending every Sunday"},
    CardField{Line, "takeaway", "The one thing to remember", "Optional: one short sentence",
              "Small, automatic, every week."},
}, "Follow for one money tip a day", "Follow");
// An empty takeaway doesn't drop the beat here as it does in other forms, because myth_beats puts
// the fact in its place. proof_label is read only when proof has text.
const auto kMyth = with_closing(std::array{
    CardField{Line, "fact", "The fact", "What's true, said boldly", "You can start investing with $5"},
    CardField{Line, "myth", "The myth", "What people believe", "You need a lot of money to start investing"},
    CardField{Line, "why", "Why it's wrong", "Optional", "Most apps let you buy a slice of a share"},
    CardField{Line, "proof", "Proof number", "Optional: 87%, $5, 1 in 3", ""},
    CardField{Line, "proof_label", "What the number means", "", ""},
    CardField{Line, "takeaway", "The fact again, in one line", "Optional: leave empty to repeat the fact", ""},
});
// result_label is used only together with result, so filling in the label alone adds no beat.
const auto kProblemSolution = with_closing(std::array{
    CardField{Line, "problem", "The problem, as a question", "", "Tired of editing videos for hours?"},
    CardField{Line, "before", "Before", "", "Hours of manual edits"},
    CardField{Line, "after", "After", "", "One click, done"},
    CardField{Lines, "how", "How it works", "Optional: 2 to 4 short points",
              "Write your script\nPick a template\nExport for every app"},
    CardField{Line, "result", "Result number", "Optional", "10x"},
    CardField{Line, "result_label", "What the number means", "", "more videos in the same time"},
}, "Try it free today", "Try it free");
const auto kHowTo = with_closing(std::array{
    CardField{Line, "goal", "What they'll be able to do", "", "How to start saving in 3 steps"},
    CardField{Lines, "steps", "Steps", "One per line",
              "Open a separate savings account\nSet a transfer for payday\nLeave it alone for 3 months"},
    CardField{Line, "mistake", "Common mistake", "Optional", "Saving whatever is left at the end of the month"},
    CardField{Line, "instead", "Do this instead", "", "Save first, the day you get paid"},
});
// The order of value and label matters: template_title joins them when the number alone is shorter
// than 12 characters.
const auto kOneNumber = with_closing(std::array{
    CardField{Line, "value", "The number", "87%, $2.4M, 1 in 3", "1 in 3"},
    CardField{Line, "label", "What it means", "", "adults have no emergency savings"},
    CardField{Line, "like", "That's like...", "Optional: a comparison people can picture",
              "every third person you pass on the street"},
    CardField{Line, "source", "Source", "Optional", ""},
    CardField{Lines, "why", "Why it matters", "2 or 3 short points",
              "One car repair becomes debt\nStress follows you to work\nSmall shocks become big ones"},
    CardField{Line, "takeaway", "The one thing to remember", "Optional: one short sentence",
              "Start with one week of expenses."},
});
// steps feeds a points beat here, not the steps snippet that how_to_beats uses for the same key.
const auto kDoingItWrong = with_closing(std::array{
    CardField{Line, "claim", "Opening line", "", "You're saving money wrong"},
    CardField{Line, "mistake", "The wrong way", "", "Saving whatever is left at the end of the month"},
    CardField{Line, "instead", "The right way, in one line", "", "Save first, the day you get paid"},
    CardField{Lines, "steps", "How to do it right", "Optional: 2 to 4 short steps",
              "Pick an amount you won't miss\nSet a transfer for payday\nRaise it a little every year"},
    CardField{Line, "takeaway", "The rule", "Optional: one short sentence", "Pay yourself first."},
});
// quote is a Lines field, but case_study_beats reads it as one text and doesn't count its lines.
const auto kCaseStudy = with_closing(std::array{
    CardField{Line, "result", "The result", "A number", "3x"},
    CardField{Line, "result_label", "What the number means", "", "more bookings in six months"},
    CardField{Line, "name", "Who", "", "Kigali Bakery"},
    CardField{Line, "problem", "Their problem", "", "had great bread but empty mornings"},
    CardField{Lines, "done", "What was done", "2 to 4 short steps",
              "Posted one short video a day\nShowed the bread coming out of the oven\nAdded a preorder link"},
    CardField{Lines, "quote", "What they said", "Optional", "We sell out by **ten o'clock** now."},
    CardField{Line, "author", "Who said it", "", "Amara, owner"},
}, "Want results like these? Send us a message", "Message us");
const auto kStory = with_closing(std::array{
    CardField{Line, "name", "Their name", "", "Lena"},
    CardField{Line, "problem", "Their problem", "", "earns well but never has money left"},
    CardField{Line, "change", "What changed", "", "Then she started saving on payday"},
    CardField{Line, "before", "Before", "", "Broke by the 20th"},
    CardField{Line, "after", "After", "", "Three months saved in a year"},
    CardField{Line, "takeaway", "The lesson", "Optional: one short sentence", "Pay yourself first."},
});
const auto kCompare = with_closing(std::array{
    CardField{Line, "question", "Opening question", "", "Rent or buy?"},
    CardField{Line, "left_title", "First option", "", "Renting"},
    CardField{Lines, "left", "Its points", "One per line", "Flexible\nNo repairs to pay\nLower upfront cost"},
    CardField{Line, "right_title", "Second option", "", "Buying"},
    CardField{Lines, "right", "Its points", "One per line", "Builds equity\nStable monthly cost\nYours to change"},
    CardField{Line, "takeaway", "The verdict", "Optional: one short sentence",
              "Rent while you're moving, buy when you're staying."},
});
// The "date: what happened" form of an event is neither checked nor split here; history_beats
// hands the whole text to the timeline snippet.
const auto kHistory = with_closing(std::array{
    CardField{Line, "question", "Opening question", "", "How did we get to Mars so fast?"},
    CardField{Line, "title", "Timeline title", "Optional", "From the first flight to Mars"},
    CardField{Lines, "events", "Events", "One per line: date: what happened",
              "1903: First powered flight\n1969: Moon landing\n2021: First flight on Mars"},
    CardField{Line, "takeaway", "The one thing to remember", "Optional: one short sentence",
              "118 years from a beach to another planet."},
});
const auto kData = with_closing(std::array{
    CardField{Line, "question", "Opening question", "", "Where does a leaf's energy go?"},
    CardField{Line, "chart_title", "Chart title", "", "Energy from sunlight"},
    CardField{Lines, "data", "Numbers", "One per line: label, value",
              "Growth, 45%\nRespiration, 30%\nRepair, 15%\nStorage, 10%"},
    CardField{Line, "value", "The number that matters", "Optional", "45%"},
    CardField{Line, "label", "What it means", "", "goes straight into growing"},
    CardField{Line, "takeaway", "The one thing to remember", "Optional: one short sentence",
              "Most of a leaf's work is growth."},
});

// ---- Beat builders ----------------------------------------------------------

std::string text(const FieldValues& v, std::string_view key) { return get_field_text(v, key); }
// Asks for the parsed lines, not the raw text, so a Lines field counts as filled only when it
// yields at least one line.
bool has_lines(const FieldValues& v, std::string_view key) { return !get_field_lines(v, key).empty(); }

// The snippet id isn't checked here; a misspelt one first matters when build_from_template passes
// the beat to add_snippet_shot. pairs should name every field of the snippet, with empty text
// where there is nothing to show, or the snippet's own example could end up in the video.
TemplateBeat beat(std::string_view snippet, std::vector<std::pair<std::string, std::string>> pairs) {
    return TemplateBeat{std::string(snippet), make_field_pairs(std::move(pairs))};
}

// value and label are field keys, not the texts to show: myth_beats passes "proof" and
// "proof_label". like and source are sent as empty texts to keep the snippet's examples out.
TemplateBeat big_number_beat(const FieldValues& v, std::string_view value, std::string_view label) {
    return beat("big_number", {{"value", text(v, value)}, {"label", text(v, label)}, {"like", ""}, {"source", ""}});
}

// The two arguments differ in kind: heading is the literal text to show, while points is the key
// of a Lines field. tips_beats passes an empty heading, which is still sent so that the field
// counts as given.
TemplateBeat points_beat(const FieldValues& v, std::string_view heading, std::string_view points) {
    return beat("points", {{"heading", std::string(heading)}, {"points", text(v, points)}});
}

// Usable only for forms with before and after fields, such as problem_solution and story. The two
// side titles are fixed and can't be set from the form.
TemplateBeat before_after_beat(const FieldValues& v) {
    return beat("before_after", {{"before", text(v, "before")},
                                 {"after", text(v, "after")},
                                 {"before_title", "Before"},
                                 {"after_title", "After"}});
}

// Expects mistake and instead in the form. how_to_beats calls it only when mistake has text,
// doing_it_wrong_beats without a check.
TemplateBeat mistake_beat(const FieldValues& v) {
    return beat("mistake", {{"mistake", text(v, "mistake")}, {"instead", text(v, "instead")}});
}

// The opening and the definition are added even when their texts are empty; only flow depends on
// its field. With all the example texts the result is hook_question, definition, flow, takeaway
// and call_to_action, in that order.
std::vector<TemplateBeat> explain_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "question")),
                                    beat("definition", {{"term", text(v, "term")}, {"meaning", text(v, "meaning")}})};
    if (has_lines(v, "stages")) beats.push_back(beat("flow", {{"stages", text(v, "stages")}}));
    append_closing_beats(v, beats);
    return beats;
}

std::vector<TemplateBeat> tips_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "promise")), points_beat(v, "", "tips")};
    // With a single tip the recap would only repeat the points beat just before it, so it takes at
    // least two lines.
    if (get_field_lines(v, "tips").size() >= 2) {
        beats.push_back(beat("recap", {{"title", "Recap"}, {"items", text(v, "tips")}}));
    }
    append_closing_beats(v, beats);
    return beats;
}

// The fact is used up to three times: as the promise that opens the video, inside the myth_fact
// beat, and as the takeaway when the form leaves that empty.
std::vector<TemplateBeat> myth_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{
        beat("promise", {{"promise", text(v, "fact")}, {"picture", ""}}),
        beat("myth_fact", {{"myth", text(v, "myth")}, {"why", text(v, "why")}, {"fact", text(v, "fact")}})};
    if (!text(v, "proof").empty()) beats.push_back(big_number_beat(v, "proof", "proof_label"));
    // Must come before append_closing_beats, so that the repeated fact sits ahead of the call to
    // action. That function skips an empty takeaway, so exactly one takeaway beat results
    // whichever way the form was filled.
    if (text(v, "takeaway").empty()) beats.push_back(beat("takeaway", {{"takeaway", text(v, "fact")}}));
    append_closing_beats(v, beats);
    return beats;
}

// Up to two optional beats sit between the before-and-after and the closing. The example texts
// give hook_question, before_after, points, big_number and call_to_action; clearing how and result
// leaves the first two and the last.
std::vector<TemplateBeat> problem_solution_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "problem")), before_after_beat(v)};
    if (has_lines(v, "how")) beats.push_back(points_beat(v, "How it works", "how"));
    if (!text(v, "result").empty()) beats.push_back(big_number_beat(v, "result", "result_label"));
    append_closing_beats(v, beats);
    return beats;
}

std::vector<TemplateBeat> how_to_beats(const FieldValues& v) {
    // The steps title goes in empty on purpose of the field rule in TemplateBeat: a field left out
    // could show the snippet's example.
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "goal")),
                                    beat("steps", {{"title", ""}, {"steps", text(v, "steps")}})};
    // instead is read only through this branch, so its text has no effect while mistake is empty.
    if (!text(v, "mistake").empty()) beats.push_back(mistake_beat(v));
    append_closing_beats(v, beats);
    return beats;
}

// Opens on the number itself instead of calling pick_opening_snippet. The beat is spelled out
// because like and source come from the form here, while big_number_beat would blank them.
std::vector<TemplateBeat> one_number_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{beat("big_number", {{"value", text(v, "value")},
                                                        {"label", text(v, "label")},
                                                        {"like", text(v, "like")},
                                                        {"source", text(v, "source")}})};
    if (has_lines(v, "why")) beats.push_back(points_beat(v, "Why it matters", "why"));
    append_closing_beats(v, beats);
    return beats;
}

// The claim is handled like any other opening: "You're saving money wrong" becomes a promise, the
// same words with a question mark a hook_question.
std::vector<TemplateBeat> doing_it_wrong_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "claim")), mistake_beat(v)};
    if (has_lines(v, "steps")) beats.push_back(points_beat(v, "Do this", "steps"));
    append_closing_beats(v, beats);
    return beats;
}

// Result and character are added without a check, so the video opens on the number even when that
// text is empty; the points and the quote depend on their fields.
std::vector<TemplateBeat> case_study_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{big_number_beat(v, "result", "result_label"),
                                    beat("character", {{"name", text(v, "name")}, {"problem", text(v, "problem")}})};
    if (has_lines(v, "done")) beats.push_back(points_beat(v, "What we did", "done"));
    // The quote decides for both texts: an author without a quote adds nothing.
    if (!text(v, "quote").empty()) {
        beats.push_back(beat("quote", {{"quote", text(v, "quote")}, {"author", text(v, "author")}}));
    }
    append_closing_beats(v, beats);
    return beats;
}

// The three story beats are fixed and in telling order, so only the closing varies. The result has
// 3 to 5 beats, depending on whether takeaway and cta have text.
std::vector<TemplateBeat> story_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{beat("character", {{"name", text(v, "name")}, {"problem", text(v, "problem")}}),
                                    beat("turning_point", {{"change", text(v, "change")}}), before_after_beat(v)};
    append_closing_beats(v, beats);
    return beats;
}

// Both sides go into a single compare beat, so they share one shot. Neither list is checked for
// lines, and the two may differ in length.
std::vector<TemplateBeat> compare_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "question")),
                                    beat("compare", {{"left_title", text(v, "left_title")},
                                                     {"left", text(v, "left")},
                                                     {"right_title", text(v, "right_title")},
                                                     {"right", text(v, "right")}})};
    append_closing_beats(v, beats);
    return beats;
}

std::vector<TemplateBeat> history_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "question")),
                                    beat("timeline", {{"title", text(v, "title")}, {"events", text(v, "events")}})};
    append_closing_beats(v, beats);
    return beats;
}

// data is passed on as one text, so splitting "Growth, 45%" into label and value is not done here.
std::vector<TemplateBeat> data_beats(const FieldValues& v) {
    std::vector<TemplateBeat> beats{pick_opening_snippet(text(v, "question")),
                                    beat("chart", {{"title", text(v, "chart_title")}, {"data", text(v, "data")}})};
    // The highlighted number is typed in separately and not looked up in data, so nothing here
    // keeps the two in agreement.
    if (!text(v, "value").empty()) beats.push_back(big_number_beat(v, "value", "label"));
    append_closing_beats(v, beats);
    return beats;
}

// Walks the table itself, so a new row appears in the message without a change here. An id of
// "tip" gives "No template called 'tip'. Options: explain, tips, myth" and so on in listing order.
std::string unknown_template_message(std::string_view id) {
    std::string ids;
    for (const TemplateDef& def : TEMPLATES) {
        if (!ids.empty()) ids += ", ";
        ids += def.id;
    }
    return fmt::format("No template called '{}'. Options: {}", id, ids);
}

// The first field alone when it is long enough, else the first two together.
std::string template_title(const TemplateDef& def, const FieldValues& values) {
    // Falls back to an empty text when the form has no such field, so the positions are not read
    // past the end of the span.
    const std::string a = def.fields.empty() ? std::string() : get_field_text(values, def.fields[0].key);
    // "Rent or buy?" has exactly 12 characters and stands alone. "Lena" has 4, so the story
    // template joins the problem to it: "Lena earns well but never has money left".
    if (foundation::utf8_length(a) >= 12) return a;
    const std::string b = def.fields.size() < 2 ? std::string() : get_field_text(values, def.fields[1].key);
    // The trim removes the joining space when one of the two texts is empty; with both empty the
    // title stays empty.
    return std::string(foundation::trim_white_space(a + " " + b));
}

// The look such videos share: a swooping, drifting camera that punches in,
// captions, flowing voices, and a closing hold.
void apply_template_look(model::Project& project, std::string_view id) {
    // These settings replace whatever the project had, unlike the title, which is kept when
    // present, and the end hold, which is only ever raised.
    project.camera_style = model::CameraStyle::Swoop;
    project.camera_drift = true;
    project.punch_in = true;
    project.captions = true;
    project.voice_pacing = model::VoicePacing::Flow;
    // Compared by id, so renaming one of these rows in TEMPLATES would quietly turn its motion to
    // Lively.
    const bool calm = id == "story" || id == "history" || id == "case_study";
    project.motion = calm ? model::Motion::Calm : model::Motion::Lively;
    // Depends on the shape the project already has, so the shape must be set before the template
    // is built.
    project.zoom_out_at_end = project.shape == model::VideoShape::Wide;
    // Two seconds is a lower limit: a hold of 0.5 becomes 2, one of 3.5 stays.
    project.end_hold_secs = std::max(project.end_hold_secs, 2.0f);
}

}  // namespace

// Each row must pair a form with the builder that reads its keys. The size is part of the type and
// is repeated in the header: a surplus row fails to compile, but a size larger than the number of
// rows would leave blank ones with an empty id and a null build. Listing order is also the order
// in unknown_template_message.
const std::array<TemplateDef, 12> TEMPLATES = {{
    {"explain", "Explain an idea",
     "A question, what the word means, how it works step by step, and the one thing to remember.", kExplain,
     explain_beats},
    {"tips", "Quick tips", "A promise, a few tips each with its own picture, and a recap. The classic list video.",
     kTips, tips_beats},
    {"myth", "Myth and fact",
     "Open on the truth, name the myth and cross it out, say why it's wrong, then the fact again.", kMyth, myth_beats},
    {"problem_solution", "Problem and solution",
     "The pain, the change, how it works and the result. For products, services and ideas.", kProblemSolution,
     problem_solution_beats},
    {"how_to", "Step by step", "A goal, numbered steps, the mistake to avoid and what to do next.", kHowTo,
     how_to_beats},
    {"one_number", "One big number", "Open on a surprising number, say why it matters and what to do about it.",
     kOneNumber, one_number_beats},
    {"doing_it_wrong", "You're doing it wrong",
     "Call out a common habit, cross it out, show the right way in steps and give the rule.", kDoingItWrong,
     doing_it_wrong_beats},
    {"case_study", "Case study",
     "Open on the result, then who it was, the problem, what was done and what they said.", kCaseStudy,
     case_study_beats},
    {"story", "A short story",
     "Meet someone with a problem, the moment it changes, before and after, and the lesson.", kStory, story_beats},
    {"compare", "This or that", "Two options side by side, then a clear verdict.", kCompare, compare_beats},
    {"history", "How it happened", "A question, the key dates in order, and what it means today.", kHistory,
     history_beats},
    {"data", "What the numbers say", "A question, a chart, the one number that matters and the takeaway.", kData,
     data_beats},
}};

// The pointer leads into the constant table, so callers neither own it nor need to worry about its
// lifetime.
const TemplateDef* find_template(std::string_view id) {
    const auto it = std::ranges::find(TEMPLATES, id, &TemplateDef::id);
    return it == TEMPLATES.end() ? nullptr : &*it;
}

// The texts are copied out of the table's views, so the map stands on its own. For "explain" it
// has 8 entries: 5 of its own and the closing 3, with next present but empty.
std::optional<FieldMap> template_example_fields(std::string_view id) {
    const TemplateDef* def = find_template(id);
    if (!def) return std::nullopt;
    FieldMap out;
    for (const model::CardField& field : def->fields) {
        out.insert_or_assign(std::string(field.key), std::string(field.example));
    }
    return out;
}

// Taken by value so that keys and texts can be moved into the map. insert_or_assign lets a later
// pair win; a plain insert would keep the first.
FieldMap make_field_pairs(std::vector<std::pair<std::string, std::string>> pairs) {
    FieldMap out;
    for (auto& [key, value] : pairs) out.insert_or_assign(std::move(key), std::move(value));
    return out;
}

// A question mark anywhere in the text decides, not just one at the end, so "Broke? Start here"
// also opens as a question.
TemplateBeat pick_opening_snippet(std::string_view opening) {
    if (opening.find('?') != std::string_view::npos) return beat("hook_question", {{"question", std::string(opening)}});
    return beat("promise", {{"promise", std::string(opening)}, {"picture", ""}});
}

// Builders call this last, since it appends at the end and the call to action should close the
// video.
void append_closing_beats(const FieldValues& values, std::vector<TemplateBeat>& beats) {
    if (const std::string takeaway = text(values, "takeaway"); !takeaway.empty()) {
        beats.push_back(beat("takeaway", {{"takeaway", takeaway}}));
    }
    // next and button are read only inside this branch, so a tease or a button text without a cta
    // is dropped.
    if (const std::string cta = text(values, "cta"); !cta.empty()) {
        beats.push_back(beat("call_to_action",
                             {{"headline", cta}, {"subline", text(values, "next")}, {"button", text(values, "button")}}));
    }
}

std::expected<std::vector<std::string>, std::string> build_from_template(model::Project& project, std::string_view id,
                                                                         const FieldMap& fields,
                                                                         const model::ElementSizeFn& measure,
                                                                         const model::CardHeightFn& card_height) {
    // The lookup comes before any change to the project, which is what keeps it untouched for an
    // unknown id.
    const TemplateDef* def = find_template(id);
    if (!def) return std::unexpected(unknown_template_message(id));
    const FieldValues values{fields, def->fields};
    const std::vector<TemplateBeat> beats = def->build(values);

    // Both title and look are set before the first shot is added, so they remain set if a beat
    // fails further down.
    if (project.title.empty()) project.title = template_title(*def, values);
    apply_template_look(project, def->id);

    std::vector<std::string> added;
    for (const TemplateBeat& b : beats) {
        // A beat whose texts build nothing adds nothing; the video goes on.
        auto outcome = add_snippet_shot(project, b.snippet, b.fields, measure, card_height);
        // The first failing beat ends the build with its message, and neither the later beats nor
        // the snapping are reached.
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        // Reached for beats that built no items too, so on success the answer has one id per beat
        // and can be longer than the number of new shots.
        added.push_back(b.snippet);
    }
    // Runs once after the loop, when all the new shots are in place, rather than after each one.
    model::snap_to_beats(project);
    return added;
}

}  // namespace ovrane::snippets
