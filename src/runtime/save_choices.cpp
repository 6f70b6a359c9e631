#include "runtime/save_choices.h"

#include <filesystem>

namespace vorntext::runtime {
namespace {

// "/a//b/./c" and "/a/b/c" name the same file; a relative path is never a dialog's answer.
std::string normal_form(std::string_view path) {
    if (path.empty() || path.front() != '/') return {};
    return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

void SaveChoices::admit(std::string_view path) {
    std::string normal = normal_form(path);
    if (!normal.empty()) paths_.insert(std::move(normal));
}

bool SaveChoices::admits(std::string_view path) const {
    const std::string normal = normal_form(path);
    return !normal.empty() && paths_.contains(normal);
}

}  // namespace vorntext::runtime
