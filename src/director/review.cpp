#include "director/review.hpp"

#include "director/naming.hpp"
#include "director/preset.hpp"
#include "director/reading.hpp"
#include "director/voice_hold.hpp"
#include "director/voice_pace.hpp"
#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"
#include "model/agent_words.hpp"
#include "model/timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <variant>

namespace ovrane::director {

namespace fd = ovrane::foundation;
using model::Element;
using model::Project;
using model::Reveal;

namespace {

// Longer than this between two voices, a narrated video goes quiet.
constexpr float kLongestSilence = 4.0f;
// How far a voice may start after its pictures, or run on past the next
// narrated item's start, before viewers notice.
constexpr float kVoiceLeeway = 1.5f;

bool is_text(const Element& e) { return std::holds_alternative<model::TextKind>(e.kind); }
bool is_card(const Element& e) { return std::holds_alternative<model::WebKind>(e.kind); }
bool is_drawing(const Element& e) { return std::holds_alternative<model::DrawingKind>(e.kind); }
bool has_voice_clip(const Element& e) { return e.narration && e.narration->audio; }

float slot_length(const Element& e) { return e.move_secs + e.draw_secs + e.pause_secs; }

std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }
std::string no_decimals(double value) { return fmt::format("{:.0f}", value); }

// WCAG 2.0 relative luminance and contrast ratio.
double relative_luminance(model::Rgb c) {
    auto linear = [](std::uint8_t channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(model::Rgb a, model::Rgb b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The opening text's first letter lower-cased, as it reads after "Ever wondered".
std::string lower_first(std::string_view text) {
    std::size_t first_end = 0;
    if (!text.empty()) fd::decode_utf8(text, first_end);
    return fd::to_lower_full(text.substr(0, first_end)) + std::string(text.substr(first_end));
}

bool starts_with_question_word(std::string_view topic) {
    static constexpr std::array<std::string_view, 7> kQuestionWords = {"how",  "why",   "who",  "what",
                                                                      "when", "where", "which"};
    const std::vector<std::string_view> words = fd::split_white_space(topic);
    if (words.empty()) return false;
    const std::string first = fd::to_lower_full(words.front());
    return std::find(kQuestionWords.begin(), kQuestionWords.end(), first) != kQuestionWords.end();
}

// The state one review builds up as its checks run in order.
struct Reviewer {
    const Project& project;
    const ReviewMedia& media;
    ReviewReader reader = ReviewReader::Agent;
    bool phone = false;
    std::vector<model::ElementSlot> slots{};
    std::vector<model::NarrationSlot> voices{};
    std::optional<std::size_t> first_text{};
    ProductionReview review{};

    void finding(Severity severity, std::optional<std::size_t> item, std::string message, std::string_view fix,
                 std::optional<std::string> suggestion = std::nullopt) {
        push_review_finding(review.issues, severity, item, std::move(message), fix, std::move(suggestion));
    }
    void strength(std::string text) { review.strengths.push_back(std::move(text)); }

    // The words of the reader: the agent's tools and fields, or the labels
    // of the editor's panels.
    bool in_editor() const { return reader == ReviewReader::Editor; }
    std::string_view say(std::string_view for_agent, std::string_view in_the_editor) const {
        return in_editor() ? in_the_editor : for_agent;
    }
    // An item's number as the reader counts: the index for agents, from 1 as
    // the editor numbers them.
    std::size_t number(std::size_t index) const { return in_editor() ? index + 1 : index; }

    void check_hook() {
        const float limit = phone ? 0.5f : 2.5f;
        const float first_move = project.elements.front().move_secs;
        if (first_move > limit) {
            finding(Severity::Medium, 0,
                    fmt::format("The first item only appears after {} s.{}", one_decimal(first_move),
                                phone ? " On a phone feed people decide in the first 3 seconds." : ""),
                    say("Set the first item's move_secs to 0.3 so the hook lands at once.",
                        "Set the first item's Camera move (Animation) to 0.3 s so the hook lands at once."));
        } else {
            strength(fmt::format("Fast hook: something appears within {} s.", fd::plain_text(limit)));
        }
    }

    void check_first_words() {
        if (!phone) return;
        std::optional<float> earliest;
        for (std::size_t i = 0; i < project.elements.size(); ++i) {
            const Element& e = project.elements[i];
            if (!is_text(e) && !is_card(e)) continue;
            if (!earliest || slots[i].draw_end < *earliest) earliest = slots[i].draw_end;
        }
        if (earliest && !(*earliest > 3.0f)) return;
        const std::string when = earliest ? fmt::format("until {} s", one_decimal(*earliest)) : "anywhere";
        finding(Severity::Medium, first_text, fmt::format("No words are fully on screen {}.", when),
                "Open with a short line that says what the viewer gets, written in under 1.5 s.");
    }

    void check_first_voice() {
        if (!phone || voices.empty() || !(voices.front().start > 1.0f)) return;
        finding(Severity::Low, voices.front().element_index,
                fmt::format("The voice starts at {} s.", one_decimal(voices.front().start)),
                "Start talking with the first item, so the opening seconds aren't silent.");
    }

    void check_opening_line() {
        const std::optional<IndexedText> opening = collect_opening_texts(project.elements);
        if (!opening) return;
        if (is_hook_line(opening->text)) {
            strength(fmt::format("The opening line pulls people in: \"{}\".", opening->text));
            return;
        }
        TextCursor cursor{project.elements};
        const std::string topic = next_text_item(cursor)->text;
        std::string_view trimmed = fd::trim_white_space(topic);
        while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == '!' || trimmed.back() == ':'))
            trimmed.remove_suffix(1);
        std::optional<std::string> suggestion;
        std::string fix = "Open with a question, a number or a promise to the viewer (\"you\").";
        if (starts_with_question_word(trimmed)) {
            suggestion = fmt::format("Ever wondered {}?", lower_first(trimmed));
            fix = fmt::format("Turn it into a question, such as \"{}\".", *suggestion);
        }
        finding(phone ? Severity::Medium : Severity::Low, opening->index,
                fmt::format("The opening line \"{}\" names the topic but gives no reason to keep watching.", topic),
                fix, std::move(suggestion));
    }

    void check_length() {
        const float length = review.length_secs;
        if (phone && length > 180.0f) {
            const long seconds = std::lround(length);
            finding(Severity::Medium, std::nullopt,
                    fmt::format("This video is {}:{:02}. Shorts and Reels only show videos up to 3:00 to people "
                                "who don't follow you, so a shorter cut will reach more viewers.",
                                seconds / 60, seconds % 60),
                    "Cut it to under 3 minutes, or post the full version as a wide video.");
        } else if (length > 240.0f) {
            finding(Severity::Medium, std::nullopt, fmt::format("The video is {} s long.", no_decimals(length)),
                    "Consider splitting into shorter videos (60-120 s keeps attention best).");
        } else if (length < 8.0f) {
            finding(Severity::Low, std::nullopt, fmt::format("The video is only {} s long.", one_decimal(length)),
                    "Add a takeaway and a closing shot.");
        }
    }

    void check_items() {
        const std::vector<Element>& elements = project.elements;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            const std::size_t words = count_item_words(e);
            if (words >= 15)
                finding(Severity::Medium, i, fmt::format("Item {} has {} words on screen.", number(i), words),
                        "Split it into 2-3 shorter items or use bullets (one idea per item).");
            if (words >= 1) {
                const float reading = reading_secs(words);
                float visible = e.draw_secs + e.pause_secs;
                for (std::size_t k = i + 1; k < elements.size() && k <= i + 2; ++k) visible += slot_length(elements[k]);
                if (0.8f * reading > visible)
                    finding(Severity::Low, i,
                            fmt::format("Item {} may not stay readable long enough ({} words).", number(i), words),
                            say("Increase pause_secs a little or shorten the text.",
                                "Increase its Pause after (Animation) a little or shorten the text."));
            }
            if ((is_drawing(e) || is_text(e)) && e.draw_secs > 7.0f)
                finding(Severity::Low, i, fmt::format("Item {} takes {} s to appear.", number(i), one_decimal(e.draw_secs)),
                        "Keep entrances under about 4 s; long drawings feel slow.");
        }
    }

    void check_repeated_entrances() {
        const std::vector<Element>& elements = project.elements;
        std::size_t run = 1;
        for (std::size_t i = 1; i < elements.size(); ++i) {
            run = elements[i].reveal == elements[i - 1].reveal ? run + 1 : 1;
            if (run == 4)
                finding(Severity::Low, i,
                        fmt::format("Four entrances in a row use \"{}\".", reveal_label(elements[i].reveal)),
                        say("Vary entrances: pop an icon, word_by_word a bullet, stages for a picture.",
                            "Vary entrances (Animation): \"Pop\" for an icon, \"Word by word\" for a bullet, "
                            "\"Paint in stages\" for a picture."));
        }
    }

    void note_entrance_variety() {
        std::set<Reveal> used;
        for (const Element& e : project.elements) used.insert(e.reveal);
        if (used.size() >= 3) strength(fmt::format("{} different entrance styles keep it lively.", used.size()));
    }

    void check_emphasis() {
        const std::size_t items = project.elements.size();
        const auto emphasised = static_cast<std::size_t>(std::count_if(
            project.elements.begin(), project.elements.end(),
            [](const Element& e) { return e.emphasis != model::Emphasis::None; }));
        if (items >= 3 && emphasised == 0)
            finding(Severity::Low, std::nullopt, "Nothing is emphasised.",
                    "Underline or circle the key word or number in each shot.");
        else if (items >= 4 && static_cast<double>(emphasised) > static_cast<double>(items) * 0.5)
            finding(Severity::Low, std::nullopt, "More than half the items are emphasised.",
                    "Emphasise only the most important item per shot.");
    }

    void check_camera() {
        if (!project.camera_drift)
            finding(Severity::Low, std::nullopt, "Shots are static.",
                    say("Turn on camera_drift for a slow push-in on every shot.",
                        "Turn on \"Slow push-in while each item is on screen\" in the scene's Camera settings."));
        else if (project.camera_style == model::CameraStyle::Swoop)
            strength("Cinematic camera: swoop moves and slow push-ins.");
    }

    void check_voice() {
        if (voices.empty()) {
            finding(Severity::Medium, std::nullopt, "There is no voice-over.",
                    say("Write a narration and add it with add_narration (best local voice model is used).",
                        "Write what to say in an item's Voice-over section and press \"Make voice-over\"."));
            return;
        }
        if (project.voice_pacing == model::VoicePacing::Wait) {
            finding(Severity::Medium, std::nullopt, "The animation pauses to wait for each voice clip.",
                    say("Use voice_pacing 'flow' so voices run over the following items.",
                        "Choose \"Voice flows over the next items (natural)\" in the scene's Voice & sound "
                        "settings."));
        } else {
            check_long_voice_pauses();
        }
        const bool voice_timing_off = check_voice_timing();
        const bool named_too_early = check_named_items();
        const bool voices_off_their_pictures = voice_timing_off || named_too_early;
        const float voice_end = voices.back().start + voices.back().duration;
        const float picture_time = model::timeline_duration(project);
        if (voice_end > picture_time + 4.0f)
            finding(Severity::Medium, std::nullopt,
                    fmt::format("The voice runs {} s past the last picture.", no_decimals(voice_end - picture_time)),
                    "Add items for the remaining narration or lengthen the shots it talks about.");
        else if (!voices_off_their_pictures)
            strength("Voice-over flows with the pictures.");
        if (!project.captions)
            finding(phone ? Severity::Medium : Severity::Low, std::nullopt, "Captions are off.",
                    say("Turn on captions; much social video is watched muted.",
                        "Turn on \"Captions from the voice-over\" in the scene's Voice & sound settings; much "
                        "social video is watched muted."));
    }

    // Pauses of voiced items that are longer than anything the director gives
    // them: reading time for their words, or holding for a voice that is
    // still talking. Moving items onto the beat may lengthen a pause a little.
    void check_long_voice_pauses() {
        constexpr float kBeatNudge = 0.2f;
        const std::vector<float> holds = voice_hold_pauses(project);
        const std::vector<float> paced = voice_pace_pauses(project);
        std::size_t long_pauses = 0;
        for (std::size_t i = 0; i < project.elements.size(); ++i) {
            const Element& e = project.elements[i];
            if (!has_voice_clip(e) || !(e.pause_secs > 1.5f)) continue;
            const float directed = std::max({reading_pause_secs(e).value_or(0.0f), holds[i], paced[i]});
            if (e.pause_secs > directed + kBeatNudge) ++long_pauses;
        }
        if (long_pauses > 0)
            finding(Severity::Low, std::nullopt,
                    fmt::format("{} item(s) still have long pauses from older voice fitting.", long_pauses),
                    say("Call set_scene with tighten_voice_pauses true.",
                        "Press \"Remove voice pauses\" in the scene's Voice & sound settings."));
    }

    // Whether each voice plays with its pictures: a silence between two
    // voices, pictures that wait for their voice, and a voice still talking
    // when the next narrated item's pictures come. Answers whether it found any.
    bool check_voice_timing() {
        const std::size_t before = review.issues.size();
        for (std::size_t k = 0; k < voices.size(); ++k) {
            const model::NarrationSlot& voice = voices[k];
            const std::size_t item = voice.element_index;
            if (k > 0) {
                const float silence = voice.start - (voices[k - 1].start + voices[k - 1].duration);
                if (silence > kLongestSilence)
                    finding(Severity::Low, item,
                            fmt::format("{} s of silence before Item {}'s voice.", no_decimals(silence), number(item)),
                            say("Add narration to an item in between, or start this voice earlier with a negative "
                                "offset.",
                                "Give an item in between a voice-over, or start this voice earlier with a negative "
                                "Start (Voice-over)."));
            }
            const float wait = voice.start - slots[item].draw_start;
            if (wait > kVoiceLeeway) {
                const float offset = project.elements[item].narration->offset;
                const std::string fix =
                    offset > kVoiceLeeway
                        ? std::string(say("Lower this item's narration offset so its voice starts with its pictures.",
                                          "Lower the Start of this item's voice-over so its voice starts with its "
                                          "pictures."))
                        : fmt::format(fmt::runtime(say("The voice before it is still talking: split that narration "
                                                       "over the items it describes, or lengthen the pause_secs of "
                                                       "Item {} so this item comes after it.",
                                                       "The voice before it is still talking: split that voice-over "
                                                       "over the items it describes, or lengthen the Pause after of "
                                                       "Item {} so this item comes after it.")),
                                      number(item - 1));
                finding(Severity::Medium, item,
                        fmt::format("Item {}'s pictures wait {} s for its voice to start.", number(item),
                                    one_decimal(wait)),
                        fix);
            }
            if (k + 1 < voices.size()) {
                const std::size_t next = voices[k + 1].element_index;
                const float window = slots[next].start - slots[item].start;
                if (voice.duration > window + kVoiceLeeway)
                    finding(Severity::Medium, item,
                            fmt::format("Item {}'s voice lasts {} s but Item {}, the next narrated item, starts {} s "
                                        "after it, so the voice talks over later pictures.",
                                        number(item), one_decimal(voice.duration), number(next), one_decimal(window)),
                            fmt::format(fmt::runtime(say("Split the narration over the items it describes "
                                                         "(add_narration on each), or lengthen the pause_secs of "
                                                         "Item {} so Item {} waits for the voice.",
                                                         "Split the voice-over over the items it describes (a "
                                                         "voice-over on each), or lengthen the Pause after of Item {} "
                                                         "so Item {} waits for the voice.")),
                                        number(next - 1), number(next)));
            }
        }
        return review.issues.size() > before;
    }

    // Items a voice names before they are on screen: the viewer hears about
    // what is not there yet. Answers whether it found any.
    bool check_named_items() {
        std::vector<NamedItem> late;
        for (const NamedItem& n : collect_named_items(project.elements))
            if (slots[n.item].draw_start - n.said_at > kNamedLeeway) late.push_back(n);
        if (late.empty()) return false;
        // The director's pass is offered only where it takes the finding
        // away: it never shortens items below the time they need to be seen
        // and read, and where that leaves an item late, the voice must change.
        const std::vector<NamedItem> left = named_late_after_direction();
        for (const NamedItem& n : late) {
            const bool paced_in_time = std::none_of(left.begin(), left.end(), [&](const NamedItem& l) {
                return l.voice_item == n.voice_item && l.item == n.item;
            });
            const std::string fix =
                paced_in_time
                    ? fmt::format(fmt::runtime(say("Call auto_direct to pace the items under the voice so each "
                                                   "appears as it is named, or shorten the entrances and pauses "
                                                   "before Item {}.",
                                                   "Press \"✨ Make it cinematic\" to pace the items under the voice "
                                                   "so each appears as it is named, or shorten the entrances and "
                                                   "pauses (Animation) before Item {}.")),
                                  number(n.item))
                    : fmt::format(fmt::runtime(say("The items before it can't go faster and still be seen and read: "
                                                   "move the words that name Item {0} from Item {1}'s narration "
                                                   "into a narration of Item {0}'s own (add_narration), or remove "
                                                   "items between them.",
                                                   "The items before it can't go faster and still be seen and read: "
                                                   "move the words that name Item {0} from Item {1}'s voice-over "
                                                   "into a voice-over of Item {0}'s own, or remove items between "
                                                   "them.")),
                                  number(n.item), number(n.voice_item));
            finding(Severity::Medium, n.item,
                    fmt::format("Item {} appears {} s after Item {}'s voice names it.", number(n.item),
                                one_decimal(slots[n.item].draw_start - n.said_at), number(n.voice_item)),
                    fix);
        }
        return true;
    }

    // The items a voice would still name too early after the director's
    // pass (the same on both presets' timing). Music added with the pass
    // moves items onto its beat, a little either way, so an item counts as
    // paced only when it lands inside the leeway by more than that.
    std::vector<NamedItem> named_late_after_direction() const {
        Project directed = model::clone_project(project);
        apply_cinematic_preset(directed, CinematicPreset::Subtle);
        const std::vector<model::ElementSlot> paced = model::element_slots(directed.elements);
        std::vector<NamedItem> left;
        for (const NamedItem& n : collect_named_items(directed.elements))
            if (paced[n.item].draw_start - n.said_at > kNamedLeeway - 2.0f * model::kBeatSnapReach) left.push_back(n);
        return left;
    }

    void check_music() {
        if (!project.music)
            finding(Severity::Low, std::nullopt, "There is no music.",
                    say("Use make_music (composer works everywhere) for a bed under the voice.",
                        "Press \"Make music\" in the scene's Music settings (the built-in composer works "
                        "everywhere) for a bed under the voice."));
        else if (!voices.empty() && project.music_volume > 0.75f)
            finding(Severity::Low, std::nullopt, "Music is loud for a narrated video.",
                    say("Set music_volume around 0.35-0.5; it also ducks under the voice.",
                        "Set the music's Volume a little under half; it also ducks under the voice."));
    }

    // Music shorter than the video starts over before the end.
    void check_music_length() {
        constexpr float kMusicLeeway = 1.0f;
        if (!project.music || !media.music_secs) return;
        const float length = review.length_secs;
        if (!(*media.music_secs + kMusicLeeway < length)) return;
        finding(Severity::Medium, std::nullopt,
                fmt::format("The music lasts {} s but the video runs {} s, so the music starts over before the end.",
                            one_decimal(*media.music_secs), one_decimal(length)),
                say("Call make_music without seconds to make music as long as the video, or choose a longer music file.",
                    "Press \"Make music\" in the scene's Music settings for music as long as the video, or choose a "
                    "longer music file."));
    }

    void check_fonts() {
        const std::size_t fonts = model::fonts_in_use(project.elements).size();
        if (fonts >= 4)
            finding(Severity::Low, std::nullopt, fmt::format("{} different fonts are used.", fonts),
                    "Stick to 1-2 fonts: one handwriting for titles, one clean for body.");
    }

    void check_contrast() {
        for (std::size_t i = 0; i < project.elements.size(); ++i) {
            const Element& e = project.elements[i];
            if ((is_drawing(e) || is_text(e)) && contrast_ratio(e.color, project.background) < 3.0)
                finding(Severity::Medium, i, fmt::format("Item {} is hard to see against the background.", number(i)),
                        "Use a darker ink on light boards or a light ink on dark boards.");
        }
    }

    void check_ending() {
        if (!phone && !project.zoom_out_at_end)
            finding(Severity::Low, std::nullopt, "The video doesn't pull back at the end.",
                    say("Turn on zoom_out_at_end to finish on the whole board.",
                        "Turn on \"Zoom out to show everything\" in the scene's Ending settings to finish on the "
                        "whole board."));
        if (project.end_hold_secs < 1.5f)
            finding(Severity::Low, std::nullopt, "The final view is very short.",
                    say("Hold the last view 2-3 seconds (end_hold_secs).",
                        "Hold the last view 2-3 seconds (\"Hold the last view for\" in the scene's Ending "
                        "settings)."));
    }

    void score() {
        std::uint32_t lost = 0;
        for (const ReviewFinding& f : review.issues) lost += severity_weight(f.severity);
        review.score = lost > 100 ? 0 : 100 - lost;
    }
};

}  // namespace

