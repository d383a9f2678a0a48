/*
 * Installs offline speech voices under the app's data folder and speaks text with them by running
 * a separate command-line program. An install downloads and unpacks archives in a scratch folder,
 * renames the wanted files into place, then speaks one word as a check. Speaking looks the model
 * up in a fixed table, turns the voice's name into a speaker number, normalizes the text against
 * the voice's lexicon and runs the program to write a WAV file. Both paths meet in the same folder
 * helpers, and a voice must be installed before it can speak. Failures travel back as messages in
 * std::expected.
 */
#include "voice/offline_voice.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "ai/text.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/download.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "voice/clip_files.hpp"
#include "voice/speech_text.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;
using ai::path_text;

namespace {

// Root of the runtime folder, the voice folders and the scratch folders. With scratch and targets
// under one root, an install can move files by plain rename.
fs::path voices_dir() { return foundation::app_data_dir() / "voices"; }

// A folder that already exists counts as success, so callers need no check of their own.
std::expected<void, std::string> make_dirs(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(foundation::path_error_text(dir, ec));
    return {};
}

// A rename, with no fallback to copying: both paths must be on one file system. The message names
// the destination.
std::expected<void, std::string> move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return std::unexpected(foundation::path_error_text(to, ec));
    return {};
}

// The scheme of an address ("https" in "https://host/x"), empty when none.
std::string_view scheme_of(std::string_view address) {
    // Cutting at "://" rather than at the first colon keeps "host:80/x" from passing for an
    // address with a scheme.
    const std::size_t colon = address.find("://");
    return colon == std::string_view::npos ? std::string_view() : address.substr(0, colon);
}

