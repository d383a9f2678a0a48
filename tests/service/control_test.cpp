// Service control through the real command line. systemd's user manager
// does not run here, so a fake `systemctl` first on PATH logs what it is
// asked and starts or stops the service as the manager would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "cli/entry_support.hpp"
#include "platform/fd.hpp"
#include "service/unit_files.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

namespace fs = std::filesystem;

std::uint16_t free_port() {
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Starts the program named in the unit's environment on "start" and
// "enable --now", stops it on "stop" the way the manager does (a signal to
// the main process, which the fake remembers by its pid file), and keeps
// whether the unit is enabled, as the real one does, by a link in
// default.target.wants. With FAKE_SYSTEMCTL_NO_MANAGER set it answers as
// systemctl does on a machine without a user service manager; with
// FAKE_SYSTEMCTL_START_FAILS set, "enable --now" enables the unit and then
// fails to start it, as the real one does for a unit whose program won't run.
constexpr const char* kFakeSystemctl = R"SH(#!/bin/sh
echo "$*" >> "$FAKE_SYSTEMCTL_LOG"
if [ -n "$FAKE_SYSTEMCTL_NO_MANAGER" ]; then
  echo "Failed to connect to bus: No medium found" >&2
  exit 1
fi
units="$XDG_CONFIG_HOME/systemd/user"
unit="$units/com.quendrel.ovrane.service"
link="$units/default.target.wants/com.quendrel.ovrane.service"
case "$*" in
  "--user enable --now "*|"--user start "*|"--user restart "*)
    case "$*" in *enable*)
      touch "$FAKE_SYSTEMCTL_PID.enabled"
      mkdir -p "$units/default.target.wants" && ln -sf "$unit" "$link" ;;
    esac
    if [ -n "$FAKE_SYSTEMCTL_START_FAILS" ]; then
      echo "Job for com.quendrel.ovrane.service failed because the control process exited with error code." >&2
      exit 1
    fi
    setsid "$FAKE_SYSTEMCTL_PROGRAM" serve </dev/null >/dev/null 2>>"$FAKE_SYSTEMCTL_SERVICE_LOG" &
    echo $! > "$FAKE_SYSTEMCTL_PID" ;;
  "--user stop "*|"--user disable "*)
    case "$*" in *disable*) rm -f "$FAKE_SYSTEMCTL_PID.enabled" "$link" ;; esac
    [ -f "$FAKE_SYSTEMCTL_PID" ] && kill "$(cat "$FAKE_SYSTEMCTL_PID")" 2>/dev/null
    rm -f "$FAKE_SYSTEMCTL_PID" ;;
  "--user is-enabled "*)
    if [ -f "$FAKE_SYSTEMCTL_PID.enabled" ]; then echo enabled; exit 0; fi
    echo disabled; exit 1 ;;
esac
exit 0
)SH";

class FakeSystemctlControl : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::scratch_dir("fake systemctl");
        test_support::spit(dir / "bin" / "systemctl", kFakeSystemctl);
        fs::permissions(dir / "bin" / "systemctl", fs::perms::owner_all);
        // The service's health answer runs "ffmpeg -version"; a quick fake
        // keeps the two-second health probes of start and status well inside
        // their limit on a busy machine.
        test_support::spit(dir / "bin" / "ffmpeg", "#!/bin/sh\nexit 0\n");
        fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
        // The program's own path, as the unit will name it, holds blanks,
        // "%" and "&".
        program = dir / "my apps & 100% tools" / "ovrane";
        fs::create_directories(program.parent_path());
        fs::create_symlink(test::ovrane_binary(), program);
        port = free_port();
        const char* path = std::getenv("PATH");
        env = {{"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
               {"OVRANE_PORT", std::to_string(port)},
               {"APPIMAGE", program.string()},
               {"FAKE_SYSTEMCTL_LOG", (dir / "systemctl.log").string()},
               {"FAKE_SYSTEMCTL_PROGRAM", program.string()},
               {"FAKE_SYSTEMCTL_SERVICE_LOG", (dir / "serve.log").string()},
               {"FAKE_SYSTEMCTL_PID", (dir / "serve.pid").string()}};
    }
    void TearDown() override {
        // Whatever happened, leave no service running.
        run({"service", "stop"});
    }

    test::EntryRun run(std::vector<std::string> args) { return test::run_ovrane(std::move(args), env); }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port) + "/mcp"; }
    std::string systemctl_log() const { return test_support::slurp(dir / "systemctl.log"); }

    fs::path dir, program;
    std::uint16_t port = 0;
    std::vector<platform::EnvEdit> env;
};

