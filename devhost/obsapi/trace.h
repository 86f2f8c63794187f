// Trace lines written by the host library itself (graphics calls, warnings).
#pragma once

#include <nlohmann/json.hpp>

// Writes `event` as one line, when tracing is on.
void Trace(const nlohmann::ordered_json &event);
bool TraceEnabled();
