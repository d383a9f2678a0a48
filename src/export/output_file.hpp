#pragma once
// Outputs are never written in place: a file is made under a temporary name
// in the target's folder and renamed over the target only once it is
// complete, so a failed, cancelled or killed export leaves whatever was at
// the target byte for byte, and two exports to one path each leave a whole
// file. An output must also never be one of the files the export reads.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/project.hpp"

namespace ovrane::exporting {

// A name beside `target` that no other writer running now uses: the target's
// stem + "." + process id + "-" + a counter + ".part" + its extension. A
// process killed before renaming it leaves a name that the next output or
// save in that folder recognises as stale and removes.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

void remove_quietly(const std::filesystem::path& path);

// Renames `from` over `to`; on failure `from` is removed and the error is the
// system's text.
std::expected<void, std::string> rename_into_place(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);

// Where an output is written and how. A regular file (or a name not taken
// yet) is made under a temporary name beside it and renamed over it when
// complete; through a symbolic link, beside the file the link leads to, so
// the link stays. A device or a pipe is never replaced by renaming a file
// over it, nor written: create refuses it, and a writer handed it by plan
// refuses it when it opens (platform::open_output), without waiting.
class StagedFile {
public:
    // Plans the output and creates its temporary file, empty (with the
    // target's missing parent folders), so that an output that cannot be
    // written fails before any work. "Couldn't create the folder: " or
    // "Couldn't create the file: " + the system's text; for a pipe or a
    // device, platform::output_not_a_file's words.
    static std::expected<StagedFile, std::string> create(const std::filesystem::path& target);
    // Plans the output without creating anything: the writer creates path().
    // Both remove the temporaries that killed exports and saves left in the
    // target's folder (remove_stale_temporaries).
    static StagedFile plan(const std::filesystem::path& target);
    // Takes over the temporary file that `create` made for the same target.
    static StagedFile adopt(const std::filesystem::path& target, std::filesystem::path temporary);
    // Hands the temporary file over (to be adopted elsewhere) without
    // removing it; answers its path.
    std::filesystem::path release() { return std::exchange(temporary_, {}); }

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the temporary file unless it was committed (never a target
    // written in place).
    ~StagedFile();

    // Where the writer writes.
    const std::filesystem::path& path() const { return temporary_; }
    // True for a device or pipe written as it stands.
    bool in_place() const { return in_place_; }
    // Puts the finished file in the target's place; the error is the
    // system's text. A stop asked for before (platform::begin_last_step)
    // removes the file instead and fails with kStoppedText: once renamed,
    // the output is done and a later stop comes too late.
    std::expected<void, std::string> commit();
    // True when commit gave up because of a stop.
    bool stopped() const { return stopped_; }

private:
    StagedFile(std::filesystem::path destination, std::filesystem::path temporary, bool in_place)
        : destination_(std::move(destination)), temporary_(std::move(temporary)), in_place_(in_place) {}
    std::filesystem::path destination_;  // what the temporary file is renamed over
    std::filesystem::path temporary_;    // empty once committed or handed over
    bool in_place_ = false;
    bool stopped_ = false;
};

// Why the frames of an export must not go into `folder`: it holds more than
// the frames of an earlier export (which the new ones replace whole), so
// they would be strewn among someone's files. "Can't write frames into DIR:
// it holds other files (a.txt, b.png, …); choose a new or empty folder."
// Nothing for a folder not made yet, an empty one, one holding only frame
// files, or a name that is no folder at all (the writer says why).
std::optional<std::string> frame_folder_refused(const std::filesystem::path& folder);

// Creates the folder of a PNG-frame export (with its missing parents) and in
// it a folder of our temporary naming where the frames are written until the
// export is complete; answers that folder. "Couldn't create the folder: " +
// the system's text, or frame_folder_refused's words.
std::expected<std::filesystem::path, std::string> prepare_frame_folder(const std::filesystem::path& folder);

// Puts the frames written into `staging` in `folder`'s place: first removes
// the frame files of our own naming ("frame_" + digits + ".png") that an
// earlier export left there, so the folder holds this export's frames only,
// then renames each new frame in. The error is the system's text.
std::expected<void, std::string> commit_frame_folder(const std::filesystem::path& staging,
                                                     const std::filesystem::path& folder);

// True for names of the form "frame_" + at least five digits + ".png".
bool is_frame_file_name(const std::string& name);

// Why `output` must not be written: it is the project file itself, or a file
// the project uses (a picture, a vector picture, a narration clip, the music,
// the hand photo), judged by device and inode so that other spellings of the
// same file count too; for a folder of PNG frames, such a file among the
// frames it would write. Nothing when the output is safe to write.
std::optional<std::string> output_overwrites_input(const std::filesystem::path& output, const model::Project& project,
                                                   const std::optional<std::filesystem::path>& project_file);

}  // namespace ovrane::exporting
