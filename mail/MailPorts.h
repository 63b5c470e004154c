#pragma once

// The ports on which mail servers usually listen, plain and with TLS from the
// first byte: the settings' defaults, the e-mail page's switch on "Use SSL"
// and the mail check's port when none is given all take them from here.
namespace mailports {

struct Pair {
    const char* plain;
    const char* tls;
    constexpr const char* of(bool ssl) const { return ssl ? tls : plain; }
};

inline constexpr Pair Pop3{"110", "995"};
inline constexpr Pair Imap4{"143", "993"};
inline constexpr Pair Smtp{"25", "465"};

} // namespace mailports
