#include "model/project_file.hpp"

#include "model/json_writer.hpp"

namespace ovrane::model {

// ---------------------------------------------------------------- reading

namespace {

// Field rules: {key, may be absent from the object, may be left off the array}.
constexpr FieldRule kProjectFields[] = {
    {"format", true, true},          {"title", true, true},          {"click_to_advance", true, true},
    {"elements", false, false},      {"background", false, false},   {"hand", false, false},
    {"skin", false, false},          {"music", true, false},         {"music_volume", false, false},
    {"zoom_out_at_end", false, false}, {"end_hold_secs", false, false}, {"next_id", false, false},
    {"voice_pacing", true, true},    {"camera_style", true, true},   {"camera_drift", true, true},
    {"captions", true, true},        {"sfx", true, true},            {"sfx_volume", true, true},
    {"hand_look", true, true},       {"sleeve", true, true},         {"left_handed", true, true},
    {"hand_shadow", true, true},     {"hand_photo", true, true},     {"hand_asset", true, true},
    {"hand_size", true, true},       {"texture", true, true},        {"vignette", true, true},
    {"shape", true, true},           {"motion", true, true},         {"punch_in", true, true},
    {"caption_style", true, true},   {"music_bpm", true, true},      {"beat_sync", true, true},
};
static_assert(std::size(kProjectFields) == 33);

constexpr FieldRule kElementFields[] = {
    {"id", false, false},        {"kind", false, false},      {"pos", false, false},
    {"scale", false, false},     {"color", false, false},     {"fill", true, false},
    {"reveal", false, false},    {"draw_secs", false, false}, {"pause_secs", false, false},
    {"move_secs", false, false}, {"camera", true, false},     {"emphasis", true, true},
    {"exit", true, true},        {"narration", true, true},   {"rotation", true, true},
    {"exit_angle", true, true},  {"anchor", true, true},
};
static_assert(std::size(kElementFields) == 17);

constexpr FieldRule kCardFields[] = {
    {"template", false, false}, {"fields", true, true}, {"animate", true, true}, {"font", true, true}};
constexpr FieldRule kCameraFields[] = {{"center", false, false}, {"zoom", false, false}};
constexpr FieldRule kNarrationFields[] = {{"text", false, false},  {"model", false, false},
                                          {"voice", false, false}, {"audio", true, false},
                                          {"secs", false, false},  {"offset", true, true}};
constexpr FieldRule kHandPhotoFields[] = {{"path", false, false}, {"tip", false, false}, {"scale", false, false}};

constexpr FieldRule kDrawingFields[] = {{"name", false, false}};
constexpr FieldRule kTextFields[] = {{"text", false, false}, {"size", false, false}, {"font", false, false}};
constexpr FieldRule kImageFields[] = {{"path", false, false}, {"w", false, false}, {"h", false, false}};
constexpr FieldRule kVectorFields[] = {{"path", false, false},   {"w", false, false}, {"h", false, false},
                                       {"frames", false, false}, {"fps", false, false}};
constexpr FieldRule kWebFields[] = {{"card", false, false},   {"w", false, false}, {"h", false, false},
                                    {"frames", false, false}, {"fps", false, false}};

std::optional<std::string> read_optional_string(JsonReader& r) {
    return r.read_option<std::string>([](JsonReader& rr) { return rr.read_string(); });
}

}  // namespace

Card read_card(JsonReader& r) {
    Card c;
    r.read_struct("struct Card", "struct Card with 4 elements", kCardFields, [&](JsonReader& rr, std::size_t i) {
        switch (i) {
        case 0: c.template_key = rr.read_string(); break;
        case 1: c.fields = rr.read_string_map(); break;
        case 2: c.animate = rr.read_bool(); break;
        case 3: c.font = rr.read_string(); break;
        }
    });
    return c;
}

Camera read_camera(JsonReader& r) {
    Camera c;
    r.read_struct("struct Camera", "struct Camera with 2 elements", kCameraFields, [&](JsonReader& rr, std::size_t i) {
        if (i == 0) c.center = rr.read_pair();
        else c.zoom = rr.read_f32();
    });
    return c;
}

Narration read_narration(JsonReader& r) {
    Narration n;
    r.read_struct("struct Narration", "struct Narration with 6 elements", kNarrationFields,
                  [&](JsonReader& rr, std::size_t i) {
                      switch (i) {
                      case 0: n.text = rr.read_string(); break;
                      case 1: n.model = rr.read_string(); break;
                      case 2: n.voice = rr.read_string(); break;
                      case 3: n.audio = read_optional_string(rr); break;
                      case 4: n.secs = rr.read_f32(); break;
                      case 5: n.offset = rr.read_f32(); break;
                      }
                  });
    return n;
}

HandPhoto read_hand_photo(JsonReader& r) {
    HandPhoto h;
    r.read_struct("struct HandPhoto", "struct HandPhoto with 3 elements", kHandPhotoFields,
                  [&](JsonReader& rr, std::size_t i) {
                      switch (i) {
                      case 0: h.path = rr.read_string(); break;
                      case 1: h.tip = rr.read_pair(); break;
                      case 2: h.scale = rr.read_f32(); break;
                      }
                  });
    return h;
}

Kind read_kind(JsonReader& r) {
    Kind kind;
    r.read_struct_variant(kKindNames, [&](JsonReader& rr, std::size_t variant) {
        switch (variant) {
        case 0: {
            DrawingKind k;
            rr.read_struct("struct variant Kind::Drawing", "struct variant Kind::Drawing with 1 element",
                           kDrawingFields, [&](JsonReader& x, std::size_t) { k.name = x.read_string(); });
            kind = std::move(k);
            break;
        }
        case 1: {
            TextKind k;
            rr.read_struct("struct variant Kind::Text", "struct variant Kind::Text with 3 elements", kTextFields,
                           [&](JsonReader& x, std::size_t i) {
                               switch (i) {
                               case 0: k.text = x.read_string(); break;
                               case 1: k.size = x.read_f32(); break;
                               case 2: k.font = x.read_string(); break;
                               }
                           });
            kind = std::move(k);
            break;
        }
        case 2: {
            ImageKind k;
            rr.read_struct("struct variant Kind::Image", "struct variant Kind::Image with 3 elements", kImageFields,
                           [&](JsonReader& x, std::size_t i) {
                               switch (i) {
                               case 0: k.path = x.read_string(); break;
                               case 1: k.w = x.read_f32(); break;
                               case 2: k.h = x.read_f32(); break;
                               }
                           });
            kind = std::move(k);
            break;
        }
        case 3: {
            VectorKind k;
            rr.read_struct("struct variant Kind::Vector", "struct variant Kind::Vector with 5 elements", kVectorFields,
                           [&](JsonReader& x, std::size_t i) {
                               switch (i) {
                               case 0: k.path = x.read_string(); break;
                               case 1: k.w = x.read_f32(); break;
                               case 2: k.h = x.read_f32(); break;
                               case 3: k.frames = x.read_f32(); break;
                               case 4: k.fps = x.read_f32(); break;
                               }
                           });
            kind = std::move(k);
            break;
        }
        case 4: {
            WebKind k;
            rr.read_struct("struct variant Kind::Web", "struct variant Kind::Web with 5 elements", kWebFields,
                           [&](JsonReader& x, std::size_t i) {
                               switch (i) {
                               case 0: k.card = read_card(x); break;
                               case 1: k.w = x.read_f32(); break;
                               case 2: k.h = x.read_f32(); break;
                               case 3: k.frames = x.read_f32(); break;
                               case 4: k.fps = x.read_f32(); break;
                               }
                           });
            kind = std::move(k);
            break;
        }
        }
    });
    return kind;
}

Element read_element(JsonReader& r) {
    Element e;
    r.read_struct("struct Element", "struct Element with 17 elements", kElementFields,
                  [&](JsonReader& rr, std::size_t i) {
                      switch (i) {
                      case 0: e.id = rr.read_u64(); break;
                      case 1: e.kind = read_kind(rr); break;
                      case 2: e.pos = rr.read_pair(); break;
                      case 3: e.scale = rr.read_f32(); break;
                      case 4: e.color = rr.read_rgb(); break;
                      case 5: e.fill = rr.read_option<Rgb>([](JsonReader& x) { return x.read_rgb(); }); break;
                      case 6: e.reveal = rr.read_enum<Reveal>(); break;
                      case 7: e.draw_secs = rr.read_f32(); break;
                      case 8: e.pause_secs = rr.read_f32(); break;
                      case 9: e.move_secs = rr.read_f32(); break;
                      case 10: e.camera = rr.read_option<Camera>([](JsonReader& x) { return read_camera(x); }); break;
                      case 11: e.emphasis = rr.read_enum<Emphasis>(); break;
                      case 12: e.exit = rr.read_enum<Exit>(); break;
                      case 13:
                          e.narration = rr.read_option<Narration>([](JsonReader& x) { return read_narration(x); });
                          break;
                      case 14: e.rotation = rr.read_f32(); break;
                      case 15: e.exit_angle = rr.read_f32(); break;
                      case 16: e.anchor = rr.read_pair(); break;
                      }
                  });
    return e;
}

void read_elements(JsonReader& r, std::vector<Element>& out) {
    out.clear();
    r.read_sequence([&](JsonReader& rr) { out.push_back(read_element(rr)); });
}

Project read_project(JsonReader& r) {
    Project p;
    // A file without "motion" reads as Calm, unlike a new project.
    p.motion = Motion::Calm;
    r.read_struct("struct Project", "struct Project with 33 elements", kProjectFields,
                  [&](JsonReader& rr, std::size_t i) {
                      switch (i) {
                      case 0: p.format = rr.read_string(); break;
                      case 1: p.title = rr.read_string(); break;
                      case 2: p.click_to_advance = rr.read_bool(); break;
                      case 3: read_elements(rr, p.elements); break;
                      case 4: p.background = rr.read_rgb(); break;
                      case 5: p.hand = rr.read_enum<Pen>(); break;
                      case 6: p.skin = rr.read_rgb(); break;
                      case 7: p.music = read_optional_string(rr); break;
                      case 8: p.music_volume = rr.read_f32(); break;
                      case 9: p.zoom_out_at_end = rr.read_bool(); break;
                      case 10: p.end_hold_secs = rr.read_f32(); break;
                      case 11: p.next_id = rr.read_u64(); break;
                      case 12: p.voice_pacing = rr.read_enum<VoicePacing>(); break;
                      case 13: p.camera_style = rr.read_enum<CameraStyle>(); break;
                      case 14: p.camera_drift = rr.read_bool(); break;
                      case 15: p.captions = rr.read_bool(); break;
                      case 16: p.sfx = rr.read_bool(); break;
                      case 17: p.sfx_volume = rr.read_f32(); break;
                      case 18: p.hand_look = rr.read_enum<HandLook>(); break;
                      case 19: p.sleeve = rr.read_enum<Sleeve>(); break;
                      case 20: p.left_handed = rr.read_bool(); break;
                      case 21: p.hand_shadow = rr.read_bool(); break;
                      case 22:
                          p.hand_photo = rr.read_option<HandPhoto>([](JsonReader& x) { return read_hand_photo(x); });
                          break;
                      case 23: p.hand_asset = rr.read_string(); break;
                      case 24: p.hand_size = rr.read_f32(); break;
                      case 25: p.texture = rr.read_enum<BoardTexture>(); break;
                      case 26: p.vignette = rr.read_bool(); break;
                      case 27: p.shape = rr.read_enum<VideoShape>(); break;
                      case 28: p.motion = rr.read_enum<Motion>(); break;
                      case 29: p.punch_in = rr.read_bool(); break;
                      case 30: p.caption_style = rr.read_enum<CaptionStyle>(); break;
                      case 31: p.music_bpm = rr.read_option<float>([](JsonReader& x) { return x.read_f32(); }); break;
                      case 32: p.beat_sync = rr.read_bool(); break;
                      }
                  });
    return p;
}

std::expected<Project, ReadError> parse_project_json(std::string_view text) {
    return JsonReader::parse_whole<Project>(text, [](JsonReader& r) { return read_project(r); });
}

// ---------------------------------------------------------------- writing

namespace {

void write_rgb(JsonWriter& w, const Rgb& c) {
    w.begin_array();
    w.u64(c.r);
    w.u64(c.g);
    w.u64(c.b);
    w.end_array();
}

void write_pair(JsonWriter& w, const Pair& p) {
    w.begin_array();
    w.f32(p[0]);
    w.f32(p[1]);
    w.end_array();
}

template <class E>
void write_enum(JsonWriter& w, E v) {
    w.string(stored_name(v));
}

void write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
    if (s) w.string(*s);
    else w.null();
}

void write_card(JsonWriter& w, const Card& c) {
    w.begin_object();
    w.key("template");
    w.string(c.template_key);
    w.key("fields");
    w.begin_object();
    for (const auto& [k, v] : c.fields) {  // std::map keeps byte order of keys
        w.key(k);
        w.string(v);
    }
    w.end_object();
    w.key("animate");
    w.boolean(c.animate);
    w.key("font");
    w.string(c.font);
    w.end_object();
}

void write_kind(JsonWriter& w, const Kind& kind) {
    w.begin_object();
    w.key(kKindNames[kind.index()]);
    w.begin_object();
    std::visit(
        [&](const auto& k) {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, DrawingKind>) {
                w.key("name");
                w.string(k.name);
            } else if constexpr (std::is_same_v<T, TextKind>) {
                w.key("text");
                w.string(k.text);
                w.key("size");
                w.f32(k.size);
                w.key("font");
                w.string(k.font);
            } else if constexpr (std::is_same_v<T, ImageKind>) {
                w.key("path");
                w.string(k.path);
                w.key("w");
                w.f32(k.w);
                w.key("h");
                w.f32(k.h);
            } else if constexpr (std::is_same_v<T, VectorKind>) {
                w.key("path");
                w.string(k.path);
                w.key("w");
                w.f32(k.w);
                w.key("h");
                w.f32(k.h);
                w.key("frames");
                w.f32(k.frames);
                w.key("fps");
                w.f32(k.fps);
            } else {
                w.key("card");
                write_card(w, k.card);
                w.key("w");
                w.f32(k.w);
                w.key("h");
                w.f32(k.h);
                w.key("frames");
                w.f32(k.frames);
                w.key("fps");
                w.f32(k.fps);
            }
        },
        kind);
    w.end_object();
    w.end_object();
}

