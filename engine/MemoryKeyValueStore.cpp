/*
 * Edits reach only the live map, and Save copies that map whole over the saved one, so a deletion
 * becomes durable at the next Save just as a new value does.
 */
#include "engine/MemoryKeyValueStore.h"

namespace tolvani::engine {

std::optional<std::string> MemoryKeyValueStore::Get(const std::string& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

void MemoryKeyValueStore::Set(const std::string& key, const std::string& value) { entries_[key] = value; }

bool MemoryKeyValueStore::Has(const std::string& key) const { return entries_.contains(key); }

void MemoryKeyValueStore::Delete(const std::string& key) { entries_.erase(key); }

void MemoryKeyValueStore::DeleteAll() { entries_.clear(); }

std::vector<std::string> MemoryKeyValueStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& [key, value] : entries_) keys.push_back(key);
    return keys;
}

// Counts every call, even when nothing changed. After DeleteAll and Save, Saved() is empty.
bool MemoryKeyValueStore::Save() {
    saved_ = entries_;
    ++saveCount_;
    return true;
}

}  // namespace tolvani::engine
