// The ovrane executable: one program that is the editor, the terminal tool,
// the MCP server, the local service and the runner of background exports.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/crash.hpp"
#include "cli/modes.hpp"
#include "cli/search_path.hpp"
#include "cli/subcommands.hpp"
#include "foundation/unicode.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"
#include "windows/editor.hpp"

int main(int argc, char** argv) {
    using namespace ovrane;
    // Runs that paint or serve restart once (as the same process) with the
    // allocator's settings, first of all, before anything is done twice;
    // quick answers (version, help, terminal tools) are not worth a second
    // start. The restarted program decides the same from the same arguments.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (cli::gains_from_allocator_settings(args)) platform::restart_with_allocator_settings(argv);
    // These change process-wide state, so they run before any thread exists.
    // Closed standard streams are filled first, so no file opened later can
    // take their numbers and receive what is meant for the terminal.
    platform::ensure_standard_streams();
    cli::repair_search_path();
    cli::install_crash_reports();
    platform::ignore_write_signals();

    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!foundation::is_valid_utf8(args[i])) {
            fmt::print(stderr, "Error: argument {} isn't valid UTF-8 text.\n", i + 1);
            return 2;
        }
    }
    if (!args.empty() && cli::is_subcommand_word(args[0]))
        return cli::run_subcommand(args[0], std::span<const std::string>(args).subspan(1));
    return cli::run_selected_mode(args, [](const cli::Options& options) {
        return windows::run_editor(app::StartOptions{options.screenshot_target, options.project_path,
                                                     options.shape_word, options.preview_at, options.quality});
    });
}
