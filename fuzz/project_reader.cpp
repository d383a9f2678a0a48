// Feeds arbitrary bytes to the project file reader. Beyond not crashing, a
// project it accepts must save (or be refused with a message) and the saved
// text must read back as the same project: otherwise opening and saving a
// file would change or lose its content.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "model/project_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ovrane::model;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = parse_project_json(text);
    if (!project) {
        (void)project.error().display();
        return 0;
    }
    auto saved = project_save_text(*project);
    if (!saved) return 0;
    auto again = parse_project_json(*saved);
    if (!again) {
        std::fprintf(stderr, "saved text does not read back: %s\n%s\n", again.error().display().c_str(), saved->c_str());
        std::abort();
    }
    if (!(*again == *project)) {
        std::fprintf(stderr, "saved text reads back as another project:\n%s\n", saved->c_str());
        std::abort();
    }
    // The compact form (autosaves, hand-off files) is read by the same reader.
    auto compact = parse_project_json(write_project_compact(*project));
    if (!compact || !(*compact == *project)) {
        std::fprintf(stderr, "compact text does not read back as the same project\n");
        std::abort();
    }
    return 0;
}
