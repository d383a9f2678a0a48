#include "foundation/data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovrane::foundation {
namespace fs = std::filesystem;

namespace {

// Creates the folder and its parents with the default bits (0777 less the
// umask); failures are left for later writers to report.
void create_quietly(const fs::path& dir) {
    std::error_code ignored;
    fs::create_directories(dir, ignored);
}

std::optional<fs::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

fs::path temp_folder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temp;
}

// Without a home folder the data folder lives in the shared temporary folder,
// where anyone could have made the product folder first and put programs into
// it that we would later run. When the product folder there cannot be had
// privately, this process uses a fresh private folder of its own instead, the
// same one for every call.
fs::path private_temp_data_dir(const fs::path& temp) {
    if (auto dir = private_folder(temp, kProductName)) return *dir;
    static std::mutex lock;
    static std::map<fs::path, fs::path> made;
    std::lock_guard guard(lock);
    if (auto it = made.find(temp); it != made.end()) {
        if (auto dir = private_folder(it->second.parent_path(), it->second.filename().native())) return *dir;
        made.erase(it);
    }
    std::string pattern = (temp / (std::string(kProductName) + "-XXXXXX")).native();
    if (::mkdtemp(pattern.data())) {
        made.emplace(temp, fs::path(pattern));
        return fs::path(pattern);
    }
    // Nowhere safe to be had: a path under a file, so every later write fails
    // instead of landing somewhere shared.
    return fs::path("/dev/null") / kProductName;
}

}  // namespace

std::optional<fs::path> private_folder(const fs::path& parent, std::string_view name) {
    fs::path dir = parent / name;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
    if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
    return dir;
}

DataDirPlaces current_data_dir_places() {
    DataDirPlaces places;
    places.home = home_folder();
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') places.xdg_data_home = fs::path(xdg);
    places.temp = temp_folder();
    return places;
}

fs::path app_data_dir_for(const DataDirPlaces& places) {
#ifdef __APPLE__
    if (places.home) {
        fs::path dir = *places.home / "Library" / "Application Support" / kProductName;
        create_quietly(dir);
        return dir;
    }
#else
    if (places.xdg_data_home || places.home) {
        fs::path base = places.xdg_data_home ? *places.xdg_data_home : *places.home / ".local" / "share";
        fs::path dir = base / kProductName;
        create_quietly(dir);
        return dir;
    }
#endif
    return private_temp_data_dir(places.temp);
}

fs::path app_data_dir() { return app_data_dir_for(current_data_dir_places()); }

fs::path logs_dir() {
    fs::path dir = app_data_dir() / "logs";
    create_quietly(dir);
    return dir;
}

}  // namespace ovrane::foundation
