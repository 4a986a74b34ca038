#pragma once
// What the KML benchmarks compare of two documents: the places of their
// placemarks.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace perf {

// The places of a KML document's placemarks, "lon,lat,height" with the
// height to centimetres, read from its "<coordinates>" inside "<Point>".
inline std::set<std::string> PlacesOf(const std::filesystem::path& kml)
{
    std::ifstream in(kml, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> places;
    for (std::size_t at = text.find("<Point>"); at != std::string::npos; at = text.find("<Point>", at + 1)) {
        const std::size_t open = text.find("<coordinates>", at);
        if (open == std::string::npos) {
            break;
        }
        // A copy of the coordinates alone: the library's scan would measure
        // the whole document's rest at every point.
        const std::string coordinates = text.substr(open + 13, 96);
        double lon = 0, lat = 0, height = 0;
        if (std::sscanf(coordinates.c_str(), " %lf,%lf,%lf", &lon, &lat, &height) == 3) {
            char key[96];
            std::snprintf(key, sizeof key, "%.6f,%.6f,%.2f", lon, lat, height);
            places.insert(key);
        }
    }
    return places;
}

}  // namespace perf
