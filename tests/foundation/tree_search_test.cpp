#include "foundation/tree_search.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ovrane::foundation;
namespace fs = std::filesystem;

namespace {

fs::path fresh_folder(const std::string& name) {
    fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// root/d1/d2/.../dN: the folder of depth N when root has depth 0.
fs::path folder_at_depth(const fs::path& root, int depth) {
    fs::path p = root;
    for (int i = 1; i <= depth; ++i) p /= "d" + std::to_string(i);
    return p;
}

}  // namespace

TEST(FindFileInTree, FilesFoundDownToDepthSix) {
    for (int depth = 0; depth <= 7; ++depth) {
        const fs::path root = fresh_folder("tree-file-" + std::to_string(depth));
        const fs::path file = folder_at_depth(root, depth) / "chrome-headless-shell";
        touch(file);
        auto found = find_file_in_tree(root, "chrome-headless-shell", 0);
        if (depth <= 6) EXPECT_EQ(found, file) << "depth " << depth;
        else EXPECT_EQ(found, std::nullopt) << "depth " << depth;
    }
}

TEST(FindFileInTree, FoldersAreSearchedNotReturnedUntilDepthSeven) {
    // A folder named like the file at depth 3 is entered, and the file below it is found.
    {
        const fs::path root = fresh_folder("tree-folder-3");
        const fs::path inner = folder_at_depth(root, 2) / "ffmpeg" / "ffmpeg";
        touch(inner);
        EXPECT_EQ(find_file_in_tree(root, "ffmpeg"), inner);
    }
    // An empty folder with the name at depths 1 to 6 is never an answer.
    for (int depth = 1; depth <= 6; ++depth) {
        const fs::path root = fresh_folder("tree-empty-" + std::to_string(depth));
        fs::create_directories(folder_at_depth(root, depth - 1) / "ffmpeg");
        EXPECT_EQ(find_file_in_tree(root, "ffmpeg"), std::nullopt) << "depth " << depth;
    }
    // At depth 7 the folder is not listed but compared like a file.
    {
        const fs::path root = fresh_folder("tree-folder-7");
        const fs::path folder = folder_at_depth(root, 6) / "ffmpeg";
        fs::create_directories(folder);
        EXPECT_EQ(find_file_in_tree(root, "ffmpeg"), folder);
    }
}

TEST(FindFileInTree, NamesLinksAndMissingFolders) {
    const fs::path root = fresh_folder("tree-misc");
    touch(root / "a" / "Tool");
    EXPECT_EQ(find_file_in_tree(root, "tool"), std::nullopt);  // byte for byte
    EXPECT_EQ(find_file_in_tree(root, "Tool"), root / "a" / "Tool");
    EXPECT_EQ(find_file_in_tree(root / "absent", "Tool"), std::nullopt);
    EXPECT_EQ(find_file_in_tree(root / "a" / "Tool", "Tool"), std::nullopt);  // not a folder

    // Links to folders are followed; a dangling link counts as a file.
    const fs::path other = fresh_folder("tree-linked");
    touch(other / "inside" / "target");
    const fs::path linked = fresh_folder("tree-links");
    fs::create_directory_symlink(other / "inside", linked / "via");
    EXPECT_EQ(find_file_in_tree(linked, "target"), linked / "via" / "target");
    fs::create_symlink(linked / "nowhere", linked / "dangling");
    EXPECT_EQ(find_file_in_tree(linked, "dangling"), linked / "dangling");
}

TEST(FindFileInTree, LinkLoopEndsAtTheDepthLimit) {
    const fs::path root = fresh_folder("tree-loop");
    fs::create_directory_symlink(root, root / "loop");
    EXPECT_EQ(find_file_in_tree(root, "nothing-here"), std::nullopt);
    // The loop's own name is met only where the depth limit stops entering it.
    auto found = find_file_in_tree(root, "loop");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, root / "loop" / "loop" / "loop" / "loop" / "loop" / "loop" / "loop");
}
