#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace nam::json_read
{

// Typed reads of capture configuration values. Every failure is a std::runtime_error whose text
// names the model family and the key, so a user sees which part of the file is wrong.

using json = nlohmann::json;

/** Throws std::runtime_error with "<where>: <what>". */
[[noreturn]] void fail (const std::string& where, const std::string& what);

/** True when obj is an object holding key with a non-null value. */
bool has (const json& obj, const char* key);

/** A whole number from lo to hi; def when the key is absent or null (8.0 reads as 8). */
int read_int (const json& obj, const char* key, int def, int lo, int hi, const std::string& where);

/** A whole number from lo to hi that must be present. */
int read_required_int (const json& obj, const char* key, int lo, int hi, const std::string& where);

/** A boolean; def when the key is absent or null. */
bool read_bool (const json& obj, const char* key, bool def, const std::string& where);

/** A number; def when the key is absent or null. */
double read_number (const json& obj, const char* key, double def, const std::string& where);

/** The value as a whole number from lo to hi (8.0 reads as 8), or nothing when it is not a
    number, not whole or out of range. Never converts an out-of-range number. */
std::optional<int> whole_number (const json& value, int lo, int hi);

/** A whole number from lo to hi, given directly as a JSON value. */
int to_int (const json& value, int lo, int hi, const std::string& where, const std::string& what);

/** Parses a capture file's text as json::parse does (and throws its parse_error where it would),
    except that a list of numbers under a key "weights" is held as the floats read_weights makes of
    it, in one binary value, instead of as a value per number: the weights are most of a capture's
    text, and as values they took four times the memory and much of the parse. A list under that
    key holding anything else is built as a list. */
json parse_capture (const std::string& text);

/** The root's "weights" list as floats (empty when absent); checked against the weight limit.
    Takes the list as json::parse or parse_capture built it. */
std::vector<float> read_weights (const json& root);

/** The root's "sample_rate" in Hz, or -1 when it states none (absent or null). A rate that is
    not a number or lies outside the plausible range is an error. */
double read_sample_rate (const json& root);

} // namespace nam::json_read
