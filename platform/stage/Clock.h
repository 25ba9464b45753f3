#pragma once

#include <cstdint>

namespace stage {

// The wall clock, behind an interface so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1970-01-01 UTC, with a fractional part.
    virtual double nowSeconds() const = 0;
    // Milliseconds since 1970-01-01 UTC, from the time of day: seconds * 1000 plus
    // microseconds / 1000.
    virtual int64_t millisecondsOfDay() const = 0;

    // The clock the program reads; the system clock unless a test installed another.
    static Clock& current();
    // Installs a clock (not owned; it must outlive its use), or the system clock again for null.
    static void setCurrent(Clock* clock);
};

class SystemClock : public Clock {
public:
    double nowSeconds() const override;
    int64_t millisecondsOfDay() const override;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(double seconds = 0)
        : seconds(seconds)
    {
    }

    void set(double newSeconds) { seconds = newSeconds; }
    void advance(double delta) { seconds += delta; }
    double nowSeconds() const override { return seconds; }
    int64_t millisecondsOfDay() const override;

private:
    double seconds;
};

// Installs a clock for the life of a scope and restores the previous one after it.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous;
};

} // namespace stage
