// An HTTP server on cpp-httplib whose connections must deliver each request head
// within a bounded time: a client that sends its head a byte at a time is let go
// after that time instead of holding a worker thread for as long as it trickles.
#pragma once

#include <httplib.h>

#include <chrono>

class HeadLimitServer : public httplib::Server {
public:
    explicit HeadLimitServer(std::chrono::milliseconds headLimit) : m_headLimit(headLimit) {}

private:
    // One connection: up to the keep-alive limit of requests, each waited for as
    // long as the keep-alive time and read under the head limit.
    bool process_and_close_socket(socket_t sock) override;

    const std::chrono::milliseconds m_headLimit;
};
