// Installing the engine from a package index served from a temporary folder
// (file:// URLs, fetched by the real curl): the wheel is chosen from the
// index's metadata, checked against its SHA-256, unpacked, and its library
// copied into the data folder and loaded. Each test runs in a fresh process,
// since a loaded engine stays for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/version.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/install.hpp"
#include "thorvg/sha256.hpp"
#include "support/unreachable.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;
using nlohmann::json;

constexpr const char* kWheelName = "thorvg_python-1.0.0-py3-none-manylinux_2_28_x86_64.whl";

// A package index in a folder: metadata at <root>/pypi/thorvg-python/json,
// wheels under <root>/files.
struct FakeIndex {
    fs::path root;

    // Creates only the wheel folder. The metadata folder comes with the first publish, so a new
    // index answers as one that has no such package.
    explicit FakeIndex(const fs::path& folder) : root(folder) { fs::create_directories(root / "files"); }

    std::string base() const { return "file://" + root.string(); }

    // Stores a wheel; answers its URL and digest.
    std::pair<std::string, std::string> add_wheel(const std::string& name,
                                                  const std::vector<std::pair<std::string, std::string>>& files) const {
        // The digest is taken from the same bytes that are written, so it is true for the file as
        // long as no later call stores another wheel under that name. The metadata isn't touched:
        // a wheel stays unlisted until one of the publish methods names it.
        const std::string bytes = zip_archive(files);
        write_text(root / "files" / name, bytes);
        return {"file://" + (root / "files" / name).string(), sha256_hex(bytes)};
    }

    // Writes the whole metadata to one fixed path, so publishing again swaps the index for a new
    // one instead of adding to it. Tests use this to change what the installer sees between two
    // installs.
    void publish(const json& metadata) const {
        fs::create_directories(root / "pypi" / "thorvg-python");
        write_text(root / "pypi" / "thorvg-python" / "json", metadata.dump());
    }
    // Takes raw text because a json value can only be written out as valid JSON, and one case
    // needs a reply that doesn't parse.
    void publish_text(const std::string& text) const {
        fs::create_directories(root / "pypi" / "thorvg-python");
        write_text(root / "pypi" / "thorvg-python" / "json", text);
    }

    // Publishes one wheel holding `files`, listed after wheels for other
    // computers; `digest` replaces the true digest when given.
    void publish_wheel(const std::vector<std::pair<std::string, std::string>>& files,
                       const std::optional<std::string>& digest = std::nullopt) const {
        // Only this wheel's listed digest can be replaced; the macOS one keeps its true digest.
        // With a wrong digest given, an installer that simply took the first entry would get a
        // matching file and succeed, and the test would notice.
        const auto [url, sha] = add_wheel(kWheelName, files);
        const auto [mac_url, mac_sha] = add_wheel("thorvg_python-1.0.0-py3-none-macosx_10_9_x86_64.whl", files);
        // In these braces a list whose items are all pairs starting with a string becomes a JSON
        // object. json::array states outright that the outer list is an array, whatever its items
        // look like.
        publish(json{{"urls",
                      json::array({
                          {{"filename", "thorvg_python-1.0.0-py3-none-macosx_10_9_x86_64.whl"},
                           {"url", mac_url},
                           {"digests", {{"sha256", mac_sha}}}},
                          {{"filename", kWheelName}, {"url", url}, {"digests", {{"sha256", digest.value_or(sha)}}}},
                      })}});
    }
};

// The bytes of a stand-in library built for the test.
std::string library_bytes(const FakeLibrary& fake, const std::string& name) {
    // The name is only that of the built file. Where the library sits in the wheel, and under
    // which name, is decided by the path the caller gives to publish_wheel or add_wheel.
    return read_text(build_fake_library(fake, home() / "built", name));
}

