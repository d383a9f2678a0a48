#include "model/timeline.hpp"

#include "model/content_match.hpp"
#include "model/settled_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

namespace ovrane::model {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float smoothstep(float r) { return r * r * (3.0f - 2.0f * r); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool punches_in(Emphasis e) {
    return e == Emphasis::Pulse || e == Emphasis::Underline || e == Emphasis::Circle || e == Emphasis::Highlight;
}

// Earlier elements that a Glide element may come from: the nearest with the
// same content, else the one sharing most words (the nearer on a tie), else the
// nearest of the same kind. Each element feeds at most one glide.
void find_glide_sources(std::span<const Element> elements, std::vector<std::optional<std::size_t>>& glide_from) {
    std::vector<unsigned char> used;  // one byte per element: cheaper to test than packed bits
    // Word lists of text elements, made on first need and kept for this call.
    std::vector<std::optional<WordList>> words;
    auto words_of = [&](std::size_t j) -> const WordList& {
        if (words.empty()) words.resize(elements.size());
        if (!words[j]) words[j] = collect_word_list(std::get<TextKind>(elements[j].kind).text);
        return *words[j];
    };
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const Element& glider = elements[i];
        if (glider.reveal != Reveal::Glide) continue;
        if (used.empty()) used.assign(elements.size(), 0);
        auto free = [&](std::size_t j) { return !used[j] && elements[j].exit == Exit::Stay; };

        std::optional<std::size_t> found;
        const std::size_t kind = glider.kind.index();
        for (std::size_t j = i; j-- > 0;)
            if (elements[j].kind.index() == kind && free(j) && same_element_content(elements[j], glider)) {
                found = j;
                break;
            }
        if (!found && std::holds_alternative<TextKind>(glider.kind)) {
            std::size_t best = 0;
            for (std::size_t j = i; j-- > 0;) {
                if (!free(j) || !std::holds_alternative<TextKind>(elements[j].kind)) continue;
                const std::size_t shared = count_common_words(words_of(i), words_of(j));
                // Walking from the nearest, a later equal count never replaces it.
                if (shared > best) {
                    best = shared;
                    found = j;
                    // Sharing every word: nothing farther can share more.
                    if (best == words_of(i).words.size()) break;
                }
            }
        }
        if (!found) {
            for (std::size_t j = i; j-- > 0;)
                if (elements[j].kind.index() == kind && free(j)) {
                    found = j;
                    break;
                }
        }
        if (found) {
            used[*found] = 1;
            glide_from[i] = found;
        }
    }
}

// The cameras of a project and the limits of their drift: they depend on
// the layout and the timing, never on the moment shown.
struct CameraPlan {
    std::vector<float> key;  // what they were made from (see plan_key)
    std::vector<Camera> cameras;
    std::vector<CameraRun> runs;
    std::vector<std::size_t> run_of;  // per element, the first element of its run
    KeptCameras kept;                 // the cameras, with what each was made from
};

// Scratch of one evaluation, and the plan it reads.
struct Framing {
    std::vector<ElementSlot> slots;
    std::vector<Pair> sizes;
    std::vector<BoardRect> inks;  // where each element's ink may go once drawn
    const CameraPlan* plan = nullptr;

