// Lists of lines that tests compare whole (log lines, recorded calls), written as
// named parts joined in order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The parts one after another.
inline Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
