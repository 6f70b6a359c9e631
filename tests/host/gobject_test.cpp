/*
 * Checks the handles that own GLib objects, signal connections and errors. A weak reference sets a
 * flag when a watched object goes, which shows whether a handle let go too early, too late or at
 * the right moment. The flag must outlive the object, so each test declares it before the handle.
 */
#include "runtime/gobject.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

using vorntext::runtime::GErrorPtr;
using vorntext::runtime::GObjectPtr;
using vorntext::runtime::SignalConnection;

// Becomes true when the watched object is finalized.
struct Finalized {
    bool done = false;
    // GLib passes the registered data first. The object is already going at this point, so its
    // pointer is left unused.
    static void notify(gpointer self, GObject* /*gone*/) { static_cast<Finalized*>(self)->done = true; }
};

// The caller gets the only reference and must adopt or unref it; the weak reference does not keep
// the object alive.
GObject* watched_object(Finalized& finalized) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_weak_ref(object, Finalized::notify, &finalized);
    return object;
}

TEST(GObjectPtr, CopiesShareOneObjectThatGoesWithTheLastHandle) {
    Finalized finalized;
    auto first = GObjectPtr<GObject>::adopt(watched_object(finalized));
    {
        // The count goes from one to two with the copy and stays at two on the move, which only
        // empties first. Both remaining handles end with this block.
        GObjectPtr<GObject> copy = first;  // NOLINT(performance-unnecessary-copy-initialization)
        GObjectPtr<GObject> moved = std::move(first);
        EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
        EXPECT_EQ(copy.get(), moved.get());
        EXPECT_FALSE(finalized.done);
    }
    EXPECT_TRUE(finalized.done);
}

TEST(GObjectPtr, RefKeepsABorrowedObjectAliveAfterItsOwnerLetGo) {
    Finalized finalized;
    GObject* owned = watched_object(finalized);
    auto kept = GObjectPtr<GObject>::ref(owned);
    g_object_unref(owned);
    EXPECT_FALSE(finalized.done);
    kept.reset();
    EXPECT_TRUE(finalized.done);
}

TEST(GObjectPtr, AdoptSinksAFloatingReference) {
    Finalized finalized;
    GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    g_object_weak_ref(floating, Finalized::notify, &finalized);
    {
        auto handle = GObjectPtr<GObject>::adopt(floating);
        // A new object of this type has a floating reference. Sinking makes it the handle's own;
        // adding another would leave one over and the object would never go.
        EXPECT_FALSE(g_object_is_floating(handle.get()));
    }
    EXPECT_TRUE(finalized.done);
}

TEST(SignalConnection, DisconnectsWhenItGoesAlsoAfterAMove) {
    auto object = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    int calls = 0;
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    auto count = +[](GCancellable* /*c*/, gpointer n) { ++*static_cast<int*>(n); };
    {
        SignalConnection first(object.get(),
                               g_signal_connect(object.get(), "cancelled", G_CALLBACK(count), &calls));
        SignalConnection second(std::move(first));
        g_cancellable_cancel(object.get());
        EXPECT_EQ(calls, 1);
    }
    // Cancelling an already cancelled object emits nothing. Without the reset, the unchanged count
    // below would prove nothing.
    g_cancellable_reset(object.get());
    g_cancellable_cancel(object.get());
    EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, IsHarmlessWhenTheObjectWentFirst) {
    auto object = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    auto ignore = +[](GCancellable* /*c*/, gpointer /*unused*/) {};
    SignalConnection connection(object.get(),
                                g_signal_connect(object.get(), "cancelled", G_CALLBACK(ignore), nullptr));
    object.reset();
    connection.disconnect();  // must not touch the finalized object
}

TEST(GErrorPtr, HoldsTheErrorOfACallAndReleasesIt) {
    GErrorPtr error;
    vorntext::runtime::GUriPtr bad(g_uri_parse("no scheme here", G_URI_FLAGS_NONE, error.out()));
    EXPECT_FALSE(bad);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error.message().empty());
    // The error from the first call is still held here. GLib expects an empty error location, so
    // out() has to clear it before handing it over.
    vorntext::runtime::GUriPtr good(g_uri_parse("https://localhost/", G_URI_FLAGS_NONE, error.out()));
    EXPECT_TRUE(good);
    EXPECT_FALSE(error);
}

}  // namespace
