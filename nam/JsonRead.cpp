/*
 * Reads JSON values with their type and range checked, and reports failures through fail(). The
 * scalar readers build on has() and whole_number(). Weights take a path of their own:
 * parse_capture() drives CaptureSax, which packs a list of numbers into one binary value, and
 * read_weights() unpacks it. Those two must agree on the layout, which is plain floats in the
 * machine's own byte order. read_weights() also takes an ordinary JSON list, so documents from
 * json::parse work as well.
 */
#include "JsonRead.h"

#include "Limits.h"

#include <cmath>
#include <cstring>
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
    // The range test is written as a negation so that NaN fails it too, and it comes before the
    // cast because converting an out-of-range double to int is undefined. 8.0 passes; 8.5 is in
    // range but floor gives 8, so it is refused.
    if (! (v >= (double) lo && v <= (double) hi) || std::floor (v) != v)
        return std::nullopt;
    return (int) v;
}

int to_int (const json& value, int lo, int hi, const std::string& where, const std::string& what)
{
    const auto v = whole_number (value, lo, hi);
    if (! v)
        fail (where, what + " must be a whole number from " + std::to_string (lo) + " to " + std::to_string (hi));
    // Reached only with a value, as fail() never returns.
    return *v;
}

int read_int (const json& obj, const char* key, int def, int lo, int hi, const std::string& where)
{
    // Only an absent or null key gives def, which is returned without a range check; a value that
    // is present but wrong is an error.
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
    // Numbers are not taken as booleans: 0 or 1 is an error here.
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

namespace
{
/** The library's own document builder, but for the lists of numbers under "weights", which it
    sees as floats. Each number becomes the float read_weights would make of its value (the
    library's conversion of that number's type); a list that turns out to hold anything else is
    handed on as a list of what was read of it so far, as floats (read_weights refuses such a list
    whatever its numbers, and nothing else reads them). */
class CaptureSax
{
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // The true makes the builder throw on a parse error, as json::parse does.
    explicit CaptureSax (json& result) : dom (result, true) {}

    // In the handlers below, asList() runs before the event is passed on, so floats held back so
    // far reach the builder ahead of it and the document keeps its order.
    bool null() { return asList() && dom.null(); }
    bool boolean (bool v) { return asList() && dom.boolean (v); }
    bool number_integer (number_integer_t v) { return collecting ? keep (static_cast<float> (v)) : asList() && dom.number_integer (v); }
    bool number_unsigned (number_unsigned_t v) { return collecting ? keep (static_cast<float> (v)) : asList() && dom.number_unsigned (v); }
    bool number_float (number_float_t v, const string_t& text)
    {
        return collecting ? keep (static_cast<float> (v)) : asList() && dom.number_float (v, text);
    }
    bool string (string_t& v) { return asList() && dom.string (v); }
    bool binary (binary_t& v) { return asList() && dom.binary (v); }
    bool start_object (std::size_t n) { return asList() && dom.start_object (n); }
    bool end_object() { return asList() && dom.end_object(); }
    bool key (string_t& k)
    {
        if (! asList())
            return false;
        // Set after asList(), which clears it. The key is matched at any depth, so the weights of
        // models inside a container are packed too.
        weightsNext = k == "weights";
        return dom.key (k);
    }
    bool start_array (std::size_t n)
    {
        // Only an array that directly follows the key is collected, and the builder isn't told of
        // it yet. A further array inside it falls through to asList(), which first opens the outer
        // list in the builder.
        if (weightsNext && ! collecting)
        {
            weightsNext = false;
            collecting = true;
            floats.clear();
            return true;
        }
        return asList() && dom.start_array (n);
    }
    bool end_array()
    {
        // Also the way out for a list that began as floats and was handed back: asList() has
        // opened it in the builder, so it is closed there.
        if (! collecting)
            return dom.end_array();
        collecting = false;
        // Four bytes per float where float has its usual size: three weights make a 12-byte value,
        // and an empty list makes an empty one.
        binary_t bytes (std::vector<std::uint8_t> (floats.size() * sizeof (float)));
        if (! floats.empty())
            std::memcpy (bytes.data(), floats.data(), bytes.size());
        floats = {};
        return dom.binary (bytes);
    }
    template <class Exception>
    bool parse_error (std::size_t position, const std::string& token, const Exception& e)
    {
        return dom.parse_error (position, token, e);
    }

private:
    bool keep (float v)
    {
        floats.push_back (v);
        return true;
    }

    /** Any event but a number: a list being read as floats goes on as a list. */
    bool asList()
    {
        weightsNext = false;
        if (! collecting)
            return true;
        collecting = false;
        // For [1, 2, "x"] the string arrives with two floats held: the array is opened, 1 and 2
        // are replayed, and then the caller adds "x". The size passed is the count so far, not the
        // final length.
        if (! dom.start_array (floats.size()))
            return false;
        for (const float f : floats)
            if (! dom.number_float ((double) f, {}))
                return false;
        floats = {};
        return true;
    }

    // Comes from the library's detail namespace, which is not part of its public interface, so
    // check this class when updating the library.
    nlohmann::detail::json_sax_dom_parser<json> dom;
    std::vector<float> floats;
    // Never both true: weightsNext lasts from the key to the next event, and collecting from the
    // opening bracket until the list ends or is handed back.
    bool weightsNext = false, collecting = false;
};
} // namespace

json parse_capture (const std::string& text)
{
    json result;
    CaptureSax sax (result);
    // The true is strict mode, which rejects text after the document; the false keeps comments an
    // error. The returned flag isn't needed, since errors throw.
    json::sax_parse (text, &sax, json::input_format_t::json, true, false);
    return result;
}

std::vector<float> read_weights (const json& root)
{
    if (! has (root, "weights"))
        return {};

    const json& list = root.at ("weights");
    if (list.is_binary())
    {
        // parse_capture's floats
        const auto& bytes = list.get_binary();
        const std::uint64_t count = bytes.size() / sizeof (float);
        if (count > limits::kMaxWeights)
            fail ("Capture", "too many weights (" + std::to_string (count) + ")");
        std::vector<float> weights ((size_t) count);
        // Copied instead of cast, because the byte buffer isn't typed as floats.
        if (count > 0)
            std::memcpy (weights.data(), bytes.data(), (size_t) count * sizeof (float));
        return weights;
    }
    if (! list.is_array())
        fail ("Capture", "\"weights\" must be a list of numbers");
    // Tested before reserve(), so the limit also bounds the allocation.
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
    // A value that isn't a number becomes 0, which lies below the minimum and so meets the same
    // error; the negated test below catches NaN as well.
    const double rate = v.is_number() ? v.get<double>() : 0.0;
    if (! (rate >= limits::kMinSampleRate && rate <= limits::kMaxSampleRate))
        fail ("Capture", "\"sample_rate\" must be a number of Hz from " + std::to_string ((int) limits::kMinSampleRate)
                             + " to " + std::to_string ((int) limits::kMaxSampleRate));
    return rate;
}

} // namespace nam::json_read
