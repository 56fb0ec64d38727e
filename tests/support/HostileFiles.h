#pragma once

// The hostile files that every reader of settings files must survive, placed where the reader looks.

#include <filesystem>
#include <fstream>
#include <string>

enum class HostileFile { Empty, Truncated, Binary, DeeplyNested, Oversized, Folder, OtherRoot };

// 300 000 unclosed levels: deep enough to overflow the stack of a recursive parser that is not guarded.
inline std::string deeplyNestedXml() {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += "<a>";
    return text;
}

// Puts the hostile kind of file at path: valid is a good file of the kind (its first half is the truncated
// one), otherRoot a well-formed file with another root element, oversized a well-formed file above 1 MiB.
inline void placeHostileFile(HostileFile kind, const std::filesystem::path& path, const std::string& valid,
                             const std::string& otherRoot) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path.parent_path());
    if (kind == HostileFile::Folder) {
        std::filesystem::create_directories(path / "inner");
        return;
    }
    std::string text;
    switch (kind) {
    case HostileFile::Empty: break;
    case HostileFile::Truncated: text = valid.substr(0, valid.size() / 2); break;
    case HostileFile::Binary: text = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<\x80\xff", 19); break;
    case HostileFile::DeeplyNested: text = deeplyNestedXml(); break;
    case HostileFile::Oversized: text = "<Pad>" + std::string(1 << 20, 'x') + "</Pad>"; break;
    case HostileFile::OtherRoot: text = otherRoot; break;
    case HostileFile::Folder: break;
    }
    std::ofstream(path, std::ios::binary) << text;
}
