#pragma once
// Sources in content-security form for scripts and styles: "'sha256-<Base64 of the digest>'".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorntext::pack {

std::string csp_sha256_source(std::span<const std::uint8_t> bytes);
std::string csp_sha256_source(std::string_view text);

// The sources of an HTML document's own inline <script> and <style> elements, in document order.
// Scripts with a src attribute load another file and have no inline text; comments are skipped.
std::vector<std::string> inline_sources(std::string_view html);

}  // namespace vorntext::pack
