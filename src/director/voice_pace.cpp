#include "director/voice_pace.hpp"

#include "director/naming.hpp"
#include "director/reading.hpp"
#include "director/voice_hold.hpp"
#include "model/timing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

namespace ovrane::director {

using model::Element;

namespace {

// Coming this much before it is said, an item already comes as it is said.
constexpr float kOnTime = 0.05f;
// A camera move is never shortened below this.
constexpr float kShortestMove = 0.25f;
// The step in which pacing lengthens and shortens.
constexpr float kGrid = 0.05f;

// Whether an item's words stay in view for as long as they take to read, or
// may go sooner: the voice names them as they show, and names the next item
// before they could be read.
enum class Words : std::uint8_t { Read, Heard };

// The time its words need, up to the grid pacing works on: a floor between
// two grid steps would let a second pass land on the step above it.
float on_grid_above(float secs) { return std::ceil(secs / kGrid - 1e-3f) * kGrid; }

// The shortest entrance an item is shortened to, so that it is still seen
// arriving and words to be read are, with its pause. A card that plays its
// own animation, and a picture painted in stages, keep the length their
// entrance needs.
float shortest_entrance(const Element& e, Words words) {
    float own = 0.8f;
    if (std::holds_alternative<model::DrawingKind>(e.kind))
        own = 0.35f;
    else if (std::holds_alternative<model::TextKind>(e.kind))
        own = 0.3f;
    else if (const auto* web = std::get_if<model::WebKind>(&e.kind))
        own = web->card.animate && web->frames != 0.0f ? e.draw_secs : 1.2f;
    else if (e.reveal == model::Reveal::Stages)
        own = 3.0f;
    const float share = readable_entrance_share(e);
    if (words == Words::Read && share > 0.0f)
        own = std::max(own, on_grid_above((reading_secs(count_item_words(e)) - e.pause_secs) / share));
    return own;
}

// The shortest pause an item is shortened to: a drawing keeps a moment on
// its own before the next item, and words to be read stay until they are.
// Pauses are shortened before entrances, so the reading time left goes to
// the pause: the words arrive quickly and then stay whole on screen.
float shortest_pause(const Element& e, Words words) {
    const float own = std::holds_alternative<model::DrawingKind>(e.kind) ? 0.15f : 0.1f;
    if (words == Words::Heard) return own;
    const float quickest = std::min(e.draw_secs, shortest_entrance(e, Words::Heard));
    return std::max(own, on_grid_above(reading_secs(count_item_words(e)) - readable_entrance_share(e) * quickest));
}

// Takes up to `cut` seconds off `value`, never below `floor`; answers what is
// left to take.
float take_off(float& value, float floor, float cut) {
    const float room = std::max(value - floor, 0.0f);
    if (room <= cut) {
        // Exactly the floor, so a second pass finds the same value.
        if (room > 0.0f) value = floor;
        return cut - room;
    }
    // On a coarse grid: the beat snapping that follows moves items by a few
    // hundredths, and a second pass must land on the same lengths.
    value = std::max(floor, std::floor((value - cut) / kGrid) * kGrid);
    return 0.0f;
}

// The item whose pause comes before `item` waits: the last item named before
// it under the same voice, or the voiced item itself.
std::size_t waiting_item(const std::vector<NamedItem>& named, const NamedItem& item) {
    std::size_t anchor = item.voice_item;
    for (const NamedItem& earlier : named)
        if (earlier.voice_item == item.voice_item && earlier.item < item.item) anchor = std::max(anchor, earlier.item);
    return anchor;
}

// Brings the start of `item` to `said_at`; `anchor_named` when the item
// before it that waits was named by the voice too. Answers whether it moved.
bool pace_one(model::Project& project, std::size_t anchor, bool anchor_named, std::size_t item, float said_at) {
    std::vector<Element>& elements = project.elements;
    const float appears = model::element_slots(elements)[item].draw_start;
    // Any lateness is taken out, so that where the item lands does not
    // depend on how the items before it happened to be timed.
    if (appears > said_at) {
        // The items before it are shortened last first, so the ones right
        // after what was named before keep their pace longest; none below
        // the time its words take to read.
        float cut = appears - said_at;
        for (std::size_t i = item; i-- > anchor && cut > 0.0f;)
            cut = take_off(elements[i].pause_secs, shortest_pause(elements[i], Words::Read), cut);
        for (std::size_t i = item; i-- > anchor && cut > 0.0f;)
            cut = take_off(elements[i].draw_secs, shortest_entrance(elements[i], Words::Read), cut);
        // Camera moves last: a quick move still shows where the camera goes.
        for (std::size_t i = item + 1; i-- > anchor + 1 && cut > 0.0f;)
            cut = take_off(elements[i].move_secs, kShortestMove, cut);
        // An item the voice named gives up the rest of its reading time when
        // the voice names the next one sooner, and that brings the next one
        // in time, or near enough that viewers don't notice: the viewer hears
        // its words. Never for nothing, and never the voiced item's own
        // words, which are read in full.
        if (anchor_named && cut > 0.0f) {
            Element& named = elements[anchor];
            const float room = std::max(named.pause_secs - shortest_pause(named, Words::Heard), 0.0f) +
                               std::max(named.draw_secs - shortest_entrance(named, Words::Heard), 0.0f);
            if (room + kNamedLeeway >= cut) {
                cut = take_off(named.pause_secs, shortest_pause(named, Words::Heard), cut);
                if (cut > 0.0f) take_off(named.draw_secs, shortest_entrance(named, Words::Heard), cut);
            }
        }
        return std::fabs(model::element_slots(elements)[item].draw_start - appears) > kOnTime;
    }
    if (appears < said_at - kOnTime) {
        float& pause = elements[anchor].pause_secs;
        pause = std::ceil((pause + said_at - appears) / kGrid) * kGrid;
        return true;
    }
    return false;
}

}  // namespace

std::vector<float> voice_pace_pauses(const model::Project& project) {
    std::vector<float> pauses(project.elements.size(), 0.0f);
    const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
    const std::vector<NamedItem> named = collect_named_items(project.elements);
    for (const NamedItem& n : named) {
        const std::size_t anchor = waiting_item(named, n);
        const float wanted = project.elements[anchor].pause_secs + n.said_at - slots[n.item].draw_start;
        pauses[anchor] = std::max(pauses[anchor], wanted);
    }
    return pauses;
}

std::size_t pace_items_to_voice(model::Project& project, std::size_t voiced, std::size_t until, float start,
                                float secs) {
    std::size_t moved = 0;
    // Moving one item moves the ones after it: each is measured afresh.
    for (std::size_t done = 0;; ++done) {
        const std::vector<NamedItem> named = collect_named_under(project.elements, voiced, until, start, secs);
        if (done >= named.size()) break;
        const NamedItem& n = named[done];
        const std::size_t anchor = waiting_item(named, n);
        if (pace_one(project, anchor, anchor != n.voice_item, n.item, n.said_at)) ++moved;
    }
    return moved;
}

VoicePacing pace_items_to_voices(model::Project& project) {
    VoicePacing done;
    const std::size_t voices = model::schedule_narration(project.elements).size();
    for (std::size_t k = 0; k < voices; ++k) {
        // Every change moves the voices after it: each is measured afresh.
        const std::size_t voiced = model::schedule_narration(project.elements)[k].element_index;
        if (voiced > 0) {
            const float hold = voice_hold_pauses(project)[voiced - 1];
            float& pause = project.elements[voiced - 1].pause_secs;
            if (hold > pause) {
                pause = hold;
                ++done.held;
            }
        }
        const std::vector<model::NarrationSlot> now = model::schedule_narration(project.elements);
        const std::size_t until = k + 1 < now.size() ? now[k + 1].element_index : project.elements.size();
        done.paced += pace_items_to_voice(project, voiced, until, now[k].start, now[k].duration);
    }
    return done;
}

}  // namespace ovrane::director
