#include "model/json_reader.hpp"

#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

namespace ovrane::model {

namespace {
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kRecursionLimit = "recursion limit exceeded";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string float_found(double v) { return "floating point `" + foundation::message_f64_text(v) + "`"; }
}  // namespace

std::string ReadError::display() const { return fmt::format("{} at line {} column {}", message, line, column); }

std::string invalid_type_message(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string one_of(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// ---------------------------------------------------------------- positions

std::pair<std::size_t, std::size_t> JsonReader::position_of_index(std::size_t i) const {
    std::size_t line = 1, column = 0;
    for (std::size_t k = 0; k < i && k < text_.size(); ++k) {
        if (text_[k] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return {line, column};
}

JsonReader::Failure JsonReader::error_here(std::string message) const {
    auto [line, column] = position_of_index(index_);
    return Failure{std::move(message), true, line, column};
}

JsonReader::Failure JsonReader::peek_error(std::string message) const {
    auto [line, column] = position_of_index(std::min(text_.size(), index_ + 1));
    return Failure{std::move(message), true, line, column};
}

void JsonReader::fix_position(Failure& f) const {
    if (f.positioned) return;
    auto [line, column] = position_of_index(index_);
    f.positioned = true;
    f.line = line;
    f.column = column;
}

ReadError JsonReader::to_error(const Failure& f) const {
    Failure g = f;
    fix_position(g);
    return ReadError{g.message, g.line, g.column};
}

void JsonReader::fail_custom(std::string message) { throw Failure{std::move(message)}; }

// ---------------------------------------------------------------- tokens

std::optional<char> JsonReader::skip_ws() {
    while (!at_end() && is_ws(text_[index_])) ++index_;
    if (at_end()) return std::nullopt;
    return text_[index_];
}

void JsonReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (at_end()) throw error_here(kEofValue);
        char c = text_[index_++];
        if (c != expected) throw error_here(kExpectedIdent);
    }
}

bool JsonReader::peek_null() {
    auto c = skip_ws();
    if (c && *c == 'n') {
        eat();
        parse_ident("ull");
        return true;
    }
    return false;
}

std::uint16_t JsonReader::decode_hex_escape() {
    if (index_ + 4 > text_.size()) {
        index_ = text_.size();
        throw error_here(kEofString);
    }
    std::uint16_t v = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        char c = text_[index_ + k];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else { ok = false; d = 0; }
        v = static_cast<std::uint16_t>(v * 16 + d);
    }
    index_ += 4;
    if (!ok) throw error_here(kInvalidEscape);
    return v;
}

void JsonReader::parse_escape(std::string& out) {
    if (at_end()) throw error_here(kEofString);
    char c = text_[index_++];
    switch (c) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    default: throw error_here(kInvalidEscape);
    }
    std::uint16_t n = decode_hex_escape();
    if (n >= 0xDC00 && n <= 0xDFFF) throw error_here(kLoneSurrogate);
    if (n < 0xD800 || n > 0xDBFF) {
        foundation::append_utf8(out, n);
        return;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (at_end()) throw error_here(kEofString);
    if (text_[index_] != '\\') {
        eat();
        throw error_here(kUnexpectedEndOfHexEscape);
    }
    eat();
    if (at_end()) throw error_here(kEofString);
    if (text_[index_] != 'u') {
        eat();
        throw error_here(kUnexpectedEndOfHexEscape);
    }
    eat();
    std::uint16_t n2 = decode_hex_escape();
    if (n2 < 0xDC00 || n2 > 0xDFFF) throw error_here(kLoneSurrogate);
    char32_t cp = ((static_cast<char32_t>(n - 0xD800) << 10) | static_cast<char32_t>(n2 - 0xDC00)) + 0x10000;
    foundation::append_utf8(out, cp);
}

std::string JsonReader::parse_str() {
    std::string out;
    std::size_t run = index_;
    while (true) {
        if (at_end()) throw error_here(kEofString);
        char c = text_[index_];
        if (c == '"') {
            out.append(text_.substr(run, index_ - run));
            eat();
            if (!foundation::is_valid_utf8(out)) throw error_here(kInvalidCodePoint);
            return out;
        }
        if (c == '\\') {
            out.append(text_.substr(run, index_ - run));
            eat();
            parse_escape(out);
            run = index_;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            eat();
            throw error_here(kControlCharacter);
        }
        ++index_;
    }
}

void JsonReader::ignore_escape() {
    if (at_end()) throw error_here(kEofString);
    char c = text_[index_++];
    switch (c) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return;
    case 'u': decode_hex_escape(); return;
    default: throw error_here(kInvalidEscape);
    }
}

void JsonReader::ignore_str() {
    while (true) {
        if (at_end()) throw error_here(kEofString);
        char c = text_[index_];
        if (c == '"') {
            eat();
            return;
        }
        if (c == '\\') {
            eat();
            ignore_escape();
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) throw error_here(kControlCharacter);
        ++index_;
    }
}

// ---------------------------------------------------------------- numbers

JsonReader::Number JsonReader::parse_number(bool positive) {
    std::size_t start = index_;  // first digit
    if (at_end()) throw error_here(kEofValue);
    char first = text_[index_++];
    std::uint64_t significand = 0;
    bool overflow = false;
    if (first == '0') {
        if (is_digit(peek_char()) && !at_end()) throw peek_error(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (!at_end() && is_digit(text_[index_])) {
            std::uint64_t digit = static_cast<std::uint64_t>(text_[index_] - '0');
            if (!overflow && significand > (UINT64_MAX - digit) / 10) overflow = true;
            if (!overflow) significand = significand * 10 + digit;
            eat();
        }
    } else {
        throw error_here(kInvalidNumber);
    }
    bool is_float = overflow;
    if (!at_end() && text_[index_] == '.') {
        is_float = true;
        eat();
        bool digit = false;
        while (!at_end() && is_digit(text_[index_])) {
            eat();
            digit = true;
        }
        if (!digit) {
            if (at_end()) throw peek_error(kEofValue);
            throw peek_error(kInvalidNumber);
        }
    }
    if (!at_end() && (text_[index_] == 'e' || text_[index_] == 'E')) {
        is_float = true;
        eat();
        if (!at_end() && (text_[index_] == '+' || text_[index_] == '-')) eat();
        if (at_end()) throw error_here(kEofValue);
        char c = text_[index_++];
        if (!is_digit(c)) throw error_here(kInvalidNumber);
        while (!at_end() && is_digit(text_[index_])) eat();
    }
    Number n;
    if (is_float) {
        std::string token(text_.substr(start, index_ - start));
        errno = 0;
        double v = std::strtod(token.c_str(), nullptr);
        if (std::isinf(v)) throw error_here(kNumberOutOfRange);
        n.kind = NumKind::F64;
        n.f = positive ? v : -v;
        return n;
    }
    if (positive) {
        n.kind = NumKind::U64;
        n.u = significand;
    } else if (significand == 0 || significand > (static_cast<std::uint64_t>(1) << 63)) {
        // "-0" and integers below the signed range read as floats.
        n.kind = NumKind::F64;
        n.f = -static_cast<double>(significand);
    } else {
        n.kind = NumKind::I64;
        n.i = static_cast<std::int64_t>(0 - significand);
    }
    return n;
}

void JsonReader::ignore_number() {
    // Syntax only; no range check.
    if (!at_end() && text_[index_] == '-') eat();
    char c = at_end() ? '\0' : text_[index_];
    if (!at_end()) eat();
    if (c == '0') {
        if (!at_end() && is_digit(text_[index_])) throw peek_error(kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
        while (!at_end() && is_digit(text_[index_])) eat();
    } else {
        throw error_here(kInvalidNumber);
    }
    if (!at_end() && text_[index_] == '.') {
        eat();
        bool digit = false;
        while (!at_end() && is_digit(text_[index_])) {
            eat();
            digit = true;
        }
        if (!digit) throw peek_error(kInvalidNumber);
    }
    if (!at_end() && (text_[index_] == 'e' || text_[index_] == 'E')) {
        eat();
        if (!at_end() && (text_[index_] == '+' || text_[index_] == '-')) eat();
        char d = at_end() ? '\0' : text_[index_];
        if (!at_end()) eat();
        if (!is_digit(d)) throw error_here(kInvalidNumber);
        while (!at_end() && is_digit(text_[index_])) eat();
    }
}

std::string JsonReader::describe(const Number& n) const {
    switch (n.kind) {
    case NumKind::U64: return fmt::format("integer `{}`", n.u);
    case NumKind::I64: return fmt::format("integer `{}`", n.i);
    case NumKind::F64: return float_found(n.f);
    }
    return {};
}

JsonReader::Failure JsonReader::peek_invalid_type(std::string_view expect) {
    std::string found;
    char c = peek_char();
    if (at_end()) c = '\0';
    switch (c) {
    case 'n':
        eat();
        parse_ident("ull");
        found = "null";
        break;
    case 't':
        eat();
        parse_ident("rue");
        found = "boolean `true`";
        break;
    case 'f':
        eat();
        parse_ident("alse");
        found = "boolean `false`";
        break;
    case '-':
        eat();
        found = describe(parse_number(false));
        break;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        found = describe(parse_number(true));
        break;
    case '"':
        eat();
        found = "string " + foundation::debug_quoted(parse_str());
        break;
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default:
        return peek_error(kExpectedValue);
    }
    Failure f{invalid_type_message(found, expect)};
    fix_position(f);
    return f;
}

void JsonReader::throw_invalid_type_here(std::string_view expect) { throw peek_invalid_type(expect); }

JsonReader::Number JsonReader::read_number_value(std::string_view expect) {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c == '-') {
        eat();
        return parse_number(false);
    }
    if (is_digit(*c)) return parse_number(true);
    throw_invalid_type_here(expect);
}

// ---------------------------------------------------------------- values

std::string JsonReader::read_string() {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c != '"') throw_invalid_type_here("a string");
    eat();
    return parse_str();
}

bool JsonReader::read_bool() {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c == 't') {
        eat();
        parse_ident("rue");
        return true;
    }
    if (*c == 'f') {
        eat();
        parse_ident("alse");
        return false;
    }
    throw_invalid_type_here("a boolean");
}

