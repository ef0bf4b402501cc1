// An ordered list of texts, unsorted, duplicates allowed. An index outside the list raises
// EListError instead of reading past its end.
#pragma once

#include "platform/errors.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(std::vector<std::string> items) : items_(std::move(items)) {}

    std::size_t Count() const { return items_.size(); }

    const std::string& Get(std::size_t index) const {
        if (index >= items_.size()) {
            throw EListError();
        }
        return items_[index];
    }

    void Put(std::size_t index, std::string text) {
        if (index >= items_.size()) {
            throw EListError();
        }
        items_[index] = std::move(text);
    }

    // Swaps the texts at two indexes.
    void Exchange(std::size_t a, std::size_t b) {
        if (a >= items_.size() || b >= items_.size()) {
            throw EListError();
        }
        std::swap(items_[a], items_[b]);
    }

    void Add(std::string text) { items_.push_back(std::move(text)); }
    void Clear() { items_.clear(); }

    const std::vector<std::string>& Items() const { return items_; }

private:
    std::vector<std::string> items_;
};

} // namespace platform
