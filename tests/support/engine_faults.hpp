/*
 * Builds Lottie JSON and SVG text by joining strings, with no file or parser involved. The helpers
 * in engine_fault_parts nest: shapes go into layers, layers into assets or the root, and each
 * returns a bare fragment, so the caller supplies the commas between siblings. engine_faults()
 * joins them into small files that refer to themselves, multiply on expansion or carry extreme
 * numbers, while sound_lottie() uses the same helpers for a plain picture.
 */
#pragma once
// Small pictures that take a vector engine down, made on the spot: each
// crashes, hangs or runs out of memory in our stand-in, in ThorVG or in both
// (as seen with ThorVG 1.0.7 and the stand-in's librsvg and rlottie).
#include <string>
#include <vector>

namespace ovrane::test_support {

// The bytes are the whole file content, so a test has to write them under the name, extension
// included, before an engine can open them.
struct EngineFault {
    const char* name;      // the file's name: its extension tells the kind
    std::string bytes;
    bool hangs = false;    // in some engine: tested with a short wait
};

namespace engine_fault_parts {

// A layer's "ks" member without a comma on either side. It moves the layer's origin to (50,50),
// the middle of the 100 by 100 picture.
inline std::string transform() {
    return R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[50,50,0]},"a":{"a":0,"k":[0,0,0]},)"
           R"("s":{"a":0,"k":[100,100,100]}})";
}

// Two items that close a group's "it" list; the text before them must end in a comma.
inline std::string fill_and_place() {
    return R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}},)"
           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},)"
           R"("o":{"a":0,"k":100}})";
}

// The rectangle is centred on its position, so with the layer at (50,50) its 40 units run from 30
// to 70 both ways.
inline std::string square() {
    return R"({"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[40,40]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)" +
           fill_and_place() + "]}";
}

// The extra text lands after the shapes array, inside the layer object, so it must start with its
// own comma, as the "parent" members below do.
inline std::string shape_layer(int index, const std::string& shapes, const std::string& extra = "") {
    return R"({"ddd":0,"ind":)" + std::to_string(index) + R"(,"ty":4,"nm":"s",)" + transform() +
           R"(,"ip":0,"op":30,"st":0,"shapes":[)" + shapes + "]" + extra + "}";
}

inline std::string precomp_layer(int index, const std::string& asset) {
    return R"({"ddd":0,"ind":)" + std::to_string(index) + R"(,"ty":0,"nm":"p","refId":")" + asset + "\"," +
           transform() + R"(,"ip":0,"op":30,"st":0,"w":100,"h":100})";
}

inline std::string lottie(const std::string& layers, const std::string& assets = "") {
    return R"({"v":"5.7.0","fr":30,"ip":0,"op":30,"w":100,"h":100,"layers":[)" + layers + "]" +
           (assets.empty() ? "" : R"(,"assets":[)" + assets + "]") + "}";
}

inline std::string asset(const std::string& id, const std::string& layers) {
    return R"({"id":")" + id + R"(","layers":[)" + layers + "]}";
}

// The text in `before` precedes the root element, the one place where a DOCTYPE is allowed.
inline std::string svg(const std::string& body, const std::string& before = "") {
    return before + R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)" + body + "</svg>";
}

}  // namespace engine_fault_parts

// A picture every engine draws: a square of ink.
inline std::string sound_lottie() {
    using namespace engine_fault_parts;
    return lottie(shape_layer(1, square()));
}

inline std::vector<EngineFault> engine_faults() {
    using namespace engine_fault_parts;
    std::vector<EngineFault> faults;
    // The root uses a, a uses b and b uses a again, so following the references never reaches a
    // shape.
    faults.push_back({"precomp-cycle.json",
                      lottie(precomp_layer(1, "a"), asset("a", precomp_layer(1, "b")) + "," +
                                                        asset("b", precomp_layer(1, "a")))});
    faults.push_back({"precomp-itself.json", lottie(precomp_layer(1, "a"), asset("a", precomp_layer(1, "a")))});
    faults.push_back({"parent-cycle.json", lottie(shape_layer(1, square(), R"(,"parent":2)") + "," +
                                                  shape_layer(2, square(), R"(,"parent":1)"))});
    // One star asking for 1e9 points.
    faults.push_back(
        {"star.json",
         lottie(shape_layer(1, R"({"ty":"gr","it":[{"ty":"sr","sy":1,"d":1,"pt":{"a":0,"k":1e9},"p":{"a":0,"k":[0,0]},)"
                               R"("r":{"a":0,"k":0},"ir":{"a":0,"k":10},"is":{"a":0,"k":0},"or":{"a":0,"k":40},)"
                               R"("os":{"a":0,"k":0}},)" + fill_and_place() + "]}"))});
    // A 4 by 4 square repeated 1e9 times, each copy 0.001 further on.
    faults.push_back(
        {"repeater.json",
         lottie(shape_layer(1, R"({"ty":"rc","d":1,"s":{"a":0,"k":[4,4]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)"
                               R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}},)"
                               R"({"ty":"rp","c":{"a":0,"k":1e9},"o":{"a":0,"k":0},"m":1,"tr":{"ty":"tr",)"
                               R"("p":{"a":0,"k":[0.001,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
                               R"("r":{"a":0,"k":0},"so":{"a":0,"k":100},"eo":{"a":0,"k":100}}})"))});
    // Twenty levels, each using the one below twice: a million squares.
    std::string nested = asset("a0", shape_layer(1, square()));
    // Asset aN holds 2^N squares, so a19 holds 524,288 and the root, using it twice, 1,048,576.
    // The text grows by just one asset a level. The last id made here must match the one the root
    // names.
    for (int level = 1; level < 20; ++level) {
        const std::string below = "a" + std::to_string(level - 1);
        nested += "," + asset("a" + std::to_string(level), precomp_layer(1, below) + "," + precomp_layer(2, below));
    }
    faults.push_back({"nested.json", lottie(precomp_layer(1, "a19") + "," + precomp_layer(2, "a19"), nested), true});
    // Fifteen levels of <use>, each using the one below four times.
    std::string groups = R"(<g id="g0"><rect width="1" height="1"/></g>)";
    // g15 stands for 4^15 = 1,073,741,824 rectangles, from 60 <use> elements in the definitions.
    for (int level = 1; level <= 15; ++level) {
        groups += "<g id=\"g" + std::to_string(level) + "\">";
        for (int i = 0; i < 4; ++i) groups += "<use href=\"#g" + std::to_string(level - 1) + "\"/>";
        groups += "</g>";
    }
    faults.push_back({"fan-out.svg", svg("<defs>" + groups + R"(</defs><use href="#g15"/>)")});
    // The radii fit a float, but their squares, 1e76, do not.
    faults.push_back({"arc.svg", svg(R"(<path d="M0 0A1e38 1e38 0 0 0 1 1"/>)")});
    faults.push_back(
        {"font-face.svg", svg(R"(<style>@font-face{font-family:x;src:url(a.ttf)}</style><rect width="50" height="50"/>)")});
    // 20,000 references to an entity of 100,000 characters: about 160 KB of file expands to
    // 2,000,000,000 characters.
    std::string uses;
    for (int i = 0; i < 20000; ++i) uses += "&e;";
    faults.push_back({"entity.svg", svg("<text>" + uses + "</text>", R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e ")" +
                                                                       std::string(100000, 'x') + R"(">]>)")});
    return faults;
}

}  // namespace ovrane::test_support
