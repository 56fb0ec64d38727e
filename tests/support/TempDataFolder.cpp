/*
 * Makes a unique temporary folder, points the framework's data root at it for the object's life,
 * and restores the previous root before deleting the folder; path, read and write all resolve
 * names against that folder.
 */
#include "TempDataFolder.h"

#include "ofFileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDataFolder::TempDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "urgcalib-data-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique suffix, so afterwards pattern holds the
    // created folder's path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary data folder");
    root = pattern;
    previousRoot = ofGetDataPathRoot();
    ofSetDataPathRoot(root + "/");
}

TempDataFolder::~TempDataFolder() {
    ofSetDataPathRoot(previousRoot);
    // Removal errors are dropped, because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string TempDataFolder::path(const std::string& relative) const {
    return root + "/" + relative;
}

std::string TempDataFolder::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TempDataFolder::write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file(path(relative));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}
