#pragma once

// Reads the whitespace-separated reference tables under testdata/ for the
// geodesy tests ('#' starts a comment line).

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<std::string>> ReadGeodesyTable(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string f; fields >> f;) row.push_back(f);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Locale-free number from a table field.
inline double GeodesyNumber(const std::string& field)
{
    double v = 0;
    std::from_chars(field.data(), field.data() + field.size(), v);
    return v;
}
