#pragma once

// What every fuzz target shares: an offscreen application for the Qt text and image code, the
// input as a QByteArray without a copy, and a loud stop that libFuzzer reports as a crash.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

[[noreturn]] inline void failure(const char* what, const QString& error = QString())
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
    std::abort();
}

inline QByteArray input(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace FuzzSupport

// Defined here, not inline, so that libFuzzer finds it: include this header from one file per target.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}
