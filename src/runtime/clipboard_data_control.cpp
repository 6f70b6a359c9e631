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

#include "ext-data-control-v1-client.h"
#include "runtime/gobject.h"
#include "runtime/test_support.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace vorntext::runtime {
namespace {

// Both extensions have the same messages under their own names; each is bound at version 1:
// the selection only (the wlr one sends no primary selection at that version; the ext one does,
// and its offers are let go at once).
constexpr std::uint32_t kVersion = 1;

template <typename T>
T* as(wl_proxy* proxy) {
    return reinterpret_cast<T*>(proxy);
}
template <typename T>
wl_proxy* proxy_of(T* object) {
    return reinterpret_cast<wl_proxy*>(object);
}

DataControlClipboard* owner(void* self) { return static_cast<DataControlClipboard*>(self); }

}  // namespace

// What the reader does with an extension, as the generated code of each spells it.
struct DataControlClipboard::Protocol {
    std::string_view manager_name;
    const wl_interface* manager_interface;
    wl_proxy* (*get_device)(wl_proxy* manager, wl_seat* seat, DataControlClipboard* self);
    void (*listen_offer)(wl_proxy* offer, DataControlClipboard* self);
    void (*receive)(wl_proxy* offer, const char* mime_type, int fd);
    void (*destroy_offer)(wl_proxy* offer);
    void (*destroy_device)(wl_proxy* device);
    void (*destroy_manager)(wl_proxy* manager);
};

namespace {

const zwlr_data_control_device_v1_listener kWlrDeviceListener{
    [](void* self, zwlr_data_control_device_v1* /*device*/, zwlr_data_control_offer_v1* offer) {
        owner(self)->on_data_offer(proxy_of(offer));
    },
    [](void* self, zwlr_data_control_device_v1* /*device*/, zwlr_data_control_offer_v1* offer) {
        owner(self)->on_selection(proxy_of(offer));
    },
    [](void* self, zwlr_data_control_device_v1* /*device*/) { owner(self)->on_finished(); },
    [](void* self, zwlr_data_control_device_v1* /*device*/, zwlr_data_control_offer_v1* offer) {
        owner(self)->on_primary_selection(proxy_of(offer));
    },
};
const zwlr_data_control_offer_v1_listener kWlrOfferListener{
    [](void* self, zwlr_data_control_offer_v1* offer, const char* mime_type) {
        owner(self)->on_offer_type(proxy_of(offer), mime_type);
    },
};

const ext_data_control_device_v1_listener kExtDeviceListener{
    [](void* self, ext_data_control_device_v1* /*device*/, ext_data_control_offer_v1* offer) {
        owner(self)->on_data_offer(proxy_of(offer));
    },
    [](void* self, ext_data_control_device_v1* /*device*/, ext_data_control_offer_v1* offer) {
        owner(self)->on_selection(proxy_of(offer));
    },
    [](void* self, ext_data_control_device_v1* /*device*/) { owner(self)->on_finished(); },
    [](void* self, ext_data_control_device_v1* /*device*/, ext_data_control_offer_v1* offer) {
        owner(self)->on_primary_selection(proxy_of(offer));
    },
};
const ext_data_control_offer_v1_listener kExtOfferListener{
    [](void* self, ext_data_control_offer_v1* offer, const char* mime_type) {
        owner(self)->on_offer_type(proxy_of(offer), mime_type);
    },
};

const DataControlClipboard::Protocol kWlr{
    "zwlr_data_control_manager_v1",
    &zwlr_data_control_manager_v1_interface,
    [](wl_proxy* manager, wl_seat* seat, DataControlClipboard* self) {
        auto* device =
            zwlr_data_control_manager_v1_get_data_device(as<zwlr_data_control_manager_v1>(manager), seat);
        zwlr_data_control_device_v1_add_listener(device, &kWlrDeviceListener, self);
        return proxy_of(device);
    },
    [](wl_proxy* offer, DataControlClipboard* self) {
        zwlr_data_control_offer_v1_add_listener(as<zwlr_data_control_offer_v1>(offer), &kWlrOfferListener,
                                                self);
    },
    [](wl_proxy* offer, const char* mime_type, int fd) {
        zwlr_data_control_offer_v1_receive(as<zwlr_data_control_offer_v1>(offer), mime_type, fd);
    },
    [](wl_proxy* offer) { zwlr_data_control_offer_v1_destroy(as<zwlr_data_control_offer_v1>(offer)); },
    [](wl_proxy* device) { zwlr_data_control_device_v1_destroy(as<zwlr_data_control_device_v1>(device)); },
    [](wl_proxy* manager) {
        zwlr_data_control_manager_v1_destroy(as<zwlr_data_control_manager_v1>(manager));
    },
};

const DataControlClipboard::Protocol kExt{
    "ext_data_control_manager_v1",
    &ext_data_control_manager_v1_interface,
    [](wl_proxy* manager, wl_seat* seat, DataControlClipboard* self) {
        auto* device =
            ext_data_control_manager_v1_get_data_device(as<ext_data_control_manager_v1>(manager), seat);
        ext_data_control_device_v1_add_listener(device, &kExtDeviceListener, self);
        return proxy_of(device);
    },
    [](wl_proxy* offer, DataControlClipboard* self) {
        ext_data_control_offer_v1_add_listener(as<ext_data_control_offer_v1>(offer), &kExtOfferListener,
                                               self);
    },
    [](wl_proxy* offer, const char* mime_type, int fd) {
        ext_data_control_offer_v1_receive(as<ext_data_control_offer_v1>(offer), mime_type, fd);
    },
    [](wl_proxy* offer) { ext_data_control_offer_v1_destroy(as<ext_data_control_offer_v1>(offer)); },
    [](wl_proxy* device) { ext_data_control_device_v1_destroy(as<ext_data_control_device_v1>(device)); },
    [](wl_proxy* manager) { ext_data_control_manager_v1_destroy(as<ext_data_control_manager_v1>(manager)); },
};

const wl_registry_listener kRegistryListener{
    [](void* self, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
       std::uint32_t /*version*/) { owner(self)->on_global(name, interface); },
    [](void* self, wl_registry* /*registry*/, std::uint32_t name) { owner(self)->on_global_remove(name); },
};

const wl_callback_listener kGlobalsKnownListener{
    [](void* self, wl_callback* /*callback*/, std::uint32_t /*serial*/) { owner(self)->on_globals_known(); },
};

// The text forms a selection may offer, best first; all of them UTF-8.
constexpr std::array<std::string_view, 3> kTextTypes{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

void remove_source(guint& source) {
    if (source != 0) g_source_remove(std::exchange(source, 0));
}

}  // namespace

// One offer's bytes arriving through a pipe, read as they come. While they may still be wanted
// (a reader waits, or the offer is still the selection) up to the cap is kept; what comes past
// the cap, or once nobody can want it, is thrown away until the owner is done writing.
struct DataControlClipboard::Transfer {
    Transfer(DataControlClipboard* owner, std::uint64_t serial, Fd pipe, std::size_t limit)
        : clipboard(owner), offer(serial), source(std::move(pipe)), cap(limit) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    Transfer(Transfer&&) = delete;
    Transfer& operator=(Transfer&&) = delete;
    ~Transfer() {
        remove_source(watch);
        remove_source(drain_limit);
    }

