/*
 * Answers HTTP requests over plain Winsock from a background thread, so that a test can script the
 * replies and look at what a client sent. The constructor binds and listens, then starts the
 * thread on Serve, which accepts a connection and passes it to Reply; Reply reads the head,
 * records the request, looks up the answer and sends it. Answers and requests are shared with the
 * test's thread under lock_, and stop_ ends the loops.
 */
#include "tools/vandrel-send/lyrics_test_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Owner of a socket.
class Socket {
public:
    explicit Socket(SOCKET socket) : socket_(socket) {}
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    SOCKET get() const { return socket_; }
    SOCKET release() { return std::exchange(socket_, INVALID_SOCKET); }

private:
    SOCKET socket_;
};

// A socket bound to 127.0.0.1 on a port the system picks, and that port.
SOCKET BindLoopback(unsigned short &port) {
    Socket bound(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // The port stays 0, which asks the system for a free one; getsockname then writes the chosen
    // port into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bound.get() == INVALID_SOCKET || bind(bound.get(), reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        getsockname(bound.get(), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error("no loopback socket for the test lyrics service");
    port = ntohs(address.sin_port);
    return bound.release();
}

// Whether `socket` can be read within `ms` (or has been closed by its peer).
bool Readable(SOCKET socket, DWORD ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    // 20 ms becomes 0 s and 20000 us, 5000 ms becomes 5 s and 0 us. An error from select (-1)
    // counts as not readable.
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

bool SendAll(SOCKET socket, const char *data, size_t size) {
    while (size > 0) {
        // send may take fewer bytes than offered, so the loop goes on from what was taken. The cap
        // keeps the size within int.
        const int sent = send(socket, data, static_cast<int>(std::min<size_t>(size, 65536)), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Decoded(const std::string &text) {
    std::string decoded;
    for (size_t k = 0; k < text.size(); ++k) {
        // "a%20b+c" becomes "a b c". A % without two hex digits after it, as in "50%", is kept as
        // it stands.
        if (text[k] == '%' && k + 2 < text.size() && HexValue(text[k + 1]) >= 0 && HexValue(text[k + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2]));
            k += 2;
        } else {
            decoded += text[k] == '+' ? ' ' : text[k];
        }
    }
    return decoded;
}

const char *Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    }
    return "Status";
}

}  // namespace

TestLyricsServer::Winsock::Winsock() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no Winsock");
}
TestLyricsServer::Winsock::~Winsock() { WSACleanup(); }

TestLyricsServer::TestLyricsServer() {
    // The guard closes the socket if listen fails, as the destructor does not run for an object
    // whose constructor threw.
    Socket listener(BindLoopback(port_));
    if (listen(listener.get(), SOMAXCONN) != 0) throw std::runtime_error("the test lyrics service cannot listen");
    // Set before the thread starts, because Serve reads it without a lock.
    listener_ = listener.release();
    thread_ = std::thread([this] { Serve(); });
}

TestLyricsServer::~TestLyricsServer() {
    // The thread must be over before the listener is closed, since Serve still polls it. winsock_
    // is the first member, so WSACleanup runs after all this.
    stop_ = true;
    thread_.join();
    closesocket(listener_);
}

std::wstring TestLyricsServer::Address() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }

void TestLyricsServer::Set(const std::string &path, const TestLyricsServer::Answer &answer) {
    const std::lock_guard<std::mutex> held(lock_);
    answers_[path] = answer;
}

void TestLyricsServer::Reset() {
    const std::lock_guard<std::mutex> held(lock_);
    answers_.clear();
    requests_.clear();
}

std::vector<TestLyricsServer::Request> TestLyricsServer::Requests() const {
    const std::lock_guard<std::mutex> held(lock_);
    return requests_;
}

void TestLyricsServer::Serve() {
    // Waits in short steps, so that the end of the test is seen.
    while (!stop_) {
        if (!Readable(listener_, 20)) continue;
        // Closes the connection however Reply returns. Reply runs on this thread, so a slow answer
        // keeps later connections waiting in the backlog.
        Socket client(accept(listener_, nullptr, nullptr));
        if (client.get() != INVALID_SOCKET) Reply(client.get());
    }
}

void TestLyricsServer::Reply(SOCKET client) {
    std::string head;
    char chunk[4096];
    // The head can arrive in several pieces. A client that sends nothing for 5 s, closes, or
    // passes 64 KiB without a blank line gets no answer.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > 65536 || !Readable(client, 5000)) return;
        const int got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        head.append(chunk, static_cast<size_t>(got));
    }
    // "GET /path?query HTTP/1.1", then the headers.
    Request request;
    const size_t target = head.find(' ') + 1, targetEnd = head.find(' ', target);
    const std::string uri = head.substr(target, targetEnd - target);
    const size_t mark = uri.find('?');
    // With no '?', mark is npos and the whole target is the path. The path is not decoded, so Set
    // has to be given it as it is sent.
    request.path = uri.substr(0, mark);
    if (mark != std::string::npos) {
        const std::string query = uri.substr(mark + 1);
        // "a=1&b" gives a = "1" and b = ""; empty pairs, as in "a&&b", are skipped, and a repeated
        // name keeps its last value. The last end is query.size(), so at becomes one more than
        // that and the loop ends.
        for (size_t at = 0; at <= query.size();) {
            const size_t end = std::min(query.find('&', at), query.size());
            const std::string pair = query.substr(at, end - at);
            const size_t equals = pair.find('=');
            if (!pair.empty())
                request.query[Decoded(pair.substr(0, equals))] =
                    equals == std::string::npos ? "" : Decoded(pair.substr(equals + 1));
            at = end + 1;
        }
    }
    for (size_t line = head.find("\r\n"); line != std::string::npos && line + 2 < head.size();) {
        const size_t next = head.find("\r\n", line + 2);
        const std::string header = head.substr(line + 2, next - line - 2);
        const size_t colon = header.find(':');
        std::string name = header.substr(0, colon);
        for (char &c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (name == "user-agent" && colon != std::string::npos)
            request.userAgent = header.substr(header.find_first_not_of(' ', colon + 1));
        line = next;
    }
    TestLyricsServer::Answer answer;
    {
        const std::lock_guard<std::mutex> held(lock_);
        // Recorded before the delay, so a test can see the request while its answer is still held
        // back.
        requests_.push_back(request);
        const auto set = answers_.find(request.path);
        if (set != answers_.end()) {
            // A copy, so that Set or Reset during the delays does not change this answer.
            answer = set->second;
        } else {
            answer.status = 404;
            answer.body = R"({"code":404,"name":"TrackNotFound","message":"Failed to find specified track"})";
        }
    }
    // A slow answer waits its time, or until the client hangs up (or the test ends).
    const auto wait = [&](DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (!stop_ && GetTickCount64() < end) {
            // Readable with nothing to receive means that the client hung up. Bytes that do arrive
            // are dropped.
            if (Readable(client, 20) && recv(client, chunk, sizeof chunk, 0) <= 0) return false;
        }
        return !stop_;
    };
    if (!wait(answer.delayMs)) return;
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                           "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (answer.declareLength) response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    response += "\r\n";
    if (!SendAll(client, response.data(), response.size()) || !wait(answer.bodyDelayMs)) return;
    // Ends the stream after the body, which is how the client finds the end when no Content-Length
    // was sent.
    if (SendAll(client, answer.body.data(), answer.body.size())) shutdown(client, SD_SEND);
}

std::wstring UnreachableLyricsServer() {
    // The port of a server that has gone: nothing listens there any more.
    return TestLyricsServer().Address();
}
