// Another Wayland client that takes the clipboard through the compositor's data-control
// extension and then misbehaves, as a hung or hostile program would.
//
//     vorntext_wl_clipboard_owner silent    keeps every pipe it is handed open, never writing
//     vorntext_wl_clipboard_owner endless   writes an endless text into every pipe it is handed
//
// Prints "owned" once the selection is set; runs until it is ended (the endless one also ends
// when another program takes the clipboard; the silent one, hung, keeps its pipes open).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wlr-data-control-unstable-v1-client.h"

namespace {

struct Owner {
    bool endless = false;
    bool cancelled = false;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::vector<int> pipes;
};

const wl_registry_listener kRegistry{
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t /*version*/) {
        auto* owner = static_cast<Owner*>(data);
        if (std::string_view(interface) == wl_seat_interface.name && owner->seat == nullptr) {
            owner->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::string_view(interface) == zwlr_data_control_manager_v1_interface.name) {
            owner->manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
        }
    },
    [](void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {},
};

const zwlr_data_control_source_v1_listener kSource{
    [](void* data, zwlr_data_control_source_v1* /*source*/, const char* /*mime_type*/, int fd) {
        auto* owner = static_cast<Owner*>(data);
        if (owner->endless) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        owner->pipes.push_back(fd);
    },
    [](void* data, zwlr_data_control_source_v1* /*source*/) {
        // A hung owner does not notice that another program took the clipboard.
        auto* owner = static_cast<Owner*>(data);
        if (owner->endless) owner->cancelled = true;
    },
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::signal(SIGPIPE, SIG_IGN);
    Owner owner;
    owner.endless = std::string_view(argv[1]) == "endless";
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &owner);
    wl_display_roundtrip(display);
    if (owner.seat == nullptr || owner.manager == nullptr) {
        std::puts("no data-control");
        return 1;
    }
    auto* source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    zwlr_data_control_source_v1_add_listener(source, &kSource, &owner);
    for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
        zwlr_data_control_source_v1_offer(source, type);
    }
    auto* device = zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::puts("owned");
    std::fflush(stdout);

    const std::string chunk(65536, 'x');
    while (!owner.cancelled) {
        std::vector<pollfd> watched{{wl_display_get_fd(display), POLLIN, 0}};
        if (owner.endless) {
            for (const int fd : owner.pipes) watched.push_back({fd, POLLOUT, 0});
        }
        wl_display_flush(display);
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        if ((watched[0].revents & POLLIN) != 0 && wl_display_dispatch(display) < 0) return 1;
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            if (write(watched[i].fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) {
                close(watched[i].fd);  // the reader is gone
                std::erase(owner.pipes, watched[i].fd);
            }
        }
    }
    for (const int fd : owner.pipes) close(fd);
    return 0;
}