// Makes a folder holding only the named real programs (those installed)
// and makes it the whole search path. Answers the folder.
fs::path only_these_programs(const std::vector<std::string>& names) {
    // A program that isn't installed is left out without an error, so a test that needs a certain
    // one must check for it itself. An empty list gives a search path on which nothing is found.
    const fs::path bin = fresh_folder("bin");
    for (const std::string& name : names) {
        // The lookups come before PATH is replaced, so they don't depend on the narrowed path they
        // are preparing.
        if (const fs::path real = find_binary(name); !real.empty()) fs::create_symlink(real, bin / name);
    }
    ::setenv("PATH", bin.c_str(), 1);
    // The folder is answered so that a test can go on adding links and scripts to it: PATH names
    // the folder, so later additions are found without setting it again.
    return bin;
}

// The engine must start empty in these processes: no named library, and none
// in the searched places.
void expect_no_engine(ChildChecks& checks) {
    ::unsetenv(kLibraryVariable);
    // Without this check an engine already on the computer would be taken instead of the wheel,
    // and the results that follow would say nothing about the download. The version in the message
    // helps to tell which library got in the way.
    checks.check(!thorvg_available(), "a library loads before any install: " + thorvg_version().value_or(""));
}

TEST(ThorvgInstallDeathTest, AWheelWithTheRightDigestIsUnpackedCopiedAndLoaded) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        expect_no_engine(checks);
        FakeIndex index(fresh_folder("index"));
        index.publish_wheel({{"thorvg_python/__init__.py", ""},
                             {"thorvg_python/libthorvg.so.1", library_bytes(FakeLibrary{}, "wheel.so")}});
        only_these_programs({"curl", "python3", "unzip"});

        const auto installed = thorvg_install_from(index.base());
        checks.equal(outcome(installed), std::string("ok: 1.2.3"), "install");
        checks.check(fs::is_regular_file(thorvg_dir() / "libthorvg-1.so"), "library copied into the data folder");
        checks.check(!fs::exists(thorvg_dir() / "thorvg.whl.zip"), "downloaded wheel removed");
        checks.check(fs::is_regular_file(thorvg_dir() / "unpacked" / "thorvg_python" / "__init__.py"),
                     "unpacked wheel left in place");
        checks.equal(thorvg_version().value_or("none"), std::string("1.2.3"), "engine version");

        // Once loaded, a second install downloads nothing.
        fs::remove_all(index.root);
        const auto again = thorvg_install_from(index.base());
        checks.equal(outcome(again), std::string("ok: 1.2.3"), "second install");
        checks.finish();
    });
}

// The wrong digest is a real SHA-256 of other content, so it is well formed and fails only by not
// matching. The second half publishes the same library bytes with their true digest and installs
// them, which shows that the digest alone stopped the first try and that a refused wheel doesn't
// block a later install in the same process.
TEST(ThorvgInstallDeathTest, AWheelWithAWrongDigestIsNeitherUnpackedNorLoaded) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        expect_no_engine(checks);
        FakeIndex index(fresh_folder("index"));
        const std::string library = library_bytes(FakeLibrary{}, "wheel.so");
        index.publish_wheel({{"thorvg_python/libthorvg.so.1", library}}, sha256_hex("some other file"));
        only_these_programs({"curl", "python3", "unzip"});

        const auto installed = thorvg_install_from(index.base());
        checks.equal(outcome(installed), std::string("error: The ThorVG download failed."), "message");
        checks.check(!fs::exists(thorvg_dir() / "unpacked"), "nothing unpacked");
        checks.check(!fs::exists(thorvg_dir() / "libthorvg-1.so"), "nothing installed");
        checks.check(!thorvg_available(), "nothing loaded");

        // The same index with the true digest installs.
        index.publish_wheel({{"thorvg_python/libthorvg.so.1", library}});
        checks.equal(outcome(thorvg_install_from(index.base())), std::string("ok: 1.2.3"), "true digest");
        checks.finish();
    });
}

