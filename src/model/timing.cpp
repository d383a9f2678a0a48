/*
 * Turns the move, draw and pause lengths stored on each element into absolute times by adding them
 * up in play order. Slots, voice clips and beat snapping each walk the elements once with their
 * own running sum, so a change to one element's lengths shifts everything after it. Only the beat
 * snap and the music setter write to the project they are given; the rest read it.
 */
#include "model/timing.hpp"

#include <cmath>
#include <variant>

namespace ovrane::model {

void element_slots_into(std::span<const Element> elements, std::vector<ElementSlot>& out) {
    out.clear();
    out.reserve(elements.size());
    float at = 0.0f;
    for (const Element& e : elements) {
        ElementSlot slot;
        slot.start = at;
        slot.draw_start = slot.start + e.move_secs;
        slot.draw_end = slot.draw_start + e.draw_secs;
        slot.end = slot.draw_end + e.pause_secs;
        out.push_back(slot);
        // Slots touch without gaps: lengths 1, 2 and 0.5 give edges 0, 1, 3 and 3.5, and the next
        // slot starts at 3.5.
        at = slot.end;
    }
}

std::vector<ElementSlot> element_slots(std::span<const Element> elements) {
    std::vector<ElementSlot> out;
    element_slots_into(elements, out);
    return out;
}

float timeline_duration(const Project& project) {
    // Each element's own sum first (move + draw, then + pause), then the total.
    float total = 0.0f;
    for (const Element& e : project.elements) total += e.move_secs + e.draw_secs + e.pause_secs;
    if (project.zoom_out_at_end && !project.elements.empty()) total += 1.5f;
    return total + project.end_hold_secs;
}

float video_length(const Project& project) {
    const std::vector<NarrationSlot> clips = schedule_narration(project.elements);
    float clip_end = 0.0f;
    // The last clip also ends last, since each one starts after the previous has finished.
    if (!clips.empty()) clip_end = clips.back().start + clips.back().duration + 0.8f;
    // fmax answers the other value when one is not a number.
    return std::fmax(timeline_duration(project), clip_end);
}

std::vector<NarrationSlot> schedule_narration(std::span<const Element> elements) {
    std::vector<NarrationSlot> out;
    float slot_start = 0.0f;
    float earliest = 0.0f;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const float draw_start = slot_start + e.move_secs;
        // Advanced before the skip below, so an element without a voice clip still takes up its
        // time.
        slot_start = draw_start + e.draw_secs + e.pause_secs;
        if (!e.narration || !e.narration->audio || !(e.narration->secs > 0.0f)) continue;
        const float wanted = std::fmax(draw_start + e.narration->offset, 0.0f);
        // If a clip runs from 0 to 3, the next may start at 3.25 at the earliest, even when it
        // wants 2.
        const float start = std::fmax(wanted, earliest);
        out.push_back(NarrationSlot{i, start, e.narration->secs});
        earliest = start + e.narration->secs + kNarrationGapSecs;
    }
    return out;
}

std::vector<std::string> fonts_in_use(std::span<const Element> elements) {
    std::vector<std::string> out;
    for (const Element& e : elements) {
        const auto* text = std::get_if<TextKind>(&e.kind);
        if (!text) continue;
        bool seen = false;
        for (const std::string& f : out)
            if (f == text->font) {
                seen = true;
                break;
            }
        if (!seen) out.push_back(text->font);
    }
    return out;
}

std::size_t snap_to_beats(Project& project) {
    // Written as a negated test so that a tempo that is not a number is refused too, before it is
    // divided by.
    if (!project.music_bpm || !(*project.music_bpm > 0.0f) || !project.beat_sync || !project.music ||
        project.elements.size() < 2)
        return 0;
    std::size_t moved = 0;
    std::vector<Element>& elements = project.elements;
    const float beat = 60.0f / *project.music_bpm;
    float running = elements[0].move_secs + elements[0].draw_secs + elements[0].pause_secs;
    for (std::size_t k = 1; k < elements.size(); ++k) {
        running = running + elements[k].move_secs;
        const float n = std::round(running / beat);
        // At 120 beats a minute a beat is 0.5 s; a start at 2.1 is nearest beat 4, so the
        // correction is -0.1.
        const float c = n * beat - running;
        if (std::fabs(c) > 0.01f && std::fabs(c) <= kBeatSnapReach) {
            const float p = elements[k - 1].pause_secs + c;
            if (p >= 0.15f) {
                elements[k - 1].pause_secs = p;
                // Later elements are measured from the shifted time, since the changed pause moves
                // them as well.
                running += c;
                ++moved;
            }
        }
        running = running + elements[k].draw_secs + elements[k].pause_secs;
    }
    return moved;
}

Project beat_snapped_copy(const Project& project) {
    Project copy = clone_project(project);
    snap_to_beats(copy);
    return copy;
}

void set_music(Project& project, std::optional<std::string> path, std::optional<float> bpm) {
    project.music = std::move(path);
    project.music_bpm = bpm;
    snap_to_beats(project);
}

}  // namespace ovrane::model
