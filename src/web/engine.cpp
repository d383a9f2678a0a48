/*
 * Starts the card browser, ends it, and cleans up after earlier runs that could not do so
 * themselves. A start first clears leftovers, then launches the browser on a new profile folder,
 * and a detached thread passes the DevTools address from the browser's error output back through a
 * channel. Once the socket is connected and the card page is open, a run record ties together the
 * browser's process id, this program's id and the profile folder. Shutdown deletes the record and
 * the folder; if it never runs, a later start finds the record, sees that its owner is gone and
 * does the same work.
 */
#include "web/engine.hpp"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

#include "foundation/data_dir.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "web/browser.hpp"

namespace ovrane::web {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Cards were laid out against DejaVu, the generic families fontconfig gave
// before fonts for other scripts were installed; Noto, which those bring, is
// taller and pushes big numbers and quote marks out of their boxes. The
// browser gets the system's configuration with DejaVu first for the generic
// families, so cards keep their look and characters DejaVu lacks still come
// from the other fonts.
void prefer_dejavu_for_generic_families(platform::Command& command, const fs::path& profile) {
    // A variable that is set but empty counts as unset, and the usual system file is used.
    const char* own = std::getenv("FONTCONFIG_FILE");
    const std::string system = own && *own ? own : "/etc/fonts/fonts.conf";
    // The path becomes text inside an XML element, where a bare ampersand or angle bracket in a
    // folder name would make the whole configuration malformed.
    std::string escaped;
    for (char c : system) {
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else escaped += c;
    }
    const std::string conf =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">" + escaped + "</include>\n"
        "  <alias binding=\"same\"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer>"
        "</alias>\n"
        "  <alias binding=\"same\"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>\n"
        "  <alias binding=\"same\"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer>"
        "</alias>\n</fontconfig>\n";
    // The file lives in the profile folder, so that folder must exist before this call, and the
    // file disappears together with it.
    const fs::path file = profile / "fonts.conf";
    // Without the file the browser simply uses the system's choice.
    if (platform::write_file_atomic(file, conf)) command.set_env("FONTCONFIG_FILE", file.string());
}

constexpr std::string_view kMissingLibraryMarker = "error while loading shared libraries: ";
// This limit covers both sending the close command and waiting for the exit, so at 50 ms a poll
// there are about 30 polls at most.
constexpr std::chrono::milliseconds kCloseGrace{1500};
constexpr std::chrono::milliseconds kClosePoll{50};
constexpr std::chrono::milliseconds kRemovePause{200};
// Each failed try is followed by a 200 ms pause, so five failures add one second to a shutdown.
constexpr int kRemoveTries = 5;
// ps and kill answer at once; the limit only guards against a stuck system.
constexpr std::chrono::milliseconds kHelperLimit{10000};

void remove_tree_quietly(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// An id of a run record: a non-negative integer, only its low 32 bits.
std::optional<std::uint32_t> record_number(const json* value) {
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    // For example, 4294967301 is 2^32 + 5 and comes out as 5.
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

// Thrown from the parse callback to abandon the parse. It is not a json::exception, so
// read_run_record needs a separate catch for it.
struct RepeatedKey {};

// Callers must tell nothing from an empty string: nothing means the helper could not be run
// properly, an empty string means it ran and printed nothing. clear_stale_browsers rests on that
// difference.
std::optional<std::string> run_helper(std::string program, std::vector<std::string> args) {
    platform::Command command;
    command.program = std::move(program);
    command.args = std::move(args);
    platform::RunOptions options;
    options.timeout = kHelperLimit;
    auto output = platform::run(command, options);
    if (!output) return std::nullopt;
    return std::move(output->out);
}

bool all_digits(std::string_view text) {
    // Without this check an empty part would pass the loop, and a name such as "profile--5" would
    // count as a profile folder.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Ends the browser and every process below it (a wrapper script's browser),
// unless it has already been reaped.
void kill_browser_tree(platform::Child& child) {
    if (child.status() || child.id() <= 0) return;
    // The list has to be taken before the kill. Once the browser is dead its children get another
    // parent and can no longer be found below it.
    std::vector<pid_t> below = descendant_processes(child.id());
    child.kill(SIGKILL);
    for (pid_t pid : below) ::kill(pid, SIGKILL);
}

// Named after the browser's process id, so shutdown can work out the path again from the child
// alone.
fs::path run_record_path(pid_t browser) { return card_engine_run_dir() / (std::to_string(browser) + ".json"); }

// Process 4321 gets a name like "profile-4321-1700000000000000000". is_profile_folder accepts
// exactly this shape, so a change to one needs the same change in the other, or stale folders will
// no longer be removed. A clock set before 1970 gives a stamp of 0.
fs::path new_profile_dir() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    unsigned long long stamp = nanos > 0 ? static_cast<unsigned long long>(nanos) : 0;
    return card_engine_profile_area() /
           ("profile-" + std::to_string(::getpid()) + "-" + std::to_string(stamp));
}

}  // namespace

std::optional<BrowserStderrLine> parse_browser_stderr_line(std::string_view line) {
    if (std::size_t at = line.find("ws://"); at != std::string_view::npos)
        return DevToolsAddress{std::string(foundation::trim_white_space(line.substr(at)))};
    if (std::size_t at = line.find(kMissingLibraryMarker); at != std::string_view::npos) {
        std::string_view rest = line.substr(at + kMissingLibraryMarker.size());
        // If the marker occurs again in the line, the text is cut before it. When it does not,
        // find answers npos and substr keeps everything.
        rest = rest.substr(0, rest.find(kMissingLibraryMarker));
        // The loader puts a colon after the name, so "libnss3.so: cannot open shared object file"
        // leaves "libnss3.so".
        rest = rest.substr(0, rest.find(':'));
        return MissingLibrary{std::string(foundation::trim_white_space(rest))};
    }
    return std::nullopt;
}

// Runs on a detached thread, so it owns the pipe and the sender instead of borrowing them from
// start. It keeps reading after the address has been found, because a browser whose error output
// nobody drains would block once the pipe is full.
void read_browser_stderr(platform::Fd pipe, platform::Sender<BrowserStderrLine> results) {
    std::string pending;
    std::array<char, 8192> buffer{};
    // Answers false when the thread should end (a line that is not UTF-8).
    auto handle_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!foundation::is_valid_utf8(line)) return false;
        if (auto found = parse_browser_stderr_line(line)) results.send(std::move(*found));  // nobody listening: fine
        return true;
    };
    for (;;) {
        auto got = platform::read_some(pipe.get(), std::span<char>(buffer));
        if (!got || *got == 0) break;
        // A read may end in the middle of a line. After "ab\ncd" the line "ab" is handled and "cd"
        // stays in pending until the next read completes it.
        pending.append(buffer.data(), *got);
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            if (!handle_line(std::string_view(pending).substr(start, end - start))) return;
        // Erased only after the loop, since the lines handed out above are views into this string.
        pending.erase(0, start);
    }
    // Output that ends without a newline still counts as a last line, as when a browser quits
    // right after its only message.
    if (!pending.empty()) handle_line(pending);
}

