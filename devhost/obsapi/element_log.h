// The element write log's entry point for element.cpp.
#pragma once

#include <nlohmann/json.hpp>

#include "host/host_export.h"

// Records one write when the log is on.
void LogElementWrite(CTSTR element, CTSTR key, nlohmann::ordered_json value);