    [[nodiscard]] bool draining() const { return watch != 0 && waiters.empty(); }

    DataControlClipboard* clipboard;
    std::uint64_t offer;
    Fd source;
    std::size_t cap;
    std::string bytes;
    std::size_t thrown = 0;  // bytes that arrived past the cap or after nobody could want them
    bool answered = false;   // then `answer` is what every reader of the offer gets
    SelectionText answer;
    std::vector<std::function<void(SelectionText)>> waiters;
    guint watch = 0;        // the pipe on the main loop; 0 once it is closed
    guint drain_limit = 0;  // runs while the pipe is open and nobody waits
};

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
    // Which extension to use is known once the compositor has listed all its globals.
    globals_known_ = wl_display_sync(display_);
    wl_callback_add_listener(globals_known_, &kGlobalsKnownListener, this);
    wl_display_flush(display_);
}

DataControlClipboard::~DataControlClipboard() {
    transfers_.clear();  // the program ends: nobody is waiting any more
    stop();
    if (globals_known_ != nullptr) wl_callback_destroy(globals_known_);
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
}

void DataControlClipboard::on_global(std::uint32_t name, const char* interface) {
    if (kWlr.manager_name == interface) wlr_name_ = name;
    if (kExt.manager_name == interface) ext_name_ = name;
    if (globals_known_ == nullptr) bind_manager();
}

void DataControlClipboard::on_globals_known() {
    wl_callback_destroy(std::exchange(globals_known_, nullptr));
    bind_manager();
}