float JsonReader::read_f32() {
    Number n = read_number_value("f32");
    switch (n.kind) {
    case NumKind::U64: return static_cast<float>(n.u);
    case NumKind::I64: return static_cast<float>(n.i);
    case NumKind::F64: {
        float f = static_cast<float>(n.f);
        // A number beyond the 32-bit range would become infinite, which has no
        // JSON form: the file could be read once but never saved and read again.
        if (std::isinf(f)) throw error_here(fmt::format("invalid value: {}, expected f32", float_found(n.f)));
        return f;
    }
    }
    return 0.0f;
}

double JsonReader::read_f64() {
    Number n = read_number_value("f64");
    switch (n.kind) {
    case NumKind::U64: return static_cast<double>(n.u);
    case NumKind::I64: return static_cast<double>(n.i);
    case NumKind::F64: return n.f;
    }
    return 0.0;
}

std::uint64_t JsonReader::read_u64() {
    Number n = read_number_value("u64");
    switch (n.kind) {
    case NumKind::U64: return n.u;
    case NumKind::I64: throw error_here(fmt::format("invalid value: integer `{}`, expected u64", n.i));
    case NumKind::F64: throw error_here(invalid_type_message(float_found(n.f), "u64"));
    }
    return 0;
}

std::int64_t JsonReader::read_i64() {
    Number n = read_number_value("i64");
    switch (n.kind) {
    case NumKind::U64:
        if (n.u > static_cast<std::uint64_t>(INT64_MAX))
            throw error_here(fmt::format("invalid value: integer `{}`, expected i64", n.u));
        return static_cast<std::int64_t>(n.u);
    case NumKind::I64: return n.i;
    case NumKind::F64: throw error_here(invalid_type_message(float_found(n.f), "i64"));
    }
    return 0;
}

