#pragma once

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <string>

namespace nam::activations
{

/** One of the element-wise nonlinearities a capture names, applied in place to a block of
    channel x time values. Tanh and Sigmoid use Eigen's vectorised single-precision forms. */
class Activation
{
public:
    enum class Type { Tanh, ReLU, LeakyReLU, Sigmoid };

    Activation() = default;
    explicit Activation (Type t, float negativeSlope = 0.01f) : type (t), slope (negativeSlope) {}

    /** Reads "Tanh", "ReLU", "LeakyReLU", "Sigmoid", as a name or as {"type": ..., "negative_slope": ...}.
        Throws std::runtime_error naming where and the unknown activation. */
    static Activation parse (const nlohmann::json& value, const std::string& where);

    /** Applies the nonlinearity in place, element by element. */
    void apply (Eigen::Ref<Eigen::MatrixXf> x) const;

    Type getType() const noexcept { return type; }

    /** The slope below zero of a LeakyReLU (0.01 unless the file gives its own). */
    float getNegativeSlope() const noexcept { return slope; }

private:
    Type type = Type::Tanh;
    float slope = 0.01f;
};

} // namespace nam::activations
