#pragma once
// Writes JSON in the two layouts the program's files use: compact (no white
// space at all) and pretty (two-space indent, one member per line, empty
// containers as [] and {}). Keys and values are appended straight into one
// growing buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::model {

struct JsonWriter {
    bool pretty = false;
    std::string out;

    explicit JsonWriter(bool pretty_layout = false) : pretty(pretty_layout) { out.reserve(128); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // An object member's key; the value follows.
    void key(std::string_view k);

    void string(std::string_view s);
    void boolean(bool b);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    // 32-bit float in the file's shortest form; null when not finite.
    void f32(float v);
    // 64-bit float, shortest round-trip digits; null when not finite.
    void f64(double v);
    void null();
    // Text that is already a JSON value.
    void raw(std::string_view json);

private:
    struct Level {
        bool empty = true;
    };
    std::vector<Level> levels_;
    bool after_key_ = false;

    void before_value();
    void open(char c);
    void close(char c);
    void newline_indent(std::size_t depth);
};

}  // namespace ovrane::model
