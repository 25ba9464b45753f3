#pragma once

#include <atomic>
#include <cstdint>

namespace bbs {

// Wall-clock seconds since the epoch. Every rule that depends on time (session expiry, the daily bonus,
// request time stamps) reads it through this, so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowSeconds() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t nowSeconds() const override;
};

// A clock that only moves when told to; safe to read from worker threads while a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start = 1'800'000'000)
        : seconds(start)
    {
    }
    std::int64_t nowSeconds() const override { return seconds.load(); }
    void set(std::int64_t value) { seconds.store(value); }
    void advance(std::int64_t delta) { seconds.fetch_add(delta); }

private:
    std::atomic<std::int64_t> seconds;
};

// The system clock moved by an offset that test routes may set ("the next day" without waiting for
// it); it keeps running from wherever it was put. Safe to read from worker threads.
class AdjustableClock final : public Clock {
public:
    std::int64_t nowSeconds() const override { return system.nowSeconds() + offset.load(); }
    // From now on the clock reads `value` and runs on from there.
    void set(std::int64_t value) { offset.store(value - system.nowSeconds()); }
    void advance(std::int64_t delta) { offset.fetch_add(delta); }

private:
    SystemClock system;
    std::atomic<std::int64_t> offset { 0 };
};

} // namespace bbs
