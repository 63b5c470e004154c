#pragma once

// Checks a mailbox's settings against the real server, step by step, as the
// service will meet it: name, connection, TLS, greeting, login, and what is
// waiting. Reads nothing but counts: no message is fetched, deleted or sent.
// Plain C++ over libcurl, shared by the window and the collector.

#include <functional>
#include <string>
#include <vector>

namespace mailcheck {

enum class Protocol { Pop3, Imap4, Smtp };

struct Account {
    Protocol protocol = Protocol::Pop3;
    std::string server;
    std::string port;  // as typed; empty means the protocol's usual port
    bool ssl = false;  // TLS from the first byte (995, 993, 465)
    std::string account;
    std::string password;
};

struct Step {
    enum State { Passed, Warning, Failed };
    State state;
    std::string text;
};

struct Options {
    long timeoutMs = 15000;
    // Polled while waiting; true ends the check as "Cancelled".
    std::function<bool()> cancelled;
    // Each step as soon as it is known, called on the checking thread.
    std::function<void(const Step&)> onStep;
};

struct Result {
    bool passed = false;
    // The account and password went to the server without TLS.
    bool sentInClear = false;
    // The server offered to switch to TLS (STLS, STARTTLS), which the check does not use.
    bool offeredStartTls = false;
    std::vector<Step> steps;
    // One line for a log: what is waiting, or why the check failed.
    std::string summary;
};

// Blocks for at most the timeout; safe to run on any thread.
Result check(const Account& account, const Options& options = {});

const char* protocolName(Protocol protocol);

// Text from another program (a server, a settings file), made safe to log or
// show as one line of UTF-8: control characters (C0, DEL, C1), bidirectional
// overrides and isolates, and bytes that are not UTF-8 each become U+FFFD, so
// that nothing can reach a terminal as an escape or reorder what is shown.
std::string asText(const std::string& foreign);

// Bytes a server sent, made safe (asText) and cut at a sane length.
std::string printable(const std::string& serverText);

} // namespace mailcheck
