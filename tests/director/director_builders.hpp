#pragma once
// Small projects built in code for the director's tests.
#include "director/naming.hpp"
#include "model/project.hpp"

#include <fmt/format.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ovrane::director::testing {

using namespace ovrane::model;

inline Element timed(Element e, float move, float draw, float pause) {
    e.move_secs = move;
    e.draw_secs = draw;
    e.pause_secs = pause;
    return e;
}

inline Element drawing(Reveal reveal = Reveal::Draw) {
    Element e;
    e.kind = DrawingKind{"Star"};
    e.color = Rgb{34, 34, 40};
    e.reveal = reveal;
    return timed(e, 0.5f, 2.0f, 0.5f);
}

inline Element text(std::string words, float size = 48.0f) {
    Element e;
    e.kind = TextKind{std::move(words), size, ""};
    e.color = Rgb{34, 34, 40};
    e.reveal = Reveal::Typewriter;
    return timed(e, 0.5f, 1.5f, 1.0f);
}

inline Element picture() {
    Element e;
    e.kind = ImageKind{"photo.png", 400.0f, 300.0f};
    e.reveal = Reveal::Stages;
    return timed(e, 0.5f, 3.0f, 0.5f);
}

inline Element card(std::string template_key, std::map<std::string, std::string> fields, bool animate = false,
                    float frames = 0.0f, float fps = 25.0f) {
    Element e;
    WebKind web;
    web.card.template_key = std::move(template_key);
    web.card.fields = std::move(fields);
    web.card.animate = animate;
    web.w = 600.0f;
    web.h = 330.0f;
    web.frames = frames;
    web.fps = fps;
    e.kind = std::move(web);
    e.reveal = Reveal::Wipe;
    return timed(e, 0.5f, 2.0f, 1.2f);
}

// A voice-over line; `with_clip` false leaves only the written text.
inline Element voiced(Element e, float secs, float offset = 0.0f, bool with_clip = true) {
    Narration n;
    n.text = "A line of narration";
    if (with_clip) n.audio = "media/line.wav";
    n.secs = secs;
    n.offset = offset;
    e.narration = n;
    return e;
}

// A voice-over saying `line` in a clip of `secs` seconds.
inline Element said(Element e, std::string line, float secs) {
    e = voiced(std::move(e), secs);
    e.narration->text = std::move(line);
    return e;
}

// Every written voice-over line gets a clip as long as the program expects a
// voice to take to say it.
inline void give_voices(Project& project) {
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        auto& narration = project.elements[i].narration;
        if (!narration || narration->text.empty()) continue;
        narration->audio = fmt::format("media/narration-{}.wav", i);
        narration->secs = estimated_speech_secs(narration->text);
    }
}

inline Project board(std::vector<Element> elements, VideoShape shape = VideoShape::Wide) {
    Project p = default_project();
    p.elements = std::move(elements);
    p.shape = shape;
    return p;
}

}  // namespace ovrane::director::testing
