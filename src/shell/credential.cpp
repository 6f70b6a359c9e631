/*
 * Keeps one secret in the desktop's Secret Service through libsecret's asynchronous calls. Each
 * read or write becomes a queued job that opens its own service connection, then searches or
 * stores, and ends in its state's finish(). The state is a heap object handed from callback to
 * callback, with one owner at a time. Queue and running flag are plain statics without a lock, so
 * calls and callbacks have to stay on one thread, that of the main loop.
 */
#include "shell/credential.h"

#ifndef _WIN32

// The session's object path is only in the part of the API that libsecret marks unstable; it has
// not changed since it appeared.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <deque>
#include <memory>
#include <utility>

#include "runtime/gobject.h"
#include "shell/credential_codec.h"

namespace vorntext::shell {

namespace {

using runtime::GErrorPtr;
using runtime::GHandle;
using runtime::GObjectPtr;
using runtime::make_error;
using runtime::Result;
using runtime::Status;

using HashTablePtr = GHandle<GHashTable, g_hash_table_unref>;
using SecretValuePtr = GHandle<SecretValue, secret_value_unref>;

// Drops the reference held on each item and then frees the list nodes. An empty list is a null
// pointer, for which unique_ptr doesn't call this.
struct ItemListRelease {
    void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListRelease>;

const std::string SERVICE_TEXT(CREDENTIAL_SERVICE);
const std::string USER_TEXT(CREDENTIAL_USER);
constexpr const char* ITEM_LABEL = "VornText API key";
constexpr const char* LOCKED_TEXT = "The keyring holding the key is locked";

// Attributes only: items written by other clients (secret-tool) with the same service and user
// are the same entry.
const SecretSchema& credential_schema() {
    // Static because its address goes into calls that continue after the caller has returned. The
    // entry with the null name ends the attribute list.
    static const SecretSchema schema = {"com.derodiv.vorntext.Credential",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return schema;
}

// Search and store both take their attributes from here, so a read finds what a save wrote. The
// closing null ends the variadic name and value pairs.
HashTablePtr credential_attributes() {
    return HashTablePtr(secret_attributes_build(&credential_schema(), "service", SERVICE_TEXT.c_str(), "user",
                                                USER_TEXT.c_str(), nullptr));
}

std::string system_text(const GErrorPtr& error) {
    if (!error) return "unknown error";
    // An error sent by the service carries a "GDBus.Error:<name>: " prefix that means nothing to a
    // user. Stripping edits the error in place, so it is done on a copy and the caller's error
    // stays as it was.
    if (g_dbus_error_is_remote_error(error.get())) {
        GErrorPtr copy(g_error_copy(error.get()));
        g_dbus_error_strip_remote_error(copy.get());
        return copy.message();
    }
    return error.message();
}

// The bus or the service behind it is not there (not running, gone, not answering).
bool unreachable(const GErrorPtr& error) {
    if (!error) return false;
    // Codes are small integers that repeat between domains, so the domain has to be compared
    // before the code means anything.
    if (error.get()->domain == G_DBUS_ERROR) {
        switch (error.get()->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_UNKNOWN_OBJECT:
                return true;
            default:
                return false;
        }
    }
    return error.get()->domain == G_IO_ERROR &&
           (error.get()->code == G_IO_ERROR_CLOSED || error.get()->code == G_IO_ERROR_CONNECTION_CLOSED ||
            error.get()->code == G_IO_ERROR_TIMED_OUT);
}

// The open callbacks use this directly, whatever the error: if the service can't be opened, there
// is no storage to speak of. A null error reads "unknown error".
std::string no_storage_text(const GErrorPtr& error) {
    return std::string(NO_STORAGE_PREFIX) + system_text(error);
}

// For steps after a successful open, where the service may still vanish. G_DBUS_ERROR_NO_REPLY
// gives the no-storage text, G_DBUS_ERROR_ACCESS_DENIED the storage-failure text.
std::string failure_text(const GErrorPtr& error) {
    return unreachable(error) ? no_storage_text(error)
                              : std::string(STORAGE_FAILURE_PREFIX) + system_text(error);
}

// One command at a time, in arrival order, as if the store were called synchronously; the loop
// stays free while the store (or its unlock prompt) works.
using Job = std::function<void(std::function<void()> finished)>;

std::deque<Job>& pending_jobs() {
    static std::deque<Job> jobs;
    return jobs;
}
bool& job_running() {
    static bool running = false;
    return running;
}

// With A and B enqueued in turn, A starts at once and B's call returns here because the flag is
// set; A's finished callback clears the flag and starts B.
void run_next_job() {
    auto& jobs = pending_jobs();
    if (job_running() || jobs.empty()) return;
    job_running() = true;
    // The job leaves the queue before it runs, because its callbacks may enqueue more work or
    // start the next job.
    Job job = std::move(jobs.front());
    jobs.pop_front();
    // A job must call this exactly once. Without the call the queue stands still for good; a
    // second call could let two jobs overlap.
    job([] {
        job_running() = false;
        run_next_job();
    });
}

void enqueue(Job job) {
    pending_jobs().push_back(std::move(job));
    run_next_job();
}

// The store keeps a session for every connection that opened one until it is closed or the client
// leaves the bus; dropping our side of it does not close it. Each command opens its own, so each
// command closes it again, or every read and save would leave one behind in the store.
void close_session(const GObjectPtr<SecretService>& service) {
    // Null when opening failed, in which case there is no session to close.
    if (!service) return;
    const gchar* session = secret_service_get_session_dbus_path(service.get());
    if (session == nullptr) return;
    auto* proxy = G_DBUS_PROXY(service.get());
    // Nobody waits for the result: no callback is given. The no-auto-start flag keeps this call
    // from launching a service that has already gone, and its sessions with it.
    g_dbus_connection_call(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), session,
                           "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

// The state of one command while its asynchronous steps run; travels as the callbacks' data.
struct ReadState {
    KeyAnswer answer;
    std::function<void()> finished;
    GObjectPtr<SecretService> service;

    // Ends the command and may run only once per state. The answer is given while the job still
    // counts as running, so a command issued from inside it is queued behind the others;
    // finished() then starts the next job.
    void finish(Result<std::string> result) {
        close_session(service);
        answer(std::move(result));
        finished();
    }
};

struct WriteState {
    // Held here because the value for the store is built only after the service has opened.
    std::string key;
    SaveAnswer answer;
    std::function<void()> finished;
    GObjectPtr<SecretService> service;

    void finish(Status status) {
        close_session(service);
        answer(std::move(status));
        finished();
    }
};

template <typename State>
gpointer pass(std::unique_ptr<State> state) {
    // From here the pending call's user data owns the state. Its callback must take it back with
    // the same State type, as gpointer no longer carries the type; without that take the state
    // leaks and its job doesn't finish.
    return state.release();
}
template <typename State>
std::unique_ptr<State> take(gpointer data) {
    return std::unique_ptr<State>(static_cast<State*>(data));
}

// Last step of a read whose search gave neither a usable secret nor a locked item; it tells a
// locked default keyring from a missing entry. A null collection without an error means no default
// keyring exists, which also counts as no entry.
void on_default_collection(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto state = take<ReadState>(data);
    GErrorPtr error;
    GObjectPtr<SecretCollection> collection =
        GObjectPtr<SecretCollection>::adopt(secret_collection_for_alias_finish(result, error.out()));
    if (error) return state->finish(make_error(failure_text(error)));
    // A locked keyring hides its items: that is not "nothing stored".
    if (collection && secret_collection_get_locked(collection.get()) != FALSE) {
        return state->finish(make_error(std::string(STORAGE_FAILURE_PREFIX) + LOCKED_TEXT));
    }
    state->finish(make_error(std::string(NO_ENTRY_TEXT)));
}

// Answers with the first unlocked item that has a secret. A locked item is only remembered: locked
// then unlocked gives the second one's key, while a single locked item gives the locked text.
void on_searched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto state = take<ReadState>(data);
    GErrorPtr error;
    ItemListPtr items(secret_service_search_finish(state->service.get(), result, error.out()));
    if (error) return state->finish(make_error(failure_text(error)));
    bool locked = false;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item) != FALSE) {
            locked = true;
            continue;
        }
        SecretValuePtr value(secret_item_get_secret(item));
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Copies the bytes by length, since they belong to the value, which is released on return.
        // An empty secret is answered as an empty key, not as a missing entry.
        std::string key(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
        // With an explicit length a NUL byte inside the key fails this check too. A failure ends
        // the read; later items aren't tried.
        if (g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr) == FALSE) {
            return state->finish(make_error(std::string(BAD_ENCODING_TEXT)));
        }
        return state->finish(std::move(key));
    }
    if (locked) return state->finish(make_error(std::string(STORAGE_FAILURE_PREFIX) + LOCKED_TEXT));
    // Fetched before the call because argument evaluation order is unspecified: pass() could empty
    // `state` before state->service is read. The pointer stays valid, as the moved state still
    // owns the service.
    SecretService* service = state->service.get();
    secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                on_default_collection, pass(std::move(state)));
}

