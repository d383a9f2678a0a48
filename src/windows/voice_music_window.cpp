#include "windows/voice_music_window.hpp"

namespace ovrane::windows {

void voice_music_window(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