std::uint32_t JsonReader::read_u32() {
    Number n = read_number_value("u32");
    switch (n.kind) {
    case NumKind::U64:
        if (n.u > UINT32_MAX) throw error_here(fmt::format("invalid value: integer `{}`, expected u32", n.u));
        return static_cast<std::uint32_t>(n.u);
    case NumKind::I64: throw error_here(fmt::format("invalid value: integer `{}`, expected u32", n.i));
    case NumKind::F64: throw error_here(invalid_type_message(float_found(n.f), "u32"));
    }
    return 0;
}

// Fixed-size arrays: exactly N values, a missing one reported by count, an
// extra one as trailing characters.
Rgb JsonReader::read_rgb() {
    std::uint8_t parts[3] = {0, 0, 0};
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c != '[') throw_invalid_type_here("an array of length 3");
    enter_nested();
    eat();
    std::optional<Failure> failure;
    try {
        bool first = true;
        for (std::size_t i = 0; i < 3; ++i) {
            if (!next_element(first)) throw Failure{invalid_length_message(i, "an array of length 3")};
            Number n = read_number_value("u8");
            switch (n.kind) {
            case NumKind::U64:
                if (n.u > 255) throw error_here(fmt::format("invalid value: integer `{}`, expected u8", n.u));
                parts[i] = static_cast<std::uint8_t>(n.u);
                break;
            case NumKind::I64: throw error_here(fmt::format("invalid value: integer `{}`, expected u8", n.i));
            case NumKind::F64: throw error_here(invalid_type_message(float_found(n.f), "u8"));
            }
        }
    } catch (Failure& f) {
        failure = std::move(f);
    }
    leave_nested();
    if (failure) {
        try { end_seq(); } catch (const Failure&) {}
        fix_position(*failure);
        throw *failure;
    }
    end_seq();
    return Rgb{parts[0], parts[1], parts[2]};
}