void on_opened_for_read(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto state = take<ReadState>(data);
    GErrorPtr error;
    // Stored in the state before the check, so that finish() can close the session on every later
    // path.
    state->service = GObjectPtr<SecretService>::adopt(secret_service_open_finish(result, error.out()));
    if (error || !state->service) return state->finish(make_error(no_storage_text(error)));
    HashTablePtr attributes = credential_attributes();
    SecretService* service = state->service.get();
    // ALL returns each match, not just the first, so that one locked item doesn't hide a usable
    // one. UNLOCK may prompt the user, and LOAD_SECRETS fetches the secrets with the items, ready
    // for on_searched to read.
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    secret_service_search(service, &credential_schema(), attributes.get(), flags, nullptr, on_searched,
                          pass(std::move(state)));
}

void on_stored(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto state = take<WriteState>(data);
    GErrorPtr error;
    // A FALSE result without an error is a failure as well and reads "unknown error".
    if (secret_service_store_finish(state->service.get(), result, error.out()) == FALSE || error) {
        return state->finish(make_error(failure_text(error)));
    }
    state->finish(runtime::ok_status());
}

void on_opened_for_write(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto state = take<WriteState>(data);
    GErrorPtr error;
    state->service = GObjectPtr<SecretService>::adopt(secret_service_open_finish(result, error.out()));
    if (error || !state->service) return state->finish(make_error(no_storage_text(error)));
    HashTablePtr attributes = credential_attributes();
    SecretValuePtr value(
        secret_value_new(state->key.data(), static_cast<gssize>(state->key.size()), "text/plain"));
    SecretService* service = state->service.get();
    // An item in the default collection with the same attributes is updated, so saving again
    // replaces the key there.
    secret_service_store(service, &credential_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                         ITEM_LABEL, value.get(), nullptr, on_stored, pass(std::move(state)));
}

