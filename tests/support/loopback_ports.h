// Loopback ports for tests of connections: a free one for a socket of the caller's, and one that
// refuses every connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quab_test {

// Binds the socket to a free port on 127.0.0.1; returns the port, or 0 when that failed.
inline int bind_loopback(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A loopback port with nothing listening on it.
inline int refused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = bind_loopback(fd);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace quab_test