Pair JsonReader::read_pair() {
    Pair out{0.0f, 0.0f};
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c != '[') throw_invalid_type_here("an array of length 2");
    enter_nested();
    eat();
    std::optional<Failure> failure;
    try {
        bool first = true;
        for (std::size_t i = 0; i < 2; ++i) {
            if (!next_element(first)) throw Failure{invalid_length_message(i, "an array of length 2")};
            out[i] = read_f32();
        }
    } catch (Failure& f) {
        failure = std::move(f);
    }
    leave_nested();
    if (failure) {
        try { end_seq(); } catch (const Failure&) {}
        fix_position(*failure);
        throw *failure;
    }
    end_seq();
    return out;
}

std::map<std::string, std::string> JsonReader::read_string_map() {
    std::map<std::string, std::string> out;
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c != '{') throw_invalid_type_here("a map");
    enter_nested();
    eat();
    std::optional<Failure> failure;
    try {
        bool first = true;
        while (auto key = next_key(first)) {
            parse_object_colon();
            out[*key] = read_string();
        }
    } catch (Failure& f) {
        failure = std::move(f);
    }
    leave_nested();
    if (failure) {
        try { end_map(); } catch (const Failure&) {}
        fix_position(*failure);
        throw *failure;
    }
    end_map();
    return out;
}

void JsonReader::read_sequence(const std::function<void(JsonReader&)>& read_item) {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c != '[') throw_invalid_type_here("a sequence");
    enter_nested();
    eat();
    std::optional<Failure> failure;
    try {
        bool first = true;
        while (next_element(first)) read_item(*this);
    } catch (Failure& f) {
        failure = std::move(f);
    }
    leave_nested();
    if (failure) {
        try { end_seq(); } catch (const Failure&) {}
        fix_position(*failure);
        throw *failure;
    }
    end_seq();
}

