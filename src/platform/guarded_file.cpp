/*
 * Turns a path and its intended use into an open descriptor, the file's bytes, or a reason in
 * words for refusing it. Opening for reading goes through one helper, which applies the size limit
 * of the use and translates each kind of refusal into a message without the path. The whole-file
 * read adds the path to that reason and applies the limit a second time while reading. The checks
 * that only ask what a path names use stat and open nothing.
 */
#include "platform/guarded_file.hpp"

#include <cerrno>

#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "platform/output_open.hpp"
#include "platform/user_file.hpp"

namespace ovrane::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMegabyte = std::uintmax_t(1) << 20;

// The file opened for reading when it may be read as `use`; the reason
// otherwise (without the path).
std::expected<Fd, std::string> open_to_read(const fs::path& path, FileUse use) {
    auto file = open_user_file(path, static_cast<std::size_t>(max_file_bytes(use)));
    if (file) return std::move(*file);
    switch (file.error().kind) {
    case UserFileRefusal::Kind::NotAFile: return std::unexpected(not_a_file_words(file.error().mode));
    case UserFileRefusal::Kind::TooLarge: return std::unexpected(too_large_reason(use));
    case UserFileRefusal::Kind::System:
        // A link loop arrives as a system error but gets the same words as link_loop_at gives;
        // other system errors keep their own text below.
        if (file.error().error == ELOOP) return std::unexpected(std::string(kLinkLoopWords));
        break;
    }
    return std::unexpected(std::move(file.error().text));
}

std::string cant_read(const fs::path& path, const std::string& reason) {
    return fmt::format("Can't read {}: {}", path.string(), reason);
}

}  // namespace

std::string_view file_use_words(FileUse use) {
    switch (use) {
    case FileUse::Project: return "project";
    case FileUse::Picture: return "picture";
    case FileUse::VectorPicture: return "vector picture";
    case FileUse::Music: return "music file";
    case FileUse::HandPhoto: return "hand photo";
    case FileUse::NarrationClip: return "narration clip";
    case FileUse::ToolArgument: return "tool argument";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new FileUse has no words here.
    return "file";
}

std::string too_large_reason(FileUse use) {
    // The division is exact because each limit is a whole number of megabytes: Music gives
    // 1073741824 / 1048576 = 1024.
    return fmt::format("it is larger than a {} may be ({} MB)", file_use_words(use), max_file_bytes(use) / kMegabyte);
}

std::optional<std::string> link_loop_at(const fs::path& path) {
    struct stat info {};
    // errno is looked at only after stat has failed, since a success may leave an older value
    // there. A missing path fails with another code and so gives nothing.
    if (::stat(path.c_str(), &info) == 0 || errno != ELOOP) return std::nullopt;
    return std::string(kLinkLoopWords);
}

std::optional<std::string> not_a_file_at(const fs::path& path) {
    struct stat info {};
    // Links that lead back to themselves name no file, yet the name is taken.
    if (::stat(path.c_str(), &info) != 0) return link_loop_at(path);
    if (S_ISREG(info.st_mode)) return std::nullopt;
    return not_a_file_words(info.st_mode);
}

std::optional<std::string> not_a_file_to_read(const fs::path& path) {
    if (auto reason = not_a_file_at(path)) return cant_read(path, *reason);
    return std::nullopt;
}

std::expected<Fd, std::string> open_guarded_file(const fs::path& path, FileUse use) { return open_to_read(path, use); }

std::optional<std::string> unreadable_reason(const fs::path& path, FileUse use) {
    // The descriptor lives only inside this if, so a later read through the path is a new open.
    if (auto opened = open_to_read(path, use); !opened) return std::move(opened.error());
    return std::nullopt;
}

std::expected<std::string, std::string> read_guarded_file(const fs::path& path, FileUse use) {
    auto opened = open_to_read(path, use);
    if (!opened) return std::unexpected(cant_read(path, opened.error()));
    // A file still growing is held to the limit too.
    auto bytes = read_to_end_within(opened->get(), static_cast<std::size_t>(max_file_bytes(use)));
    if (!bytes) return std::unexpected(cant_read(path, bytes.error()));
    // Two layers: the outer one fails on a read error, while an empty inner one means the bytes
    // went past the limit.
    if (!*bytes) return std::unexpected(cant_read(path, too_large_reason(use)));
    return std::move(**bytes);
}

}  // namespace ovrane::platform
