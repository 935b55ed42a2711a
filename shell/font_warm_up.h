// The system's font configuration, read on a second thread while Qt starts.
#pragma once

#include <thread>

// Reading the font configuration (fontconfig's files, its cache of the
// installed faces) is the longest single step before the window can lay out
// its first text, and it needs nothing from Qt: it overlaps Qt's own start.
// Qt later finds it done; without fontconfig this does nothing.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp() { finish(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;
    // Waits until the configuration is read: before the first font is used,
    // so that two threads never read it at once.
    void finish();

private:
    std::thread thread_;
};
