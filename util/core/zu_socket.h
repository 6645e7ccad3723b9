#pragma once
// Blocking TCP over a non-blocking socket, every wait bounded by a
// deadline: connecting to a host by name or number, sending and receiving
// whole blocks. The binary clients of the system's servers share it.
//
// While a wait runs it asks the long-work service whether the user wants
// to stop and, on the interface thread and when asked to, hands over
// pending events (the bounded pump that drops input which would start new
// work).

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <QtCore/QString>

class ZuLongWork;

namespace ZuSocket {

using Clock = std::chrono::steady_clock;

inline Clock::time_point DeadlineAfter(int64_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

enum class WaitResult { Ready, TimedOut, Cancelled, Failed };
enum class ConnectResult { Connected, UnknownHost, Failed };

// The socket error of an unknown host (WSAEINVAL), left in
// SystemError::LastError.
constexpr int kErrorInvalidArgument = 10022;

// An owned socket, closed with the object.
struct Socket {
    int fd = -1;
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }
    void Close();
};

// pump: hand over pending events while waiting on the interface thread.
WaitResult WaitFor(int fd, short events, Clock::time_point deadline, const ZuLongWork& work,
                   bool pump = true);

// host: a numeric IPv4/IPv6 address (used without a look-up) or a name,
// sent to the resolver in the system code page (at most 1023 bytes). Each
// address of the host is tried in turn within what is left of the
// deadline. UnknownHost leaves kErrorInvalidArgument, Failed the socket
// error, in SystemError::LastError.
ConnectResult Connect(const QString& host, uint16_t port, Socket& sock, Clock::time_point deadline,
                      const ZuLongWork& work, bool pump = true);

// The whole block, or false (a send error, a time-out, a stop);
// *done (when given) counts what went out.
bool WriteAll(int fd, const uint8_t* data, size_t length, Clock::time_point deadline, const ZuLongWork& work,
              bool pump = true, size_t* done = nullptr);
// Exactly length bytes, or false (also when the peer closed first).
bool ReadAll(int fd, uint8_t* data, size_t length, Clock::time_point deadline, const ZuLongWork& work,
             bool pump = true);

}  // namespace ZuSocket
