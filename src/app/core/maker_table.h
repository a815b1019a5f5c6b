#pragma once
// A table of makers by name: how the application offers what it can make (game states,
// render pipelines, the stage's fighters and scripts) without chains of ifs or hooks spread
// over the code. An entry can be listed but not available in a build or an edition.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

template <class Maker>
class MakerTable {
public:
    struct Entry {
        std::string name;
        Maker make;
        bool available = true;
    };

    // Adds an entry, or replaces the one of the same name.
    void add(std::string name, Maker make, bool available = true) {
        for (Entry& e : entries_)
            if (e.name == name) {
                e.make = std::move(make);
                e.available = available;
                return;
            }
        entries_.push_back({std::move(name), std::move(make), available});
    }

    // The entry of that name, or null.
    const Entry* find(std::string_view name) const {
        for (const Entry& e : entries_)
            if (e.name == name) return &e;
        return nullptr;
    }

    // The maker of that name when the entry exists, is available and holds a maker; else null.
    const Maker* maker(std::string_view name) const {
        const Entry* e = find(name);
        return e && e->available && e->make ? &e->make : nullptr;
    }

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

} // namespace vorn
