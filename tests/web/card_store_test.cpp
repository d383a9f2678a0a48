// Card keys, the card store and the frame cache on disk, without a browser.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/data_dir.hpp"
#include "model/card_templates.hpp"
#include "support/record_fields.hpp"
#include "support/test_files.hpp"
#include "web/baked_form.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// The pinned hashes below were taken with this colour, so changing any channel breaks them.
const model::Rgb kInk{34, 34, 40};

// Builds a fresh card on each call, so a test can alter its copy without touching another. The
// result is dereferenced unchecked, so the "stat" template must exist.
model::Card stat_card() { return *model::new_card_from_template("stat"); }

// Everything but the template key stays at its default. One pinned hash rests on this card, so a
// changed default in the model can show up there.
model::Card empty_html_card() {
    model::Card card;
    card.template_key = "html";
    return card;
}

// A complete entry as a render leaves it: "meta.json" and the first frame.
void write_entry(const fs::path& folder, const Baked& baked) {
    // Creating files also renews the folder's own modification time, so set_mtime has to come
    // after this call, not before it.
    write_text(folder / "meta.json", write_baked_json(baked));
    write_text(folder / "f0000.png", "picture");
}

// Sixteen zero-padded hex digits, the same shape as a key without its prefix. 10 gives
// "000000000000000a", so names sort in the order of their numbers.
std::string fmt_entry_name(int i) { return fmt::format("{:016x}", i); }

void set_mtime(const fs::path& path, int seconds_ago) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

// Lists one level, files and folders alike. The iterator throws if the folder is missing, so call
// it on a folder that exists.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Gives each test an empty store and an empty cache folder. Both outlive a single test within the
// process, so without this one test's states and entries would leak into the next.
class CardStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CARD_STORE.with([](CardStore& store) { store = CardStore{}; });
        std::error_code ignored;
        // The overload with an error code doesn't throw. A folder that isn't there yet is no error
        // for remove_all.
        fs::remove_all(card_cache_dir(), ignored);
    }
};

// --- Keys ---

TEST(CardKey, MatchesTheHashOfTheCardColourAndWidth) {
    // Fixed values, not recomputed ones: entries on disk are found by key, so a change to the hash
    // or its input leaves earlier entries unreachable.
    EXPECT_EQ(card_cache_key(stat_card(), 900.0f, kInk), "web:7d5b1b7da4fd223c");
    EXPECT_EQ(card_cache_key(empty_html_card(), 1000.0f, kInk), "web:549d5636ce49a795");
}

TEST(CardKey, DependsOnWhatIsDrawnOnly) {
    const std::string base = card_cache_key(stat_card(), 1100.0f, kInk);
    // Widths that round to the same whole number share a key; halves round away from zero.
    EXPECT_EQ(card_cache_key(stat_card(), 1099.6f, kInk), base);
    EXPECT_EQ(card_cache_key(stat_card(), 1100.4f, kInk), base);
    EXPECT_EQ(card_cache_key(stat_card(), 1099.5f, kInk), base);
    // This line tells the rounding rule apart: 1100.5 becomes 1101 here, while rounding halves to
    // even would give 1100 and the same key as base.
    EXPECT_NE(card_cache_key(stat_card(), 1100.5f, kInk), base);
    EXPECT_NE(card_cache_key(stat_card(), 1100.0f, {34, 34, 41}), base);

    // Each variant starts from a new card, so exactly one property differs from base and an
    // unequal key can be put down to it.
    model::Card still = stat_card();
    still.animate = false;
    EXPECT_NE(card_cache_key(still, 1100.0f, kInk), base);
    model::Card other_font = stat_card();
    other_font.font = "Lobster";
    EXPECT_NE(card_cache_key(other_font, 1100.0f, kInk), base);
    model::Card other_field = stat_card();
    other_field.fields["value"] += "0";
    EXPECT_NE(card_cache_key(other_field, 1100.0f, kInk), base);

    // NaN counts as 0, and widths beyond the 64-bit range saturate.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.4 rounds to 0, the value NaN is mapped to, so both give one key.
    EXPECT_EQ(card_cache_key(stat_card(), nan, kInk), card_cache_key(stat_card(), 0.4f, kInk));
    // 1e30 lies far above the 64-bit limit of about 9.2e18, so it ends at the same bound as
    // infinity. The negative side mirrors this.
    EXPECT_EQ(card_cache_key(stat_card(), inf, kInk), card_cache_key(stat_card(), 1e30f, kInk));
    EXPECT_EQ(card_cache_key(stat_card(), -inf, kInk), card_cache_key(stat_card(), -1e30f, kInk));
    // The two bounds must stay apart; saturating both to one value would pass the checks above.
    EXPECT_NE(card_cache_key(stat_card(), inf, kInk), card_cache_key(stat_card(), -inf, kInk));

    // Four characters of prefix and sixteen hex digits make 20. The fixed length matters because a
    // hash with leading zeros must keep them.
    for (const std::string& key : {base, card_cache_key(empty_html_card(), 0.0f, {0, 0, 0})}) {
        ASSERT_EQ(key.size(), 20u) << key;
        EXPECT_TRUE(key.starts_with("web:"));
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 4), std::string::npos) << key;
    }
}

