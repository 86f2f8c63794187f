// The trace of the development host: JSON lines, one event each, in the order the
// events happen on any thread. Also the host's log (AppWarning), kept for tests.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "devhost/obsapi/trace.h"
#include "win32/utf.h"

namespace {

std::mutex traceLock;
FILE *traceFile = nullptr;  // null: stdout
bool traceOn = true;

std::mutex warningLock;
std::vector<std::wstring> warnings;

}  // namespace

// Closes the current file before it opens the new one. A null path goes back to stdout and counts
// as success; after a failed open the lines go to stdout too, but the result is false.
bool DevTraceToFile(const wchar_t *path) {
    std::lock_guard<std::mutex> hold(traceLock);
    if (traceFile) fclose(traceFile);
    traceFile = path ? _wfopen(path, L"wb") : nullptr;
    return !path || traceFile;
}

void DevTraceEnable(bool enabled) {
    std::lock_guard<std::mutex> hold(traceLock);
    traceOn = enabled;
}

bool TraceEnabled() {
    std::lock_guard<std::mutex> hold(traceLock);
    return traceOn;
}

// Text, newline and flush share one lock, so lines from different threads don't mix.
void DevTraceLine(const char *jsonObject) {
    std::lock_guard<std::mutex> hold(traceLock);
    if (!traceOn) return;
    FILE *out = traceFile ? traceFile : stdout;
    fputs(jsonObject, out);
    fputc('\n', out);
    fflush(out);
}

void Trace(const nlohmann::ordered_json &event) {
    // Spares the cost of dumping the event when tracing is off. The lock is released again before
    // DevTraceLine takes it, as std::mutex is not recursive.
    if (!TraceEnabled()) return;
    // Indent -1 keeps the event on one line, and invalid UTF-8 is replaced where the default
    // handler would throw.
    DevTraceLine(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void AppWarning(CTSTR format, ...) {
    wchar_t line[4096];
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 4095, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills the limit, so longer warnings are cut
    // at 4095 characters here.
    line[4095] = 0;
    {
        std::lock_guard<std::mutex> hold(warningLock);
        warnings.emplace_back(line);
    }
    Trace({{"op", "AppWarning"}, {"text", WideToUtf8(line)}});
}

unsigned DevWarningCount() {
    std::lock_guard<std::mutex> hold(warningLock);
    return static_cast<unsigned>(warnings.size());
}

// Points into the stored string, so it is good only until the next AppWarning or DevClearWarnings.
CTSTR DevWarning(unsigned index) {
    std::lock_guard<std::mutex> hold(warningLock);
    return index < warnings.size() ? warnings[index].c_str() : nullptr;
}

void DevClearWarnings() {
    std::lock_guard<std::mutex> hold(warningLock);
    warnings.clear();
}
