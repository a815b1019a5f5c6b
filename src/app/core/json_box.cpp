/*
 * Owns one heap-allocated JSON value: copies clone it, while moves hand over the pointer.
 */
#include "app/core/json_box.h"

#include <nlohmann/json.hpp>

namespace vorn {

JsonBox::JsonBox() : value_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}
JsonBox::JsonBox(const nlohmann::json& value) : value_(std::make_unique<nlohmann::json>(value)) {}
JsonBox::JsonBox(const JsonBox& other) : value_(std::make_unique<nlohmann::json>(*other.value_)) {}
JsonBox::JsonBox(JsonBox&& other) noexcept : value_(std::move(other.value_)) {
    // Keep the moved-from box usable.
    other.value_ = std::unique_ptr<nlohmann::json>(new (std::nothrow) nlohmann::json(nlohmann::json::object()));
}
JsonBox& JsonBox::operator=(const JsonBox& other) {
    // Assigns into the existing value, so references obtained from get() still refer to this box's
    // value.
    if (this != &other) *value_ = *other.value_;
    return *this;
}
JsonBox& JsonBox::operator=(JsonBox&& other) noexcept {
    // Swapping leaves the other box holding this one's old value, not null.
    if (this != &other) std::swap(value_, other.value_);
    return *this;
}
JsonBox::~JsonBox() = default;

} // namespace vorn
