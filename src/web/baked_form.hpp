#pragma once
// The stored form of a card's "meta.json": its keys in file order, what a
// missing key means and the member each key fills, walked by both the reader
// and the writer.
#include "model/record.hpp"
#include "web/card_store.hpp"

namespace ovrane::web {

// The pixel size: exactly two integers.
struct PixelPairCodec {
    static std::array<std::uint32_t, 2> read(model::JsonReader& r) {
        std::array<std::uint32_t, 2> pair{0, 0};
        std::size_t count = 0;
        r.read_sequence([&](model::JsonReader& item) {
            if (count >= 2) item.fail_custom(model::invalid_length_message(count + 1, "a tuple of size 2"));
            pair[count++] = item.read_u32();
        });
        if (count != 2) r.fail_custom(model::invalid_length_message(count, "a tuple of size 2"));
        return pair;
    }
    static void write(model::JsonWriter& w, const std::array<std::uint32_t, 2>& pair) {
        w.begin_array();
        w.u64(pair[0]);
        w.u64(pair[1]);
        w.end_array();
    }
};

}  // namespace ovrane::web

template <> struct ovrane::model::Record<ovrane::web::Baked> {
    using Baked = ovrane::web::Baked;
    static constexpr std::string_view name = "struct Baked";
    static constexpr std::array fields = {
        field<&Baked::w>("w"),
        field<&Baked::h>("h"),
        field<&Baked::px, ovrane::web::PixelPairCodec>("px"),
        field<&Baked::frames>("frames"),
        field<&Baked::fps>("fps"),
        field<&Baked::secs>("secs"),
    };
};