void write_element(JsonWriter& w, const Element& e) {
    w.begin_object();
    w.key("id");
    w.u64(e.id);
    w.key("kind");
    write_kind(w, e.kind);
    w.key("pos");
    write_pair(w, e.pos);
    w.key("scale");
    w.f32(e.scale);
    w.key("color");
    write_rgb(w, e.color);
    w.key("fill");
    if (e.fill) write_rgb(w, *e.fill);
    else w.null();
    w.key("reveal");
    write_enum(w, e.reveal);
    w.key("draw_secs");
    w.f32(e.draw_secs);
    w.key("pause_secs");
    w.f32(e.pause_secs);
    w.key("move_secs");
    w.f32(e.move_secs);
    w.key("camera");
    if (e.camera) {
        w.begin_object();
        w.key("center");
        write_pair(w, e.camera->center);
        w.key("zoom");
        w.f32(e.camera->zoom);
        w.end_object();
    } else {
        w.null();
    }
    w.key("emphasis");
    write_enum(w, e.emphasis);
    w.key("exit");
    write_enum(w, e.exit);
    w.key("narration");
    if (e.narration) {
        const Narration& n = *e.narration;
        w.begin_object();
        w.key("text");
        w.string(n.text);
        w.key("model");
        w.string(n.model);
        w.key("voice");
        w.string(n.voice);
        w.key("audio");
        write_optional_string(w, n.audio);
        w.key("secs");
        w.f32(n.secs);
        w.key("offset");
        w.f32(n.offset);
        w.end_object();
    } else {
        w.null();
    }
    w.key("rotation");
    w.f32(e.rotation);
    w.key("exit_angle");
    w.f32(e.exit_angle);
    w.key("anchor");
    write_pair(w, e.anchor);
    w.end_object();
}

