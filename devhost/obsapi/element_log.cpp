// Log of the writes into settings elements, kept for tests in the order they happen.
#include <cstring>
#include <mutex>

#include "devhost/obsapi/devhost_ui.h"
#include "devhost/obsapi/element_log.h"
#include "win32/utf.h"

namespace {

// Collects element writes in a JSON array while switched on, with one mutex guarding both the
// switch and the array. Switching on empties the array; switching off keeps it, so it can still be
// read afterwards.
std::mutex logLock;
bool logOn = false;
nlohmann::ordered_json writes = nlohmann::ordered_json::array();

}  // namespace

void LogElementWrite(CTSTR element, CTSTR key, nlohmann::ordered_json value) {
    std::lock_guard<std::mutex> hold(logLock);
    if (!logOn) return;
    writes.push_back({WideToUtf8(element), WideToUtf8(key), std::move(value)});
}

void DevRecordElementWrites(bool on) {
    std::lock_guard<std::mutex> hold(logLock);
    logOn = on;
    if (on) writes = nlohmann::ordered_json::array();
}

size_t DevElementWritesJson(char *buffer, size_t bufferSize) {
    std::string text;
    {
        std::lock_guard<std::mutex> hold(logLock);
        // Invalid UTF-8 is replaced here, where dump would throw by default.
        text = writes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (buffer && bufferSize) {
        // One byte is kept for the NUL: a buffer of 8 takes at most 7 bytes of text.
        size_t n = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
        memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return text.size();
}
