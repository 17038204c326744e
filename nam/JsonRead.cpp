#include "JsonRead.h"

#include "Limits.h"

#include <cmath>
#include <stdexcept>

namespace nam::json_read
{

void fail (const std::string& where, const std::string& what)
{
    throw std::runtime_error (where + ": " + what);
}

bool has (const json& obj, const char* key)
{
    if (! obj.is_object())
        return false;
    const auto it = obj.find (key);
    return it != obj.end() && ! it->is_null();
}

std::optional<int> whole_number (const json& value, int lo, int hi)
{
    if (! value.is_number())
        return std::nullopt;
    const double v = value.get<double>();
    if (! (v >= (double) lo && v <= (double) hi) || std::floor (v) != v)
        return std::nullopt;
    return (int) v;
}

int to_int (const json& value, int lo, int hi, const std::string& where, const std::string& what)
{
    const auto v = whole_number (value, lo, hi);
    if (! v)
        fail (where, what + " must be a whole number from " + std::to_string (lo) + " to " + std::to_string (hi));
    return *v;
}

int read_int (const json& obj, const char* key, int def, int lo, int hi, const std::string& where)
{
    if (! has (obj, key))
        return def;
    return to_int (obj.at (key), lo, hi, where, "\"" + std::string (key) + "\"");
}

int read_required_int (const json& obj, const char* key, int lo, int hi, const std::string& where)
{
    if (! has (obj, key))
        fail (where, "\"" + std::string (key) + "\" is missing");
    return to_int (obj.at (key), lo, hi, where, "\"" + std::string (key) + "\"");
}

bool read_bool (const json& obj, const char* key, bool def, const std::string& where)
{
    if (! has (obj, key))
        return def;
    const json& v = obj.at (key);
    if (! v.is_boolean())
        fail (where, "\"" + std::string (key) + "\" must be true or false");
    return v.get<bool>();
}

double read_number (const json& obj, const char* key, double def, const std::string& where)
{
    if (! has (obj, key))
        return def;
    const json& v = obj.at (key);
    if (! v.is_number())
        fail (where, "\"" + std::string (key) + "\" must be a number");
    return v.get<double>();
}

std::vector<float> read_weights (const json& root)
{
    if (! has (root, "weights"))
        return {};

    const json& list = root.at ("weights");
    if (! list.is_array())
        fail ("Capture", "\"weights\" must be a list of numbers");
    if ((std::uint64_t) list.size() > limits::kMaxWeights)
        fail ("Capture", "too many weights (" + std::to_string (list.size()) + ")");

    std::vector<float> weights;
    weights.reserve (list.size());
    for (const auto& v : list)
    {
        if (! v.is_number())
            fail ("Capture", "\"weights\" must be a list of numbers");
        weights.push_back (v.get<float>());
    }
    return weights;
}

double read_sample_rate (const json& root)
{
    if (! has (root, "sample_rate"))
        return -1.0;
    const json& v = root.at ("sample_rate");
    const double rate = v.is_number() ? v.get<double>() : 0.0;
    if (! (rate >= limits::kMinSampleRate && rate <= limits::kMaxSampleRate))
        fail ("Capture", "\"sample_rate\" must be a number of Hz from " + std::to_string ((int) limits::kMinSampleRate)
                             + " to " + std::to_string ((int) limits::kMaxSampleRate));
    return rate;
}

} // namespace nam::json_read
