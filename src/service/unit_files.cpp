/*
 * Builds the names, paths and text that a login service manager needs to run the program with
 * `serve`; it only returns them, and writing files or starting the service is left to the caller.
 * The paths build on each other: the unit name gives the unit path, and that gives the link path,
 * so a missing home folder passes through both as an empty result. Both text builders take the
 * program and the log path as raw text and escape them for their own format, so callers must not
 * escape them first.
 */
#include "service/unit_files.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "cards/body.hpp"
#include "foundation/data_dir.hpp"

namespace ovrane::service {

namespace {

bool has_control_character(std::string_view text) {
    // Read as unsigned, since with a signed char the bytes of UTF-8 letters past ASCII would be
    // negative and count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Percent signs start specifiers in every unit setting.
std::string escape_specifiers(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

// One command-line word of ExecStart: in double quotes, with backslashes and
// quotes escaped, "$" doubled so no variable is substituted, and "%"
// doubled so no specifier is expanded.
std::string exec_word(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // For example, a"b comes out as "a\"b", so the inner quote doesn't end the word early.
        if (c == '\\' || c == '"') out += '\\';
        if (c == '$' || c == '%') out += c;
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string service_unit_name() { return std::string(kAgentLabel) + ".service"; }

std::optional<std::filesystem::path> service_unit_path() {
    std::filesystem::path config;
    // An empty or relative value counts as unset, and the folder under home is used instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && std::filesystem::path(xdg).is_absolute()) {
        config = xdg;
    } else {
        const auto home = foundation::current_data_dir_places().home;
        if (!home) return std::nullopt;
        config = *home / ".config";
    }
    return config / "systemd" / "user" / service_unit_name();
}

std::optional<std::filesystem::path> service_wants_link_path() {
    const auto unit = service_unit_path();
    if (!unit) return std::nullopt;
    return unit->parent_path() / "default.target.wants" / service_unit_name();
}

std::expected<std::string, std::string> service_unit_text(std::string_view program, std::string_view log) {
    // Checked before any text is built: a line feed in the path would end the ExecStart line and
    // turn the rest into a setting of its own.
    if (has_control_character(program))
        return std::unexpected(std::string(
            "Ovrane's own path holds a control character, which a service unit can't hold. Move Ovrane to a "
            "folder with a plain name and try again."));
    // Unlike the program, the log path is written without quotes, so a space at its end would be
    // lost.
    if (has_control_character(log) || log.ends_with(' '))
        return std::unexpected(std::string(
            "The path of Ovrane's logs folder can't be written into a service unit. Use a home folder with a "
            "plain name and try again."));
    return fmt::format(
        "[Unit]\n"
        "Description=Ovrane service for AI agents\n"
        "\n"
        "[Service]\n"
        "Type=simple\n"
        "ExecStart={} serve\n"
        "Restart=on-failure\n"
        "KillMode=process\n"
        "StandardOutput=null\n"
        "StandardError=append:{}\n"
        "\n"
        "[Install]\n"
        "WantedBy=default.target\n",
        exec_word(program), escape_specifiers(log));
}

std::string launch_agent_plist_text(std::string_view program, std::string_view log) {
    // Escaped because a path with & or < would otherwise break the XML. SuccessfulExit false under
    // KeepAlive matches the unit's Restart=on-failure: a clean exit stays stopped.
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "<key>Label</key><string>{}</string>\n"
        "<key>ProgramArguments</key><array><string>{}</string><string>serve</string></array>\n"
        "<key>RunAtLoad</key><true/>\n"
        "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>\n"
        "<key>StandardErrorPath</key><string>{}</string>\n"
        "</dict></plist>\n",
        kAgentLabel, cards::escape_html(program), cards::escape_html(log));
}

}  // namespace ovrane::service