// A scratch folder of this install's own, private to the user, removed with
// its content when the install ends.
struct ScratchFolder {
    // Empty until the folder has really been created, which tells the destructor whether there is
    // anything to remove.
    fs::path path;
    ScratchFolder() = default;
    // A copy would remove the same folder a second time, possibly while the other owner still uses
    // it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        // The error_code form of remove_all reports trouble instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The voices folder has to exist first, because mkdtemp creates only the last part of the path.
std::expected<void, std::string> make_scratch(ScratchFolder& scratch) {
    if (auto made = make_dirs(voices_dir()); !made) return made;
    // mkdtemp overwrites the six X's in this string with a unique ending and creates the folder
    // with access for its owner only, so the string must be writable and is the folder's real name
    // afterwards.
    std::string pattern = (voices_dir() / "download-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(foundation::path_error_text(voices_dir(), errno));
    scratch.path = pattern;
    return {};
}

// ".so" may stand anywhere in the name because versioned libraries carry numbers after it, as in
// "libx.so.1"; the other two kinds must end with their extension.
bool is_shared_library(std::string_view name) {
    return name.ends_with(".dll") || name.ends_with(".dylib") || name.find(".so") != std::string_view::npos;
}

// Fetches the speech program's archive into `dl`, unpacks it there and moves the program and its
// shared libraries into the runtime folder. `dl` must exist already, since the download is written
// straight into it.
std::expected<void, std::string> install_program(const ai::InstallLog& log, const fs::path& dl,
                                                 std::string_view releases) {
    // One name serves twice: as the archive's file name on the server and as the top folder inside
    // the archive.
    const std::string runtime = speech_runtime_name();
    const fs::path archive = dl / "runtime.tar.bz2";
    if (auto got = download_file(std::string(releases) + "/" + std::string(kSpeechProgramVersion) + "/" + runtime +
                                     ".tar.bz2",
                                 archive, log);
        !got)
        return got;
    if (auto unpacked = extract_tar_bz2(archive, dl); !unpacked) return unpacked;

    const fs::path src = dl / runtime;
    std::error_code ec;
    // The old runtime goes first, so libraries left from an earlier install can't mix with the new
    // ones.
    fs::remove_all(voice_runtime_dir(), ec);
    if (auto made = make_dirs(voice_runtime_dir() / "bin"); !made) return made;
    if (auto moved = move_file(src / "bin" / "sherpa-onnx-offline-tts", tts_runtime_binary()); !moved) return moved;
    // Libraries are taken from both folders and keep their place, since speaking puts both "lib"
    // and "bin" on the library path. Anything in them that isn't a shared library stays in the
    // scratch folder and goes with it.
    for (const char* sub : {"lib", "bin"}) {
        // A folder the archive lacks sets this code and gives an end iterator, so the loop is
        // simply skipped.
        std::error_code list_ec;
        for (fs::directory_iterator it(src / sub, list_ec), end; !list_ec && it != end; it.increment(list_ec)) {
            const std::string name = path_text(it->path().filename());
            if (!is_shared_library(name)) continue;
            std::error_code move_ec;
            fs::create_directories(voice_runtime_dir() / sub, move_ec);
            fs::rename(it->path(), voice_runtime_dir() / sub / it->path().filename(), move_ec);
        }
    }
    // Everyone may read and run the program, and its owner may also write it.
    fs::permissions(tts_runtime_binary(), static_cast<fs::perms>(0755), ec);
    return {};
}

// Replaces the voice's folder with the files speaking needs, plus its licence and readme, taken
// from the unpacked archive. A lexicon published apart from the archive is downloaded straight
// into the voice's folder at the end.
std::expected<void, std::string> install_voice_files(const ai::InstallLog& log, const OfflineVoice& voice,
                                                     const fs::path& dl, std::string_view releases) {
    const fs::path archive = dl / "voice.tar.bz2";
    if (auto got = download_file(std::string(releases) + "/tts-models/" + std::string(voice.archive), archive, log);
        !got)
        return got;
    if (auto unpacked = extract_tar_bz2(archive, dl); !unpacked) return unpacked;

    const fs::path src = dl / voice.archive_folder;
    const fs::path dst = voice_model_dir(voice.id);
    std::error_code ec;
    // The earlier copy is deleted only once the new archive has been downloaded and unpacked, so a
    // failed download leaves an installed voice as it was.
    fs::remove_all(dst, ec);
    if (auto made = make_dirs(dst); !made) return made;
    // Names missing from the archive are skipped below without an error. For "kokoro" the list
    // grows to seven names with its two lexicons; for "kitten" it stays at five, as its lexicon
    // comes separately.
    std::vector<std::string_view> keep = {"model.int8.onnx", "voices.bin", "tokens.txt", "LICENSE", "README.md"};
    if (!voice.lexicon_separate) keep.push_back(voice.lexicon);
    if (voice.british_lexicon) keep.push_back(*voice.british_lexicon);
    for (std::string_view name : keep) {
        std::error_code exists_ec;
        // Only plain files are taken over from the archive.
        if (!fs::is_regular_file(fs::symlink_status(src / name, exists_ec))) continue;
        if (auto moved = move_file(src / name, dst / name); !moved) return moved;
    }
    if (voice.lexicon_separate) {
        if (auto got = download_file(std::string(releases) + "/tts-models/" + std::string(voice.lexicon),
                                     dst / voice.lexicon, log);
            !got)
            return got;
    }
    return {};
}

}  // namespace

// Built on first use and constant afterwards, so pointers into it stay valid for the rest of the
// run. The order of the voice names matters: a name's position is the speaker number given to the
// program, so adding or moving a name in the middle would change who speaks.
const std::vector<OfflineVoice>& offline_voices() {
    static const std::vector<OfflineVoice> table = {
        OfflineVoice{"lexicon-gb-en.txt",
                     "kokoro",
                     "kokoro-int8-multi-lang-v1_0.tar.bz2",
                     "kokoro-int8-multi-lang-v1_0",
                     "kokoro",
                     {"af_alloy", "af_aoede", "af_bella", "af_heart", "af_jessica", "af_kore", "af_nicole",
                      "af_nova", "af_river", "af_sarah", "af_sky", "am_adam", "am_echo", "am_eric",
                      "am_fenrir", "am_liam", "am_michael", "am_onyx", "am_puck", "am_santa", "bf_alice",
                      "bf_emma", "bf_isabella", "bf_lily", "bm_daniel", "bm_fable", "bm_george", "bm_lewis"},
                     "lexicon-us-en.txt",
                     false},
        OfflineVoice{std::nullopt,
                     "kitten",
                     "kitten-nano-en-v0_8-int8.tar.bz2",
                     "kitten-nano-en-v0_8-int8",
                     "kitten",
                     {"Jasper", "Bella", "Bruno", "Luna", "Hugo", "Rosie", "Leo", "Kiki"},
                     "lexicon-en-us.txt",
                     true},
    };
    return table;
}

// The id must match exactly, including case. The pointer refers to the static table, so callers
// must not free it; null means no offline voice has that id.
const OfflineVoice* find_offline_voice(std::string_view model) {
    for (const OfflineVoice& voice : offline_voices())
        if (voice.id == model) return &voice;
    return nullptr;
}

bool is_offline_voice(std::string_view model) { return find_offline_voice(model) != nullptr; }

std::string speech_runtime_name() {
    return "sherpa-onnx-" + std::string(kSpeechProgramVersion) + "-" + std::string(kSpeechProgramBuild);
}

fs::path voice_runtime_dir() { return voices_dir() / "runtime"; }

// Whether this file exists decides if an install fetches the program again and if speaking reports
// the voice as not installed.
fs::path tts_runtime_binary() { return voice_runtime_dir() / "bin" / "sherpa-onnx-offline-tts"; }

// The id is used as the folder name as it stands, so no voice may have the id "runtime", which
// would share the program's folder.
fs::path voice_model_dir(std::string_view id) { return voices_dir() / id; }

std::string path_text(const fs::path& folder, std::string_view file_name) { return path_text(folder / file_name); }

// Runs curl and waits for it to end, sending its output to the install log; the returned message
// is a short one for the user.
std::expected<void, std::string> download_file(std::string_view address, const fs::path& target,
                                               const ai::InstallLog& log) {
    ai::log_install_line(log, "Downloading " + std::string(address));
    platform::Command curl;
    curl.program = "curl";
    // The "=" allows only the protocol that follows it: the first request keeps to the address's
    // own scheme, while redirects may lead only to https. A transfer may take up to 1800 s, which
    // is 30 minutes.
    curl.args = foundation::curl_args({"--proto", "=" + std::string(scheme_of(address)), "--proto-redir", "=https",
                                       "--retry", "3", "--max-time", "1800", "-o", path_text(target),
                                       std::string(address)});
    curl.std_in = platform::StdioNull{};
    curl.std_out = platform::StdioFd{log.fd.get()};
    curl.std_err = platform::StdioFd{log.fd.get()};
    auto child = platform::spawn(curl);
    if (!child) return std::unexpected("curl isn't available: " + child.error());
    auto status = child->wait();
    if (!status) return std::unexpected("curl isn't available: " + status.error());
    if (!platform::succeeded(*status)) {
        switch (foundation::curl_failure(*status)) {
            case foundation::DownloadFailure::Unreachable:
                // Recorded under the address itself, and only for this kind of failure: a missing
                // file or another error doesn't show that the server is out of reach.
                foundation::remember_reach(address, foundation::Reach::Unreachable);
                return std::unexpected(foundation::unreachable_text("the voice download") +
                                       " Check the internet connection and try again.");
            case foundation::DownloadFailure::NotFound:
                return std::unexpected("The voice download wasn't found on its server: " + std::string(address));
            case foundation::DownloadFailure::Other: break;
        }
        return std::unexpected(std::string("The download failed. Check the internet connection and try again."));
    }
    return {};
}

// tar's -C needs a folder that exists, hence the creation first. A tar that can't be run and one
// that fails give the same message.
std::expected<void, std::string> extract_tar_bz2(const fs::path& archive, const fs::path& folder) {
    if (auto made = make_dirs(folder); !made) return made;
    platform::Command tar;
    tar.program = "tar";
    tar.args = {"-xjf", path_text(archive), "-C", path_text(folder)};
    auto unpacked = platform::run(tar);
    if (!unpacked || !unpacked->success()) return std::unexpected(std::string("Couldn't unpack the download."));
    return {};
}

// Installs the speech program if it is missing, then the voice, and finally has the voice speak.
// The program is shared between voices, so a second voice downloads only its own files.
std::expected<void, std::string> install_offline_voice(const ai::InstallLog& log, const OfflineVoice& voice,
                                                       std::string_view releases) {
    // Declared before the scratch folder and so destroyed after it: the lock is still held while
    // the scratch folder is being removed.
    ai::AiFolderLock lock;
    ScratchFolder dl;
    if (auto made = make_scratch(dl); !made) return made;
    std::error_code ec;
    if (!fs::exists(tts_runtime_binary(), ec))
        if (auto installed = install_program(log, dl.path, releases); !installed) return installed;
    if (auto installed = install_voice_files(log, voice, dl.path, releases); !installed) return installed;
    // Frees the space of the archives before the check. The destructor later finds nothing there,
    // which is not an error.
    fs::remove_all(dl.path, ec);

    ai::log_install_line(log, "Checking the voice…");
    const fs::path probe = voice_model_dir(voice.id) / "probe";
    // Goes through the same path as real narration, so missing libraries, model files or lexicons
    // show up now and not at first use.
    auto spoken = synthesize_speech(voice.id, voice.voices.front(), "Ready.", probe);
    if (!spoken) return std::unexpected(voice_probe_error(spoken.error()));
    remove_quietly(with_extension(probe, "wav"));
    ai::log_install_line(log, "Voice ready.");
    return {};
}

std::string speech_start_error(std::string_view error) {
    return "The speech program couldn't start: " + std::string(error);
}

std::string voice_probe_error(std::string_view message) {
    return "The voice was downloaded but doesn't run: " + std::string(message);
}

// hardware_concurrency may answer 0 when the count is unknown, which becomes 2 here. Known counts
// are capped at 4: 1 stays 1, and 16 gives 4.
unsigned speech_threads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 2 : std::min(processors, 4u);
}

