#include "ShaderLoader.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* path;
    const char* normalized;
};

class NormalizePath : public testing::TestWithParam<PathCase> {};

TEST_P(NormalizePath, GivesTheCatalogueKeyForm) {
    EXPECT_EQ(ShaderLoader::normalizePath(GetParam().path), GetParam().normalized) << "path " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NormalizePath,
    testing::Values(
        // Separators and case.
        PathCase{"C:/Zone/Shaders/../Blob/point.VERT", "c:\\zone\\blob\\point.vert"},
        PathCase{"/work/Main/src/ui/shader/point.vert", "\\work\\main\\src\\ui\\shader\\point.vert"},
        PathCase{"MiXeD\\and/both", "mixed\\and\\both"},
        // Only ASCII letters change case; other bytes stay.
        PathCase{"\xC3\x84/\xC3\xA4", "\xC3\x84\\\xC3\xA4"},
        // A trailing separator goes; a final ".." without a separator after it stays.
        PathCase{"c:\\a\\b\\", "c:\\a\\b"}, PathCase{"c:\\a\\b\\..", "c:\\a\\b\\.."},
        PathCase{"c:\\a\\b\\..\\", "c:\\a"},
        // A single dot and an empty segment are kept.
        PathCase{"c:\\a\\.\\b", "c:\\a\\.\\b"}, PathCase{"a//b", "a\\\\b"}, PathCase{"a//..\\b", "a\\b"},
        // Several climbs in a row.
        PathCase{"/x/y/z/../../w", "\\x\\w"},
        // Climbing above the root stays at the root; above a relative start keeps the climb.
        PathCase{"/../a", "\\a"}, PathCase{"c:/../../a", "c:\\a"}, PathCase{"../a", "..\\a"},
        PathCase{"a/../../b", "..\\b"}, PathCase{"", ""}));

TEST(NormalizePathTwice, ChangesNothingTheSecondTime) {
    for (const char* path : {"C:/Zone/Shaders/../Blob/point.VERT", "/work/x/../y/", "a//b/./c"}) {
        const std::string once = ShaderLoader::normalizePath(path);
        EXPECT_EQ(ShaderLoader::normalizePath(once), once) << "path " << path;
    }
}

} // namespace