// read_run_record looks for these same three key names, so both have to change together.
std::string run_record_json(const BrowserRunRecord& record) {
    return compact_json({{"browser", record.browser}, {"owner", record.owner}, {"profile", record.profile}});
}

// Answers nothing when the text is not valid JSON or when an object names a key twice. Otherwise
// each field is judged separately, and one that is absent or of the wrong type is simply left
// empty, so callers must check every field they use.
std::optional<RunRecordFields> read_run_record(std::string_view text) {
    // One set of seen keys for each object still open, innermost last. The same key may therefore
    // appear in an outer and an inner object, but {"owner":1,"owner":2} is refused, where the
    // parser alone would quietly keep a single value.
    std::vector<std::set<std::string>> open_objects;
    auto refuse_repeats = [&open_objects](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open_objects.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == json::parse_event_t::key && !open_objects.empty()) {
            if (!open_objects.back().insert(parsed.get<std::string>()).second) throw RepeatedKey{};
        }
        return true;
    };
    json record;
    try {
        record = json::parse(text, refuse_repeats);
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const RepeatedKey&) {
        return std::nullopt;
    }

    const json* browser = nullptr;
    const json* owner = nullptr;
    const json* profile = nullptr;
    if (record.is_object()) {
        auto at = [&record](const char* key) -> const json* {
            auto it = record.find(key);
            return it == record.end() ? nullptr : &*it;
        };
        browser = at("browser");
        owner = at("owner");
        profile = at("profile");
    } else if (record.is_array()) {
        // An array is read by position: [12, 7, "/p"] means browser 12, owner 7 and profile "/p".
        // Shorter arrays leave the later fields empty.
        if (record.size() > 0) browser = &record[0];
        if (record.size() > 1) owner = &record[1];
        if (record.size() > 2) profile = &record[2];
    }
    RunRecordFields fields;
    fields.browser = record_number(browser);
    fields.owner = record_number(owner);
    if (profile && profile->is_string()) fields.profile = profile->get<std::string>();
    return fields;
}

