/*
 * Keeps secrets in the desktop's Secret Service through libsecret, each addressed by a service and
 * an account. Secret::make validates the pair; each operation then connects to the session's
 * service, searches for matching items and acts on what it found. Reading and storing refuse to
 * choose between several matches, while removing deletes them all. GLib errors are turned into
 * KeychainError on the way, and small owning wrappers release the GLib objects on every return
 * path.
 */
#include "tarnvik_desktop/secrets.hpp"

#include <libsecret/secret.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <vector>

#include "tarnvik_core/text.hpp"

namespace tarnvik_desktop::secrets {

KeychainError KeychainError::platform_failure(std::string_view platform_text) {
    return {Kind::PlatformFailure, fmt::format("Platform secure storage failure: {}", platform_text)};
}
// For a keychain that cannot be reached or opened, as opposed to platform_failure, where it was
// reached but the call failed.
KeychainError KeychainError::no_storage_access(std::string_view platform_text) {
    return {Kind::NoStorageAccess, fmt::format("Couldn't access platform secure storage: {}", platform_text)};
}
KeychainError KeychainError::no_entry() { return {Kind::NoEntry, "No matching entry found in secure storage"}; }
KeychainError KeychainError::bad_encoding() { return {Kind::BadEncoding, "Data is not UTF-8 encoded"}; }
KeychainError KeychainError::too_long(std::string_view attribute, std::size_t limit) {
    return {Kind::TooLong, fmt::format("Attribute '{}' is longer than platform limit of {} chars", attribute, limit)};
}
KeychainError KeychainError::invalid(std::string_view attribute, std::string_view reason) {
    return {Kind::Invalid, fmt::format("Attribute {} is invalid: {}", attribute, reason)};
}
KeychainError KeychainError::ambiguous(std::size_t count, std::string_view items) {
    return {Kind::Ambiguous, fmt::format("Entry is matched by {} credentials: {}", count, items)};
}

namespace {

// The deleters need no null check, since unique_ptr does not call them for a null pointer.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using HashPtr = std::unique_ptr<GHashTable, HashUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// The items of a search, released together.
class Items {
public:
    // Takes over the list and one reference to each item. Copying is disabled because two owners
    // would release them twice. A null list is GLib's empty list and needs no special case.
    explicit Items(GList* list) : list_(list) {}
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() { g_list_free_full(list_, g_object_unref); }
    std::size_t size() const { return g_list_length(list_); }
    // The pointers are borrowed: they are valid only while this Items lives.
    std::vector<SecretItem*> all() const {
        std::vector<SecretItem*> v;
        for (GList* l = list_; l; l = l->next) v.push_back(SECRET_ITEM(l->data));
        return v;
    }

private:
    GList* list_;
};

// Items are told apart by (service, account) alone, as generic passwords are: an item another tool
// stored under a different schema name still counts.
const SecretSchema* schema() {
    // Static, so the pointer handed to libsecret stays valid for the life of the process.
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "com.brelloc.tarnvik.Secret";
        x.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The entry with a null name marks the end of the attributes.
        x.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return x;
    }();
    return &s;
}

std::string error_text(const GError* e) { return e && e->message ? e->message : "unknown error"; }

// A failure of a call made once the session's keychain was found: a keychain that has gone away,
// stays locked or whose unlock prompt was dismissed is out of reach; anything else is the keychain's
// own failure.
KeychainError from_call(const GError* e) {
    // GLib may report failure without setting an error; that falls through to a platform failure
    // reading "unknown error".
    if (e) {
        // Codes are unique only within their domain, so the domain is compared first.
        if (e->domain == SECRET_ERROR && e->code == SECRET_ERROR_IS_LOCKED)
            return KeychainError::no_storage_access(error_text(e));
        if (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_CANCELLED)
            return KeychainError::no_storage_access(error_text(e));
        if (e->domain == G_DBUS_ERROR) {
            switch (e->code) {
                // These codes mean that the bus or the service behind it is missing, did not
                // answer, refused access or could not be started.
                case G_DBUS_ERROR_SERVICE_UNKNOWN:
                case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
                case G_DBUS_ERROR_NO_SERVER:
                case G_DBUS_ERROR_DISCONNECTED:
                case G_DBUS_ERROR_NO_REPLY:
                case G_DBUS_ERROR_TIMEOUT:
                case G_DBUS_ERROR_TIMED_OUT:
                case G_DBUS_ERROR_ACCESS_DENIED:
                case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
                case G_DBUS_ERROR_SPAWN_FAILED:
                case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
                case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                    return KeychainError::no_storage_access(error_text(e));
                default:
                    break;
            }
        }
    }
    return KeychainError::platform_failure(error_text(e));
}

// The session's Secret Service; any failure to reach it means there is no keychain to use.
Result<ServicePtr> session_service() {
    // GLib expects the error pointer to be null before a call and fills it only on failure.
    // Wrapping it straight afterwards frees it on either path.
    GError* raw = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
    ErrorPtr err(raw);
    if (!s) return std::unexpected(KeychainError::no_storage_access(error_text(err.get())));
    return ServicePtr(s);
}

HashPtr attributes(const Secret& s) {
    // The table borrows the texts; it never outlives the handle.
    HashPtr t(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(t.get(), const_cast<char*>("service"), const_cast<char*>(s.service().c_str()));
    g_hash_table_insert(t.get(), const_cast<char*>("account"), const_cast<char*>(s.account().c_str()));
    return t;
}

// An empty result is a success with size 0; each caller decides whether that is an error. The
// flags decide whether the search stops at the first match and whether it may unlock, which can
// prompt the user.
Result<std::unique_ptr<Items>> search(SecretService* svc, const Secret& s, int flags) {
    auto attrs = attributes(s);
    GError* raw = nullptr;
    GList* found = secret_service_search_sync(svc, schema(), attrs.get(), static_cast<SecretSearchFlags>(flags),
                                              nullptr, &raw);
    ErrorPtr err(raw);
    if (err) {
        // Any partial result is released here, as no Items has taken it over yet.
        g_list_free_full(found, g_object_unref);
        return std::unexpected(from_call(err.get()));
    }
    return std::make_unique<Items>(found);
}

// Lists the object paths, separated by commas, so that the duplicates can be told apart in the
// message.
KeychainError ambiguity(const Items& items) {
    std::string paths;
    for (SecretItem* it : items.all()) {
        if (!paths.empty()) paths += ", ";
        paths += g_dbus_proxy_get_object_path(G_DBUS_PROXY(it));
    }
    return KeychainError::ambiguous(items.size(), paths);
}

// Returns the first problem found, or nothing if the value is usable. NUL is refused because the
// attributes are passed on as C strings: "a", NUL, "b" would be cut to "a" and address another
// item.
std::optional<KeychainError> check_attribute(std::string_view name, std::string_view value) {
    if (value.empty()) return KeychainError::invalid(name, "cannot be empty");
    if (value.find('\0') != std::string_view::npos) return KeychainError::invalid(name, "cannot contain NUL");
    if (!tarnvik_core::text::is_valid_utf8(value)) return KeychainError::invalid(name, "must be UTF-8");
    return std::nullopt;
}

}  // namespace

// The label is built from the members, since the parameters have been moved from by then; service_
// and account_ must therefore be declared before label_. "app" and "ann" give "app/ann".
Secret::Secret(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)), label_(service_ + "/" + account_) {}

