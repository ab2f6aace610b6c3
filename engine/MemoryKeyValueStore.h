#pragma once
// The settings store kept in memory, for tests. It also remembers what the last Save() made
// durable, so a test can tell a value that was only set from one that was saved.

#include <map>
#include <string>

#include "engine/KeyValueStore.h"

namespace tolvani::engine {

class MemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<std::string> Get(const std::string& key) const override;
    void Set(const std::string& key, const std::string& value) override;
    bool Has(const std::string& key) const override;
    void Delete(const std::string& key) override;
    void DeleteAll() override;
    std::vector<std::string> Keys() const override;
    bool Save() override;

    // The entries as they stood at the last Save(): what a restart would find.
    const std::map<std::string, std::string>& Saved() const { return saved_; }
    int SaveCount() const { return saveCount_; }

private:
    std::map<std::string, std::string> entries_;
    std::map<std::string, std::string> saved_;
    int saveCount_ = 0;
};

}  // namespace tolvani::engine
