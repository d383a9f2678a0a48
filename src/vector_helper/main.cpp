// ovrane-vector-helper: loads and draws vector pictures for the program, in
// a process of its own, so that an engine crashing, hanging or ballooning on
// a picture takes only this process with it (thorvg/draw_helper.hpp). Its
// one argument is the engine library to load; requests come on standard
// input and answers go out on standard output (thorvg/helper_wire.hpp).
#include <filesystem>

#include "vector_helper/serve.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    return ovrane::vector_helper::serve_vector_draws(std::filesystem::path(argv[1]));
}
