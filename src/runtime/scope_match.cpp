#include "runtime/scope_match.h"

#include <algorithm>
#include <cstddef>
#include <regex>
#include <vector>

namespace vorntext::runtime {
namespace {

enum class TokenKind {
    literal,
    separator,
    any_char,
    star,
    globstar,            // "**" as the last segment: any run, separators included
    globstar_separator,  // "**/" as a whole segment: nothing, or any run that ends with a separator
};

struct Token {
    TokenKind kind;
    char literal = '\0';
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::vector<Token> tokenize(std::string_view pattern, GlobSeparators separators) {
    const bool paths = separators == GlobSeparators::path;
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (paths && is_separator(c)) {
            tokens.push_back({TokenKind::separator});
            ++i;
        } else if (c == '?') {
            tokens.push_back({TokenKind::any_char});
            ++i;
        } else if (c == '*') {
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == '*') ++end;
            const bool whole_segment = end - i >= 2 && (i == 0 || is_separator(pattern[i - 1])) &&
                                       (end == pattern.size() || is_separator(pattern[end]));
            if (!paths || !whole_segment) {
                // Without separators every star runs over everything; with them, "**" inside a
                // segment crosses no separator and is a plain "*".
                tokens.push_back({TokenKind::star});
            } else if (end == pattern.size()) {
                tokens.push_back({TokenKind::globstar});
            } else {
                tokens.push_back({TokenKind::globstar_separator});
                ++end;  // the separator belongs to the token
            }
            i = end;
        } else {
            tokens.push_back({TokenKind::literal, c});
            ++i;
        }
    }
    return tokens;
}

// Bytes of the UTF-8 character that starts at text[at], so that "?" takes one whole character.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return std::min(length, text.size() - at);
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text, GlobSeparators separators) {
    const bool paths = separators == GlobSeparators::path;
    const std::vector<Token> tokens = tokenize(pattern, separators);
    const std::size_t m = text.size();
    // Dynamic programming over (token, text position) from the end, one row at a time:
    // next[j] says whether the tokens after the current one match text[j..].
    std::vector<char> next(m + 1, 0);
    next[m] = 1;
    std::vector<char> row(m + 1, 0);
    for (std::size_t t = tokens.size(); t-- > 0;) {
        const Token& token = tokens[t];
        std::fill(row.begin(), row.end(), 0);
        // For globstar_separator: some k >= j with a separator at k and next[k + 1].
        char separator_ahead = 0;
        for (std::size_t j = m + 1; j-- > 0;) {
            const bool has_char = j < m;
            const bool on_separator = has_char && paths && is_separator(text[j]);
            bool match = false;
            switch (token.kind) {
                case TokenKind::literal:
                    match = has_char && text[j] == token.literal && next[j + 1] != 0;
                    break;
                case TokenKind::separator:
                    match = on_separator && next[j + 1] != 0;
                    break;
                case TokenKind::any_char:
                    match = has_char && !on_separator && next[j + character_length(text, j)] != 0;
                    break;
                case TokenKind::star:
                    match = next[j] != 0 || (has_char && !on_separator && row[j + 1] != 0);
                    break;
                case TokenKind::globstar:
                    match = next[j] != 0 || (has_char && row[j + 1] != 0);
                    break;
                case TokenKind::globstar_separator:
                    if (on_separator && next[j + 1] != 0) separator_ahead = 1;
                    match = next[j] != 0 || separator_ahead != 0;
                    break;
            }
            row[j] = match ? 1 : 0;
        }
        next.swap(row);
    }
    return next[0] != 0;
}

std::optional<std::string> normalize_scope_path(std::string_view path) {
    const bool absolute = !path.empty() && is_separator(path.front());
    std::vector<std::string_view> segments;
    // A first segment "C:" is a drive: ".." cannot leave it, and "C:\" keeps its separator.
    bool drive = false;
    bool drive_root = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty() || (drive && segments.size() == 1)) return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            if (segments.empty() && !absolute && start == 0 && segment.size() == 2 && segment[1] == ':') {
                drive = true;
                drive_root = end < path.size();
            }
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string normalized = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) normalized += '/';
        normalized += segments[i];
    }
    if (drive_root && segments.size() == 1) normalized += '/';
    return normalized;
}

bool regex_matches_whole(std::string_view pattern, std::string_view text) {
    try {
        // libstdc++'s default matcher recurses once per character of the text; the polynomial
        // (breadth-first) matcher does not, so a very long target cannot overflow the stack.
        const std::regex expression(pattern.begin(), pattern.end(),
                                    std::regex::ECMAScript | std::regex_constants::__polynomial);
        return std::regex_match(text.begin(), text.end(), expression);
    } catch (const std::regex_error&) {
        return false;
    }
}

}  // namespace vorntext::runtime
