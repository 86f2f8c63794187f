// A lyrics service of the tests' own: an HTTP server on the loopback interface only
// (127.0.0.1, on a port the system picks), on a thread of the test program, that
// answers each path with the answer a test set for it and keeps what it was asked.
// One connection at a time, one request each; every answer closes its connection.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestLyricsServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        bool declareLength = true;  // Content-Length; false: the body ends with the connection
        DWORD delayMs = 0;          // before anything is sent (cut short when the client hangs up)
        DWORD bodyDelayMs = 0;      // between the head and the body
    };
    // A request as the server read it.
    struct Request {
        std::string path;                          // "/api/get"
        std::map<std::string, std::string> query;  // names and values, %XX decoded
        std::string userAgent;
    };

    TestLyricsServer();
    TestLyricsServer(const TestLyricsServer &) = delete;
    TestLyricsServer &operator=(const TestLyricsServer &) = delete;
    ~TestLyricsServer();

    // "http://127.0.0.1:PORT"
    std::wstring Address() const;
    // The answer to every request of `path` from now on. A path without one is
    // answered as the service answers a record it does not have: 404 with a JSON body.
    void Set(const std::string &path, const Answer &answer);
    // Forgets every answer set and every request kept.
    void Reset();
    // The requests so far, in order.
    std::vector<Request> Requests() const;

private:
    void Serve();
    void Reply(SOCKET client);

    struct Winsock {
        Winsock();
        ~Winsock();
    } winsock_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// "http://127.0.0.1:PORT" where nothing listens: a service that cannot be reached.
std::wstring UnreachableLyricsServer();