void DataControlClipboard::bind_manager() {
    if (manager_ != nullptr) return;
    const std::uint32_t name = wlr_name_ != 0 ? wlr_name_ : ext_name_;
    if (name == 0) return;
    protocol_ = wlr_name_ != 0 ? &kWlr : &kExt;
    manager_name_ = name;
    manager_ =
        static_cast<wl_proxy*>(wl_registry_bind(registry_, name, protocol_->manager_interface, kVersion));
    device_ = protocol_->get_device(manager_, reinterpret_cast<wl_seat*>(seat_), this);
    wl_display_flush(display_);
}

void DataControlClipboard::on_global_remove(std::uint32_t name) {
    if (name == wlr_name_) wlr_name_ = 0;
    if (name == ext_name_) ext_name_ = 0;
    if (manager_ == nullptr || name != manager_name_) return;
    cancel_read();
    stop();
    on_change_();
    bind_manager();  // the other extension, if the compositor still offers it
}

void DataControlClipboard::on_data_offer(wl_proxy* offer) {
    offers_.push_back(Offer{offer, ++next_serial_, {}});
    protocol_->listen_offer(offer, this);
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
    forget_stale();
    on_change_();
}

void DataControlClipboard::on_primary_selection(wl_proxy* offer) {
    // Only the clipboard is read, never the primary selection.
    if (offer == nullptr || offer == selection_) return;
    std::erase_if(offers_, [this, offer](const Offer& held) {
        if (held.proxy != offer) return false;
        protocol_->destroy_offer(held.proxy);
        return true;
    });
}

void DataControlClipboard::on_finished() {
    // The seat went away: the compositor no longer tells this device of anything.
    stop();
    on_change_();
}

void DataControlClipboard::drop_offers(const wl_proxy* keep) {
    std::erase_if(offers_, [this, keep](const Offer& offer) {
        if (offer.proxy == keep) return false;
        protocol_->destroy_offer(offer.proxy);
        return true;
    });
    if (selection_ != keep) selection_ = nullptr;
}

// What is read of a selection that is gone is of no use to a later read.
void DataControlClipboard::forget_stale() {
    const std::uint64_t current = selection_serial();
    std::erase_if(transfers_, [current](const std::unique_ptr<Transfer>& transfer) {
        return transfer->offer != current && transfer->watch == 0;
    });
    for (const auto& transfer : transfers_) {
        if (transfer->offer == current || !transfer->waiters.empty() || transfer->answered) continue;
        transfer->answered = true;
        transfer->answer.reset();
        transfer->bytes = std::string();
    }
}

std::uint64_t DataControlClipboard::selection_serial() const {
    const auto offer = std::ranges::find(offers_, selection_, &Offer::proxy);
    return selection_ != nullptr && offer != offers_.end() ? offer->serial : 0;
}

void DataControlClipboard::stop() {
    drop_offers(nullptr);
    forget_stale();
    if (device_ != nullptr) protocol_->destroy_device(std::exchange(device_, nullptr));
    if (manager_ != nullptr) protocol_->destroy_manager(std::exchange(manager_, nullptr));
    manager_name_ = 0;
    wl_display_flush(display_);
}

void DataControlClipboard::cancel_read() {
    for (const auto& transfer : transfers_) transfer->waiters.clear();
    forget_stale();
    for (const auto& transfer : transfers_) start_drain(*transfer);
    limit_drains();
}

void DataControlClipboard::start_drain(Transfer& transfer) {
    if (!transfer.draining() || transfer.drain_limit != 0) return;
    transfer.drain_limit = g_timeout_add(
        kDrainMs,
        [](gpointer data) {
            auto* draining = static_cast<Transfer*>(data);
            draining->drain_limit = 0;  // this source ends with this call
            draining->clipboard->end_transfer(*draining);
            return G_SOURCE_REMOVE;
        },
        &transfer);
}

