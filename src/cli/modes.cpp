#include "cli/modes.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/headless.hpp"
#include "cli/help.hpp"
#include "cli/mcp_mode.hpp"
#include "cli/options.hpp"
#include "cli/subcommands.hpp"
#include "icon/icon.hpp"
#include "mcp/service_port.hpp"

namespace ovrane::cli {

bool gains_from_allocator_settings(std::span<const std::string> args) {
    // The service's own process; "service start" spawns it as "serve", and
    // that start makes this decision for itself.
    if (!args.empty() && is_subcommand_word(args[0])) return args[0] == "serve";
    // Every run mode, the MCP server over stdio included: it lives as long
    // as the agent's session and renders stills and previews in this process.
    return std::holds_alternative<Options>(read_options(args));
}

int run_selected_mode(std::span<const std::string> args, const EditorLauncher& editor) {
    OptionsOutcome outcome = read_options(args);
    if (std::holds_alternative<ShowHelp>(outcome)) {
        fmt::print(stdout, "{}", help_text(mcp::get_service_port()));
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(outcome)) {
        fmt::print(stdout, "{}", version_text());
        return 0;
    }
    if (const auto* icons = std::get_if<WriteIcons>(&outcome)) {
        if (auto written = icon::write_icon_files(icons->folder); !written) {
            fmt::print(stderr, "{}\n", written.error());
            return 1;
        }
        return 0;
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
    if (!editor) {
        fmt::print(stderr, "Error: this program was built without the editor window.\n");
        return 1;
    }
    return editor(options);
}

}  // namespace ovrane::cli
