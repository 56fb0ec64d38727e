#pragma once

#include <string>

// Where the test stage files are: the source tree's and the build tree's folders of these tests.
std::string testShaderDir();
std::string testBuildDir();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// Number of times needle occurs in text.
int occurrences(const std::string& text, const std::string& needle);
