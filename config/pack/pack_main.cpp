// Placeholder build step: emits empty tables until the real packer lands.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--out") out = argv[i + 1];
    }
    std::ofstream file(out);
    file << "#include \"runtime/generated.h\"\n"
            "namespace vorntext::generated {\n"
            "const runtime::EmbeddedAssets embedded_assets{};\n"
            "const runtime::RgbaImage window_icon{};\n"
            "const std::string_view configuration_json{};\n"
            "const std::string_view capability_main_json{};\n"
            "}\n";
    return file ? 0 : 1;
}
