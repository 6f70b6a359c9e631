/*
 * Turns the program's generated constants and the caller's asset table into one AppContext, in a
 * single pass. The steps that can fail are the configuration, the permission authority and the
 * icon size check; the first failure returns its error and no context. Name and version are copied
 * out of the configuration before the configuration itself is moved into the result.
 */
#include "runtime/app_context.h"

#include "runtime/generated.h"

namespace vorntext::runtime {

Result<AppContext> build_app_context(EmbeddedAssets assets) {
    auto configuration = parse_configuration(generated::configuration_json);
    if (!configuration) return make_error(configuration.error());

    std::unique_ptr<AssetProvider> provider = make_embedded_asset_provider(assets);

    PackageInfo package_info{
        .name = configuration->product_name,
        .version = configuration->version,
        .authors = "you",
        .description = "VornText Desktop",
        .package_name = "vorntext",
    };

    // The catalogue, then the grants of window "main", then the authority made from both.
    auto permission_authority = build_permission_authority(generated::capability_main_json);
    if (!permission_authority) return make_error(permission_authority.error());

    const RgbaImage& icon = generated::window_icon;
    // Four bytes a pixel, multiplied as size_t so that large dimensions do not wrap at 32 bits: 32
    // x 32 needs 4096 bytes. An empty icon with a zero dimension passes and leaves the window icon
    // unset.
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return make_error("the built-in window icon does not hold width x height RGBA pixels");
    }
    std::optional<RgbaImage> default_window_icon;
    if (!icon.rgba.empty()) default_window_icon = icon;

    return AppContext{
        .configuration = std::move(configuration).value(),
        .package_info = std::move(package_info),
        .app_icon = std::nullopt,
        .default_window_icon = default_window_icon,
        .tray_icon = std::nullopt,
        .permission_authority = std::move(permission_authority).value(),
        .assets = std::move(provider),
        .global_scripts = std::nullopt,
    };
}

}  // namespace vorntext::runtime