// Port 0 lets the browser choose a free debugging port, which is why start has to read the address
// from its error output. The proxy, bypass and resolver switches keep pages off the network at
// process level: traffic is sent to a fixed loopback port, loopback itself gets no exception, and
// host names do not resolve. This comes on top of the refusal of paused requests in the DevTools
// session.
std::vector<std::string> browser_arguments(const fs::path& profile_dir, bool as_root) {
    std::vector<std::string> args = {
        "--headless=new",
        "--remote-debugging-port=0",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-gpu",
        "--hide-scrollbars",
        "--mute-audio",
        "--disable-extensions",
        "--disable-background-networking",
        "--disable-sync",
        "--disable-component-update",
        "--disable-default-apps",
        "--disable-features=Translate,MediaRouter,OptimizationHints",
        "--force-color-profile=srgb",
        "--font-render-hinting=none",
        "--proxy-server=127.0.0.1:9",
        "--proxy-bypass-list=<-loopback>",
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--user-data-dir=" + profile_dir.string(),
    };
    // Chromium refuses to start as root while its sandbox is on.
    if (as_root) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    return args;
}

fs::path card_engine_profile_area() { return foundation::app_data_dir() / "web"; }

// Accepts only a direct child of the area, written in its normal form and named as new_profile_dir
// names it. The comparison is purely on the text of the paths and does not touch the disk, so
// "area/x/../profile-1-2" is refused although it would lead to a valid place.
bool is_profile_folder(const fs::path& path, const fs::path& area) {
    if (!path.is_absolute() || path != path.lexically_normal()) return false;
    if (path.parent_path() != area.lexically_normal()) return false;
    const std::string file_name = path.filename().string();
    std::string_view name = file_name;
    if (!name.starts_with("profile-")) return false;
    name.remove_prefix(8);
    // Splits at the first dash, and the rest must be digits only. "profile-12-34" passes, while
    // "profile-12-34-5" fails because "34-5" holds another dash.
    std::size_t dash = name.find('-');
    return dash != std::string_view::npos && all_digits(name.substr(0, dash)) && all_digits(name.substr(dash + 1));
}

// Reads the parent of every process from /proc into a map, then walks it breadth first from the
// root. The root itself is not in the answer. On systems other than Linux the answer is empty, so
// callers then end only the browser process itself.
std::vector<pid_t> descendant_processes(pid_t root) {
    std::vector<pid_t> found;
#ifdef __linux__
    std::multimap<pid_t, pid_t> children;  // parent -> child
    std::error_code error;
    for (fs::directory_iterator it("/proc", error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!all_digits(name)) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        // A process can end between the listing and this read; it is then skipped.
        if (!std::getline(stat, line)) continue;
        // "pid (command) state ppid ...": the command may hold spaces and
        // parentheses, so read after the last ')'.
        std::size_t close = line.rfind(')');
        // After the last ')' come a space, the state letter and another space, so the parent id
        // starts at close + 4. In "7 (a b) S 3 1" the ')' is at 6, the space at 9 and the parent
        // id 3 at 10.
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        std::size_t ppid_start = line.find(' ', close + 3);
        if (ppid_start == std::string::npos) continue;
        pid_t parent = static_cast<pid_t>(std::atol(line.c_str() + ppid_start + 1));
        children.emplace(parent, static_cast<pid_t>(std::atol(name.c_str())));
    }
    std::vector<pid_t> queue = {root};
    // The queue grows while it is walked, hence an index and not an iterator, which push_back
    // could invalidate. Visited ids are not remembered, so the size limit is also what ends the
    // walk should the ids ever form a loop.
    for (std::size_t i = 0; i < queue.size() && queue.size() < 4096; ++i) {
        auto [first, last] = children.equal_range(queue[i]);
        for (auto it = first; it != last; ++it) {
            queue.push_back(it->second);
            found.push_back(it->second);
        }
    }
#else
    (void)root;
#endif
    return found;
}

