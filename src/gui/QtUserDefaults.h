/*
 * Stores strings under string keys in QSettings, converting between UTF-8 and QString on the way
 * in and out.
 */
#pragma once

#include <QSettings>

#include "QtText.h"
#include "runtime/UserDefaults.h"

namespace vantor {

// The user's settings kept by QSettings (per user, across runs).
class QtUserDefaults final : public UserDefaults {
public:
    std::optional<std::string> string(const std::string& key) const override
    {
        const QString k = qs(key);
        // Tells a missing key, which gives nullopt, from one stored with an empty string.
        if (!m_settings.contains(k))
            return std::nullopt;
        return m_settings.value(k).toString().toStdString();
    }
    void setString(const std::string& key, const std::string& value) override
    {
        m_settings.setValue(qs(key), qs(value));
    }
    void remove(const std::string& key) override { m_settings.remove(qs(key)); }
    // QSettings writes on its own from time to time; this forces it now and takes in changes made
    // by other processes.
    void synchronize() override { m_settings.sync(); }

private:
    mutable QSettings m_settings;
};

}  // namespace vantor
