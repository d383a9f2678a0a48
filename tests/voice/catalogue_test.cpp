/*
 * Holds the model catalogue to exact values, rates its models against made-up device reports, and
 * checks how a model comes to count as installed. The installed tests work on real files:
 * offline() writes what a voice of the speech program needs, environment() a Python environment
 * whose interpreter is a logging shell script. The library is then asked about models, and the
 * script's log shows whether Python was started. That state is on disk and outlasts a test, so
 * SetUp clears it before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "ai/helper.hpp"
#include "voice/catalogue.hpp"
#include "voice/offline_voice.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::ai_testing;
using Strings = std::vector<std::string>;

// Rows are matched by position, so the catalogue's order is tested too. A model added in the
// middle also shifts the fixed indexes used after the loop.
TEST(Catalogue, TheNineRows) {
    struct Row {
        const char* id;
        const char* title;
        const char* licence;
        float gpu, ram, disk;
        const char* flags;  // M C N P A I, "-" where unset
    };
    const Row rows[] = {
        {"system", "Computer voice (built in)", "Part of your system", 0, 0.5f, 0, "-C-P-I"},
        {"kokoro", "Kokoro 82M", "Apache-2.0", 0, 1, 0.3f, "-C-PAI"},
        {"omnivoice", "OmniVoice", "Code Apache-2.0, weights CC-BY-NC-4.0 (non-commercial)", 4, 8, 6, "---PAI"},
        {"kitten", "Kitten TTS nano 0.8", "Apache-2.0", 0, 0.5f, 0.1f, "-C-P-I"},
        {"chatterbox", "Chatterbox", "MIT", 6, 8, 6, "-C-P-I"},
        {"composer", "Built-in composer", "Part of Ovrane", 0, 0.2f, 0, "MC-P-I"},
        {"heartmula", "HeartMuLa oss 3B", "Apache-2.0", 16, 32, 20, "MCN-AI"},
        {"yue2", "YuE2 3B", "CC-BY-NC-4.0 (non-commercial)", 24, 32, 20, "M-N-AI"},
        {"acestep", "ACE-Step 1.5", "MIT", 4, 16, 15, "MC----"},
    };
    const std::vector<ModelInfo> catalogue = model_catalogue();
    // Has to stop the test on a mismatch: the loop runs to the catalogue's length, and a longer
    // catalogue would read past the end of rows.
    ASSERT_EQ(catalogue.size(), std::size(rows));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const ModelInfo& m = catalogue[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(m.id, r.id);
        EXPECT_EQ(m.title, r.title);
        EXPECT_EQ(m.licence, r.licence);
        EXPECT_EQ((std::array<float, 3>{m.gpu_gb, m.ram_gb, m.disk_gb}), (std::array<float, 3>{r.gpu, r.ram, r.disk}));
        // Packs six booleans into one string, so a mismatch shows them together. For acestep it
        // gives "MC----": music, commercial use allowed, and no to the other four.
        std::string flags;
        flags += m.is_music ? 'M' : '-';
        flags += m.commercial_use ? 'C' : '-';
        flags += m.needs_nvidia ? 'N' : '-';
        flags += m.runs_on_cpu ? 'P' : '-';
        flags += m.asked_for ? 'A' : '-';
        flags += m.installable ? 'I' : '-';
        EXPECT_EQ(flags, r.flags);
        EXPECT_FALSE(m.description.empty());
        // Both sides are booleans: the homepage has to be empty for system and composer and filled
        // in for the other seven.
        EXPECT_EQ(m.homepage.empty(), m.id == "system" || m.id == "composer");
    }
    EXPECT_EQ(catalogue[8].homepage, "https://github.com/ACE-Step/ACE-Step-1.5");
    EXPECT_EQ(catalogue[7].note, "Its authors list a 24 GB NVIDIA GPU with BF16.");
    EXPECT_EQ(catalogue[1].voices.size(), 17u);
    EXPECT_EQ(level_look(0).label, "Runs well here");
    EXPECT_EQ(level_look(1).rgb, (std::array<std::uint8_t, 3>{200, 130, 20}));
    EXPECT_EQ(level_look(2).label, "Too heavy for this computer");
}

// A model without voices and an id outside the catalogue both give an empty list, not an error.
TEST(Catalogue, Voices) {
    EXPECT_EQ(model_voices("system"), (Strings{"Samantha", "Alex", "Daniel", "Karen", "Moira"}));
    EXPECT_EQ(model_voices("omnivoice"), Strings{"default"});
    EXPECT_EQ(model_voices("kitten"), (Strings{"Jasper", "Bella", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"}));
    EXPECT_TRUE(model_voices("composer").empty());
    EXPECT_TRUE(model_voices("heartmula").empty());
    EXPECT_TRUE(model_voices("nothing").empty());
}

// The base device has Python, a speech engine and 16 GB of memory, but no graphics card and no
// free-disk figure; a case changes a copy of it.
TEST(Catalogue, Ratings) {
    DeviceReport device;
    device.python = "Python 3.11.2";
    device.system_voice = "espeak-ng";
    device.ram_gb = 16.0f;
    const auto with = [&](auto change) {
        DeviceReport changed = device;
        change(changed);
        return changed;
    };
    // Returns the entry by value, because the vector it is found in dies with the loop. An id that
    // isn't listed gives a blank ModelInfo.
    const auto model = [](const char* id) {
        for (ModelInfo& m : model_catalogue())
            if (m.id == id) return m;
        return ModelInfo{};
    };
    struct Case {
        const char* name;
        DeviceReport device;
        const char* model;
        ModelRating rating;
    };
    // The messages round to whole GB but the comparisons don't: kokoro wants 0.3 GB of disk and
    // 0.2 is too little, yet both print as 0. Exactly enough passes: 6 GB free meets chatterbox's
    // 6. Without a free-disk figure the disk is not held against a model, so yue2 is turned down
    // for its graphics card instead.
    const Case cases[] = {
        {"composer", with([](auto& d) { d.ram_gb = 0; }), "composer", {0, "Built in to the app."}},
        {"system voice", device, "system", {0, "Uses your computer's speech engine."}},
        {"no speech engine", with([](auto& d) { d.system_voice.reset(); }), "system",
         {2, "No speech engine found (install espeak-ng on Linux)."}},
        {"disk", with([](auto& d) { d.free_disk_gb = 0.2f; }), "kokoro",
         {2, "Needs about 0 GB free disk space; 0 GB free."}},
        {"disk exactly enough", with([](auto& d) { d.free_disk_gb = 6.0f; }), "chatterbox",
         {1, "No suitable graphics card, so it would run on the processor (much slower). Best with 6 GB graphics "
             "memory."}},
        {"no free-disk figure", with([](auto& d) { d.free_disk_gb.reset(); }), "yue2",
         {2, "Needs an NVIDIA graphics card with about 24 GB."}},
        {"omnivoice without Python", with([](auto& d) { d.python.reset(); d.gpu_gb = 48; d.nvidia = true; }),
         "omnivoice", {2, "Needs Python 3 installed."}},
        {"kokoro without Python", with([](auto& d) { d.python.reset(); }), "kokoro",
         {0, "Runs on the processor; needs about 1 GB memory."}},
        {"kitten with too little memory", with([](auto& d) { d.python.reset(); d.ram_gb = 0.25f; }), "kitten",
         {2, "Needs about 0 GB memory; this computer has 0 GB."}},
        {"enough graphics memory", with([](auto& d) { d.gpu_gb = 23.99f; d.nvidia = true; }), "heartmula",
         {0, "Your graphics card has enough memory (24 GB)."}},
        {"big card but not NVIDIA", with([](auto& d) { d.gpu_gb = 24; d.ram_gb = 64; d.free_disk_gb = 500; }),
         "heartmula", {2, "Needs an NVIDIA graphics card with about 16 GB."}},
        {"any card will do", with([](auto& d) { d.gpu_gb = 4; }), "omnivoice",
         {0, "Your graphics card has enough memory (4 GB)."}},
        {"too little memory for the processor", with([](auto& d) { d.ram_gb = 4; }), "chatterbox",
         {2, "Needs a graphics card with about 6 GB."}},
        {"set up by hand, no Python", with([](auto& d) { d.python.reset(); d.ram_gb = 32; }), "acestep",
         {2, "Needs a graphics card with about 4 GB."}},
    };
    // The cases also fix which reason wins. Omnivoice without Python is refused although its 48 GB
    // NVIDIA card would do. Acestep isn't installable, so it gets the graphics card message and
    // not the Python one. Chatterbox without a card falls back on the processor at 16 GB of memory
    // (level 1) but not at 4, as it wants 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rate_model(c.device, model(c.model)), c.rating);
    }
}

class Installed : public testing::Test {
protected:
    void SetUp() override {
        clear_ai_folder();
        std::error_code ec;
        fs::remove_all(voice_runtime_dir().parent_path(), ec);
    }
    // Offline voice files, all four present.
    void offline(const char* id, const char* lexicon) {
        // The contents are just short words, and the model still has to count as installed:
        // presence is enough. The lexicon's name differs between the two voices, hence the
        // parameter.
        spit(tts_runtime_binary(), "program");
        for (const char* name : {"model.int8.onnx", "voices.bin", lexicon}) spit(voice_model_dir(id) / name, name);
    }
    // A fake environment whose helper check succeeds for the listed ids.
    void environment(const std::string& installed_ids) {
        fs::create_directories(ai::venv_python().parent_path());
        fake_installed_modules();
        // The interpreter gets the helper's path, "check" and the id, so $3 is the model. The
        // added spaces make it match whole ids: with both models listed, the script looks for "
        // chatterbox " in " omnivoice chatterbox ".
        audio_testing::write_logging_script(ai::venv_python(), scratch / "checks.log",
                                            "case \" " + installed_ids + " \" in *\" $3 \"*) echo ok; exit 0;; esac\n"
                                            "echo \"ModuleNotFoundError: No module named '$3'\" >&2; exit 1");
    }
    fs::path scratch = scratch_dir("installed");
};

TEST_F(Installed, OfflineVoicesNeedAllFourFiles) {
    EXPECT_TRUE(is_model_installed("composer"));
    EXPECT_TRUE(is_model_installed("system"));
    offline("kokoro", "lexicon-us-en.txt");
    offline("kitten", "lexicon-en-us.txt");
    EXPECT_TRUE(is_model_installed("kokoro"));
    EXPECT_TRUE(is_model_installed("kitten"));
    // The files are all written again on each pass, so exactly one is gone when the question is
    // asked.
    for (const char* missing : {"model.int8.onnx", "voices.bin", "lexicon-en-us.txt"}) {
        SCOPED_TRACE(missing);
        offline("kitten", "lexicon-en-us.txt");
        fs::remove(voice_model_dir("kitten") / missing);
        EXPECT_FALSE(is_model_installed("kitten"));
    }
    // Both voices share the one speech program, so removing it takes kokoro away although its
    // model files are still there.
    fs::remove(tts_runtime_binary());
    EXPECT_FALSE(is_model_installed("kokoro"));
}

TEST_F(Installed, EnvironmentModelsAskTheHelperScript) {
    EXPECT_FALSE(is_model_installed("omnivoice"));  // no environment
    environment("omnivoice");
    EXPECT_TRUE(is_model_installed("omnivoice"));
    EXPECT_FALSE(is_model_installed("chatterbox"));
    EXPECT_FALSE(is_model_installed("nothing"));
    EXPECT_EQ(audio_testing::logged_runs(scratch / "checks.log").at(0),
              (Strings{ai::helper_script_path().string(), "check", "omnivoice"}));
    EXPECT_EQ(slurp(ai::helper_script_path()), ai::kHelperScript);
}

// Adds models from the lowest rank up, so each answer shows the newcomer winning over what is
// already there. The order of preference is kokoro, kitten, omnivoice, chatterbox, system.
TEST_F(Installed, DefaultVoiceModel) {
    EXPECT_EQ(default_voice_model(), "system");
    environment("chatterbox");
    EXPECT_EQ(default_voice_model(), "chatterbox");
    environment("omnivoice chatterbox");
    EXPECT_EQ(default_voice_model(), "omnivoice");
    offline("kitten", "lexicon-en-us.txt");
    EXPECT_EQ(default_voice_model(), "kitten");
    offline("kokoro", "lexicon-us-en.txt");
    EXPECT_EQ(default_voice_model(), "kokoro");
}

// An environment that lacks a model's modules (an install that stopped half
// way) answers "not installed" from its files alone: its Python is never
// started to ask. A compiled module counts as much as a package folder.
TEST_F(Installed, AnEnvironmentWithoutTheModelsModulesStartsNoPython) {
    const fs::path site = ai::venv_python().parent_path().parent_path() / "lib" / "python3.12" / "site-packages";
    struct Case {
        const char* id;
        fs::path missing;
    };
    const Case cases[] = {
        {"omnivoice", site / "torch"},      {"omnivoice", site / "omnivoice"}, {"omnivoice", site / "soundfile.py"},
        {"chatterbox", site / "chatterbox"}, {"yue2", site / "yue2"},           {"heartmula", ai::ai_dir() / "heartlib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing.string());
        // Puts the modules back after the last pass, with a script that would say yes to these
        // four ids, so the refusal can come from the files alone.
        environment("omnivoice chatterbox yue2 heartmula");
        fs::remove_all(c.missing);
        EXPECT_FALSE(is_model_installed(c.id));
        EXPECT_FALSE(model_environment_complete(c.id));
    }
    EXPECT_TRUE(audio_testing::logged_runs(scratch / "checks.log").empty());

    environment("omnivoice");
    fs::remove_all(site / "torch");
    // This file has to count as torch once the folder is gone, though it is empty and its name
    // carries a long suffix.
    spit(site / "torch.cpython-312-x86_64-linux-gnu.so", "");
    EXPECT_TRUE(model_environment_complete("omnivoice"));
    EXPECT_TRUE(is_model_installed("omnivoice"));
    // Two checks said yes, but Python ran for just one of them.
    EXPECT_EQ(audio_testing::logged_runs(scratch / "checks.log").size(), 1u);
}

}  // namespace
}  // namespace ovrane::voice
