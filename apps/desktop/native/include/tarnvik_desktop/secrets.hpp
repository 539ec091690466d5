#pragma once
// Secrets of the application (a hosting token per host, an AI key per provider) in the user's
// keychain: the Secret Service of the desktop session, reached through libsecret. One item per
// (service, account), labelled "{service}/{account}". Nothing is cached and nothing is locked here:
// every operation asks the keychain, which orders concurrent changes itself. There is no fallback
// store: without a Secret Service the operations fail.
//
//   auto secret = Secret::make("tarnvik-ai", "openai");
//   if (!secret) return IpcError::from(secret.error());
//   if (auto stored = secret->store(key); !stored) return IpcError::from(stored.error());
//
// Secret values are never part of an error text.
#include <expected>
#include <string>
#include <string_view>

namespace tarnvik_desktop::secrets {

class KeychainError {
public:
    enum class Kind {
        PlatformFailure,  // the keychain's call failed
        NoStorageAccess,  // no keychain answers, or it stays locked
        NoEntry,          // no item for (service, account)
        BadEncoding,      // the stored secret is not UTF-8
        TooLong,          // an attribute is longer than the platform allows
        Invalid,          // an attribute is not acceptable
        Ambiguous,        // more than one item matches
    };

    static KeychainError platform_failure(std::string_view platform_text);
    static KeychainError no_storage_access(std::string_view platform_text);
    static KeychainError no_entry();
    static KeychainError bad_encoding();
    static KeychainError too_long(std::string_view attribute, std::size_t limit);
    static KeychainError invalid(std::string_view attribute, std::string_view reason);
    static KeychainError ambiguous(std::size_t count, std::string_view items);

    Kind kind() const noexcept { return kind_; }
    // The text the page sees.
    const std::string& message() const noexcept { return message_; }

    bool operator==(const KeychainError&) const = default;

private:
    KeychainError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

template <class T> using Result = std::expected<T, KeychainError>;

// A handle on one item. Making it does not reach the keychain, so the item need not exist.
class Secret {
public:
    // Refuses an empty (or non-UTF-8, or NUL-holding) service or account.
    static Result<Secret> make(std::string_view service, std::string_view account);

    const std::string& service() const noexcept { return service_; }
    const std::string& account() const noexcept { return account_; }
    // "{service}/{account}", the item's label in the keychain.
    const std::string& label() const noexcept { return label_; }

    // Whether the keychain holds the item: a search by attributes only that neither unlocks a
    // collection nor reads the secret. Every failure answers false.
    bool exists() const;
    // The item's secret. No item: NoEntry; several: Ambiguous.
    Result<std::string> read() const;
    // Creates the item, or replaces the secret of the one existing item.
    Result<void> store(std::string_view secret) const;
    // Removes the item (every item with this service and account). No item: NoEntry.
    Result<void> remove() const;

private:
    Secret(std::string service, std::string account);
    std::string service_;
    std::string account_;
    std::string label_;
};

}  // namespace tarnvik_desktop::secrets