void write_project(JsonWriter& w, const Project& p) {
    w.begin_object();
    w.key("format");
    w.string(p.format);
    w.key("title");
    w.string(p.title);
    w.key("click_to_advance");
    w.boolean(p.click_to_advance);
    w.key("elements");
    w.begin_array();
    for (const Element& e : p.elements) write_element(w, e);
    w.end_array();
    w.key("background");
    write_rgb(w, p.background);
    w.key("hand");
    write_enum(w, p.hand);
    w.key("skin");
    write_rgb(w, p.skin);
    w.key("music");
    write_optional_string(w, p.music);
    w.key("music_volume");
    w.f32(p.music_volume);
    w.key("zoom_out_at_end");
    w.boolean(p.zoom_out_at_end);
    w.key("end_hold_secs");
    w.f32(p.end_hold_secs);
    w.key("next_id");
    w.u64(p.next_id);
    w.key("voice_pacing");
    write_enum(w, p.voice_pacing);
    w.key("camera_style");
    write_enum(w, p.camera_style);
    w.key("camera_drift");
    w.boolean(p.camera_drift);
    w.key("captions");
    w.boolean(p.captions);
    w.key("sfx");
    w.boolean(p.sfx);
    w.key("sfx_volume");
    w.f32(p.sfx_volume);
    w.key("hand_look");
    write_enum(w, p.hand_look);
    w.key("sleeve");
    write_enum(w, p.sleeve);
    w.key("left_handed");
    w.boolean(p.left_handed);
    w.key("hand_shadow");
    w.boolean(p.hand_shadow);
    w.key("hand_photo");
    if (p.hand_photo) {
        w.begin_object();
        w.key("path");
        w.string(p.hand_photo->path);
        w.key("tip");
        write_pair(w, p.hand_photo->tip);
        w.key("scale");
        w.f32(p.hand_photo->scale);
        w.end_object();
    } else {
        w.null();
    }
    w.key("hand_asset");
    w.string(p.hand_asset);
    w.key("hand_size");
    w.f32(p.hand_size);
    w.key("texture");
    write_enum(w, p.texture);
    w.key("vignette");
    w.boolean(p.vignette);
    w.key("shape");
    write_enum(w, p.shape);
    w.key("motion");
    write_enum(w, p.motion);
    w.key("punch_in");
    w.boolean(p.punch_in);
    w.key("caption_style");
    write_enum(w, p.caption_style);
    w.key("music_bpm");
    if (p.music_bpm) w.f32(*p.music_bpm);
    else w.null();
    w.key("beat_sync");
    w.boolean(p.beat_sync);
    w.end_object();
}

}  // namespace

std::string write_project_pretty(const Project& p) {
    JsonWriter w(true);
    write_project(w, p);
    return std::move(w.out);
}

std::string write_project_compact(const Project& p) {
    JsonWriter w(false);
    write_project(w, p);
    return std::move(w.out);
}

std::string write_card_json(const Card& c) {
    JsonWriter w(false);
    write_card(w, c);
    return std::move(w.out);
}

}  // namespace ovrane::model