TEST(CardKey, RequestsComeOnlyFromCardElements) {
    model::WebKind web;
    web.card = stat_card();
    // Same card, width and colour as the first pinned hash, so the request must carry that very
    // key.
    web.w = 900.0f;
    auto first = make_card_request(7, web, kInk);
    auto second = make_card_request(8, web, kInk);
    // Both results are dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->key, "web:7d5b1b7da4fd223c");
    EXPECT_EQ(first->key, second->key);  // the element id is not part of the key
    EXPECT_EQ(first->element_id, 7u);
    EXPECT_EQ(first->card, web.card);
    EXPECT_EQ(first->width, 900.0f);
    EXPECT_EQ(first->color, kInk);

    // Other element kinds give an empty result instead of a request with an empty card.
    EXPECT_FALSE(make_card_request(7, model::TextKind{}, kInk));
    EXPECT_FALSE(make_card_request(7, model::ImageKind{}, kInk));
}

// --- "meta.json" ---

TEST(BakedRecord, WritesCompactlyAndReadsBothForms) {
    // The numbers belong together: 900 and 412 times 1.5 give 1350 and 618, and 3 seconds at 25
    // frames a second give 75 steps plus the first frame, 76.
    const Baked baked{900.0f, 412.0f, {1350, 618}, 76, 25.0f, 3.0f};
    const std::string text = write_baked_json(baked);
    EXPECT_EQ(text, R"({"w":900.0,"h":412.0,"px":[1350,618],"frames":76,"fps":25.0,"secs":3.0})");
    EXPECT_EQ(parse_baked_json(text), baked);
    // 1.04 has no exact float value. It must come out in its short form, not as the longer digits
    // that widening to double would show.
    EXPECT_EQ(write_baked_json(Baked{64.0f, 8.0f, {128, 16}, 26, 25.0f, 1.04f}),
              R"({"w":64.0,"h":8.0,"px":[128,16],"frames":26,"fps":25.0,"secs":1.04})");

    // The reader has to accept any key order, surrounding white space, whole numbers for float
    // members, and an unknown key whose nested value is skipped.
    auto reordered = parse_baked_json(" {\"secs\":3,\"px\":[1350,618],\"extra\":{\"a\":[1]},\"fps\":25,"
                                      "\"frames\":76,\"h\":412,\"w\":900}\n");
    ASSERT_TRUE(reordered) << reordered.error().display();
    EXPECT_EQ(*reordered, baked);
    // The array form has no names, so the position decides: the order is that of the members in
    // the written object.
    EXPECT_EQ(parse_baked_json("[900,412,[1350,618],76,25,3]"), baked);
}

TEST(BakedRecord, EveryFieldFixtureReadsIntoItsMembersAndWritesBackByteForByte) {
    Baked baked;
    // All values differ from one another. If two were equal, a reader and writer that swapped
    // those members would still pass.
    baked.w = 800.0f;
    baked.h = 450.0f;
    baked.px = {1600, 900};
    baked.frames = 90;
    baked.fps = 30.0f;
    baked.secs = 3.5f;
    const std::vector<std::string> none;
    EXPECT_EQ(test_support::keys_left_at_default(baked), none);
    EXPECT_EQ(test_support::keys_written_alike(baked), none);

    const std::string text = test_support::slurp(fs::path(OVRANE_FIXTURES) / "web" / "every_field_meta.json");
    // Ends the test at the fixture itself, so an empty read doesn't show up below as a parsing
    // fault.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(parse_baked_json(text), baked);
    // The writer adds no line break at the end, so the fixture must not have one either; an editor
    // that appends one breaks this check.
    EXPECT_EQ(write_baked_json(baked), text);
}

