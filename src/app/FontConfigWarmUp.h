#pragma once

#include <thread>

// The font configuration read ahead: the first text a window lays out has the
// system's font configuration and font caches read (a few milliseconds on
// Linux). Made before the application, this reads them on a thread of its
// own while Qt starts; Wait() before the first window. Nothing to read ahead
// where fonts do not come through fontconfig.
class CFontConfigWarmUp {
public:
    CFontConfigWarmUp();
    ~CFontConfigWarmUp();
    CFontConfigWarmUp(const CFontConfigWarmUp&) = delete;
    CFontConfigWarmUp& operator=(const CFontConfigWarmUp&) = delete;

    // Returns once the configuration has been read.
    void Wait();

private:
    std::thread m_reading;
};
