#pragma once
// Owning handles for GLib/GObject resources, so that no business code releases anything by hand.
//
//   GObjectPtr<T>  one strong reference to a GObject (adopt a returned reference, or ref a borrowed one)
//   GCharPtr       a g_malloc'd string (g_free)
//   GStrvPtr       a NULL-terminated string vector (g_strfreev)
//   GErrorPtr      a GError (g_error_free); pass `error.out()` where GLib wants a GError**
//   GBytesPtr, GUriPtr, GVariantPtr, GKeyFilePtr, GMainLoopPtr: the matching unref
//   SignalConnection  disconnects a signal handler when it goes

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace vorntext::runtime {

template <auto Release>
struct GReleaser {
    template <typename T>
    void operator()(T* pointer) const noexcept {
        if (pointer != nullptr) Release(pointer);
    }
};

template <typename T, auto Release>
using GHandle = std::unique_ptr<T, GReleaser<Release>>;

using GCharPtr = GHandle<char, g_free>;
using GStrvPtr = GHandle<char*, g_strfreev>;
using GBytesPtr = GHandle<GBytes, g_bytes_unref>;
using GUriPtr = GHandle<GUri, g_uri_unref>;
using GVariantPtr = GHandle<GVariant, g_variant_unref>;
using GKeyFilePtr = GHandle<GKeyFile, g_key_file_unref>;
using GMainLoopPtr = GHandle<GMainLoop, g_main_loop_unref>;

// Runs `done(value)` from the main loop, never from within the caller: an answer given at once
// would reach a caller still in the middle of asking.
template <typename Done, typename Value>
void call_later(Done done, Value value) {
    struct Later {
        Done done;
        Value value;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            auto* later = static_cast<Later*>(data);
            later->done(std::move(later->value));
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Later>(Later{std::move(done), std::move(value)}).release(),
        [](gpointer data) { std::unique_ptr<Later>(static_cast<Later*>(data)); });
}

// The text of a g_malloc'd string, or "" for NULL; frees it.
inline std::string take_string(char* owned) {
    GCharPtr holder(owned);
    return holder ? std::string(holder.get()) : std::string();
}

class GErrorPtr {
public:
    GErrorPtr() = default;
    explicit GErrorPtr(GError* adopted) : error_(adopted) {}
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    GErrorPtr(GErrorPtr&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
    GErrorPtr& operator=(GErrorPtr&& other) noexcept {
        if (this != &other) {
            reset();
            error_ = std::exchange(other.error_, nullptr);
        }
        return *this;
    }
    ~GErrorPtr() { reset(); }

    // For GLib's out-parameter; clears what was held before.
    GError** out() {
        reset();
        return &error_;
    }
    [[nodiscard]] GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    [[nodiscard]] std::string message() const {
        return error_ != nullptr && error_->message != nullptr ? error_->message : std::string();
    }
    void reset() {
        if (error_ != nullptr) g_error_free(std::exchange(error_, nullptr));
    }

private:
    GError* error_ = nullptr;
};

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;

    // Takes over a reference the caller already owns (what *_new functions return). A floating
    // reference is sunk so that this handle owns a real one.
    static GObjectPtr adopt(T* owned) {
        GObjectPtr handle;
        if (owned != nullptr && g_object_is_floating(owned)) g_object_ref_sink(owned);
        handle.object_ = owned;
        return handle;
    }
    // Adds a reference to a borrowed pointer.
    static GObjectPtr ref(T* borrowed) {
        GObjectPtr handle;
        if (borrowed != nullptr) handle.object_ = static_cast<T*>(g_object_ref_sink(borrowed));
        return handle;
    }

    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_ != nullptr) g_object_ref(object_);
    }
    GObjectPtr& operator=(const GObjectPtr& other) {
        if (this != &other) {
            GObjectPtr copy(other);
            std::swap(object_, copy.object_);
        }
        return *this;
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }

    [[nodiscard]] T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the reference to a caller that takes ownership of it (e.g. a GTK "transfer full" return).
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
    void reset() {
        if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
    }

private:
    T* object_ = nullptr;
};

// A signal handler that is disconnected when this goes away, unless the instance went first.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : instance_(G_OBJECT(instance)), id_(id) {
        g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { take(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            take(other);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ != nullptr) {
            g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
            if (id_ != 0) g_signal_handler_disconnect(instance_, id_);
            instance_ = nullptr;
        }
        id_ = 0;
    }

private:
    // The weak pointer lives at this object's address, so a move re-registers it.
    void take(SignalConnection& other) noexcept {
        if (other.instance_ != nullptr) {
            g_object_remove_weak_pointer(other.instance_, reinterpret_cast<gpointer*>(&other.instance_));
            instance_ = std::exchange(other.instance_, nullptr);
            g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
        }
        id_ = std::exchange(other.id_, 0);
    }

    GObject* instance_ = nullptr;
    gulong id_ = 0;
};

}  // namespace vorntext::runtime
