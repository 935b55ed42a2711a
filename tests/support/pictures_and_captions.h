// Small picture files of a given size, and the captions of a row of labels.
#pragma once

#include <QImage>
#include <QLabel>
#include <QStringList>

#include <array>
#include <string>

#include "tests/support/harness.h"

namespace pictures_and_captions {

// A one-colour GIF. Qt reads GIF but does not write it: every third code is a
// clear code, so the codes stay three bits wide and need no compression.
inline std::string GifBytes(int width, int height) {
    auto le16 = [](int value) { return std::string{char(value & 0xFF), char((value >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3);
    gif += std::string("\xFF\x00\x00\x00\x00\x00", 6);  // red, black
    gif += "\x2C" + le16(0) + le16(0) + le16(width) + le16(height) + std::string(1, '\0');
    std::string data;
    unsigned bits = 0;
    int used = 0;
    auto put = [&](unsigned code) {
        bits |= code << used;
        for (used += 3; used >= 8; used -= 8, bits >>= 8) data.push_back(char(bits & 0xFF));
    };
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0) put(4);  // clear
        put(0);
    }
    put(5);  // end
    if (used > 0) data.push_back(char(bits & 0xFF));
    gif += '\x02';  // minimum code size
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        gif += char(block.size()) + block;
    }
    gif += std::string("\x00\x3B", 2);
    return gif;
}

// A picture file of the given size; the extension gives its format.
inline void WriteImage(const std::string& path, int width, int height) {
    if (path.ends_with(".gif")) {
        WriteBytes(path, GifBytes(width, height));
        return;
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(QString::fromStdString(path))) qFatal("cannot write %s", path.c_str());
}

template <std::size_t N>
QStringList Captions(const std::array<ClickLabel*, N>& labels, std::size_t from = 0) {
    QStringList captions;
    for (std::size_t n = from; n < N; ++n) captions << labels[n]->text();
    return captions;
}

}  // namespace pictures_and_captions
