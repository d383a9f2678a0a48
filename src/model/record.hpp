#pragma once
// Stored records, described once. A record's description lists its fields in
// file order, each with its key, what its absence means and the member it
// fills; the reader and the writer both walk that one list, so the keys, the
// order of the array form and the members cannot drift apart.
//
//     template <> struct Record<Camera> {
//         static constexpr std::string_view name = "struct Camera";
//         static constexpr std::array fields = {
//             field<&Camera::center>("center"),
//             field<&Camera::zoom>("zoom"),
//         };
//     };
//
// A member's type picks how its value is read and written (Codec<T>); a field
// may name another codec for a value stored in a form of its own.
#include "model/json_reader.hpp"
#include "model/json_writer.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ovrane::model {

// How a value of T is read and written: `static T read(JsonReader&)` and
// `static void write(JsonWriter&, const T&)`.
template <class T> struct Codec;

// The description of a stored record R: `name` (how failures name it, e.g.
// "struct Camera") and `fields` (an array of Field<R> in file order).
template <class R> struct Record;

// Where a three-way merge met a value that both sides changed, each to a
// value of its own: the stored keys leading to it, joined by dots ("pos",
// "kind.text"; a variant's own name is no step).
using MergeClashes = std::vector<std::string>;

// The three-way merge of one value: what turned `base` into `mine` done to
// `theirs`. A value only one side changed takes that side's; a record, an
// optional that all three hold, a variant holding one alternative in all
// three and a map of strings merge per field, key or value inside; anything
// else both changed differently takes mine's, and `at` goes to `clashes`.
template <class T>
T merged_value(const T& base, const T& mine, const T& theirs, MergeClashes& clashes, std::string_view at);

// One field of a record: its rule, and how its member is read and written.
template <class R>
struct Field {
    FieldRule rule;
    void (*read)(JsonReader&, R&) = nullptr;
    void (*write)(JsonWriter&, const R&) = nullptr;
    // Sets the member to what a missing key stands for, where that differs
    // from the record's own default; null otherwise.
    void (*preset)(R&) = nullptr;
    // Sets the member of `into` (which holds theirs) to the three-way merge
    // of the member (merged_value), with `at` naming the field; null for a
    // member that can't be compared.
    void (*merge)(const R& base, const R& mine, R& into, MergeClashes& clashes, std::string_view at) = nullptr;
};

template <class M> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*> {
    using record = R;
    using type = T;
};
template <auto Member> using RecordOf = typename MemberOf<decltype(Member)>::record;
template <auto Member> using MemberType = typename MemberOf<decltype(Member)>::type;

// The field stored under `key` in `Member`, read and written with codec C.
template <auto Member, class C = Codec<MemberType<Member>>>
constexpr Field<RecordOf<Member>> field(std::string_view key, Missing missing = Missing::Fails) {
    using R = RecordOf<Member>;
    Field<R> f{{key, missing},
               [](JsonReader& r, R& record) { record.*Member = C::read(r); },
               [](JsonWriter& w, const R& record) { C::write(w, record.*Member); }};
    if constexpr (std::equality_comparable<MemberType<Member>>)
        f.merge = [](const R& base, const R& mine, R& into, MergeClashes& clashes, std::string_view at) {
            into.*Member = merged_value(base.*Member, mine.*Member, into.*Member, clashes, at);
        };
    return f;
}

// A field that may be absent, and whose absence stands for `IfMissing` rather
// than for the record's own default.
template <auto Member, auto IfMissing, class C = Codec<MemberType<Member>>>
constexpr Field<RecordOf<Member>> field_absent_as(std::string_view key) {
    Field<RecordOf<Member>> f = field<Member, C>(key, Missing::Defaults);
    f.preset = [](RecordOf<Member>& record) { record.*Member = IfMissing; };
    return f;
}

template <class R>
concept Described = requires { Record<R>::fields; };

