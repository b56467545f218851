// Resource format texts filled with values already made into text: each conversion ("%s",
// "%lu", "%c", "%04x"...) takes the next argument as it stands and "%%" gives "%", so that a
// format text can never read arguments that are not there.
#pragma once

#include <initializer_list>
#include <string>

std::string FormatFields(const char* format, std::initializer_list<std::string> args);