TEST_F(FakeSystemctlControl, InstallStatusStopStartRestartUninstall) {
    const fs::path unit = fs::path(std::getenv("XDG_CONFIG_HOME")) / "systemd" / "user" / service_unit_name();

    auto status = run({"service"});
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.out, "Not running. Run: ovrane service install\n");

    auto install = run({"service", "install"});
    EXPECT_EQ(install.code, 0) << install.err;
    EXPECT_EQ(install.out, "The Ovrane service is running and starts when you log in. Agents connect to " +
                               endpoint() + "\n");
    ASSERT_TRUE(fs::exists(unit));
    const std::string text = test_support::slurp(unit);
    EXPECT_NE(text.find("ExecStart=\"" + program.parent_path().string().replace(
                            program.parent_path().string().find("100%"), 4, "100%%") +
                        "/ovrane\" serve\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(systemctl_log(),
              "--user daemon-reload\n--user stop com.quendrel.ovrane.service\n"
              "--user enable --now com.quendrel.ovrane.service\n");

    status = run({"service", "status"});
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(status.out.starts_with("Running at " + endpoint() + " (pid ")) << status.out;
    EXPECT_NE(status.out.find(" agent session(s), 0 video(s) rendering)\nStarts at login: yes\n"), std::string::npos)
        << status.out;

    auto stop = run({"service", "stop"});
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(stop.out, "Stopped.\n");
    status = run({"service"});
    EXPECT_EQ(status.out, "Not running. It's set to start at login; run: ovrane service start\n");

    auto start = run({"service", "start"});
    EXPECT_EQ(start.code, 0) << start.err;
    EXPECT_EQ(start.out, "Running at " + endpoint() + "\n");
    EXPECT_NE(systemctl_log().find("--user start com.quendrel.ovrane.service\n"), std::string::npos);
    start = run({"service", "start"});
    EXPECT_EQ(start.out, "Already running at " + endpoint() + "\n");

    auto restart = run({"service", "restart"});
    EXPECT_EQ(restart.code, 0) << restart.err;
    EXPECT_EQ(restart.out, "Running at " + endpoint() + "\n");

    auto uninstall = run({"service", "uninstall"});
    EXPECT_EQ(uninstall.code, 0) << uninstall.err;
    EXPECT_EQ(uninstall.out, "The Ovrane service is stopped and won't start at login.\n");
    EXPECT_FALSE(fs::exists(unit));
    EXPECT_NE(systemctl_log().find("--user disable com.quendrel.ovrane.service\n"), std::string::npos);

    stop = run({"service", "stop"});
    EXPECT_EQ(stop.out, "The service isn't running.\n");
    uninstall = run({"service", "remove"});
    EXPECT_EQ(uninstall.out, "The Ovrane service is stopped and won't start at login.\n");
    auto unknown = run({"service", "Start"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "Unknown service command 'Start'. Use install, uninstall, start, stop, restart or status.\n");
}

TEST_F(FakeSystemctlControl, AnInstallSystemdRefusesLeavesNothingAndSaysWhy) {
    const fs::path unit = fs::path(std::getenv("XDG_CONFIG_HOME")) / "systemd" / "user" / service_unit_name();
    env.push_back({"FAKE_SYSTEMCTL_NO_MANAGER", "1"});
    auto install = run({"service", "install"});
    EXPECT_EQ(install.code, 1);
    EXPECT_EQ(install.err, "systemd wouldn't load the service: Failed to connect to bus: No medium found\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(unit)));
    auto status = run({"service", "status"});
    EXPECT_EQ(status.out, "Not running. Run: ovrane service install\n");

    // A unit file left by something else is not "set to start at login"
    // unless the manager says it is enabled.
    test_support::spit(unit, "[Unit]\n");
    status = run({"service", "status"});
    EXPECT_EQ(status.out, "Not running. Run: ovrane service install\n");
    fs::remove(unit);
}

TEST_F(FakeSystemctlControl, AFailedInstallOrAnUninstallLeavesNoLinkToTheUnit) {
    const fs::path units = fs::path(std::getenv("XDG_CONFIG_HOME")) / "systemd" / "user";
    const fs::path unit = units / service_unit_name();
    const fs::path link = units / "default.target.wants" / service_unit_name();
    ASSERT_EQ(service_wants_link_path(), link);

    // systemd enables the unit, then its start fails.
    env.push_back({"FAKE_SYSTEMCTL_START_FAILS", "1"});
    auto install = run({"service", "install"});
    EXPECT_EQ(install.code, 1);
    EXPECT_EQ(install.err,
              "systemd wouldn't load the service: Job for com.quendrel.ovrane.service failed because the control "
              "process exited with error code.\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(unit)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "a broken link to the removed unit is left";
    env.pop_back();

    // An uninstall where the manager can't be reached still takes the link.
    install = run({"service", "install"});
    ASSERT_EQ(install.code, 0) << install.err;
    ASSERT_TRUE(fs::is_symlink(link));
    ASSERT_EQ(run({"service", "stop"}).out, "Stopped.\n");
    env.push_back({"FAKE_SYSTEMCTL_NO_MANAGER", "1"});
    auto uninstall = run({"service", "uninstall"});
    EXPECT_EQ(uninstall.code, 0) << uninstall.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(unit)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // A file of that name that isn't a link is no enablement of ours.
    test_support::spit(link, "someone's");
    uninstall = run({"service", "uninstall"});
    EXPECT_EQ(uninstall.code, 0) << uninstall.err;
    EXPECT_EQ(test_support::slurp(link), "someone's");
    fs::remove(link);
}

TEST_F(FakeSystemctlControl, StartWithoutAUnitRunsServeItselfAndLogsToTheServiceLog) {
    auto start = run({"service", "start"});
    EXPECT_EQ(start.code, 0) << start.err;
    EXPECT_EQ(start.out, "Running at " + endpoint() + "\n");
    EXPECT_EQ(systemctl_log(), "") << "no unit, so the manager is not asked";
    const fs::path log = fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "logs" / "service.log";
    EXPECT_NE(test_support::slurp(log).find("Ovrane service ready at " + endpoint()), std::string::npos);
    EXPECT_EQ(run({"service", "stop"}).out, "Stopped.\n");
}

TEST_F(FakeSystemctlControl, UninstallReportsAUnitItCannotDelete) {
    const fs::path unit = fs::path(std::getenv("XDG_CONFIG_HOME")) / "systemd" / "user" / service_unit_name();
    // A folder with content in the unit's place cannot be removed as a file.
    test_support::spit(unit / "keep", "x");
    auto uninstall = run({"service", "uninstall"});
    EXPECT_EQ(uninstall.code, 1);
    EXPECT_TRUE(uninstall.err.starts_with("Couldn't remove " + unit.string() + ": ")) << uninstall.err;
    fs::remove_all(unit);
}

TEST_F(FakeSystemctlControl, ServeOnABusyPort) {
    auto first = test::run_ovrane({"service", "start"}, env);
    ASSERT_EQ(first.code, 0) << first.err;
    // The port answers as this program: not an error.
    auto again = run({"serve"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err, "The Ovrane service is already running at " + endpoint() + "\n");
    run({"service", "stop"});
    // Something else holds it.
    platform::Fd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;  // the stopped service's connections may linger
    ::setsockopt(other.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(::bind(other.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other.get(), 1), 0);
    auto busy = run({"serve", "--port", std::to_string(port)});
    EXPECT_EQ(busy.code, 1);
    EXPECT_TRUE(busy.err.starts_with("Port " + std::to_string(port) + " is busy (")) << busy.err;
    EXPECT_TRUE(busy.err.ends_with("). Set OVRANE_PORT to use another one.\n")) << busy.err;
}

}  // namespace
}  // namespace ovrane::service
