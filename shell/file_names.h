// File names between Qt and the storage layer. The storage layer takes
// UTF-8 on Windows (its seam speaks UTF-16 to the system) and the system's
// own bytes elsewhere, which Qt's local encoding gives; on Windows that
// encoding is the ANSI code page, which has no "€" for "Carta €uro.bmp".
#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

inline std::string ToFileName(const QString& name) {
#ifdef _WIN32
    return name.toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

inline QString FromFileName(std::string_view name) {
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
#ifdef _WIN32
    return QString::fromUtf8(bytes);
#else
    return QFile::decodeName(bytes);
#endif
}