// Our own library, loaded from where the program was built, is named for
// what it is and copied into the data folder, where a copy of the program
// kept anywhere else finds it.
TEST(ThorvgInstallDeathTest, ALibraryThatAlreadyLoadsIsTakenWithoutADownload) {
    // The index URL leads nowhere, so success is possible only without a download. The expected
    // text is built from kVersion and follows the program's own version. The folder's entries are
    // counted, not looked up by name, so that a leftover temporary file is noticed whatever it is
    // called: one copy gives 1, a copy and a leftover would give 2.
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, own_library().c_str(), 1);
        const std::string own = "ovrane-vector " + std::string(foundation::kVersion);
        const auto installed = thorvg_install_from("file:///nonexistent-index");
        checks.equal(outcome(installed), "ok: " + own, "install");
        checks.check(!fs::exists(thorvg_dir() / "thorvg.whl.zip"), "nothing downloaded");

        const fs::path kept = thorvg_dir() / kOwnLibraryName;
        checks.check(read_text(kept) == read_text(own_library()), "our library copied into the data folder");
        const auto copy = thorvg_load_library(kept);
        checks.check(copy && copy->own_name == own, "the copy loads as our library");
        const std::vector<fs::path> searched = thorvg_candidates();
        checks.check(std::ranges::find(searched, kept) != searched.end(), "the copy is among the places searched");
        // Installing again replaces the copy in one step: no temporary is
        // left beside it.
        checks.equal(outcome(thorvg_install_from("file:///nonexistent-index")), "ok: " + own, "second install");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(thorvg_dir())) ++entries;
        checks.equal(entries, std::size_t{1}, "files in the thorvg folder");
        checks.finish();
    });
}

// A ThorVG that already loads is not copied anywhere.
TEST(ThorvgInstallDeathTest, AThorvgThatAlreadyLoadsIsLeftWhereItIs) {
    // The counterpart of the test for our own library: the answer here is the plain 1.2.3, with no
    // "ovrane-vector " before it, and not even the thorvg folder may be created.
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        const fs::path thorvg = build_fake_library(FakeLibrary{}, home() / "elsewhere", "libthorvg.so.1");
        ::setenv(kLibraryVariable, thorvg.c_str(), 1);
        checks.equal(outcome(thorvg_install_from("file:///nonexistent-index")), std::string("ok: 1.2.3"), "install");
        checks.check(!fs::exists(thorvg_dir()), "nothing written into the data folder");
        checks.finish();
    });
}

