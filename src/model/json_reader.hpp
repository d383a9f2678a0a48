#pragma once
// The typed JSON reader behind the project file and the other records the
// program reads with the same rules (card frame records, job records, autosave
// records). It reads straight from the text into the records in one pass, with
// no document tree, and reports the first failure with its line and column.
//
// Rules shared by every record: keys in any order, unknown keys skipped (their
// values only matched for syntax, at any depth), a repeated known key fails,
// the first missing required key in declared order is named, and the array
// form (values in declared order, without keys) is accepted too.
#include "model/element.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrane::model {

// A reader failure: the message and where reading stopped (lines from 1,
// columns counting bytes within the line).
struct ReadError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    // "message at line L column C"
    std::string display() const;
    bool operator==(const ReadError&) const = default;
};

// What a record's missing field means.
enum class Missing : std::uint8_t {
    Fails,             // the key must be there, and the array form must carry the value
    DefaultsInObject,  // the key may be absent; the array form must still carry the value
    Defaults,          // the key may be absent, and the value may be left off the array's end
};

// One field of a record as the reader matches it: its key and what its absence means.
struct FieldRule {
    std::string_view key;
    Missing missing = Missing::Fails;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Runs `read` on the whole text, then allows only white space up to the end.
    template <class T, class F>
    static std::expected<T, ReadError> parse_whole(std::string_view text, F&& read) {
        JsonReader r(text);
        try {
            T value = read(r);
            r.end();
            return value;
        } catch (const Failure& f) {
            return std::unexpected(r.to_error(f));
        }
    }

    // Runs `read` at the current position and converts a failure into a ReadError.
    template <class T, class F>
    std::expected<T, ReadError> attempt(F&& read) {
        try {
            return read(*this);
        } catch (const Failure& f) {
            return std::unexpected(to_error(f));
        }
    }

    // --- Values. Each throws a reader failure (caught by parse_whole/attempt). ---
    std::string read_string();
    bool read_bool();
    float read_f32();
    double read_f64();
    std::uint64_t read_u64();
    std::int64_t read_i64();
    std::uint32_t read_u32();
    Rgb read_rgb();
    Pair read_pair();
    // A JSON object of strings; a repeated key keeps its later value.
    std::map<std::string, std::string> read_string_map();
    // A JSON array whose entries are read one by one with `read_item`.
    void read_sequence(const std::function<void(JsonReader&)>& read_item);
    // A variant without data, stored by name: "Name" or {"Name": null}.
    std::size_t read_unit_variant(std::span<const std::string_view> names);
    template <class E>
    E read_enum() {
        const auto& names = Vocabulary<E>::names;
        return static_cast<E>(read_unit_variant(std::span<const std::string_view>(names.data(), names.size())));
    }
    // A variant with fields, stored as {"Name": fields}. `read_fields` reads the
    // fields of the variant with the given index (use read_struct).
    void read_struct_variant(std::span<const std::string_view> names,
                             const std::function<void(JsonReader&, std::size_t)>& read_fields);
    // null for none, else the value.
    template <class T, class F>
    std::optional<T> read_option(F&& read_value) {
        if (peek_null()) return std::nullopt;
        return read_value(*this);
    }
    // A record in object or array form. `read_field(i)` reads the value of field
    // i into the record; fields not read keep what the record already holds, so
    // start from a record that carries the missing-key values. `expect` names
    // the record in failures ("struct Camera"); the array form's failures add
    // the field count ("struct Camera with 2 elements"). Records are described
    // and read through model/record.hpp rather than by calling this directly.
    void read_struct(std::string_view expect, std::span<const FieldRule> fields,
                     const std::function<void(JsonReader&, std::size_t)>& read_field);
    // Reads one value of any shape for syntax only, at any depth.
    void skip_value();

    // Allows only white space to the end of the text.
    void end();

    struct Failure {
        std::string message;
        bool positioned = false;
        std::size_t line = 0;
        std::size_t column = 0;
    };

    // Failures for record readers built on this one.
    [[noreturn]] void fail_custom(std::string message);  // placed by the enclosing record

private:
    enum class NumKind { U64, I64, F64 };
    struct Number {
        NumKind kind = NumKind::U64;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0.0;
    };

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = 128;

    ReadError to_error(const Failure& f) const;
    std::pair<std::size_t, std::size_t> position_of_index(std::size_t i) const;
    Failure error_here(std::string message) const;   // after the last consumed byte
    Failure peek_error(std::string message) const;   // at the next byte
    void fix_position(Failure& f) const;

    bool at_end() const { return index_ >= text_.size(); }
    char peek_char() const { return at_end() ? '\0' : text_[index_]; }
    void eat() { ++index_; }
    // Skips white space; returns the next byte, or nullopt at the end.
    std::optional<char> skip_ws();
    bool peek_null();  // consumes "null" when it is next

    void parse_ident(std::string_view rest);
    std::string parse_str();  // after the opening quote
    void parse_escape(std::string& out);
    std::uint16_t decode_hex_escape();
    void ignore_str();
    void ignore_escape();
    Number parse_number(bool positive);  // after an optional '-'
    void ignore_number();
    [[noreturn]] void throw_invalid_type_here(std::string_view expect);
    Failure peek_invalid_type(std::string_view expect);
    std::string describe(const Number& n) const;
    Number read_number_value(std::string_view expect);

    void enter_nested();
    void leave_nested() { ++remaining_depth_; }
    bool next_element(bool& first);
    std::optional<std::string> next_key(bool& first);
    void parse_object_colon();
    void end_seq();
    void end_map();
};

// Messages shared with record readers built on JsonReader.
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string one_of(std::span<const std::string_view> names);

}  // namespace ovrane::model
