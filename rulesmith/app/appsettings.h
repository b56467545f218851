// rulesmith's own file names and texts: where its profile lives, how the loader joins a folder
// and a file name and in which folders it looks for a logic file, the suggested name of a rules
// report and the text of a length in the report's units.
#pragma once

#include <string>
#include <vector>

namespace rulesmith {

inline constexpr const char* kProfileFileName = "RULESMITH.INI";
inline constexpr size_t kMaxProfilePath = 154;
inline constexpr size_t kMaxLoaderFolder = 155;

// The profile file in the folder named by the registry ("" when the key or value is missing:
// then the bare name).
std::string ProfileFilePath(const std::string& sgmlDir);

// Folder and name joined with one backslash unless the folder ends in "/", ":" or a backslash;
// the folder is cut to 155 characters first.
std::string JoinFolderFile(std::string folder, const std::string& file);

// Splits a stored path at its last "\\", "/" or ":" into folder and file name.
void SplitFolderFile(const std::string& path, std::string& folder, std::string& file);

// Where the loader tries to read a rules file's logic file, in order: beside the rules file,
// the current directory, the default directory, the folder the file recorded.
std::vector<std::string> LogicFileCandidates(const std::string& rulesFileFolder,
                                             const std::string& currentDir, const std::string& defaultDir,
                                             const std::string& storedFolder, const std::string& fileName);

// The name a rules report is offered under: cut at the first "." and given ".txt".
std::string SuggestedReportName(const std::string& name);

// A length in 1/1200 inch as the report writes it in a unit (2 cm, 3 mm, 4 pica, 5 and 6
// points, 7 plain, any other inch).
std::string FormatMeasurement(long value, int unit);

} // namespace rulesmith