// Runs a table of broken indexes through one process. This works only while every case fails: once
// a library had loaded, the later installs would answer "ok" from it without looking at their
// index. If many cases fail together, look first at the earliest one that should have been
// refused.
TEST(ThorvgInstallDeathTest, EachFailureEndsWithItsMessage) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        expect_no_engine(checks);
        FakeIndex index(fresh_folder("index"));
        const std::string good = library_bytes(FakeLibrary{}, "good.so");
        const std::string old_version = library_bytes(FakeLibrary{.major = 0, .minor = 15, .micro = 0}, "old.so");
        const std::string incomplete = library_bytes(FakeLibrary{.omitted = {"tvg_paint_rel"}}, "incomplete.so");
        only_these_programs({"curl", "python3", "unzip"});
        auto wheel_record = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
            // Stores the wheel at once and describes it with its true digest, so each case below
            // starts from a complete record and spoils one thing. A later call with the same name
            // but other files overwrites the wheel, and the earlier record no longer matches it;
            // records are therefore made inside the case that publishes them.
            const auto [url, sha] = index.add_wheel(name, files);
            return json{{"filename", name}, {"url", url}, {"digests", {{"sha256", sha}}}};
        };
        const auto lib_file = std::vector<std::pair<std::string, std::string>>{{"thorvg_python/libthorvg.so.1", good}};

        struct Case {
            // Labels the check, so that a failure in the loop names its case.
            std::string name;
            // Called by the loop just before the install, not while the table is built; otherwise
            // the last case's index would be the one all of them met. The first case runs before
            // anything is published, and fs::remove on a missing file simply returns false.
            std::function<void()> publish;
            // Held without the "error: " that the loop puts in front.
            std::string message;
        };
        const std::vector<Case> cases = {
            {"metadata missing", [&] { fs::remove(index.root / "pypi" / "thorvg-python" / "json"); },
             "PyPI has no ThorVG package."},
            {"metadata not JSON", [&] { index.publish_text("<html>busy</html>"); }, "Couldn't reach PyPI."},
            {"no urls list", [&] { index.publish(json{{"info", {{"name", "thorvg-python"}}}}); },
             "No ThorVG download found for this computer."},
            {"only other computers",
             [&] {
                 // Near misses for an x86_64 Linux computer: two for macOS, one for Windows, one
                 // manylinux wheel for aarch64, and a name holding both "x86_64" and "manylinux"
                 // that doesn't end in .whl. Their files and digests are real, so a wrong choice
                 // would get past the download instead of ending with this message.
                 index.publish(json{{"urls", json::array({
                                                 wheel_record("t-1.0-py3-none-macosx_11_0_arm64.whl", lib_file),
                                                 wheel_record("t-1.0-py3-none-macosx_10_9_x86_64.whl", lib_file),
                                                 wheel_record("t-1.0-py3-none-win_amd64.whl", lib_file),
                                                 wheel_record("t-1.0-py3-none-manylinux_2_28_aarch64.whl", lib_file),
                                                 wheel_record("t-1.0.tar.gz.x86_64.manylinux", lib_file),
                                             })}});
             },
             "No ThorVG download found for this computer."},
            {"first match without a url",
             [&] {
                 // The second record has the same name and is complete. The expected error shows
                 // that the installer settles on the first match and doesn't move on to a later
                 // one when that match lacks its URL.
                 json first = wheel_record(kWheelName, lib_file);
                 first.erase("url");
                 index.publish(json{{"urls", json::array({first, wheel_record(kWheelName, lib_file)})}});
             },
             "No ThorVG download found for this computer."},
            {"url that reads as an option",
             [&] {
                 json record = wheel_record(kWheelName, lib_file);
                 // On curl's command line this would be read as an option naming an output file,
                 // not as an address. The record is expected to count as no download at all.
                 record["url"] = "--output=/tmp/elsewhere";
                 index.publish(json{{"urls", json::array({record})}});
             },
             "No ThorVG download found for this computer."},
            {"download missing",
             [&] {
                 json record = wheel_record(kWheelName, lib_file);
                 // Lies in the index's own folder but is never created. The metadata can be read,
                 // so the message has to speak of the download and not of a missing package.
                 record["url"] = "file://" + (index.root / "files" / "gone.whl").string();
                 index.publish(json{{"urls", json::array({record})}});
             },
             "The ThorVG download wasn't found on its server."},
            {"no digest",
             [&] {
                 json record = wheel_record(kWheelName, lib_file);
                 // A missing digest ends with the same message as a wrong one: a wheel that can't
                 // be checked is not installed.
                 record.erase("digests");
                 index.publish(json{{"urls", json::array({record})}});
             },
             "The ThorVG download failed."},
            {"not a zip",
             [&] {
                 // The digest listed below is the true one for this text, so the file passes that
                 // check and the failure comes from the unpackers.
                 write_text(index.root / "files" / "plain.whl", "plain text");
                 index.publish(json{{"urls", json::array({json{
                                                 {"filename", kWheelName},
                                                 {"url", "file://" + (index.root / "files" / "plain.whl").string()},
                                                 {"digests", {{"sha256", sha256_hex("plain text")}}}}})}});
             },
             "Couldn't unpack ThorVG (needs Python or unzip)."},
            {"library only in a subfolder",
             [&] {
                 // The library is good but one folder deeper than in the wheels that install:
                 // thorvg_python/lib/ instead of thorvg_python/. Unpacking succeeds, and the
                 // search for the engine must not go down into it.
                 index.publish(json{{"urls", json::array({wheel_record(
                                                 kWheelName, {{"thorvg_python/__init__.py", ""},
                                                              {"thorvg_python/lib/libthorvg.so.1", good}})})}});
             },
             "The ThorVG download didn't contain the engine."},
            {"library of the 0.x series",
             [&] {
                 // Reports version 0.15.0. The message is the one for an engine that won't start,
                 // not the one for a wheel without an engine, so libthorvg.so.0 is accepted as a
                 // file name and the library is refused on loading.
                 index.publish(json{{"urls", json::array({wheel_record(
                                                 kWheelName, {{"thorvg_python/libthorvg.so.0", old_version}})})}});
             },
             "ThorVG was downloaded but couldn't be started."},
            {"library without every entry point",
             [&] {
                 // Lacks tvg_paint_rel. The name thorvg.dll is recognised as the engine's too,
                 // since the wheel gets as far as the attempt to load it.
                 index.publish(json{{"urls", json::array({wheel_record(
                                                 kWheelName, {{"thorvg_python/thorvg.dll", incomplete}})})}});
             },
             "ThorVG was downloaded but couldn't be started."},
        };
        for (const Case& c : cases) {
            // Clears what the case before downloaded or unpacked, so that no case can find
            // another's files.
            fs::remove_all(thorvg_dir());
            c.publish();
            const auto result = thorvg_install_from(index.base());
            checks.equal(outcome(result), "error: " + c.message, c.name);
        }
        checks.check(!thorvg_available(), "nothing loaded after the failures");
        checks.finish();
    });
}