// For each record whose owner is gone, ends the browser if it is still the same one, then removes
// its profile folder and finally the record. A run folder that cannot be listed, as before the
// first run, means there is nothing to do. Records that cannot be read or parsed stay where they
// are.
void clear_stale_browsers(const fs::path& run_dir, const fs::path& area) {
    std::error_code error;
    fs::directory_iterator listing(run_dir, error);
    if (error) return;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) return;
        const fs::path record_file = listing->path();
        auto text = platform::read_file(record_file);
        if (!text) continue;
        std::optional<RunRecordFields> record = read_run_record(*text);
        if (!record) continue;
        std::optional<std::uint32_t> owner = record->owner;
        // Without a usable owner id there is nobody to ask ps about, so the record is left alone.
        if (!owner || *owner == 0) continue;

        // Anything at all from ps means the owner still runs (or that ps
        // could not tell): such a record is never touched.
        auto owner_listing = run_helper("ps", {"-p", std::to_string(*owner), "-o", "pid="});
        if (!owner_listing || !owner_listing->empty()) continue;

        // A missing browser id becomes 0, which skips the kill below but still lets the profile
        // folder be removed.
        std::uint32_t browser = record->browser.value_or(0);
        std::string profile = record->profile.value_or("");

        // Whatever a record says, only one of our own profile folders is
        // looked for in command lines and removed: a damaged or planted
        // record must not make this delete other folders or kill processes
        // whose command lines merely contain some short path.
        if (!profile.empty() && is_profile_folder(fs::path(profile), area)) {
            if (browser != 0) {
                std::string id = std::to_string(browser);
                std::vector<pid_t> below = descendant_processes(static_cast<pid_t>(browser));
                // Process ids are reused, so the number alone proves nothing; the process is
                // killed only if its command line names this profile. The -ww option keeps ps from
                // cutting a long command line short, which could hide the path.
                std::string command_line = run_helper("ps", {"-ww", "-p", id, "-o", "command="}).value_or("");
                if (command_line.find(profile) != std::string::npos) {
                    std::vector<std::string> args = {"-9", id};
                    for (pid_t pid : below) args.push_back(std::to_string(pid));
                    run_helper("kill", std::move(args));
                }
            }
            remove_tree_quietly(fs::path(profile));
        }
        // Also reached when the profile was refused above, so a damaged record with a dead owner
        // is dropped instead of being examined at every start.
        std::error_code ignored;
        fs::remove(record_file, ignored);
    }
}

// Cleans up a start that failed while the child was not yet part of a CardEngine. The process is
// ended and reaped before its folder is removed, since a running browser would go on writing
// there. The message comes back as the error, so callers can return the result directly.
std::unexpected<std::string> kill_browser(const fs::path& profile_dir, platform::Child& child, std::string message) {
    kill_browser_tree(child);
    child.close_stdin();
    if (!child.status() && child.id() > 0) (void)child.wait();
    remove_tree_quietly(profile_dir);
    child.std_out.reset();
    child.std_err.reset();
    return std::unexpected(std::move(message));
}

