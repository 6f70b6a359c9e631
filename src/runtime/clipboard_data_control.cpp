#include "runtime/clipboard_data_control.h"

#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "runtime/test_support.h"

namespace vorntext::runtime {
namespace {

// The three interfaces of the extension, as far as this reader uses them: the messages of each
// in the order of their opcodes (a message this reader never sends or receives still holds its
// place). Bound at version 1: the selection only, no primary selection.
constexpr std::string_view kManagerName = "zwlr_data_control_manager_v1";
constexpr std::uint32_t kVersion = 1;

// zwlr_data_control_offer_v1
enum : std::uint32_t { kOfferReceive = 0, kOfferDestroy = 1 };
std::array<const wl_interface*, 2> offer_receive_types{nullptr, nullptr};
const std::array<wl_message, 2> kOfferRequests{{
    {"receive", "sh", offer_receive_types.data()},
    {"destroy", "", nullptr},
}};
std::array<const wl_interface*, 1> offer_type_types{nullptr};
const std::array<wl_message, 1> kOfferEvents{{{"offer", "s", offer_type_types.data()}}};
const wl_interface kOfferInterface{"zwlr_data_control_offer_v1", kVersion, 2,
                                   kOfferRequests.data(),        1,        kOfferEvents.data()};

// zwlr_data_control_device_v1
enum : std::uint32_t { kDeviceDestroy = 1 };
std::array<const wl_interface*, 1> device_set_selection_types{nullptr};
const std::array<wl_message, 2> kDeviceRequests{{
    {"set_selection", "?o", device_set_selection_types.data()},
    {"destroy", "", nullptr},
}};
std::array<const wl_interface*, 1> device_offer_types{&kOfferInterface};
const std::array<wl_message, 3> kDeviceEvents{{
    {"data_offer", "n", device_offer_types.data()},
    {"selection", "?o", device_offer_types.data()},
    {"finished", "", nullptr},
}};
const wl_interface kDeviceInterface{"zwlr_data_control_device_v1", kVersion, 2,
                                    kDeviceRequests.data(),        3,        kDeviceEvents.data()};

// zwlr_data_control_manager_v1
enum : std::uint32_t { kManagerGetDataDevice = 1, kManagerDestroy = 2 };
std::array<const wl_interface*, 1> manager_create_source_types{nullptr};
std::array<const wl_interface*, 2> manager_get_device_types{&kDeviceInterface, &wl_seat_interface};
const std::array<wl_message, 3> kManagerRequests{{
    {"create_data_source", "n", manager_create_source_types.data()},
    {"get_data_device", "no", manager_get_device_types.data()},
    {"destroy", "", nullptr},
}};
const wl_interface kManagerInterface{kManagerName.data(), kVersion, 3, kManagerRequests.data(), 0, nullptr};

// Event handlers in the order of each interface's events; libwayland calls them with the
// listener's data and the proxy that received the event first.
struct DeviceListener {
    void (*data_offer)(void* self, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* self, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* self, wl_proxy* device);
};
struct OfferListener {
    void (*offer)(void* self, wl_proxy* offer, const char* mime_type);
};

DataControlClipboard* owner(void* self) { return static_cast<DataControlClipboard*>(self); }

const wl_registry_listener kRegistryListener{
    [](void* self, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        owner(self)->on_global(registry, name, interface, version);
    },
    [](void* self, wl_registry* /*registry*/, std::uint32_t name) { owner(self)->on_global_remove(name); },
};
const DeviceListener kDeviceListener{
    [](void* self, wl_proxy* /*device*/, wl_proxy* offer) { owner(self)->on_data_offer(offer); },
    [](void* self, wl_proxy* /*device*/, wl_proxy* offer) { owner(self)->on_selection(offer); },
    [](void* self, wl_proxy* /*device*/) { owner(self)->on_finished(); },
};
const OfferListener kOfferListener{
    [](void* self, wl_proxy* offer, const char* mime_type) { owner(self)->on_offer_type(offer, mime_type); },
};

template <typename Listener>
void listen(wl_proxy* proxy, const Listener& listener, DataControlClipboard* self) {
    // libwayland takes a listener as a table of untyped function pointers.
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), self);
}

