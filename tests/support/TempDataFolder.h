#pragma once

#include <string>

// A fresh data folder under the system's temporary directory, made the framework's data root for the life of
// the object and removed with it.
class TempDataFolder {
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    // The absolute path of a file in the folder.
    std::string path(const std::string& relative) const;
    std::string read(const std::string& relative) const;
    void write(const std::string& relative, const std::string& text) const;

private:
    std::string root;
    std::string previousRoot;
};
