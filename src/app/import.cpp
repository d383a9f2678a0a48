#include "app/import.hpp"

#include <algorithm>
#include <utility>

#include "app/engine_tasks.hpp"
#include "app/history.hpp"
#include "foundation/unicode.hpp"
#include "scene/decode_picture.hpp"
#include "stages/stage_images.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

float vector_frame_rate(float frames, float duration) {
    return frames > 0.0f && duration > 0.0f ? frames / duration : 30.0f;
}

void import_picture_file(EditorApp& app, gui::Ui& ui, const fs::path& path, std::optional<model::Pair> position) {
    if (thorvg::is_vector_picture(path)) return import_vector_file(app, ui, path, position);
    // Decoding caps the picture at 2048 pixels on its larger side.
    std::optional<scene::DecodedPicture> picture = scene::decode_picture_file(path);
    if (!picture || picture->width == 0 || picture->height == 0) {
        return set_status(app, ui, "That picture couldn't be opened.");
    }
    const std::string key = foundation::utf8_lossy(path.native());
    const float s = PICTURE_ITEM_SIDE / float(std::max(picture->width, picture->height));
    const model::ImageKind kind{key, float(picture->width) * s, float(picture->height) * s};
    // A changed file under a known path shows its new content: the cached
    // texture and its stage images are replaced.
    if (app.gui) stages::make_stage_images(app.textures.pictures, *app.gui, key, picture, true);
    insert_element(app, kind, position);
}

void import_vector_file(EditorApp& app, gui::Ui& ui, const fs::path& path, std::optional<model::Pair> position) {
    if (!thorvg::thorvg_version()) {
        app.queued_vector = std::pair{path, position};
        start_thorvg_install(app);
        return;
    }
    const std::optional<thorvg::VectorPictureInfo> info = thorvg::probe_vector_picture(path);
    if (!info || !(info->width > 0.0f) || !(info->height > 0.0f)) {
        return set_status(app, ui, "ThorVG couldn't open that SVG or Lottie file.");
    }
    const float s = VECTOR_ITEM_SIDE / std::max(info->width, info->height);
    const std::string named = foundation::utf8_lossy(path.native());
    insert_element(app,
                   model::VectorKind{named, info->width * s, info->height * s, info->frames,
                                     vector_frame_rate(info->frames, info->duration)},
                   position);
    // Added all the same, and drawn without what it can't have: said as the
    // other doors say it.
    const auto left_out = thorvg::references_left_out(path);
    if (!left_out.empty()) set_status(app, ui, thorvg::left_out_note(named, left_out.front()));
}

}  // namespace ovrane::app