namespace record_detail {
template <class R>
constexpr auto rules_of() {
    std::array<FieldRule, Record<R>::fields.size()> rules{};
    for (std::size_t i = 0; i < rules.size(); ++i) rules[i] = Record<R>::fields[i].rule;
    return rules;
}
template <class R> inline constexpr auto kRules = rules_of<R>();
}  // namespace record_detail

// A described record at the reader's position, in object or array form.
template <Described R>
R read_record(JsonReader& r) {
    R record{};
    for (const Field<R>& f : Record<R>::fields)
        if (f.preset) f.preset(record);
    r.read_struct(Record<R>::name, record_detail::kRules<R>,
                  [&](JsonReader& rr, std::size_t i) { Record<R>::fields[i].read(rr, record); });
    return record;
}

// A described record as an object: every field, in description order.
template <Described R>
void write_record(JsonWriter& w, const R& record) {
    w.begin_object();
    for (const Field<R>& f : Record<R>::fields) {
        w.key(f.rule.key);
        f.write(w, record);
    }
    w.end_object();
}

// ---------------------------------------------------------------- merging

namespace record_detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVariant : std::false_type {};
template <class... T> struct IsVariant<std::variant<T...>> : std::true_type {};

inline std::string key_path(std::string_view at, std::string_view key) {
    std::string path(at);
    if (!path.empty()) path += '.';
    path += key;
    return path;
}
}  // namespace record_detail

template <class T>
T merged_value(const T& base, const T& mine, const T& theirs, MergeClashes& clashes, std::string_view at) {
    if (mine == base || mine == theirs) return theirs;
    if (theirs == base) return mine;
    if constexpr (Described<T>) {
        // A field that can't be compared can't be merged: mine's whole record.
        for (const Field<T>& f : Record<T>::fields)
            if (!f.merge) {
                clashes.emplace_back(at);
                return mine;
            }
        T merged = theirs;
        for (const Field<T>& f : Record<T>::fields)
            f.merge(base, mine, merged, clashes, record_detail::key_path(at, f.rule.key));
        return merged;
    } else if constexpr (record_detail::IsOptional<T>::value) {
        if (base && mine && theirs) return T(merged_value(*base, *mine, *theirs, clashes, at));
    } else if constexpr (record_detail::IsVariant<T>::value) {
        if (base.index() == mine.index() && mine.index() == theirs.index())
            return std::visit(
                [&](const auto& own) -> T {
                    using A = std::decay_t<decltype(own)>;
                    return T(merged_value(std::get<A>(base), own, std::get<A>(theirs), clashes, at));
                },
                mine);
    } else if constexpr (std::same_as<T, std::map<std::string, std::string>>) {
        T merged = theirs;
        std::set<std::string> keys;
        for (const auto* side : {&base, &mine, &theirs})
            for (const auto& entry : *side) keys.insert(entry.first);
        for (const std::string& key : keys) {
            auto value_in = [&](const T& side) -> std::optional<std::string> {
                auto found = side.find(key);
                return found == side.end() ? std::nullopt : std::optional(found->second);
            };
            const auto value = merged_value(value_in(base), value_in(mine), value_in(theirs), clashes,
                                            record_detail::key_path(at, key));
            if (value) merged[key] = *value;
            else merged.erase(key);
        }
        return merged;
    }
    clashes.emplace_back(at);
    return mine;
}

// ---------------------------------------------------------------- codecs

template <Described R> struct Codec<R> {
    static R read(JsonReader& r) { return read_record<R>(r); }
    static void write(JsonWriter& w, const R& v) { write_record(w, v); }
};

template <> struct Codec<std::string> {
    static std::string read(JsonReader& r) { return r.read_string(); }
    static void write(JsonWriter& w, const std::string& v) { w.string(v); }
};

template <> struct Codec<bool> {
    static bool read(JsonReader& r) { return r.read_bool(); }
    static void write(JsonWriter& w, bool v) { w.boolean(v); }
};

