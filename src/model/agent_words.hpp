#pragma once
// The words agents (and the editor's word lists) use for an item's entrance,
// emphasis and exit. Each variant has exactly one word; the readers match
// whole words exactly, case-sensitively.
#include <array>
#include <optional>
#include <string_view>

#include "model/options.hpp"

namespace ovrane::model {

std::string_view agent_word(Reveal v);
std::string_view agent_word(Emphasis v);
std::string_view agent_word(Exit v);

// The labels people read for the same choices.
std::string_view agent_label(Reveal v);
std::string_view agent_label(Emphasis v);
std::string_view agent_label(Exit v);

std::optional<Reveal> parse_reveal_word(std::string_view word);
std::optional<Emphasis> parse_emphasis_word(std::string_view word);
std::optional<Exit> parse_exit_word(std::string_view word);

// The order in which entrances are offered to agents: the two entrances that
// suit pictures and anchored items first, then the variants' own order.
inline constexpr std::array<Reveal, variant_count<Reveal>()> kRevealsForAgents = {
    Reveal::Stages,   Reveal::FromAnchor, Reveal::Draw,  Reveal::Typewriter, Reveal::WordByWord, Reveal::Cascade,
    Reveal::Fade,     Reveal::MoveIn,     Reveal::SlideDown, Reveal::FromLeft, Reveal::FromRight, Reveal::ZoomIn,
    Reveal::Pop,      Reveal::Spin,       Reveal::Wipe,  Reveal::Instant,    Reveal::Glide,      Reveal::Carry,
};

}  // namespace ovrane::model
