#pragma once
// The platform's key-value settings store: text values under text keys.
//
// Contract: every call comes from the frame thread. Set/Delete change the store at once for the
// next Get; Save() makes every change so far durable on the device's storage before it returns.
// A store that cannot be written reports that through Save() returning false; it never throws.

#include <optional>
#include <string>
#include <vector>

namespace tolvani::engine {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<std::string> Get(const std::string& key) const = 0;
    virtual void Set(const std::string& key, const std::string& value) = 0;
    virtual bool Has(const std::string& key) const = 0;
    virtual void Delete(const std::string& key) = 0;
    virtual void DeleteAll() = 0;
    virtual std::vector<std::string> Keys() const = 0;
    virtual bool Save() = 0;
};

}  // namespace tolvani::engine