std::string_view severity_word(Severity severity) {
    switch (severity) {
    case Severity::High: return "high";
    case Severity::Medium: return "medium";
    case Severity::Low: return "low";
    }
    return "low";
}

std::uint32_t severity_weight(Severity severity) {
    switch (severity) {
    case Severity::High: return 25;
    case Severity::Medium: return 9;
    case Severity::Low: return 4;
    }
    return 4;
}

std::string_view reveal_label(Reveal reveal) { return model::agent_label(reveal); }

void push_review_finding(std::vector<ReviewFinding>& issues, Severity severity, std::optional<std::size_t> item,
                         std::string message, std::string_view fix, std::optional<std::string> suggestion) {
    issues.push_back(ReviewFinding{severity, item, std::move(message), std::string(fix), std::move(suggestion)});
}

ProductionReview review_project(const Project& project, const ReviewMedia& media, ReviewReader reader) {
    if (project.elements.empty()) {
        ProductionReview empty;
        push_review_finding(empty.issues, Severity::High, std::nullopt, "The board is empty.",
                            reader == ReviewReader::Editor
                                ? "Add a title with \"✚ Text\", then drawings or a slide from \"Add a snippet…\"."
                                : "Add a title with add_text, then drawings or add_slide.");
        return empty;
    }
    Reviewer r{project, media, reader};
    r.phone = project.shape != model::VideoShape::Wide;
    r.slots = model::element_slots(project.elements);
    r.voices = model::schedule_narration(project.elements);
    TextCursor cursor{project.elements};
    if (std::optional<IndexedText> first = next_text_item(cursor)) r.first_text = first->index;
    r.review.length_secs = model::video_length(project);

    r.check_hook();
    r.check_first_words();
    r.check_first_voice();
    r.check_opening_line();
    r.check_length();
    r.check_items();
    r.check_repeated_entrances();
    r.note_entrance_variety();
    r.check_emphasis();
    r.check_camera();
    r.check_voice();
    r.check_music();
    r.check_music_length();
    r.check_fonts();
    r.check_contrast();
    r.check_ending();
    r.score();
    return std::move(r.review);
}

}  // namespace ovrane::director
