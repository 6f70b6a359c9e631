#pragma once
// Matching of scope values: globs over paths, URLs and labels, and whole-text regular expressions.
//
// Glob syntax: "?" one character, "*" any run of characters, "**" as a whole path segment any run
// of segments; every other character stands for itself (there is no escape and no class). With
// path separators on, "/" and "\" are both separators, a separator in the pattern matches either,
// and "*" and "?" never match a separator. Matching is case-sensitive.

#include <optional>
#include <string>
#include <string_view>

namespace vorntext::runtime {

enum class GlobSeparators {
    none,  // labels and URLs: "*" runs over everything
    path,  // file-system paths: "*" and "?" stay within one segment
};

[[nodiscard]] bool glob_matches(std::string_view pattern, std::string_view text, GlobSeparators separators);

// The path with "." and empty segments dropped and ".." folded into its parent, joined with "/";
// a leading separator (an absolute path) and the separator of a drive root ("C:\") are kept.
// Nothing when ".." climbs above the start of the path or above a drive ("C:").
[[nodiscard]] std::optional<std::string> normalize_scope_path(std::string_view path);

// True when the ECMAScript regular expression matches the whole text. A pattern that does not
// compile matches nothing. Runs in time polynomial in the text and without deep recursion, so a
// long target cannot exhaust the stack.
[[nodiscard]] bool regex_matches_whole(std::string_view pattern, std::string_view text);

}  // namespace vorntext::runtime
