/*
 * Copies and compares the document's records through their own copy and == operations, so a member
 * added to Project joins both with no change here.
 */
#include "model/project.hpp"

namespace ovrane::model {

Project default_project() { return Project{}; }

Project clone_project(const Project& p) { return p; }
Element clone_element(const Element& e) { return e; }
Card clone_card(const Card& c) { return c; }
Narration clone_narration(const Narration& n) { return n; }

// A NaN is unequal even to itself; project_save_text relies on that.
bool projects_equal(const Project& a, const Project& b) { return a == b; }

bool elements_equal(std::span<const Element> a, std::span<const Element> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

bool hand_photos_equal(const HandPhoto& a, const HandPhoto& b) { return a == b; }

}  // namespace ovrane::model
