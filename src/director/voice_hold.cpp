#include "director/voice_hold.hpp"

#include "model/timing.hpp"

#include <algorithm>

namespace ovrane::director {

std::vector<float> voice_hold_pauses(const model::Project& project) {
    const std::vector<model::Element>& elements = project.elements;
    std::vector<float> holds(elements.size(), 0.0f);
    const std::vector<model::NarrationSlot> voices = model::schedule_narration(elements);
    if (voices.empty()) return holds;
    const std::vector<model::ElementSlot> slots = model::element_slots(elements);
    for (std::size_t k = 0; k < voices.size(); ++k) {
        const float ends = voices[k].start + voices[k].duration;
        if (k + 1 < voices.size()) {
            // The next voice is due at its item's draw start plus its offset;
            // the item before that item waits until this one has finished.
            const std::size_t next = voices[k + 1].element_index;
            const model::Element& due = elements[next];
            const float hold = ends + model::kNarrationGapSecs - due.narration->offset - due.move_secs -
                               slots[next - 1].draw_end;
            holds[next - 1] = std::max(holds[next - 1], hold);
        } else {
            // The closing zoom-out and hold come after the last item.
            const std::size_t last = elements.size() - 1;
            const float closing = model::timeline_duration(project) - slots[last].end;
            holds[last] = std::max(holds[last], ends - closing - slots[last].draw_end);
        }
    }
    return holds;
}

std::size_t hold_pictures_for_voices(model::Project& project) {
    std::size_t held = 0;
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        // Measured again for every item: a pause lengthened earlier moves
        // every voice after it.
        const float hold = voice_hold_pauses(project)[i];
        if (project.elements[i].pause_secs < hold) {
            project.elements[i].pause_secs = hold;
            ++held;
        }
    }
    return held;
}

}  // namespace ovrane::director