// Without a network: an index or a wheel server that refuses connections or
// whose name never resolves is out of reach; one answering 404 has no such
// package or file. The real curl asks stand-ins on 127.0.0.1.
TEST(ThorvgInstallDeathTest, AnIndexOutOfReachIsToldFromAMissingPackage) {
    // The first table puts the fault at the index, the second at the wheel's server while the
    // index itself is read from a folder. The same three faults must give different messages
    // depending on where they occur. The count at the end covers both tables: one request for the
    // metadata and one for the wheel make 2, so asking again after a 404 would show.
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        expect_no_engine(checks);
        only_these_programs({"curl", "python3", "unzip"});
        test_support::ClosedPort closed;
        test_support::NotFoundServer not_found;
        const std::string unresolvable = std::string("https://") + test_support::kUnresolvableHost;
        struct Case {
            // In the second table, index holds the wheel's address, not that of an index.
            std::string name, index, message;
        };
        const std::vector<Case> indexes = {
            {"index refused", closed.origin(), "Couldn't reach PyPI."},
            {"index unresolvable", unresolvable, "Couldn't reach PyPI."},
            {"index answers 404", not_found.origin(), "PyPI has no ThorVG package."},
        };
        for (const Case& c : indexes) {
            fs::remove_all(thorvg_dir());
            checks.equal(outcome(thorvg_install_from(c.index)), "error: " + c.message, c.name);
            // The data folder may be created only once the metadata has been fetched; an index
            // that can't be read leaves no trace.
            checks.check(!fs::exists(thorvg_dir()), c.name + ": nothing created");
        }

        FakeIndex index(fresh_folder("index"));
        const std::vector<Case> wheels = {
            {"wheel server refused", closed.origin() + "/w.whl",
             "Couldn't reach the ThorVG download: the network is unreachable."},
            {"wheel server unresolvable", unresolvable + "/w.whl",
             "Couldn't reach the ThorVG download: the network is unreachable."},
            {"wheel server answers 404", not_found.origin() + "/w.whl", "The ThorVG download wasn't found on its server."},
        };
        for (const Case& c : wheels) {
            fs::remove_all(thorvg_dir());
            // The digest belongs to no wheel here. It only keeps the record complete, so that the
            // transfer is what fails and not a missing digest.
            index.publish(json{{"urls", json::array({json{{"filename", kWheelName},
                                                          {"url", c.index},
                                                          {"digests", {{"sha256", sha256_hex("x")}}}}})}});
            checks.equal(outcome(thorvg_install_from(index.base())), "error: " + c.message, c.name);
        }
        checks.equal(not_found.requests(), 2u, "the 404 server was asked twice");
        checks.finish();
    });
}

