#include "web/card_size.hpp"

#include <optional>

#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::web {

std::expected<float, std::string> rendered_card_height(const model::Element& element) {
    const std::optional<CardRequest> request = make_card_request(element.id, element.kind, element.color);
    if (!request) return std::unexpected(std::string("Not a card."));
    return measure_card_height(*request);
}

model::CardHeightFn rendered_card_sizer() {
    return [](const model::Element& element) -> std::optional<float> {
        const std::optional<CardRequest> request = make_card_request(element.id, element.kind, element.color);
        if (!request) return std::nullopt;
        // A cached card needs no browser; an uncached one without a browser
        // keeps its estimate rather than failing the layout.
        if (!find_browser() && !read_card_cache(request->key)) return std::nullopt;
        auto height = rendered_card_height(element);
        if (!height) return std::nullopt;
        return *height;
    };
}

}  // namespace ovrane::web
