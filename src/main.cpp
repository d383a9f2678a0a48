// The ovrane executable. Start-up, subcommands and the run modes are added as
// their modules land; until then it answers --version and --help only.
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kVersion = "0.0.45";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("Ovrane %s\n", kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::printf("Ovrane %s: whiteboard-style explainer videos.\n"
                        "Usage: ovrane [-h|--help] [-V|--version]\n",
                        kVersion);
            return 0;
        }
    }
    std::fprintf(stderr, "Ovrane %s: the editor and the export modes are not part of this build yet.\n", kVersion);
    return 1;
}