std::size_t JsonReader::read_unit_variant(std::span<const std::string_view> names) {
    auto match = [&](const std::string& name) -> std::size_t {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        Failure f{fmt::format("unknown variant `{}`, expected {}", name, one_of(names))};
        fix_position(f);
        throw f;
    };
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c == '"') {
        eat();
        return match(parse_str());
    }
    if (*c != '{') throw peek_error(kExpectedValue);
    enter_nested();
    eat();
    // The variant name in the place of the key.
    auto k = skip_ws();
    if (!k) throw peek_error(kEofValue);
    if (*k != '"') throw_invalid_type_here("variant identifier");
    eat();
    std::size_t index = match(parse_str());
    parse_object_colon();
    auto v = skip_ws();
    if (!v) throw peek_error(kEofValue);
    if (*v == 'n') {
        eat();
        parse_ident("ull");
    } else {
        throw_invalid_type_here("unit");
    }
    leave_nested();
    auto close = skip_ws();
    if (!close) throw error_here(kEofObject);
    if (*close != '}') throw error_here(kExpectedValue);
    eat();
    return index;
}

void JsonReader::read_struct_variant(std::span<const std::string_view> names,
                                     const std::function<void(JsonReader&, std::size_t)>& read_fields) {
    auto find = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return std::nullopt;
    };
    auto unknown = [&](const std::string& name) {
        Failure f{fmt::format("unknown variant `{}`, expected {}", name, one_of(names))};
        fix_position(f);
        return f;
    };
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c == '"') {
        eat();
        std::string name = parse_str();
        if (!find(name)) throw unknown(name);
        // A bare name has no fields; the enclosing record places this failure.
        throw Failure{invalid_type_message("unit variant", "struct variant")};
    }
    if (*c != '{') throw peek_error(kExpectedValue);
    enter_nested();
    eat();
    auto k = skip_ws();
    if (!k) throw peek_error(kEofValue);
    if (*k != '"') throw_invalid_type_here("variant identifier");
    eat();
    std::string name = parse_str();
    auto index = find(name);
    if (!index) throw unknown(name);
    parse_object_colon();
    read_fields(*this, *index);
    leave_nested();
    auto close = skip_ws();
    if (!close) throw error_here(kEofObject);
    if (*close != '}') throw error_here(kExpectedValue);
    eat();
}

// ---------------------------------------------------------------- records

void JsonReader::enter_nested() {
    if (--remaining_depth_ == 0) throw peek_error(kRecursionLimit);
}

bool JsonReader::next_element(bool& first) {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofList);
    if (*c == ']') return false;
    if (*c == ',' && !first) {
        eat();
        c = skip_ws();
    } else if (first) {
        first = false;
    } else {
        throw peek_error(kExpectedListCommaOrEnd);
    }
    if (!c) throw peek_error(kEofValue);
    if (*c == ']') throw peek_error(kTrailingComma);
    return true;
}

std::optional<std::string> JsonReader::next_key(bool& first) {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofObject);
    if (*c == '}') return std::nullopt;
    if (*c == ',' && !first) {
        eat();
        c = skip_ws();
    } else if (first) {
        first = false;
    } else {
        throw peek_error(kExpectedObjectCommaOrEnd);
    }
    if (!c) throw peek_error(kEofValue);
    if (*c == '}') throw peek_error(kTrailingComma);
    if (*c != '"') throw peek_error(kKeyMustBeString);
    eat();
    return parse_str();
}

void JsonReader::parse_object_colon() {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofObject);
    if (*c != ':') throw peek_error(kExpectedColon);
    eat();
}

void JsonReader::end_seq() {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofList);
    if (*c == ']') {
        eat();
        return;
    }
    if (*c == ',') {
        eat();
        auto d = skip_ws();
        if (d && *d == ']') throw peek_error(kTrailingComma);
        throw peek_error(kTrailingCharacters);
    }
    throw peek_error(kTrailingCharacters);
}

void JsonReader::end_map() {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofObject);
    if (*c == '}') {
        eat();
        return;
    }
    if (*c == ',') throw peek_error(kTrailingComma);
    throw peek_error(kTrailingCharacters);
}