void open_service(GAsyncReadyCallback callback, gpointer data) {
    // Creates a new service object, unlike secret_service_get, which shares one across the
    // process; closing its session therefore disturbs no other command. The session is opened
    // along with it.
    secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, callback, data);
}

}  // namespace

void read_credential(KeyAnswer answer) {
    // std::function needs copyable captures, so the move-only state is made inside the job. The
    // job moves its captures out, hence `mutable`, and can run only once.
    enqueue([answer = std::move(answer)](std::function<void()> finished) mutable {
        auto state = std::make_unique<ReadState>();
        state->answer = std::move(answer);
        state->finished = std::move(finished);
        open_service(on_opened_for_read, pass(std::move(state)));
    });
}

void write_credential(std::string key, SaveAnswer answer) {
    // The UTF-16 form serves only the checks; the store receives the original UTF-8. The limits
    // thus see units, not bytes: "é" is two bytes but one unit. A key that fails either check is
    // answered at once, before this function returns and ahead of queued commands, without
    // touching the store.
    auto units = utf8_to_utf16(key);
    if (!units) return answer(make_error(std::string(STORAGE_FAILURE_PREFIX) + units.error()));
    const std::string target = credential_target_name(CREDENTIAL_SERVICE, CREDENTIAL_USER);
    if (auto limits = check_credential_limits({CREDENTIAL_USER, target, "", CREDENTIAL_COMMENT, *units});
        !limits) {
        return answer(make_error(limits.error()));
    }
    enqueue([key = std::move(key), answer = std::move(answer)](std::function<void()> finished) mutable {
        auto state = std::make_unique<WriteState>();
        state->key = std::move(key);
        state->answer = std::move(answer);
        state->finished = std::move(finished);
        open_service(on_opened_for_write, pass(std::move(state)));
    });
}

}  // namespace vorntext::shell

#endif  // !_WIN32
