#pragma once
// Reading the figures files under testdata/ that outside tools produced:
// one case a line, blank lines and '#' comments passed over.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace relief_testing {

// Calls row(values, line) for each case of the figures file `name`; the
// number of cases (0, with the test failed, when the file cannot be read).
template <class Row>
int ForEachFigureRow(const char* name, Row&& row)
{
    std::ifstream in(std::string(KIV_TESTDATA "/") + name);
    if (!in) {
        ADD_FAILURE() << "cannot read " << name;
        return 0;
    }
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream values(line);
        row(values, line);
        ++rows;
    }
    return rows;
}

}  // namespace relief_testing