TEST(BakedRecord, RefusesAnythingElse) {
    // Each text is paired with words its error message must contain. The match is a substring
    // search, so the rest of the message may change freely.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"w":900.0,"h":412.0,"px":[1350,618],"frames":76,"fps":25.0})", "missing field `secs`"},
        {R"({"h":412.0,"px":[1350,618],"frames":76,"fps":25.0,"secs":3.0})", "missing field `w`"},
        {R"({"w":1,"w":1,"h":412.0,"px":[1350,618],"frames":76,"fps":25.0,"secs":3.0})", "duplicate field `w`"},
        {R"({"w":900.0,"h":412.0,"px":[1350],"frames":76,"fps":25.0,"secs":3.0})", "invalid length 1"},
        {R"({"w":900.0,"h":412.0,"px":[1,2,3],"frames":76,"fps":25.0,"secs":3.0})", "invalid length 3"},
        {R"({"w":900.0,"h":412.0,"px":[1,2],"frames":-1,"fps":25.0,"secs":3.0})", "invalid value"},
        {R"({"w":"900","h":412.0,"px":[1,2],"frames":1,"fps":25.0,"secs":3.0})", "invalid type"},
        {"[900,412,[1350,618],76,25]", "invalid length 5"},
        {R"({"w":900.0,"h":412.0,"px":[1,2],"frames":1,"fps":25.0,"secs":3.0} x)", "trailing characters"},
        {"", "EOF"},
    };
    for (const auto& [text, words] : cases) {
        auto parsed = parse_baked_json(text);
        // The error is read right after this, which makes sense only for a failed parse, so an
        // accepted text ends the test.
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().display().find(words), std::string::npos) << text << " -> "
                                                                           << parsed.error().display();
        // The position is required for every case, including missing fields and empty input, where
        // no single character is to blame.
        EXPECT_NE(parsed.error().display().find(" at line "), std::string::npos);
    }
}

// --- Paths ---

TEST_F(CardStoreTest, PathsLieInTheDataFolder) {
    const fs::path cache = foundation::app_data_dir() / "web" / "cache";
    EXPECT_EQ(card_cache_dir(), cache);
    EXPECT_EQ(card_cache_path("web:00ff00ff00ff00ff"), cache / "00ff00ff00ff00ff");
    // A repeated prefix is stripped as well, so both spellings lead to one folder.
    EXPECT_EQ(card_cache_path("web:web:00ff00ff00ff00ff"), cache / "00ff00ff00ff00ff");
    EXPECT_EQ(card_frame_path("web:0123456789abcdef", 0), cache / "0123456789abcdef" / "f0000.png");
    // The index is padded to at least four digits. 750 is the last index of the longest animation,
    // which has 751 frames; a larger number such as 12345 is written in full, not cut.
    EXPECT_EQ(card_frame_path("web:0123456789abcdef", 750), cache / "0123456789abcdef" / "f0750.png");
    EXPECT_EQ(card_frame_path("web:0123456789abcdef", 12345), cache / "0123456789abcdef" / "f12345.png");
    EXPECT_FALSE(fs::exists(cache));  // nothing is created by naming it
}

// --- States and the disk cache ---

TEST_F(CardStoreTest, StatesComeFromTheStoreOrFromAPresentCacheEntry) {
    const std::string key = "web:1111111111111111";
    EXPECT_EQ(card_state(key), std::nullopt);
    // The lookup itself must not add an entry for the unknown key, as indexing a map would.
    EXPECT_TRUE(CARD_STORE.with([&](CardStore& s) { return s.states.empty(); }).value());

    const Baked baked{900.0f, 300.0f, {1800, 600}, 0, 25.0f, 0.0f};
    write_entry(card_cache_path(key), baked);
    // The first lookup goes to the disk and puts the result into the store as Ready. A record with
    // 0 frames is still accepted.
    EXPECT_EQ(card_state(key), CardState(Ready{baked}));
    // Remembered: the disk is not read again.
    fs::remove_all(card_cache_path(key));
    EXPECT_EQ(card_state(key), CardState(Ready{baked}));

    // From here on the folder is gone, so the answers can come from the store alone. A state that
    // is set replaces the remembered Ready.
    set_card_state(key, Rendering{});
    EXPECT_EQ(card_state(key), CardState(Rendering{}));
    set_card_state(key, Failed{"No picture"});
    EXPECT_EQ(card_state(key), CardState(Failed{"No picture"}));
}

