/*
 * Creates a uniquely named folder on construction and deletes it on destruction.
 */
#include "tests/common/scratch.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelk4-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so path_ is taken afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all reports failure without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::file(const std::string& name) const { return path_ + "/" + name; }