    const Camera& camera(std::size_t i) const { return plan->cameras[i]; }
    // The drift a run is allowed: the project's, held to the room its camera
    // has before the run's elements in view leave the safe area.
    float drift_of(std::size_t i, float drift) const { return std::fmin(drift, plan->runs[i].drift_room); }
};

// How far an element of another run lets the camera push in about `anchor`
// (a frame point): as far as its ink stays clear of the frame's edge when it
// starts clear; not at all when the camera shows it whole but nearer the edge
// than that. One that the view cuts or leaves out does not hold the camera
// back: the limit loosens quickly as less of it shows, but without a step,
// so a camera moving past the element never jumps.
float neighbour_room(VideoShape shape, const Camera& camera, Pair anchor, const BoardRect& ink) {
    constexpr SafeArea kWholeFrame{};
    const float clear = push_in_room(shape, kClearOfEdge, camera, anchor, ink);
    if (clear >= 1.0f) return clear;
    const float whole = push_in_room(shape, kWholeFrame, camera, anchor, ink);
    return whole >= 1.0f ? 1.0f : 1.0f + (1.0f - whole) * 20.0f;
}

// Gives every run the room its drift has: the camera pushes in about the aim
// point, so each element of the run that the camera shows may grow towards
// the safe area's edges only as far as its ink stays inside, and whatever
// earlier runs left on the board in view stays clear of the frame's edge.
// `grid` holds the elements' inks.
void limit_drift(const Project& project, const Framing& f, const BoxGrid& grid, CameraPlan& plan) {
    // The elements before a run, as one box: known while each stays and
    // has finite sides the right way round and a finite draw start.
    struct Before {
        BoardRect box{};
        std::size_t count = 0;
        float latest_draw = -std::numeric_limits<float>::infinity();
        bool known = true;
        void add(const Element& e, const BoardRect& ink, const ElementSlot& slot) {
            known = known && e.exit == Exit::Stay && std::isfinite(ink.min_x) && std::isfinite(ink.min_y) &&
                    std::isfinite(ink.max_x) && std::isfinite(ink.max_y) && ink.min_x <= ink.max_x &&
                    ink.min_y <= ink.max_y && std::isfinite(slot.draw_start);
            if (!known) return;
            box = count == 0 ? ink : rect_union(box, ink);
            latest_draw = std::fmax(latest_draw, slot.draw_start);
            ++count;
        }
    } before;
    const std::size_t n = plan.cameras.size();
    const Pair anchor{0.0f, -aim_offset(project.shape)};
    const ShapeFraming& frame = shape_framing(project.shape);
    std::vector<std::size_t> in_view;
    plan.run_of.assign(n, 0);
    std::size_t first = 0;
    while (first < n) {
        std::size_t past = first + 1;
        while (past < n && cameras_match(plan.cameras[past], plan.cameras[first])) ++past;
        const Camera& camera = plan.cameras[first];
        float room = std::numeric_limits<float>::infinity();
        for (std::size_t k = first; k < past; ++k) {
            if (!rect_in_view(project.shape, camera, f.inks[k])) continue;
            room = std::fmin(room, push_in_room(project.captions, project.shape, camera, anchor, f.inks[k]));
        }
        // When every earlier element is on the board and the box around them
        // all has room clear of the edge, so has each of them, and the least
        // room of theirs is the box's own (the room shrinks as a side moves
        // out): on a board crowded in one place, no need to ask them one by one.
        const bool all_on_board = before.known && before.count == first &&
                                  before.latest_draw < f.slots[past - 1].end;
        const float box_room =
            all_on_board && first > 0 ? push_in_room(project.shape, kClearOfEdge, camera, anchor, before.box) : 0.0f;
        if (first == 0) {
            // Nothing earlier.
        } else if (all_on_board && box_room >= 1.0f) {
            room = std::fmin(room, box_room);
        } else {
            // The earlier elements near the view, in their order; the view
            // itself a little larger for rounding.
            const float hw = frame.frame_w / camera.zoom * 0.505f + 1.0f;
            const float hh = frame.frame_h / camera.zoom * 0.505f + 1.0f;
            grid.near(BoardRect{camera.center[0] - hw, camera.center[1] - hh, camera.center[0] + hw,
                                camera.center[1] + hh},
                      first, in_view);
            for (const std::size_t k : in_view) {
                if (!rect_in_view(project.shape, camera, f.inks[k])) continue;
                if (!on_board_during(project, f.slots, k, f.slots[first].draw_start, f.slots[past - 1].end)) continue;
                room = std::fmin(room, neighbour_room(project.shape, camera, anchor, f.inks[k]));
            }
        }
        for (std::size_t k = first; k < past; ++k) before.add(project.elements[k], f.inks[k], f.slots[k]);
        // fmax: a room that is not a number leaves no drift.
        const float drift_room = std::fmax(room - 1.0f, 0.0f);
        for (std::size_t k = first; k < past; ++k) {
            plan.runs[k].drift_room = drift_room;
            plan.run_of[k] = first;
        }
        first = past;
    }
}

// Everything the plan is made from, as numbers: the shape, and per element
// its box, ink, own camera, timing and whether it stays.
void plan_key(const Project& project, const Framing& f, std::vector<float>& key) {
    key.clear();
    key.push_back(static_cast<float>(project.shape));
    key.push_back(project.captions ? 1.0f : 0.0f);
    for (std::size_t i = 0; i < f.slots.size(); ++i) {
        const Element& e = project.elements[i];
        const BoardRect& ink = f.inks[i];
        const Camera c = e.camera.value_or(Camera{{0.0f, 0.0f}, 0.0f});
        key.insert(key.end(), {e.pos[0], e.pos[1], f.sizes[i][0], f.sizes[i][1], ink.min_x, ink.min_y, ink.max_x,
                               ink.max_y, e.camera ? 1.0f : 0.0f, c.center[0], c.center[1], c.zoom,
                               f.slots[i].draw_start, f.slots[i].end, e.exit == Exit::Stay ? 1.0f : 0.0f});
    }
}

// The plan for the project as `f` measured it. The timeline is evaluated for
// every painted frame and motion-blur sub-frame of one unchanged project, so
// each thread keeps the last plan it made and makes it again only when what it
// is made from changes (compared bit for bit: a value that is not a number
// matches itself).
const CameraPlan& camera_plan(const Project& project, const Framing& f) {
    thread_local CameraPlan plan;
    thread_local std::vector<float> key;
    plan_key(project, f, key);
    if (key.size() == plan.key.size() && std::memcmp(key.data(), plan.key.data(), key.size() * sizeof(float)) == 0)
        return plan;
    plan.key.swap(key);
    const BoxGrid grid = make_box_grid(f.inks);
    plan.cameras = element_cameras(project, f.sizes, f.inks, f.slots, grid, plan.kept);
    plan.runs = camera_runs(plan.cameras, f.slots);
    limit_drift(project, f, grid, plan);
    return plan;
}

Camera move_camera(const Project& project, const Framing& f, std::size_t i, float t, float drift) {
    const Element& e = project.elements[i];
    const float aim = aim_offset(project.shape);
    const Camera& prev = f.camera(i - 1);
    const Camera& next = f.camera(i);
    const float u = e.move_secs > 0.0f ? clamp01((t - f.slots[i].start) / e.move_secs) : 1.0f;
    if (cameras_match(prev, next))
        return zoom_about_aim(next, aim, next.zoom * drift_zoom(f.plan->runs, i, f.drift_of(i, drift), t));

    // The previous run ends fully drifted in; the move leaves from there.
    const Camera from = zoom_about_aim(prev, aim, prev.zoom * (1.0f + f.drift_of(i - 1, drift)));
    if (project.camera_style == CameraStyle::Cut) return next;

    const float s = smoothstep(u);
    const Pair center{from.center[0] + s * (next.center[0] - from.center[0]),
                      from.center[1] + s * (next.center[1] - from.center[1])};
    const float log_from = std::log(from.zoom);
    const float z = std::exp(log_from + (std::log(next.zoom) - log_from) * s);
    const float overshoot = camera_overshoot(u, overshoot_amplitude(project.motion));
    if (project.camera_style == CameraStyle::Smooth) return zoom_about_aim(Camera{center, z}, aim, z * overshoot);

    // Swoop: pull out in the middle of a long move.
    const float dx = next.center[0] - from.center[0];
    const float dy = next.center[1] - from.center[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    const float m = std::fmin(from.zoom, next.zoom);
    const float reference = shape_framing(project.shape).swoop_reference;
    const float pull = std::clamp((m * d / reference - 0.25f) * 0.35f, 0.0f, 0.4f);
    const float dipped = z * (1.0f - pull * std::sin(kPi * u));
    return zoom_about_aim(Camera{center, dipped}, aim, dipped * overshoot);
}

Camera closing_camera(const Project& project, const ElementSizeFn& size, const Framing& f, float t, float drift) {
    const std::size_t n = f.plan->cameras.size();
    const Camera& last = f.camera(n - 1);
    const Camera held = zoom_about_aim(last, aim_offset(project.shape), last.zoom * (1.0f + f.drift_of(n - 1, drift)));
    if (!project.zoom_out_at_end) return held;
    const Camera overview = overview_camera(project, size);
    const float s = smoothstep(clamp01((t - f.slots.back().end) / 1.5f));
    // Once the zoom-out is over the view is the overview itself, not a value
    // that rounding left a hair away from it.
    if (s >= 1.0f) return overview;
    const float log_held = std::log(held.zoom);
    Camera out;
    out.zoom = std::exp(log_held + (std::log(overview.zoom) - log_held) * s);
    out.center = {held.center[0] + s * (overview.center[0] - held.center[0]),
                  held.center[1] + s * (overview.center[1] - held.center[1])};
    return out;
}

// Pushes the camera in on the most recently emphasised element, as far as the
// element and the others of its shot that the camera shows stay inside the
// safe area, and the rest of the board that it shows clear of the frame's
// edge. `presence` tells, per element, how much of it is on the board (0
// before it is drawn and once it is gone): an element coming or going holds
// the push-in back only as much as it is there.
void punch_in(const Project& project, const Framing& fr, std::span<const float> presence, TimelineState& st) {
    const float settle = settle_amplitude(project.motion);
    std::optional<std::size_t> best;
    float best_s = 0.0f;
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        const float e = st.since_drawn[i];
        if (!punches_in(project.elements[i].emphasis) || st.progress[i] != 1.0f || st.exit_progress[i] != 0.0f ||
            !(e > 0.0f))
            continue;
        const float s = punch_in_envelope(e, settle);
        if (s > 0.0f && (!best || s >= best_s)) {
            best = i;
            best_s = s;
        }
    }
    if (!best) return;

    const ShapeFraming& f = shape_framing(project.shape);
    const Camera c = st.camera;
    const Pair p = project.elements[*best].pos;
    // The punch-in grows the picture about the element's place in the frame.
    const Pair anchor{(p[0] - c.center[0]) * c.zoom, (p[1] - c.center[1]) * c.zoom};
    float factor = 1.0f + f.punch_in * best_s;
    for (std::size_t j = 0; j < project.elements.size(); ++j) {
        if (j != *best && fr.plan->run_of[j] != fr.plan->run_of[*best]) {
            if (!(presence[j] > 0.0f)) continue;
            const float room = neighbour_room(project.shape, c, anchor, fr.inks[j]);
            factor = std::fmin(factor, 1.0f + (room - 1.0f) / presence[j]);
            continue;
        }
        if (j != *best && !rect_in_view(project.shape, c, fr.inks[j])) continue;
        factor = std::fmin(factor, push_in_room(project.captions, project.shape, c, anchor, fr.inks[j]));
    }
    if (!(factor > 1.0f)) return;
    st.camera.center = {p[0] - (p[0] - c.center[0]) / factor, p[1] - (p[1] - c.center[1]) / factor};
    st.camera.zoom = c.zoom * factor;
}

}  // namespace

