/*
 * Turns a capture's activation entry into a small value object, then applies it to blocks of
 * samples; parse() settles the type and slope once, so apply() only has to switch on what was
 * stored.
 */
#include "Activations.h"

#include "JsonRead.h"


namespace nam::activations
{

Activation Activation::parse (const nlohmann::json& value, const std::string& where)
{
    std::string name;
    float slope = 0.01f;
    if (value.is_string())
    {
        name = value.get<std::string>();
    }
    else if (value.is_object() && value.contains ("type") && value.at ("type").is_string())
    {
        name = value.at ("type").get<std::string>();
        // The slope is read for every object entry, whatever its type, but only LeakyReLU takes it
        // over.
        slope = (float) json_read::read_number (value, "negative_slope", 0.01, where);
    }
    else
    {
        json_read::fail (where, "an activation must be a name or an object with a \"type\"");
    }

    if (name == "Tanh")
        return Activation (Type::Tanh);
    if (name == "ReLU")
        return Activation (Type::ReLU);
    if (name == "LeakyReLU")
        return Activation (Type::LeakyReLU, slope);
    if (name == "Sigmoid")
        return Activation (Type::Sigmoid);
    // Names must match exactly, including case. fail() throws, so no return follows.
    json_read::fail (where, "unsupported activation \"" + name + "\"");
}

void Activation::apply (Eigen::Ref<Eigen::MatrixXf> x) const
{
    // array() is a view, so each assignment below writes straight into the caller's matrix.
    auto a = x.array();
    switch (type)
    {
        case Type::Tanh:      a = a.tanh(); break;
        case Type::ReLU:      a = a.cwiseMax (0.0f); break;
        // select keeps a NaN as NaN instead of turning it into a number.
        case Type::LeakyReLU: a = (a < 0.0f).select (a * slope, a); break;
        case Type::Sigmoid:   a = a.logistic(); break;
    }
}

} // namespace nam::activations
