#pragma once
// Stored field paths ("kind.text", "narration.voice", "music_volume") in the
// words the editor's panels label them with, for messages that name a field.
#include <string>
#include <string_view>

namespace ovrane::app {

// The words for a field of an item ("text", "letter size", "voice"), as the
// inspector labels it; a path the table lacks in its own words, spaced.
std::string item_field_words(std::string_view path);

// The words for a setting of the whole video ("title", "music volume"), as
// the settings panel labels it.
std::string setting_words(std::string_view path);

}  // namespace ovrane::app
