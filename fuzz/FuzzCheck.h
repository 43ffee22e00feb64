#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// A broken property ends the run the way a sanitizer finding does, so that libFuzzer keeps the input.
inline void fuzzCheck(bool holds, const char* property, const QString& detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.toUtf8().constData());
    std::abort();
}