// Once the browser has been spawned, every failure must end it: through kill_browser while child
// is a local variable, and through shutdown after the engine has taken it over.
std::expected<CardEngine, std::string> CardEngine::start(const EngineStartOptions& options) {
    std::optional<fs::path> program = find_browser();
    if (!program)
        return std::unexpected(std::string(
            "Cards need a browser engine. Install Chrome, Edge or Chromium, or let Ovrane download its own "
            "(about 110 MB, once)."));

    const fs::path area = card_engine_profile_area();
    clear_stale_browsers(card_engine_run_dir(), area);

    const fs::path profile = new_profile_dir();
    std::error_code made;
    fs::create_directories(profile, made);
    if (made) return std::unexpected(foundation::path_error_text(profile, made));

    platform::Command command;
    command.program = program->string();
    command.args = browser_arguments(profile, ::geteuid() == 0);
    prefer_dejavu_for_generic_families(command, profile);
    command.std_in = platform::StdioNull{};
    command.std_out = platform::StdioNull{};
    command.std_err = platform::StdioPipe{};
    // The browser and every process it starts go when this program goes,
    // however it ends; a browser left behind holds half a gigabyte.
    command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
    auto spawned = platform::spawn(command);
    if (!spawned) return std::unexpected("Couldn't start the card engine: " + spawned.error());
    platform::Child child = std::move(*spawned);

    auto channel = platform::Channel<BrowserStderrLine>::unbounded();
    try {
        // The thread takes the error pipe with it and is detached because it goes on reading long
        // after this function has returned.
        std::thread(read_browser_stderr, std::move(child.std_err), std::move(channel.sender)).detach();
    } catch (const std::system_error& failure) {
        return kill_browser(profile, child,
                            "Couldn't start the card engine: " + foundation::io_error_text(failure));
    }

    // Only the first recognised line counts: a missing library ends the start, an address lets it
    // go on.
    auto first = channel.receiver.receive_timeout(options.address_wait);
    if (!first) return kill_browser(profile, child, "The card engine didn't start.");
    if (auto* missing = std::get_if<MissingLibrary>(&*first))
        return kill_browser(profile, child,
                            "The card engine needs " + missing->name +
                                ", which this computer doesn't have. Installing Chrome or Chromium from your "
                                "software centre brings everything it needs.");
    const std::string url = std::get<DevToolsAddress>(*first).url;

    // Connecting gets a fresh call_timeout, independent of how much of address_wait was used.
    auto connected = websocket_connect(url, DeadlineClock::now() + options.call_timeout);
    if (!connected) {
        // A failure in the handshake stage means something answered at the address but did not
        // complete the WebSocket opening, so the message says "talk to" and not "reach".
        const bool reached = connected.error().stage == WebSocketConnectError::Stage::Handshake;
        return kill_browser(profile, child,
                            (reached ? "Couldn't talk to the card engine: " : "Couldn't reach the card engine: ") +
                                connected.error().text);
    }

    CardEngine engine;
    engine.socket = std::move(*connected);
    engine.browser_process = std::move(child);
    engine.profile_dir = profile;
    engine.last_use = std::chrono::steady_clock::now();
    engine.call_timeout = options.call_timeout;

    if (auto page = open_card_page(engine); !page) {
        std::string message = std::move(page.error());
        shutdown(std::move(engine));
        return std::unexpected(std::move(message));
    }

    // A record whose path is not UTF-8 could not be read back as the same
    // path, so none is written; the engine runs without one.
    const std::string profile_text = profile.string();
    // compact_json replaces bytes that are not UTF-8, so the record would name a different folder
    // from the real one.
    if (foundation::is_valid_utf8(profile_text)) {
        std::error_code ignored;
        fs::create_directories(card_engine_run_dir(), ignored);
        BrowserRunRecord record{static_cast<std::uint32_t>(engine.browser_process.id()),
                                static_cast<std::uint32_t>(::getpid()), profile_text};
        (void)platform::write_file_atomic(run_record_path(engine.browser_process.id()), run_record_json(record));
    }
    return engine;
}

// Takes the engine by value, so the caller gives it up for good. It also works without a socket:
// the send then fails at once, its result is ignored, and the browser is ended by force after the
// grace period.
void CardEngine::shutdown(CardEngine engine) {
    platform::Child& child = engine.browser_process;
    // One end time for both steps: if sending the close command takes 1000 ms, the browser has 500
    // ms left to exit.
    const auto grace_end = DeadlineClock::now() + kCloseGrace;
    (void)engine.send_until({{"method", "Browser.close"}, {"params", json::object()}}, false, grace_end);

    if (child.id() > 0) {
        while (!child.status() && !child.try_wait() && DeadlineClock::now() < grace_end)
            std::this_thread::sleep_for(kClosePoll);  // resumes after signals on its own
        kill_browser_tree(child);
        child.close_stdin();
        if (!child.status()) (void)child.wait();

        // The record goes only after the browser has ended. If this program dies before that, the
        // record is still there to lead a later start to the leftovers.
        std::error_code ignored;
        fs::remove(run_record_path(child.id()), ignored);
    }

    if (!engine.profile_dir.empty()) {
        for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
            std::error_code failed;
            fs::remove_all(engine.profile_dir, failed);
            std::error_code missing;
            // An error does not matter if the folder is gone anyway. Otherwise another try
            // follows, since processes that are just ending may still have been adding files
            // during the removal.
            if (!failed || !fs::exists(engine.profile_dir, missing)) break;
            std::this_thread::sleep_for(kRemovePause);
        }
    }
    engine.socket.reset();
}

platform::Guarded<std::optional<CardEngine>>& CardEngineSlot::get() const {
    // Created on first use and never destroyed, so code that runs late in the program's exit can
    // still lock it. In turn, no destructor ends an engine left inside; shutdown has to be called
    // for that.
    static auto* slot = new platform::Guarded<std::optional<CardEngine>>();
    return *slot;
}

}  // namespace ovrane::web
