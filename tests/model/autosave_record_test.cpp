// The autosave record: written compact with its keys in order, read back in
// object form (any order, "original", "writer" and "base" may be left out) or
// array form (records of older versions end after the project), with the
// reader's messages naming the record.
#include <gtest/gtest.h>

#include "model/autosave.hpp"
#include "model/project_file.hpp"

namespace ovrane::model {
namespace {

// Gives every field but `base` a fixed value, so the tests can spell out the expected text.
// Passing `nullopt` makes the record of a project that has no file path.
Autosave sample(std::optional<std::string> original) {
    Autosave a;
    a.original = std::move(original);
    a.saved_at = 1700000000;
    a.version = "0.0.45";
    a.project = default_project();
    a.project.title = "Kept";
    a.writer = AutosaveWriter{4242, 987654};
    return a;
}

TEST(AutosaveRecord, CompactWithKeysInOrder) {
    const Autosave titled = sample("/home/me/Talk \"one\".strovel");
    // The project part is spliced in from `write_project_compact`, so this pins only the record
    // around it: key order, escaped quotes in the path, and an absent `base` written as null
    // instead of being dropped.
    EXPECT_EQ(write_autosave_compact(titled),
              R"({"original":"/home/me/Talk \"one\".strovel","saved_at":1700000000,"version":"0.0.45","project":)" +
                  write_project_compact(titled.project) + R"(,"writer":{"pid":4242,"started":987654},"base":null})");
    Autosave with_base = sample("/home/me/Talk.strovel");
    with_base.base = default_project();
    with_base.base->title = "As the file held it";
    const std::string based = write_autosave_compact(with_base);
    // The brace that opens the expected ending closes the writer object, which shows that `base`
    // comes straight after `writer` and is the last key.
    EXPECT_TRUE(based.ends_with(R"(},"base":)" + write_project_compact(*with_base.base) + "}")) << based;
    const Autosave untitled = sample(std::nullopt);
    const std::string text = write_autosave_compact(untitled);
    // `rfind` with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(text.rfind(R"({"original":null,"saved_at":1700000000,"version":"0.0.45","project":{)", 0), 0u) << text;
    // Made on the untitled record because the path in `titled` contains a space of its own. It
    // also relies on the sample project's strings having no white space.
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);

    for (const Autosave& a : {titled, untitled, with_base}) {
        auto back = parse_autosave_json(write_autosave_compact(a));
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back->original, a.original);
        EXPECT_EQ(back->saved_at, a.saved_at);
        EXPECT_EQ(back->version, a.version);
        EXPECT_TRUE(projects_equal(back->project, a.project));
        EXPECT_EQ(back->writer, a.writer);
        // An ASSERT, because the check below dereferences `back->base` whenever `a.base` is set.
        ASSERT_EQ(back->base.has_value(), a.base.has_value());
        if (a.base) {
            EXPECT_TRUE(projects_equal(*back->base, *a.base));
        }
    }
}

TEST(AutosaveRecord, ReadsBothForms) {
    const std::string project = write_project_compact(sample(std::nullopt).project);
    // Keys in another order, white space, an unknown key, "original" left out.
    auto reordered = parse_autosave_json("{ \"project\": " + project +
                                         ", \"extra\": [1, {\"x\": 2}], \"version\": \"0.0.44\", \"saved_at\": 7 }\n");
    ASSERT_TRUE(reordered) << reordered.error().display();
    EXPECT_FALSE(reordered->original);
    EXPECT_EQ(reordered->saved_at, 7u);
    EXPECT_EQ(reordered->version, "0.0.44");
    EXPECT_EQ(reordered->project.title, "Kept");

    // In array form the position alone tells the fields apart: original, saved_at, version,
    // project, then writer. Four entries therefore stop after the project and leave `writer` and
    // `base` empty.
    auto array = parse_autosave_json("[\"/p.strovel\", 9, \"0.0.45\", " + project + "]");
    ASSERT_TRUE(array) << array.error().display();
    EXPECT_EQ(array->original, "/p.strovel");
    EXPECT_EQ(array->saved_at, 9u);
    EXPECT_FALSE(array->writer) << "a record of an older version names no writer";
    EXPECT_FALSE(array->base) << "nor the version its work was made to";
    EXPECT_FALSE(reordered->writer);
    EXPECT_FALSE(reordered->base);

    // The writer in either form; its start time may be left out.
    auto with_writer = parse_autosave_json("[null, 9, \"0.0.46\", " + project + ", [77, 5]]");
    ASSERT_TRUE(with_writer) << with_writer.error().display();
    EXPECT_EQ(with_writer->writer, (AutosaveWriter{77, 5}));
    auto pid_only = parse_autosave_json("{\"writer\":{\"pid\":77},\"saved_at\":1,\"version\":\"v\",\"project\":" +
                                        project + "}");
    ASSERT_TRUE(pid_only) << pid_only.error().display();
    // A start time that was left out reads as 0, so 0 here stands for not given.
    EXPECT_EQ(pid_only->writer, (AutosaveWriter{77, 0}));
    // A null in the writer's place is accepted and reads the same as no writer at all.
    auto null_writer = parse_autosave_json("[null, 9, \"0.0.46\", " + project + ", null]");
    ASSERT_TRUE(null_writer) << null_writer.error().display();
    EXPECT_FALSE(null_writer->writer);
}

TEST(AutosaveRecord, FailureMessages) {
    const std::string project = write_project_compact(sample(std::nullopt).project);
    struct Case {
        std::string text;
        std::string message;
    };
    // The column is that of the last character read when the failure is noticed. A missing field
    // is noticed at the closing brace of its own object, so `pid` is reported at column 23, the
    // inner brace, and not at 24. A bad number is reported at its last digit: in the `-3` case the
    // key and colon fill columns 1 to 12, and the value ends at 14. That case also lacks a version
    // and a project, yet the bad value is reported, as it is met first.
    const Case cases[] = {
        {"{}", "missing field `saved_at` at line 1 column 2"},
        {R"({"original":null,"saved_at":1,"version":"v"})", "missing field `project` at line 1 column 44"},
        {"[]", "invalid length 0, expected struct Autosave with 6 elements at line 1 column 2"},
        {R"([null,1,"v"])", "invalid length 3, expected struct Autosave with 6 elements at line 1 column 12"},
        {"7", "invalid type: integer `7`, expected struct Autosave at line 1 column 1"},
        {R"({"saved_at":-3})", "invalid value: integer `-3`, expected u64 at line 1 column 14"},
        {R"({"saved_at":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 15"},
        {R"({"original":5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
        {R"({"writer":{"started":1}})", "missing field `pid` at line 1 column 23"},
        {R"({"writer":7})", "invalid type: integer `7`, expected struct AutosaveWriter at line 1 column 11"},
        {R"({"version":"a","version":"b"})", "duplicate field `version` at line 1 column 24"},
        {R"({"saved_at":1,"version":"v","project":{}})", "missing field `elements` at line 1 column 40"},
        {R"({"saved_at":1,"version":"v","project":)" + project + "} x",
         "trailing characters at line 1 column " + std::to_string(38 + project.size() + 3)},
    };
    // In the last case the text before the project is 38 characters long, so after the project
    // come the brace at +1, the space at +2 and the stray `x` at +3, which is the column expected.
    for (const Case& c : cases) {
        auto read = parse_autosave_json(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().display(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace ovrane::model