void destroy(wl_proxy* proxy, std::uint32_t opcode) {
    wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

// The text forms a selection may offer, best first; all of them UTF-8.
constexpr std::array<std::string_view, 3> kTextTypes{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Runs `done` with `text` from the main loop.
void answer_later(std::function<void(SelectionText)> done, SelectionText text) {
    struct Answer {
        std::function<void(SelectionText)> done;
        SelectionText text;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            answer->done(std::move(answer->text));
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Answer>(Answer{std::move(done), std::move(text)}).release(),
        [](gpointer data) { std::unique_ptr<Answer>(static_cast<Answer*>(data)); });
}

// One selection's bytes arriving through a pipe, read as they come.
class Transfer {
public:
    Transfer(Fd source, std::function<void(SelectionText)> done)
        : source_(std::move(source)), done_(std::move(done)) {}

    // Reads what the pipe holds, at most a few chunks at a time so that a fast owner of a large
    // text cannot hold the main loop; answers at the end of the text or on a failure.
    gboolean on_readable() {
        std::array<char, 65536> chunk{};
        for (int round = 0; round < 16; ++round) {
            const ssize_t count = ::read(source_.get(), chunk.data(), chunk.size());
            if (count > 0) {
                bytes_.append(chunk.data(), static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
            finish(count == 0 ? SelectionText(std::move(bytes_)) : std::nullopt);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    void finish(SelectionText text) {
        if (done_) std::exchange(done_, nullptr)(std::move(text));
    }

private:
    Fd source_;
    std::string bytes_;
    std::function<void(SelectionText)> done_;
};

}  // namespace

std::unique_ptr<DataControlClipboard> DataControlClipboard::watch(std::function<void()> on_change) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display) || forced_failure("data-control"))
        return nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    wl_seat* wayland_seat = seat != nullptr ? gdk_wayland_seat_get_wl_seat(seat) : nullptr;
    if (wayland_seat == nullptr) return nullptr;
    return std::make_unique<DataControlClipboard>(Key{}, gdk_wayland_display_get_wl_display(display),
                                                  reinterpret_cast<wl_proxy*>(wayland_seat),
                                                  std::move(on_change));
}

DataControlClipboard::DataControlClipboard(Key /*key*/, wl_display* display, wl_proxy* seat,
                                           std::function<void()> on_change)
    : display_(display), seat_(seat), on_change_(std::move(on_change)) {
    // The globals arrive with GDK's next dispatch of the display: nothing waits for them here.
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    wl_display_flush(display_);
}

DataControlClipboard::~DataControlClipboard() {
    stop();
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
}

void DataControlClipboard::on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                                     std::uint32_t /*version*/) {
    if (manager_ != nullptr || kManagerName != interface) return;
    manager_name_ = name;
    manager_ = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, kVersion));
    device_ = wl_proxy_marshal_flags(manager_, kManagerGetDataDevice, &kDeviceInterface, kVersion, 0, nullptr,
                                     seat_);
    listen(device_, kDeviceListener, this);
    wl_display_flush(display_);
}

void DataControlClipboard::on_global_remove(std::uint32_t name) {
    if (manager_ == nullptr || name != manager_name_) return;
    stop();
    on_change_();
}

void DataControlClipboard::on_data_offer(wl_proxy* offer) {
    offers_.push_back(Offer{offer, {}});
    listen(offer, kOfferListener, this);
}

void DataControlClipboard::on_offer_type(wl_proxy* offer, const char* mime_type) {
    const auto found = std::ranges::find(offers_, offer, &Offer::proxy);
    if (found != offers_.end()) found->types.emplace_back(mime_type);
}

void DataControlClipboard::on_selection(wl_proxy* offer) {
    // The previous selection's offer is done with; a read of it already under way goes on
    // through its own pipe.
    drop_offers(offer);
    selection_ = offer;
    on_change_();
}

void DataControlClipboard::on_finished() {
    // The seat went away: the compositor no longer tells this device of anything.
    stop();
    on_change_();
}

void DataControlClipboard::drop_offers(const wl_proxy* keep) {
    std::erase_if(offers_, [keep](const Offer& offer) {
        if (offer.proxy == keep) return false;
        destroy(offer.proxy, kOfferDestroy);
        return true;
    });
    if (selection_ != keep) selection_ = nullptr;
}

void DataControlClipboard::stop() {
    drop_offers(nullptr);
    if (device_ != nullptr) destroy(std::exchange(device_, nullptr), kDeviceDestroy);
    if (manager_ != nullptr) destroy(std::exchange(manager_, nullptr), kManagerDestroy);
    manager_name_ = 0;
    wl_display_flush(display_);
}

void DataControlClipboard::read(std::function<void(SelectionText)> done) {
    const auto offer = std::ranges::find(offers_, selection_, &Offer::proxy);
    if (selection_ == nullptr || offer == offers_.end()) return answer_later(std::move(done), std::nullopt);
    const auto type =
        std::ranges::find_first_of(kTextTypes, offer->types, {}, {},
                                   [](const std::string& offered) { return std::string_view(offered); });
    if (type == kTextTypes.end()) return answer_later(std::move(done), std::nullopt);

    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) return answer_later(std::move(done), std::nullopt);
    Fd source(ends[0]);
    const Fd sink(ends[1]);
    // Only our end is non-blocking: the owner writes to its end as it likes.
    if (fcntl(source.get(), F_SETFL, fcntl(source.get(), F_GETFL) | O_NONBLOCK) != 0)
        return answer_later(std::move(done), std::nullopt);
    const std::string mime_type(*type);
    wl_proxy_marshal_flags(selection_, kOfferReceive, nullptr, kVersion, 0, mime_type.c_str(), sink.get());
    wl_display_flush(display_);

    const int fd = source.get();
    g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint /*fd*/, GIOCondition /*condition*/, gpointer transfer) {
            return static_cast<Transfer*>(transfer)->on_readable();
        },
        std::make_unique<Transfer>(std::move(source), std::move(done)).release(),
        [](gpointer transfer) { std::unique_ptr<Transfer>(static_cast<Transfer*>(transfer)); });
}

}  // namespace vorntext::runtime
