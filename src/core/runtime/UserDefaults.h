#pragma once

#include <map>
#include <optional>
#include <string>

namespace vantor {

// The user's persistent key-value settings. The GUI stores them with QSettings; the CLI and
// the tests keep them in memory.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Writes pending changes to permanent storage.
    virtual void synchronize() {}
};

class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<std::string> string(const std::string& key) const override
    {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return it->second;
    }
    void setString(const std::string& key, const std::string& value) override { m_values[key] = value; }
    void remove(const std::string& key) override { m_values.erase(key); }
    void synchronize() override { ++m_synchronizeCount; }
    int synchronizeCount() const { return m_synchronizeCount; }

private:
    std::map<std::string, std::string> m_values;
    int m_synchronizeCount = 0;
};

}  // namespace vantor