TEST_F(CardStoreTest, IncompleteEntriesCountAsNoCache) {
    const std::string key = "web:2222222222222222";
    const fs::path folder = card_cache_path(key);
    const std::string meta = write_baked_json(Baked{900.0f, 300.0f, {1800, 600}, 0, 25.0f, 0.0f});

    write_text(folder / "meta.json", meta);  // no first frame
    EXPECT_EQ(read_card_cache(key), std::nullopt);
    write_text(folder / "f0000.png", "picture");
    // Dropping the last character removes the closing brace, as a write that stopped early might.
    // The first frame is present now, so the record alone causes the refusal.
    write_text(folder / "meta.json", meta.substr(0, meta.size() - 1));  // cut short
    EXPECT_EQ(read_card_cache(key), std::nullopt);
    // Valid JSON, but without the required fields.
    write_text(folder / "meta.json", "{}");
    EXPECT_EQ(read_card_cache(key), std::nullopt);
    EXPECT_EQ(card_state(key), std::nullopt);
    // A miss isn't remembered. Otherwise an entry completed later, as below, would stay hidden for
    // the life of the process.
    EXPECT_TRUE(CARD_STORE.with([&](CardStore& s) { return s.states.empty(); }).value());

    write_text(folder / "meta.json", meta);
    EXPECT_TRUE(read_card_cache(key));
}

// Pruning removes the oldest entries by folder time, so renewing it on each hit turns "oldest"
// into "least recently used".
TEST_F(CardStoreTest, ACacheHitMarksTheEntryAsJustUsed) {
    const std::string key = "web:3333333333333333";
    write_entry(card_cache_path(key), Baked{});
    set_mtime(card_cache_path(key), 3600);
    // The five seconds allow for coarse file times. The entry is set an hour back, so the margin
    // can't hide a missing update.
    const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    ASSERT_TRUE(read_card_cache(key));
    EXPECT_GT(fs::last_write_time(card_cache_path(key)), before);

    // The store holds nothing for this key yet, so card_state has to read the disk and must renew
    // the time on that path too.
    set_mtime(card_cache_path(key), 3600);
    ASSERT_TRUE(card_state(key));
    EXPECT_GT(fs::last_write_time(card_cache_path(key)), before);
}

TEST_F(CardStoreTest, ResetForgetsFailuresAndTheFoundBrowser) {
    set_card_state("web:a", Failed{"The card engine is unavailable."});
    set_card_state("web:b", Rendering{});
    set_card_state("web:c", Ready{Baked{}});
    set_card_state("web:d", Failed{"No frame"});
    // Pretends that a search has already taken place, so that the reset has something to clear.
    FOUND_BROWSER.get().with([](FoundBrowser& found) {
        found.searched = true;
        found.path = "/nowhere/browser";
    });
    // A failed key whose frames appeared on disk meanwhile is read again.
    write_entry(card_cache_path("web:a"), Baked{1.0f, 2.0f, {3, 4}, 0, 25.0f, 0.0f});

    // Drops the two Failed states and clears the search, but keeps Rendering and Ready: a render
    // under way must not be started twice, and finished frames stay valid.
    reset_card_engine_state();

    EXPECT_EQ(FOUND_BROWSER.get().with([](FoundBrowser& found) { return found.searched; }), false);
    // Has to come before the lookups below: asking for "web:a" finds its entry on disk and puts it
    // back, which would raise the count.
    EXPECT_EQ(CARD_STORE.with([](CardStore& s) { return s.states.size(); }), 2u);
    EXPECT_EQ(card_state("web:b"), CardState(Rendering{}));
    EXPECT_EQ(card_state("web:c"), CardState(Ready{Baked{}}));
    EXPECT_EQ(card_state("web:d"), std::nullopt);
    EXPECT_EQ(card_state("web:a"), CardState(Ready{Baked{1.0f, 2.0f, {3, 4}, 0, 25.0f, 0.0f}}));
    // SetUp doesn't touch the browser state, so it is put back here for the tests that follow.
    FOUND_BROWSER.reset();
}

// --- Pruning ---

