/*
 * Appends JSON tokens to one growing string. Each value first goes through before_value, which
 * settles the comma and line break; key does that work itself and sets after_key_, so the value
 * behind it adds neither. levels_ holds one entry per open container, so opens and closes must
 * pair up, and key may only be called while a container is open.
 */
#include "model/json_writer.hpp"

#include "foundation/float_text.hpp"
#include "foundation/json_string.hpp"

#include <charconv>
#include <cmath>

namespace ovrane::model {

void JsonWriter::newline_indent(std::size_t depth) {
    out.push_back('\n');
    out.append(depth * 2, ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A value outside every container needs no separator.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) out.push_back(',');
    level.empty = false;
    if (pretty) newline_indent(levels_.size());
}

void JsonWriter::key(std::string_view k) {
    Level& level = levels_.back();
    if (!level.empty) out.push_back(',');
    level.empty = false;
    if (pretty) newline_indent(levels_.size());
    foundation::append_json_string(out, k);
    out += pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::open(char c) {
    before_value();
    out.push_back(c);
    levels_.push_back(Level{});
}

void JsonWriter::close(char c) {
    // Read before the pop, which discards the level. The indent then uses the outer depth, so the
    // closing bracket lines up with the line that opened it.
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty && !empty) newline_indent(levels_.size());
    out.push_back(c);
}

void JsonWriter::string(std::string_view s) {
    before_value();
    foundation::append_json_string(out, s);
}

void JsonWriter::boolean(bool b) {
    before_value();
    out += b ? "true" : "false";
}

void JsonWriter::u64(std::uint64_t v) {
    before_value();
    // The longest value, 18446744073709551615, has 20 digits, so it fits.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void JsonWriter::i64(std::int64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void JsonWriter::f32(float v) {
    before_value();
    out += foundation::json_f32_text(v);
}

void JsonWriter::f64(double v) {
    before_value();
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += foundation::message_f64_text(v);
}

void JsonWriter::null() {
    before_value();
    out += "null";
}

void JsonWriter::raw(std::string_view json) {
    // The text goes in unchanged, so pretty layout does not re-indent it.
    before_value();
    out += json;
}

}  // namespace ovrane::model
