#pragma once

#include <chrono>

namespace vantor {

// Time comes through the context's clock so that tests can hold it still.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC, with fractions.
    virtual double now() const = 0;
};

class SystemClock final : public Clock {
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double t) { m_now = t; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

}  // namespace vantor
