#pragma once

#include <string>

#include "SpoutSharedFrame.h"

// Writes a BGRA frame as an 8-bit RGBA PNG; false with the reason in error.
bool writePng(const SpoutFrame& frame, const std::string& path, std::string& error);