std::vector<CameraRun> camera_runs(std::span<const Camera> cameras, std::span<const ElementSlot> slots) {
    const std::size_t n = std::min(cameras.size(), slots.size());
    std::vector<CameraRun> runs(n);
    std::size_t first = 0;
    while (first < n) {
        std::size_t past = first + 1;
        while (past < n && cameras_match(cameras[past], cameras[first])) ++past;
        const CameraRun run{slots[first].draw_start, slots[past - 1].end};
        for (std::size_t k = first; k < past; ++k) runs[k] = run;
        first = past;
    }
    return runs;
}

float drift_zoom(std::span<const CameraRun> runs, std::size_t index, float drift, float t) {
    const CameraRun& run = runs[index];
    const float r = clamp01((t - run.start) / std::fmax(run.end - run.start, 0.01f));
    return 1.0f + drift * smoothstep(r);
}

float camera_overshoot(float u, float amplitude) {
    const float w = clamp01((u - 0.35f) / 0.65f);
    return 1.0f + amplitude * (1.0f - w) * std::sin(kPi * w) / 0.58f;
}

float punch_in_envelope(float e, float settle) {
    if (e < 0.35f) {
        const float a = e / 0.35f;
        const float q = 1.0f - a;
        const float q2 = q * q;
        const float rise = 1.0f - q2 * q2 * q;
        const float w = clamp01((a - 0.35f) / 0.65f);
        return rise + (1.0f - w) * std::sin(kPi * w) / 0.58f * settle;
    }
    if (e < 1.25f) return 1.0f;
    const float x = clamp01(e - 1.25f);
    return 1.0f - smoothstep(x);
}

