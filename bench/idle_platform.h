// The platform of a window under measurement: it neither ends the process
// nor starts other programs, so every run of an operation finds it as it was.
#pragma once

#include "shell/seams.h"

namespace arcavo::bench {

class IdlePlatform final : public Platform {
public:
    void endProgram() override {}
    bool startDetached(const QString&, const QStringList&) override { return false; }
    QString findProgram(const QString&) override { return {}; }
};

}  // namespace arcavo::bench
