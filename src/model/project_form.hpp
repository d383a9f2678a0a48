/*
 * Ties each stored record to a constant list of fields, where an entry joins a JSON key, a member
 * pointer and a rule for the key's absence. Reading a project starts at Record<Project>, reaches
 * the items through its elements key and picks an item's kind record through KindCodec. Writing
 * takes the same path outward, and merge_settings in project_merge.cpp walks Record<Project> too,
 * so a setting listed here is stored and merged alike. A specialisation must be declared before a
 * use that would instantiate its record.
 */
#pragma once
// The stored form of the project file's records: each record's keys in file
// order, what a missing key means, and the member each key fills. The project
// reader and both project writers walk these lists and nothing else.
#include "model/project.hpp"
#include "model/record.hpp"

namespace ovrane::model {

// write_card_json walks this list as well, so a key renamed, added or moved here also changes the
// text that keys the card frame cache.
template <> struct Record<Card> {
    static constexpr std::string_view name = "struct Card";
    // The array's element type and length are deduced from the entries, which works only when they
    // all have one type. So field gives the same type whatever the member's type is, and a plain
    // loop can walk the list, as merge_settings does over Field<Project>.
    static constexpr std::array fields = {
        field<&Card::template_key>("template"),
        field<&Card::fields>("fields", Missing::Defaults),
        field<&Card::animate>("animate", Missing::Defaults),
        field<&Card::font>("font", Missing::Defaults),
    };
};

template <> struct Record<Camera> {
    static constexpr std::string_view name = "struct Camera";
    static constexpr std::array fields = {
        field<&Camera::center>("center"),
        field<&Camera::zoom>("zoom"),
    };
};

template <> struct Record<Narration> {
    static constexpr std::string_view name = "struct Narration";
    static constexpr std::array fields = {
        field<&Narration::text>("text"),
        field<&Narration::model>("model"),
        field<&Narration::voice>("voice"),
        field<&Narration::audio>("audio", Missing::DefaultsInObject),
        field<&Narration::secs>("secs"),
        field<&Narration::offset>("offset", Missing::Defaults),
    };
};

template <> struct Record<HandPhoto> {
    static constexpr std::string_view name = "struct HandPhoto";
    static constexpr std::array fields = {
        field<&HandPhoto::path>("path"),
        field<&HandPhoto::tip>("tip"),
        field<&HandPhoto::scale>("scale"),
    };
};

template <> struct Record<DrawingKind> {
    static constexpr std::string_view name = "struct variant Kind::Drawing";
    static constexpr std::array fields = {
        field<&DrawingKind::name>("name"),
    };
};

// A text item is stored as "kind": {"Text": {"text": ..., "size": ..., "font": ...}}. The outer
// key comes from kKindNames through KindCodec, and this list gives only the inner object.
template <> struct Record<TextKind> {
    static constexpr std::string_view name = "struct variant Kind::Text";
    static constexpr std::array fields = {
        field<&TextKind::text>("text"),
        field<&TextKind::size>("size"),
        field<&TextKind::font>("font"),
    };
};

template <> struct Record<ImageKind> {
    static constexpr std::string_view name = "struct variant Kind::Image";
    static constexpr std::array fields = {
        field<&ImageKind::path>("path"),
        field<&ImageKind::w>("w"),
        field<&ImageKind::h>("h"),
    };
};

// Shares its first three keys with Image; the outer kind key tells the two apart, not which inner
// keys are present.
template <> struct Record<VectorKind> {
    static constexpr std::string_view name = "struct variant Kind::Vector";
    static constexpr std::array fields = {
        field<&VectorKind::path>("path"),
        field<&VectorKind::w>("w"),
        field<&VectorKind::h>("h"),
        field<&VectorKind::frames>("frames"),
        field<&VectorKind::fps>("fps"),
    };
};

template <> struct Record<WebKind> {
    static constexpr std::string_view name = "struct variant Kind::Web";
    static constexpr std::array fields = {
        field<&WebKind::card>("card"),
        field<&WebKind::w>("w"),
        field<&WebKind::h>("h"),
        field<&WebKind::frames>("frames"),
        field<&WebKind::fps>("fps"),
    };
};

// {"Drawing": {...}}, {"Text": {...}}, ...
using KindCodec = StructVariantCodec<Kind, kKindNames>;

template <> struct Record<Element> {
    static constexpr std::string_view name = "struct Element";
    // The absence rule is chosen key by key: fill and camera take DefaultsInObject, while emphasis
    // and the keys after it take Defaults. A line copied from a neighbour can bring the wrong rule
    // along.
    static constexpr std::array fields = {
        field<&Element::id>("id"),
        field<&Element::kind, KindCodec>("kind"),
        field<&Element::pos>("pos"),
        field<&Element::scale>("scale"),
        field<&Element::color>("color"),
        field<&Element::fill>("fill", Missing::DefaultsInObject),
        field<&Element::reveal>("reveal"),
        field<&Element::draw_secs>("draw_secs"),
        field<&Element::pause_secs>("pause_secs"),
        field<&Element::move_secs>("move_secs"),
        field<&Element::camera>("camera", Missing::DefaultsInObject),
        field<&Element::emphasis>("emphasis", Missing::Defaults),
        field<&Element::exit>("exit", Missing::Defaults),
        field<&Element::narration>("narration", Missing::Defaults),
        field<&Element::rotation>("rotation", Missing::Defaults),
        field<&Element::exit_angle>("exit_angle", Missing::Defaults),
        field<&Element::anchor>("anchor", Missing::Defaults),
    };
};

// A Project member left out of this list is neither written nor read, yet projects_equal still
// compares it. If music_bpm were dropped, a project with 120 would read back with none, compare
// unequal, and project_save_text would refuse to save it.
template <> struct Record<Project> {
    static constexpr std::string_view name = "struct Project";
    // merge_settings skips the items and the id counter by comparing keys with "elements" and
    // "next_id", so renaming either key here means changing it there too, or it would be merged as
    // a setting.
    static constexpr std::array fields = {
        field<&Project::format>("format", Missing::Defaults),
        field<&Project::title>("title", Missing::Defaults),
        field<&Project::click_to_advance>("click_to_advance", Missing::Defaults),
        field<&Project::elements>("elements"),
        field<&Project::background>("background"),
        field<&Project::hand>("hand"),
        field<&Project::skin>("skin"),
        field<&Project::music>("music", Missing::DefaultsInObject),
        field<&Project::music_volume>("music_volume"),
        field<&Project::zoom_out_at_end>("zoom_out_at_end"),
        field<&Project::end_hold_secs>("end_hold_secs"),
        field<&Project::next_id>("next_id"),
        field<&Project::voice_pacing>("voice_pacing", Missing::Defaults),
        field<&Project::camera_style>("camera_style", Missing::Defaults),
        field<&Project::camera_drift>("camera_drift", Missing::Defaults),
        field<&Project::captions>("captions", Missing::Defaults),
        field<&Project::sfx>("sfx", Missing::Defaults),
        field<&Project::sfx_volume>("sfx_volume", Missing::Defaults),
        field<&Project::hand_look>("hand_look", Missing::Defaults),
        field<&Project::sleeve>("sleeve", Missing::Defaults),
        field<&Project::left_handed>("left_handed", Missing::Defaults),
        field<&Project::hand_shadow>("hand_shadow", Missing::Defaults),
        field<&Project::hand_photo>("hand_photo", Missing::Defaults),
        field<&Project::hand_asset>("hand_asset", Missing::Defaults),
        field<&Project::hand_size>("hand_size", Missing::Defaults),
        field<&Project::texture>("texture", Missing::Defaults),
        field<&Project::vignette>("vignette", Missing::Defaults),
        field<&Project::shape>("shape", Missing::Defaults),
        // Files from before the choice existed move calmly; a new project is lively.
        field_absent_as<&Project::motion, Motion::Calm>("motion"),
        field<&Project::punch_in>("punch_in", Missing::Defaults),
        field<&Project::caption_style>("caption_style", Missing::Defaults),
        field<&Project::music_bpm>("music_bpm", Missing::Defaults),
        field<&Project::beat_sync>("beat_sync", Missing::Defaults),
    };
};

}  // namespace ovrane::model
