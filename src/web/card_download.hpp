// Downloading the program's own headless browser for cards when none is
// installed: the current stable "chrome-headless-shell" build, unpacked into
// the engine folder of the data folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ovrane::web {

// The public version list of stable browser builds.
inline constexpr std::string_view kCardEngineVersionList =
    "https://googlechromelabs.github.io/chrome-for-testing/last-known-good-versions-with-downloads.json";

// The build this computer runs.
#ifdef __APPLE__
inline constexpr std::string_view kCardEnginePlatform = "mac-x64";
#else
inline constexpr std::string_view kCardEnginePlatform = "linux64";
#endif

// Downloads (unless the engine folder already holds one), unpacks and makes
// the process use the headless shell. Answers the label of the browser now
// in use (empty when there is none), or a message ready to show. Runs curl
// twice (30 s and 1800 s limits), so it may take a long time.
// A version list that cannot be reached (no network, no name resolution, a
// refused connection, out of time) is told apart from one whose server says
// it is not there.
std::expected<std::string, std::string> download_card_engine();
// The same with the version list taken from another address.
std::expected<std::string, std::string> download_card_engine_from(std::string_view version_list);

}  // namespace ovrane::web
