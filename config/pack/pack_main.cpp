// vorntext_pack: the build step that turns the built page, the window icon and the configuration
// into build/generated/app_data.cpp.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "packer.h"

namespace {

// Returns 2, so a wrong command line can be told from a failed run, which returns 1.
int usage() {
    std::cerr << "usage: vorntext_pack --dist DIR --icon PNG --config JSON --capability JSON "
                 "[--quality 0-11] --out FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vorntext::pack::PackInputs inputs;
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Each flag takes a value, so a last argument standing alone is refused, whatever it is.
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (flag == "--dist") {
            inputs.dist = value;
        } else if (flag == "--icon") {
            inputs.icon = value;
        } else if (flag == "--config") {
            inputs.config = value;
        } else if (flag == "--capability") {
            inputs.capability = value;
        } else if (flag == "--quality") {
            const std::string_view text = value;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), inputs.quality);
            // The number must span the whole text: "11x" parses as 11 but `end` stops at the x, so
            // it is refused. Without this flag the default of `PackInputs` stays.
            if (error != std::errc{} || end != text.data() + text.size() || inputs.quality < 0 ||
                inputs.quality > 11) {
                return usage();
            }
        } else if (flag == "--out") {
            out = value;
        } else {
            return usage();
        }
    }
    // Catches both a flag that was left out and one given an empty value.
    if (inputs.dist.empty() || inputs.icon.empty() || inputs.config.empty() || inputs.capability.empty() ||
        out.empty()) {
        return usage();
    }

    const auto source = vorntext::pack::generate_app_data(inputs);
    if (!source) {
        std::cerr << "vorntext_pack: " << source.error() << "\n";
        return 1;
    }
    // Written beside the target and renamed, so an interrupted build never leaves half a file.
    std::filesystem::path partial = out;
    // `+=` appends without a separator, so the partial file lies in the target's own folder.
    partial += ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << *source;
        // A failed open or write leaves the stream in a failed state, so this one test covers
        // those too. The end of the block closes the file before the rename.
        if (!file.flush()) {
            std::cerr << "vorntext_pack: cannot write " << partial << "\n";
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, out, error);
    if (error) {
        std::cerr << "vorntext_pack: cannot write " << out << ": " << error.message() << "\n";
        // The message is already printed, so `error` can be overwritten here.
        std::filesystem::remove(partial, error);
        return 1;
    }
    return 0;
}
