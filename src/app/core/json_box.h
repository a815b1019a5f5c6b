#pragma once
// A JSON value held by pointer, so that headers need not include the JSON library;
// copies are deep.
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

class JsonBox {
public:
    JsonBox(); // an empty object
    explicit JsonBox(const nlohmann::json& value);
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other) noexcept;
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    ~JsonBox();

    nlohmann::json& get() { return *value_; }
    const nlohmann::json& get() const { return *value_; }
    nlohmann::json* operator->() { return value_.get(); }
    const nlohmann::json* operator->() const { return value_.get(); }
    nlohmann::json& operator*() { return *value_; }
    const nlohmann::json& operator*() const { return *value_; }

private:
    std::unique_ptr<nlohmann::json> value_;
};

} // namespace vorn
