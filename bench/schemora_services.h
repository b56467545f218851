// The program's text services over the environment, as schemora sets them up at start-up.
#pragma once

#include "syntax.h"

#include <memory>

struct Services {
    Services() {
        environment = EnvAcquireEnvironment();
        text = std::make_unique<TextServices>(environment);
        TextServices::SetInstance(text.get());
    }
    ~Services() {
        text.reset();
        EnvRelease(environment);
    }
    EnvObject* environment;
    std::unique_ptr<TextServices> text;
};
