#pragma once
// Stand-ins for the installers that cannot run here (no package index, no
// model hub, no uv): logging scripts first on a search path that otherwise
// holds only the system folders. A real pip install must never start from a
// test (it retries the unreachable index), so every installer name a test can
// reach is a fake: by default uv, python3, python, git and hf answer nothing.
#include <string>
#include <vector>

#include "ai/environment.hpp"
#include "foundation/download.hpp"
#include "export/audio_support.hpp"

namespace ovrane::ai_testing {

namespace fs = std::filesystem;
using audio_testing::logged_runs;
using audio_testing::write_logging_script;
using test_support::files_in;
using test_support::PathGuard;
using test_support::scratch_dir;
using test_support::slurp;
using test_support::spit;

// A fake uv: answers "--version"; "venv ... DIR" makes a fake environment in
// DIR; "pip install" succeeds unless the file "pip-fails" is in the fakes'
// folder, leaves a file "installed" there and, as a finished install does,
// the models' modules in the environment's site-packages.
inline std::string fake_uv_body(const fs::path& fakes) {
    const std::string f = "'" + fakes.string() + "'";
    return "case \"$1\" in\n"
           "  --version) echo 'uv 0.5.0';;\n"
           "  venv) mkdir -p \"$LAST/bin\" && cp " + f + "/venv-python \"$LAST/bin/python\" && echo '3 12' > \"$LAST/version\";;\n"
           "  pip) [ -e " + f + "/pip-fails ] && exit 1; : > " + f + "/installed\n"
           "       py=; prev=; for a in \"$@\"; do [ \"$prev\" = --python ] && py=$a; prev=$a; done\n"
           "       if [ -n \"$py\" ]; then site=\"$(dirname \"$py\")/../lib/python3.12/site-packages\"\n"
           "         mkdir -p \"$site/numpy\" \"$site/torch\" \"$site/torchaudio\" \"$site/omnivoice\" \"$site/chatterbox\" \"$site/yue2\"\n"
           "         : > \"$site/soundfile.py\"; fi;;\n"
           "esac\n";
}

class FakeInstallers {
public:
    FakeInstallers() : dir_(scratch_dir("fake-installers")), path_(dir_.string() + ":/usr/bin:/bin") {
        const std::string f = "'" + dir_.string() + "'";
        // A virtual environment's interpreter: reports the version in the
        // environment's "version" file (3.12 without one); "-m pip install"
        // succeeds unless "pip-fails" exists, and installing "uv" leaves a
        // working fake uv beside it.
        write_logging_script(dir_ / "venv-python", log("venv-python"),
                             "case \"$1\" in\n"
                             "  -c) cat \"$(dirname \"$0\")/../version\" 2>/dev/null || echo '3 12';;\n"
                             "  -m) [ -e " + f + "/pip-fails ] && exit 1\n"
                             "      [ \"$LAST\" = uv ] && cp " + f + "/uv-template \"$(dirname \"$0\")/uv\"\n"
                             "      : > " + f + "/installed;;\n"
                             "esac\n");
        write_logging_script(dir_ / "uv-template", log("uv"), fake_uv_body(dir_));
        for (const char* name : {"uv", "python3", "python", "git", "hf"}) absent(name);
        // What an earlier test learnt about the package index is not this one's.
        foundation::forget_reach();
    }

    // The name answers nothing (exits 127, as a shell does for a missing
    // program).
    void absent(const std::string& name) { program(name, "exit 127"); }
    void program(const std::string& name, const std::string& body) {
        write_logging_script(dir_ / name, log(name), body);
    }
    // uv on the search path.
    void uv() { program("uv", fake_uv_body(dir_)); }
    // A system Python of this version ("3 12"): answers "--version" and the
    // version query; "-m venv DIR" makes a fake environment in DIR unless
    // `venv_works` is false.
    void system_python(const std::string& name, const std::string& version, bool venv_works = true) {
        std::string dotted = version;
        dotted[dotted.find(' ')] = '.';
        program(name, "case \"$1\" in\n"
                      "  --version) echo 'Python " + dotted + ".1';;\n"
                      "  -c) echo '" + version + "';;\n"
                      "  -m) " + std::string(venv_works ? "" : "exit 1;") +
                          " mkdir -p \"$LAST/bin\" && cp '" + (dir_ / "venv-python").string() + "' \"$LAST/bin/python\";;\n"
                      "esac\n");
    }
    // A fake environment in the AI folder whose interpreter reports `version`.
    void venv(const std::string& version) {
        const fs::path venv = ai::ai_dir() / "venv";
        fs::create_directories(venv / "bin");
        fs::copy_file(dir_ / "venv-python", venv / "bin" / "python", fs::copy_options::overwrite_existing);
        spit(venv / "version", version + "\n");
    }
    void pip_fails() { spit(dir_ / "pip-fails", ""); }
    bool installed() const { return fs::exists(dir_ / "installed"); }

    std::vector<std::vector<std::string>> runs(const std::string& name) const { return logged_runs(log(name)); }
    const fs::path& dir() const { return dir_; }

private:
    fs::path log(const std::string& name) const { return dir_ / (name + ".log"); }

    fs::path dir_;
    PathGuard path_;
};

// The install log's lines.
inline std::vector<std::string> install_log_lines() {
    std::vector<std::string> lines;
    std::string text = slurp(ai::ai_dir() / "install.log");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// What finished installs leave in the environment for the models: their
// modules in site-packages (empty folders and files stand in) and the music
// code checkout, so that the environment counts as holding every model. The
// interpreter itself is the test's own.
inline void fake_installed_modules() {
    const fs::path site = ai::venv_python().parent_path().parent_path() / "lib" / "python3.12" / "site-packages";
    for (const char* module : {"numpy", "torch", "torchaudio", "omnivoice", "chatterbox", "yue2"})
        fs::create_directories(site / module);
    spit(site / "soundfile.py", "");
    fs::create_directories(ai::ai_dir() / "heartlib");
}

// Starts every test from an empty AI folder.
inline void clear_ai_folder() {
    std::error_code ec;
    fs::remove_all(ai::ai_dir(), ec);
}

}  // namespace ovrane::ai_testing