void DataControlClipboard::read(std::size_t cap, std::function<void(SelectionText)> done) {
    const auto offer = std::ranges::find(offers_, selection_, &Offer::proxy);
    if (selection_ == nullptr || offer == offers_.end()) return call_later(std::move(done), SelectionText{});
    const auto type =
        std::ranges::find_first_of(kTextTypes, offer->types, {}, {},
                                   [](const std::string& offered) { return std::string_view(offered); });
    if (type == kTextTypes.end()) return call_later(std::move(done), SelectionText{});

    // The selection is asked for once: a later read shares the transfer under way, or its answer.
    const auto shared = std::ranges::find(transfers_, offer->serial,
                                          [](const std::unique_ptr<Transfer>& held) { return held->offer; });
    if (shared != transfers_.end()) {
        Transfer& transfer = **shared;
        if (transfer.answered) return call_later(std::move(done), transfer.answer);
        transfer.waiters.push_back(std::move(done));
        remove_source(transfer.drain_limit);
        return;
    }

    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) return call_later(std::move(done), SelectionText{});
    Fd source(ends[0]);
    const Fd sink(ends[1]);
    // Only our end is non-blocking: the owner writes to its end as it likes.
    if (fcntl(source.get(), F_SETFL, fcntl(source.get(), F_GETFL) | O_NONBLOCK) != 0)
        return call_later(std::move(done), SelectionText{});
    const std::string mime_type(*type);
    protocol_->receive(selection_, mime_type.c_str(), sink.get());
    wl_display_flush(display_);

    const int fd = source.get();
    auto& transfer =
        *transfers_.emplace_back(std::make_unique<Transfer>(this, offer->serial, std::move(source), cap));
    transfer.waiters.push_back(std::move(done));
    transfer.watch = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
            auto* reading = static_cast<Transfer*>(data);
            DataControlClipboard* self = reading->clipboard;
            const Step step = self->on_readable(*reading);
            if (step == Step::kEnd) reading->watch = 0;  // this source ends with this call
            self->settle(*reading, step);
            return step == Step::kEnd ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &transfer);
}

// Reads what the pipe holds, at most a few chunks at a time so that a fast owner of a large text
// cannot hold the main loop.
DataControlClipboard::Step DataControlClipboard::on_readable(Transfer& transfer) {
    std::array<char, 65536> chunk{};
    for (int round = 0; round < 16; ++round) {
        const ssize_t count = ::read(transfer.source.get(), chunk.data(), chunk.size());
        if (count > 0) {
            auto taken = static_cast<std::size_t>(count);
            if (!transfer.answered) {
                taken = std::min(taken, transfer.cap - transfer.bytes.size());
                transfer.bytes.append(chunk.data(), taken);
                if (transfer.bytes.size() == transfer.cap) {
                    // Enough to answer (an endless owner is not waited for); the rest drains.
                    transfer.answered = true;
                    transfer.answer = std::exchange(transfer.bytes, std::string());
                }
            }
            transfer.thrown += static_cast<std::size_t>(count) - taken;
            if (transfer.thrown > kDrainBytes) return Step::kEnd;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return Step::kGoOn;
        if (!transfer.answered) {
            transfer.answered = true;
            transfer.answer =
                count == 0 ? SelectionText(std::exchange(transfer.bytes, std::string())) : std::nullopt;
        }
        return Step::kEnd;
    }
    return Step::kGoOn;
}

// After the pipe was read: the waiting readers get the answer once there is one, and a transfer
// that nobody waits for any more drains, within its limits.
void DataControlClipboard::settle(Transfer& transfer, Step step) {
    std::vector<std::function<void(SelectionText)>> waiters;
    SelectionText answer;
    if (transfer.answered) {
        waiters = std::exchange(transfer.waiters, {});
        if (!waiters.empty()) answer = transfer.answer;
    }
    if (step == Step::kEnd) {
        end_transfer(transfer);
    } else {
        start_drain(transfer);
        limit_drains();
    }
    // Last: a reader may start another read from its answer.
    for (auto& done : waiters) done(answer);
}

void DataControlClipboard::limit_drains() {
    while (std::ranges::count_if(transfers_, [](const auto& held) { return held->draining(); }) >
           static_cast<std::ptrdiff_t>(kMaxDrains)) {
        end_transfer(**std::ranges::find_if(transfers_, [](const auto& held) { return held->draining(); }));
    }
}

// Closes the pipe; the answer of the selection stays for later reads.
void DataControlClipboard::end_transfer(const Transfer& transfer) {
    const auto held = std::ranges::find(transfers_, &transfer, &std::unique_ptr<Transfer>::get);
    if (held == transfers_.end()) return;
    Transfer& ended = **held;
    remove_source(ended.watch);
    remove_source(ended.drain_limit);
    ended.source.reset();
    ended.waiters.clear();
    if (!(ended.answered && ended.answer && ended.offer == selection_serial())) transfers_.erase(held);
}

}  // namespace vorntext::runtime