TEST_F(CardStoreTest, ListsEntriesWithTheirOwnTimes) {
    const fs::path folder = card_cache_dir();
    write_entry(folder / "aaaa", Baked{});
    write_text(folder / "loose-file", "x");
    fs::create_directories(folder / "bbbb.part");
    // Reading a file time follows links, so this one has no target to take a time from. It must be
    // listed all the same, and not make the whole listing fail.
    fs::create_symlink(folder / "missing-target", folder / "dangling");
    set_mtime(folder / "aaaa", 100);

    auto entries = list_cache_entries(folder);
    ASSERT_TRUE(entries);
    std::set<std::string> names;
    for (const auto& [time, path] : *entries) {
        names.insert(path.filename().string());
        if (path.filename() == "aaaa") {
            const auto age = fs::file_time_type::clock::now() - time;
            EXPECT_GT(age, std::chrono::seconds(99));
            // The upper bound leaves 30 seconds for a slow machine; the lower one shows that the
            // time is the folder's own, not that of the listing.
            EXPECT_LT(age, std::chrono::seconds(130));
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"aaaa", "loose-file", "bbbb.part", "dangling"}));
    // A missing folder is an error, distinct from an empty list.
    EXPECT_FALSE(list_cache_entries(folder / "not-there"));
}

TEST_F(CardStoreTest, PruningRemovesTheOldestBeyondThreeHundred) {
    const fs::path folder = card_cache_dir();
    // 301 entries, one second apart; the staging folder of a render counts too.
    for (int i = 0; i < 301; ++i) {
        const fs::path entry = folder / fmt_entry_name(i);
        write_entry(entry, Baked{});
        // Entry 0 is set 1300 seconds back and entry 300 is set 1000 back, so exactly one entry is
        // over the limit and its identity is certain.
        set_mtime(entry, 1000 + (300 - i));  // entry 0 is the oldest
    }
    EXPECT_EQ(names_in(folder).size(), 301u);

    prune_cache_folder(folder, kCardCacheLimit, {});
    std::set<std::string> left = names_in(folder);
    EXPECT_EQ(left.size(), 300u);
    EXPECT_FALSE(left.contains(fmt_entry_name(0)));
    EXPECT_TRUE(left.contains(fmt_entry_name(1)));

    // At the limit nothing goes.
    prune_cache_folder(folder, kCardCacheLimit, {});
    EXPECT_EQ(names_in(folder).size(), 300u);
}

TEST_F(CardStoreTest, PruningOrdersEqualTimesByPathAndSparesHeldEntries) {
    const fs::path folder = card_cache_dir();
    const auto same = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Created out of order on purpose: a result that merely follows creation order would not match
    // the expected names.
    for (const char* name : {"c", "a", "d", "b", "e"}) {
        write_entry(folder / name, Baked{});
        fs::last_write_time(folder / name, same);
    }
    // Five entries and a limit of 3 mean two must go. By path the order is a, b, c, d, e; "a" is
    // held and passed over, so "b" and "c" go. The held entry still counts towards the limit.
    prune_cache_folder(folder, 3, {"a"});
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"a", "d", "e"}));
}

TEST_F(CardStoreTest, PruningKeepsWhatThisProcessHoldsAsReady) {
    const fs::path folder = card_cache_dir();
    for (int i = 0; i < 302; ++i) {
        write_entry(folder / fmt_entry_name(i), Baked{});
        // Set after the entry is written; entry 0 is 1302 seconds old and entry 301 is 1001.
        set_mtime(folder / fmt_entry_name(i), 1000 + (302 - i));
    }
    // The oldest was looked up by this process (say, an export about to draw
    // it) before another process made it look old again.
    set_card_state("web:" + fmt_entry_name(0), Ready{Baked{}});
    // A failed key has no claim on its folder, so this entry stays open to removal, unlike the
    // Ready one.
    set_card_state("web:" + fmt_entry_name(1), Failed{"No frame"});
    // 302 entries are two over the limit. Entry 0 is Ready and spared, so the next oldest, 1 and
    // 2, go and 3 is the first unheld one to stay.
    prune_card_cache();
    std::set<std::string> left = names_in(folder);
    EXPECT_EQ(left.size(), 300u);
    EXPECT_TRUE(left.contains(fmt_entry_name(0)));
    EXPECT_FALSE(left.contains(fmt_entry_name(1)));
    EXPECT_FALSE(left.contains(fmt_entry_name(2)));
    EXPECT_TRUE(left.contains(fmt_entry_name(3)));
}

// --- Publishing a render ---

