#pragma once

#include "nam/JsonRead.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <optional>
#include <string>

namespace nam::wavenet::shape_read
{

// Reads for the fast paths' shape tests. A shape test must answer for any file: a value of the
// wrong type, a fraction or a number far out of range is simply not the shape (the generic
// reader then names the key), and nothing is ever converted unchecked. Each read gives def
// when the key is absent and nothing when the value is unusable, which compares unequal to
// every expected value.

using json = nlohmann::json;

/** A whole number in int range (8.0 reads as 8). */
inline std::optional<int> whole_or (const json& obj, const char* key, int def)
{
    if (! obj.is_object())
        return std::nullopt;
    const auto it = obj.find (key);
    if (it == obj.end())
        return def;
    return json_read::whole_number (*it, INT_MIN, INT_MAX);
}

inline std::optional<bool> bool_or (const json& obj, const char* key, bool def)
{
    if (! obj.is_object())
        return std::nullopt;
    const auto it = obj.find (key);
    if (it == obj.end())
        return def;
    if (! it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

inline std::optional<double> number_or (const json& obj, const char* key, double def)
{
    if (! obj.is_object())
        return std::nullopt;
    const auto it = obj.find (key);
    if (it == obj.end())
        return def;
    if (! it->is_number())
        return std::nullopt;
    return it->get<double>();
}

inline std::optional<std::string> string_or (const json& obj, const char* key, const std::string& def)
{
    if (! obj.is_object())
        return std::nullopt;
    const auto it = obj.find (key);
    if (it == obj.end())
        return def;
    if (! it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace nam::wavenet::shape_read