// Which unpacker runs, with the search path holding only curl and the
// programs each case names.
TEST(ThorvgInstallDeathTest, UnpacksWithPython3ThenPythonThenUnzipThenPowershell) {
    // Covers unpackers that are absent. The scripts log their name and then each argument on an
    // indented line, so the log shows who ran and with what. First only a failing powershell
    // exists, and being asked proves that the search got to the end. Then python passes its
    // arguments on to the real python3 and succeeds. The whole log is compared, so a call to unzip
    // or powershell after that would add lines and fail the check. The real python3 is looked up
    // before the search path shrinks.
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        expect_no_engine(checks);
        const fs::path python = find_binary("python3");
        checks.check(!python.empty(), "python3 is installed");
        FakeIndex index(fresh_folder("index"));
        index.publish_wheel({{"thorvg_python/libthorvg.so.1", library_bytes(FakeLibrary{}, "wheel.so")}});

        const fs::path bin = only_these_programs({"curl"});
        const fs::path log = home() / "programs.log";

        // No unpacker at all: powershell is the last one asked.
        write_script(bin, "powershell", log, "exit 1");
        auto none = thorvg_install_from(index.base());
        checks.equal(outcome(none), std::string("error: Couldn't unpack ThorVG (needs Python or unzip)."),
                     "without unpackers");
        const std::string archive = (thorvg_dir() / "thorvg.whl.zip").string();
        const std::string into = (thorvg_dir() / "unpacked").string();
        checks.check(read_text(log).starts_with("powershell\n  -NoProfile\n  -Command\n  Expand-Archive "),
                     "powershell asked: " + read_text(log));
        checks.check(read_text(log).find(archive) != std::string::npos, "powershell given the wheel");

        // python3 missing, python there: python unpacks, nothing after it runs.
        fs::remove(log);
        write_script(bin, "python", log, "exec '" + python.string() + "' \"$@\"");
        write_script(bin, "unzip", log, "exit 1");
        auto with_python = thorvg_install_from(index.base());
        checks.equal(outcome(with_python), std::string("ok: 1.2.3"),
                     "installed with python");
        checks.equal(read_text(log),
                     "python\n  -I\n  -c\n  " + unzip_script() + "\n  " + archive + "\n  " + into + "\n",
                     "programs run");
        checks.finish();
    });
}

// Covers unpackers that are present but fail: python3 and python both exit with 1, and the
// installer must go on to unzip, which hands over to the real program. The log has to begin with
// python3, and must not mention powershell, since unzip succeeded. The first install runs with an
// empty search path, so curl can't be started and the system's own "No such file or directory" is
// part of the message. Both real programs are looked up before that.
TEST(ThorvgInstallDeathTest, UnzipUnpacksWhenNoPythonRunsAndCurlMissingIsReported) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        expect_no_engine(checks);
        const fs::path curl = find_binary("curl");
        const fs::path unzip = find_binary("unzip");
        FakeIndex index(fresh_folder("index"));
        index.publish_wheel({{"thorvg_python/libthorvg.so.1", library_bytes(FakeLibrary{}, "wheel.so")}});

        const fs::path bin = only_these_programs({});
        const fs::path log = home() / "programs.log";
        auto no_curl = thorvg_install_from(index.base());
        checks.equal(outcome(no_curl), std::string("error: curl isn't available: No such file or directory (os error 2)"), "without curl");

        fs::create_symlink(curl, bin / "curl");
        write_script(bin, "python3", log, "exit 1");
        write_script(bin, "python", log, "exit 1");
        write_script(bin, "unzip", log, "exec '" + unzip.string() + "' \"$@\"");
        write_script(bin, "powershell", log, "exit 1");
        auto installed = thorvg_install_from(index.base());
        checks.equal(outcome(installed), std::string("ok: 1.2.3"), "with unzip");
        const std::string calls = read_text(log);
        checks.check(calls.starts_with("python3\n") && calls.find("\npython\n") != std::string::npos &&
                         calls.find("\nunzip\n  -oq\n") != std::string::npos &&
                         calls.find("powershell") == std::string::npos,
                     "programs run: " + calls);
        checks.finish();
    });
}

}  // namespace
}  // namespace ovrane::thorvg