float overshoot_amplitude(Motion motion) {
    switch (motion) {
    case Motion::Calm: return 0.0f;
    case Motion::Lively: return 0.015f;
    case Motion::Bouncy: return 0.036f;
    }
    return 0.0f;
}

float settle_amplitude(Motion motion) {
    switch (motion) {
    case Motion::Calm: return 0.0f;
    case Motion::Lively: return 0.05f;
    case Motion::Bouncy: return 0.12f;
    }
    return 0.0f;
}

TimelineState evaluate_timeline(const Project& project, const ElementSizeFn& size, float t) {
    TimelineState st;
    const std::vector<Element>& elements = project.elements;
    const std::size_t n = elements.size();
    if (n == 0) {
        st.camera = Camera{{0.0f, 0.0f}, 1.0f};
        return st;
    }
    st.progress.assign(n, 0.0f);
    st.exit_progress.assign(n, 0.0f);
    st.since_drawn.assign(n, 0.0f);
    st.glide_from.assign(n, std::nullopt);

    Framing f;
    element_slots_into(elements, f.slots);
    for (std::size_t i = 0; i < n; ++i) {
        const ElementSlot& slot = f.slots[i];
        st.since_drawn[i] = std::fmax(t - slot.draw_end, 0.0f);
        if (elements[i].exit != Exit::Stay && t > slot.end)
            st.exit_progress[i] = clamp01((t - slot.end) / kExitSecs);
    }
    // Every element is measured once: the cameras, the closing view and the
    // limits all read these.
    f.sizes.reserve(n);
    f.inks.reserve(n);
    for (const Element& e : elements) {
        f.sizes.push_back(size(e));
        f.inks.push_back(element_ink_rect(e, f.sizes.back()));
    }
    const ElementSizeFn measured = [&](const Element& e) -> Pair {
        const auto i = static_cast<std::size_t>(&e - elements.data());
        return i < n ? f.sizes[i] : size(e);
    };
    f.plan = &camera_plan(project, f);

    const float drift = project.camera_drift ? 0.06f : 0.0f;
    const float aim = aim_offset(project.shape);
    auto drifted = [&](std::size_t i) {
        const Camera& c = f.camera(i);
        return zoom_about_aim(c, aim, c.zoom * drift_zoom(f.plan->runs, i, f.drift_of(i, drift), t));
    };
    auto fill_progress = [&](std::size_t count) { std::fill_n(st.progress.begin(), count, 1.0f); };

    if (t < f.slots[0].draw_start) {
        st.camera = f.camera(0);
    } else {
        bool placed = false;
        for (std::size_t i = 0; i < n && !placed; ++i) {
            const ElementSlot& slot = f.slots[i];
            if (i >= 1 && slot.start <= t && t < slot.draw_start) {
                fill_progress(i);
                st.camera = move_camera(project, f, i, t, drift);
                placed = true;
            } else if (slot.draw_start <= t && t < slot.draw_end) {
                fill_progress(i);
                st.progress[i] = clamp01((t - slot.draw_start) / elements[i].draw_secs);
                st.active = i;
                st.camera = drifted(i);
                placed = true;
            } else if (slot.draw_end <= t && t < slot.end) {
                fill_progress(i + 1);
                st.camera = drifted(i);
                placed = true;
            }
        }
        if (!placed) {
            fill_progress(n);
            st.camera = closing_camera(project, measured, f, t, drift);
        }
    }

    std::vector<float> presence(n);
    for (std::size_t i = 0; i < n; ++i) presence[i] = st.progress[i] * (1.0f - st.exit_progress[i]);
    find_glide_sources(elements, st.glide_from);
    for (std::size_t i = 0; i < n; ++i) {
        if (!st.glide_from[i] || !(st.progress[i] > 0.0f)) continue;
        // The source is gone at once; what it shows moves on with the glide.
        st.exit_progress[*st.glide_from[i]] = 1.0f;
        presence[*st.glide_from[i]] *= 1.0f - st.progress[i];
    }

    if (project.punch_in) punch_in(project, f, presence, st);
    return st;
}

}  // namespace ovrane::model