// Answers the path of the WAV file, which is `out_path` passed through with_extension and so may
// differ from what the caller gave. It blocks until the speech program has ended.
std::expected<fs::path, std::string> synthesize_speech(std::string_view model, std::string_view voice_name,
                                                        std::string_view text, const fs::path& out_path) {
    const OfflineVoice* voice = find_offline_voice(model);
    if (!voice) return std::unexpected(std::string("Unknown voice model."));
    const fs::path program = tts_runtime_binary();
    std::error_code ec;
    if (!fs::exists(program, ec))
        return std::unexpected(std::string("That voice isn't installed yet. Open Voice & music to install it."));
    // Only a plain program file is run (not a link or a folder in its place).
    if (!fs::is_regular_file(fs::symlink_status(program, ec)))
        return std::unexpected(speech_start_error(foundation::path_error_text(program, EACCES)));

    // A name that isn't in the voice's list keeps 0, so the first voice speaks instead of an error
    // being returned.
    std::size_t speaker = 0;
    for (std::size_t k = 0; k < voice->voices.size(); ++k) {
        const std::string_view name = voice->voices[k];
        // Case is ignored for ASCII letters, so "BF_Emma" finds "bf_emma" at position 21 and is
        // passed on as --sid=21. The sizes are compared first because this form of std::equal
        // reads as many characters from the second name as the first one has.
        if (name.size() == voice_name.size() &&
            std::equal(name.begin(), name.end(), voice_name.begin(), [](char a, char b) {
                const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                return lower(a) == lower(b);
            })) {
            speaker = k;
            break;
        }
    }
    // The British lexicon needs both a voice model that has one and a speaker whose listed name
    // starts with a small "b": "bf_emma" gets it, "af_bella" doesn't.
    const std::string_view lexicon_name = voice->british_lexicon && voice->voices[speaker].starts_with('b')
                                              ? *voice->british_lexicon
                                              : voice->lexicon;
    const fs::path dir = voice_model_dir(voice->id);
    auto lexicon = load_lexicon(dir / lexicon_name);
    if (!lexicon) return std::unexpected(lexicon.error());

    // Normalizing needs the lexicon chosen above; the words it generates are handed to the program
    // in a second lexicon file.
    const SpeechText spoken = normalize_speech_text(text, **lexicon);
    if (spoken.text.empty()) return std::unexpected(std::string("There are no words to speak."));

    const fs::path wav = with_extension(out_path, "wav");
    fs::path words = with_extension(wav, "words.txt");
    std::string lexicon_option = path_text(dir, lexicon_name);
    if (!spoken.generated.empty()) {
        const std::string lines = generated_words_file(spoken.generated, (*lexicon)->pipe_separated);
        // The program splits its lexicon option at commas: a words file whose
        // path holds one goes to a private file of its own instead.
        if (path_text(words).find(',') != std::string::npos) {
            std::string pattern = (fs::temp_directory_path() / "ovrane-words-XXXXXX.txt").string();
            // The 4 is the length of ".txt", which mkstemps keeps while it replaces the X's before
            // it. The file is created at once under a unique name, and only that name is needed,
            // so the descriptor is closed.
            const int fd = ::mkstemps(pattern.data(), 4);
            if (fd < 0) return std::unexpected(foundation::path_error_text(pattern, errno));
            ::close(fd);
            words = pattern;
        }
        if (auto written = platform::write_file_atomic(words, lines); !written) return std::unexpected(written.error());
        // Gives "lexicon,words": two paths in one option, parted by the comma the program splits
        // at.
        lexicon_option += "," + path_text(words);
    }

    // The model's options carry its own prefix: "kokoro" gives "--kokoro-model=",
    // "--kokoro-voices=" and so on.
    const std::string prefix = "--" + std::string(voice->option_prefix);
    platform::Command command;
    command.program = path_text(program);
    command.args = {prefix + "-model=" + path_text(dir, "model.int8.onnx"),
                    prefix + "-voices=" + path_text(dir, "voices.bin"),
                    prefix + "-tokens=" + path_text(dir, "tokens.txt"),
                    prefix + "-lexicon=" + lexicon_option,
                    "--num-threads=" + std::to_string(speech_threads()),
                    "--sid=" + std::to_string(speaker),
                    "--output-filename=" + path_text(wav),
                    // A narration that starts with "-" is text, not an option.
                    "--",
                    spoken.text};
    // The program's shared libraries came with it.
    std::string library_path = path_text(voice_runtime_dir() / "lib") + ":" + path_text(voice_runtime_dir() / "bin");
    // Inherited folders come last, so the program's own libraries are found first. An empty value
    // is left out because the loader reads an empty entry as the current folder.
    if (const char* inherited = std::getenv("LD_LIBRARY_PATH"); inherited && *inherited)
        library_path += ":" + std::string(inherited);
    command.set_env("LD_LIBRARY_PATH", library_path);
    auto ran = platform::run(command);
    // Only after the program has ended, as it reads this file, and before the results are
    // examined, so that failed runs clean up too.
    remove_quietly(words);
    if (!ran) return std::unexpected(speech_start_error(path_text(program) + ": " + ran.error()));

    // A clean exit alone isn't enough; the WAV file must be there as well.
    if (!ran->success() || !fs::exists(wav, ec)) {
        // The program's error output may hold bytes that aren't valid UTF-8. This copy must
        // outlive `last`, which is only a view.
        const std::string err = foundation::utf8_lossy(ran->err);
        const std::string_view last = ai::last_non_blank_line(err);
        return std::unexpected("The voice failed: " + (last.empty() ? std::string("unknown error") : std::string(last)));
    }
    return wav;
}

}  // namespace ovrane::voice