template <> struct Codec<float> {
    static float read(JsonReader& r) { return r.read_f32(); }
    static void write(JsonWriter& w, float v) { w.f32(v); }
};

template <> struct Codec<std::uint64_t> {
    static std::uint64_t read(JsonReader& r) { return r.read_u64(); }
    static void write(JsonWriter& w, std::uint64_t v) { w.u64(v); }
};

template <> struct Codec<std::uint32_t> {
    static std::uint32_t read(JsonReader& r) { return r.read_u32(); }
    static void write(JsonWriter& w, std::uint32_t v) { w.u64(v); }
};

// [r, g, b]
template <> struct Codec<Rgb> {
    static Rgb read(JsonReader& r) { return r.read_rgb(); }
    static void write(JsonWriter& w, const Rgb& v) {
        w.begin_array();
        w.u64(v.r);
        w.u64(v.g);
        w.u64(v.b);
        w.end_array();
    }
};

// [x, y]
template <> struct Codec<Pair> {
    static Pair read(JsonReader& r) { return r.read_pair(); }
    static void write(JsonWriter& w, const Pair& v) {
        w.begin_array();
        w.f32(v[0]);
        w.f32(v[1]);
        w.end_array();
    }
};

// An enumeration by its stored name.
template <class E>
    requires requires { Vocabulary<E>::names; }
struct Codec<E> {
    static E read(JsonReader& r) { return r.read_enum<E>(); }
    static void write(JsonWriter& w, E v) { w.string(stored_name(v)); }
};

// null for none.
template <class T> struct Codec<std::optional<T>> {
    static std::optional<T> read(JsonReader& r) {
        return r.read_option<T>([](JsonReader& rr) { return Codec<T>::read(rr); });
    }
    static void write(JsonWriter& w, const std::optional<T>& v) {
        if (v) Codec<T>::write(w, *v);
        else w.null();
    }
};

template <class T> struct Codec<std::vector<T>> {
    static std::vector<T> read(JsonReader& r) {
        std::vector<T> out;
        r.read_sequence([&](JsonReader& rr) { out.push_back(Codec<T>::read(rr)); });
        return out;
    }
    static void write(JsonWriter& w, const std::vector<T>& v) {
        w.begin_array();
        for (const T& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
};

// A map of strings, written in the map's key order.
template <> struct Codec<std::map<std::string, std::string>> {
    static std::map<std::string, std::string> read(JsonReader& r) { return r.read_string_map(); }
    static void write(JsonWriter& w, const std::map<std::string, std::string>& v) {
        w.begin_object();
        for (const auto& [k, value] : v) {
            w.key(k);
            w.string(value);
        }
        w.end_object();
    }
};

// A variant of described records, stored as {"Name": fields}, with `Names`
// giving each alternative's name in order.
template <class V, const auto& Names> struct StructVariantCodec {
    static_assert(Names.size() == std::variant_size_v<V>, "a variant needs one stored name per alternative");

    static V read(JsonReader& r) {
        V value;
        r.read_struct_variant(Names, [&](JsonReader& rr, std::size_t index) { value = read_alternative(rr, index); });
        return value;
    }
    static void write(JsonWriter& w, const V& v) {
        w.begin_object();
        w.key(Names[v.index()]);
        std::visit([&](const auto& alternative) { write_record(w, alternative); }, v);
        w.end_object();
    }

private:
    template <std::size_t I>
    static V read_at(JsonReader& r) {
        return read_record<std::variant_alternative_t<I, V>>(r);
    }
    static V read_alternative(JsonReader& r, std::size_t index) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            using Reader = V (*)(JsonReader&);
            constexpr Reader readers[] = {&read_at<I>...};
            return readers[index](r);
        }(std::make_index_sequence<std::variant_size_v<V>>());
    }
};

}  // namespace ovrane::model