TEST_F(CardStoreTest, PublishingMovesTheStagingFolderIntoPlace) {
    const fs::path dir = card_cache_path("web:4444444444444444");
    // Lies beside its target in the cache folder, so putting it in place can be a plain rename
    // within one file system.
    const fs::path part = dir.string() + ".1-2-3.part";
    const Baked baked{900.0f, 100.0f, {1800, 200}, 0, 25.0f, 0.0f};
    write_entry(part, baked);

    auto published = publish_card_frames(part, dir, baked);
    ASSERT_TRUE(published) << published.error();
    EXPECT_EQ(*published, baked);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(read_cache_entry(dir), baked);
}

TEST_F(CardStoreTest, PublishingNeverReplacesAnotherRendersCompleteEntry) {
    const fs::path dir = card_cache_path("web:5555555555555555");
    const fs::path part = dir.string() + ".1-2-3.part";
    // The two records differ in one height and its pixel count, enough to tell which of them is
    // returned.
    const Baked theirs{900.0f, 100.0f, {1800, 200}, 0, 25.0f, 0.0f};
    const Baked mine{900.0f, 101.0f, {1800, 202}, 0, 25.0f, 0.0f};
    write_entry(dir, theirs);
    write_text(dir / "f0000.png", "their picture");
    write_entry(part, mine);

    auto published = publish_card_frames(part, dir, mine);
    ASSERT_TRUE(published) << published.error();
    // The caller gets the record of the entry that stays, not its own, so the numbers it goes on
    // with match the frames on disk.
    EXPECT_EQ(*published, theirs);
    EXPECT_EQ(read_text(dir / "f0000.png"), "their picture");
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(CardStoreTest, PublishingReplacesAnIncompleteLeftover) {
    const fs::path dir = card_cache_path("web:6666666666666666");
    const fs::path part = dir.string() + ".1-2-3.part";
    const Baked mine{900.0f, 101.0f, {1800, 202}, 0, 25.0f, 0.0f};
    // Without a record the folder isn't a complete entry, so it must not block the new render as
    // the one in the previous test does.
    write_text(dir / "f0003.png", "half of something");  // no "meta.json"
    write_entry(part, mine);

    auto published = publish_card_frames(part, dir, mine);
    ASSERT_TRUE(published) << published.error();
    EXPECT_EQ(*published, mine);
    // The stale frame has to be gone: the folder is replaced, not merged, or old frames could mix
    // with new ones.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"f0000.png", "meta.json"}));
    EXPECT_FALSE(fs::exists(part));
}

TEST(CardFrames, CountFollowsTheMeasuredLength) {
    struct Case {
        bool animate;
        float secs;
        std::uint32_t frames;
    };
    // At 25 frames a second, 1.0 gives 25 steps plus the first frame, 26; 0.7 gives 17.5 steps,
    // taken as 18, so 19. Up to 0.05 seconds, and for NaN, one frame is enough. From 30 seconds on
    // the count stays at 751, even for infinity.
    const std::vector<Case> cases = {
        {false, 3.0f, 1},   {true, 0.0f, 1},   {true, 0.05f, 1},  {true, -2.0f, 1},
        {true, std::numeric_limits<float>::quiet_NaN(), 1},       {true, 0.06f, 3},
        {true, 1.0f, 26},   {true, 3.0f, 76},  {true, 0.7f, 19},  {true, 30.0f, 751},
        {true, 500.0f, 751}, {true, std::numeric_limits<float>::infinity(), 751},
    };
    for (const Case& c : cases) EXPECT_EQ(card_frame_count(c.animate, c.secs), c.frames) << c.secs;
}

TEST(CardFrames, PictureSizeComesFromThePngHeader) {
    // The lengths are passed explicitly because the bytes contain zeros, at which a plain string
    // literal would end. The sizes are big-endian: 0x0546 is 5 * 256 + 70 = 1350, and 0x026a is 2
    // * 256 + 106 = 618.
    std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                       std::string("\0\0\x05\x46\0\0\x02\x6a", 8);
    EXPECT_EQ(png_size(head), (std::array<std::uint32_t, 2>{1350, 618}));
    // The second size ends at byte 24, so 23 bytes are one too few and must give no result instead
    // of reading past the end.
    EXPECT_EQ(png_size(head.substr(0, 23)), std::nullopt);
    std::string not_png = head;
    // Breaks the signature alone and leaves the sizes readable, so the refusal must come from the
    // signature check.
    not_png[1] = 'J';
    EXPECT_EQ(png_size(not_png), std::nullopt);
}

}  // namespace
}  // namespace ovrane::web
