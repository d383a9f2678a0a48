#pragma once
// Font families in painting contexts: building a context with the families a
// project uses, and the process-wide registry of the family names that some
// context of this process has installed, which painting consults before it
// asks for a named family.
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "paint/context.hpp"
#include "platform/guarded.hpp"

namespace ovrane::fonts {

using FontNames = std::set<std::string, std::less<>>;

// The process-wide registry: created empty on first use, never emptied or
// freed (detached threads may outlive main). It only grows. A writer that
// fails inside the lock marks it broken; from then on lookups answer false
// and additions are dropped, so named text falls back to the default family.
struct FontRegistry {
    platform::GuardedShared<FontNames>& get() const;
    platform::GuardedShared<FontNames>& operator*() const { return get(); }
    platform::GuardedShared<FontNames>* operator->() const { return &get(); }
};
inline constexpr FontRegistry FONT_REGISTRY{};

// A new painting context with the named families installed, each falling
// back to the default proportional fonts, one empty pass already run, and
// the installed names entered into the registry. Built-in names, families
// without a readable file and files that are no sfnt font are left out.
std::shared_ptr<paint::PaintContext> new_font_context(std::span<const std::string> families);

// Whether some context of this process has the family installed.
bool is_font_registered(std::string_view family);

}  // namespace ovrane::fonts