// The only check of the two names; the searches rely on it. Problems with the account are reported
// under the name "user".
Result<Secret> Secret::make(std::string_view service, std::string_view account) {
    if (auto bad = check_attribute("service", service)) return std::unexpected(std::move(*bad));
    if (auto bad = check_attribute("user", account)) return std::unexpected(std::move(*bad));
    return Secret(std::string(service), std::string(account));
}

// False also covers a keychain that cannot be reached and a search that failed, so it does not
// prove that the item is absent. A locked item still counts as existing.
bool Secret::exists() const {
    auto svc = session_service();
    if (!svc) return false;
    // No unlock, no secrets, the first match only.
    auto found = search(svc->get(), *this, SECRET_SEARCH_NONE);
    return found && (*found)->size() > 0;
}

// Fails with no_entry for no match and with ambiguous for more than one, so a value is never
// picked at random among duplicates.
Result<std::string> Secret::read() const {
    auto svc = session_service();
    if (!svc) return std::unexpected(svc.error());
    // Searching for all matches is what makes duplicates visible; the default would return just
    // one.
    auto found = search(svc->get(), *this, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!found) return std::unexpected(found.error());
    auto& items = **found;
    if (items.size() == 0) return std::unexpected(KeychainError::no_entry());
    if (items.size() > 1) return std::unexpected(ambiguity(items));
    SecretItem* item = items.all().front();
    GError* raw = nullptr;
    // The search did not ask for secrets, so the item holds none until this call loads it.
    if (!secret_item_load_secret_sync(item, nullptr, &raw)) {
        ErrorPtr err(raw);
        return std::unexpected(from_call(err.get()));
    }
    ValuePtr value(secret_item_get_secret(item));
    // A locked item that could not be unlocked carries no secret.
    if (!value) return std::unexpected(KeychainError::no_storage_access("the item is locked"));
    gsize len = 0;
    const gchar* bytes = secret_value_get(value.get(), &len);
    // Built with the stored length, so a NUL inside the secret does not cut it short.
    std::string_view text(bytes ? bytes : "", len);
    if (!tarnvik_core::text::is_valid_utf8(text)) return std::unexpected(KeychainError::bad_encoding());
    return std::string(text);
}

// Overwrites a single match or creates an item if there is none. Several matches are refused
// before anything is written, because it is unclear which one should change.
Result<void> Secret::store(std::string_view secret) const {
    auto svc = session_service();
    if (!svc) return std::unexpected(svc.error());
    auto found = search(svc->get(), *this, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!found) return std::unexpected(found.error());
    auto& items = **found;
    if (items.size() > 1) return std::unexpected(ambiguity(items));
    // The length is passed explicitly, since a string_view need not end in NUL.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    bool ok;
    if (items.size() == 1) {
        // Replaced where it lives, which need not be the default collection.
        ok = secret_item_set_secret_sync(items.all().front(), value.get(), nullptr, &raw);
    } else {
        // A new item goes to the default collection under the same two attributes that later
        // searches use; the label is only for display.
        auto attrs = attributes(*this);
        ok = secret_service_store_sync(svc->get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label_.c_str(),
                                       value.get(), nullptr, &raw);
    }
    ErrorPtr err(raw);
    if (!ok) return std::unexpected(from_call(err.get()));
    return {};
}

// Removing something that is not there is reported as no_entry, so callers who don't mind must
// handle that kind themselves.
Result<void> Secret::remove() const {
    auto svc = session_service();
    if (!svc) return std::unexpected(svc.error());
    auto found = search(svc->get(), *this, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!found) return std::unexpected(found.error());
    auto& items = **found;
    if (items.size() == 0) return std::unexpected(KeychainError::no_entry());
    // Every match goes: removing is how a user gets out of a duplicated item.
    for (SecretItem* item : items.all()) {
        // A fresh null pointer for each item, as the previous call may have used its own. The
        // first failure ends the loop, and items deleted before it stay deleted.
        GError* raw = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &raw)) {
            ErrorPtr err(raw);
            return std::unexpected(from_call(err.get()));
        }
    }
    return {};
}

}  // namespace tarnvik_desktop::secrets