void JsonReader::read_struct(std::string_view expect, std::span<const FieldRule> fields,
                             const std::function<void(JsonReader&, std::size_t)>& read_field) {
    auto c = skip_ws();
    if (!c) throw peek_error(kEofValue);
    if (*c != '[' && *c != '{') throw_invalid_type_here(expect);
    bool array_form = *c == '[';
    enter_nested();
    eat();
    std::optional<Failure> failure;
    try {
        if (array_form) {
            bool first = true;
            bool ended = false;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (!ended && next_element(first)) {
                    read_field(*this, i);
                } else {
                    ended = true;
                    if (fields[i].missing != Missing::Defaults)
                        throw Failure{invalid_length_message(
                            i, fmt::format("{} with {} element{}", expect, fields.size(), fields.size() == 1 ? "" : "s"))};
                }
            }
        } else {
            std::vector<bool> seen(fields.size(), false);
            bool first = true;
            while (auto key = next_key(first)) {
                std::optional<std::size_t> index;
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (fields[i].key == *key) {
                        index = i;
                        break;
                    }
                if (index) {
                    if (seen[*index]) throw Failure{fmt::format("duplicate field `{}`", *key)};
                    parse_object_colon();
                    read_field(*this, *index);
                    seen[*index] = true;
                } else {
                    parse_object_colon();
                    skip_value();
                }
            }
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (!seen[i] && fields[i].missing == Missing::Fails)
                    throw Failure{fmt::format("missing field `{}`", fields[i].key)};
        }
    } catch (Failure& f) {
        failure = std::move(f);
    }
    leave_nested();
    if (failure) {
        // The closing bracket is still looked for, as a failure is placed after it.
        try {
            if (array_form) end_seq();
            else end_map();
        } catch (const Failure&) {
        }
        fix_position(*failure);
        throw *failure;
    }
    if (array_form) end_seq();
    else end_map();
}

void JsonReader::skip_value() {
    // An explicit stack instead of recursion: unknown values may nest without limit.
    std::vector<char> stack;
    std::optional<char> enclosing;
    while (true) {
        auto c = skip_ws();
        if (!c) throw peek_error(kEofValue);
        std::optional<char> frame;
        switch (*c) {
        case 'n': eat(); parse_ident("ull"); break;
        case 't': eat(); parse_ident("rue"); break;
        case 'f': eat(); parse_ident("alse"); break;
        case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            ignore_number();
            break;
        case '"': eat(); ignore_str(); break;
        case '[':
        case '{':
            if (enclosing) stack.push_back(*enclosing);
            enclosing.reset();
            eat();
            frame = *c;
            break;
        default: throw peek_error(kExpectedValue);
        }
        bool accept_comma;
        char current;
        if (frame) {
            accept_comma = false;
            current = *frame;
        } else if (enclosing) {
            accept_comma = true;
            current = *enclosing;
            enclosing.reset();
        } else if (!stack.empty()) {
            accept_comma = true;
            current = stack.back();
            stack.pop_back();
        } else {
            return;
        }
        while (true) {
            auto d = skip_ws();
            if (!d) throw peek_error(current == '[' ? kEofList : kEofObject);
            if (*d == ',' && accept_comma) {
                eat();
                break;
            }
            if ((*d == ']' && current == '[') || (*d == '}' && current == '{')) {
                eat();
                if (stack.empty()) return;
                current = stack.back();
                stack.pop_back();
                accept_comma = true;
                continue;
            }
            if (accept_comma) throw peek_error(current == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
            break;
        }
        if (current == '{') {
            auto k = skip_ws();
            if (!k) throw peek_error(kEofObject);
            if (*k != '"') throw peek_error(kKeyMustBeString);
            eat();
            ignore_str();
            auto colon = skip_ws();
            if (!colon) throw peek_error(kEofObject);
            if (*colon != ':') throw peek_error(kExpectedColon);
            eat();
        }
        enclosing = current;
    }
}

void JsonReader::end() {
    if (skip_ws()) throw peek_error(kTrailingCharacters);
}

}  // namespace ovrane::model
