#include "cli/modes.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/headless.hpp"
#include "cli/help.hpp"
#include "cli/mcp_mode.hpp"
#include "cli/options.hpp"
#include "mcp/service_port.hpp"

namespace ovrane::cli {

int run_selected_mode(std::span<const std::string> args) {
    OptionsOutcome outcome = read_options(args);
    if (std::holds_alternative<ShowHelp>(outcome)) {
        fmt::print(stdout, "{}", help_text(mcp::get_service_port()));
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(outcome)) {
        fmt::print(stdout, "{}", version_text());
        return 0;
    }
    if (std::holds_alternative<WriteIcons>(outcome)) {
        fmt::print(stderr, "This build of Ovrane can't write icon files yet.\n");
        return 1;
    }
    const Options& options = std::get<Options>(outcome);
    switch (select_mode(options)) {
        case Mode::Mcp:
            return run_mcp_server(options.project_path);
        case Mode::Still:
            return run_still_mode(options.project_path, *options.still_target, options.shape_word,
                                  options.preview_at, options.quality);
        case Mode::Export:
            return export_headless(options.project_path, *options.export_target, options.quality.value_or(1080),
                                   options.shape_word, options.job_id);
        case Mode::Editor:
            break;
    }
    fmt::print(stderr, "This build of Ovrane has no editor window yet; use --export or --still to render a project.\n");
    return 1;
}

}  // namespace ovrane::cli
