// The colour model's surroundings for its fuzz targets: the calibration texts as the resource
// library, a product configuration whose main INI names the data and calibration folders, and
// warning boxes answered at once.
#pragma once

namespace fuzz {

// The folders the main INI names.
constexpr const char* kDataFolder = "D:\\data";
constexpr const char* kCalibrationFolder = "C:\\calib";

// Once per process; later calls do nothing.
void SetUpColour();

} // namespace fuzz
