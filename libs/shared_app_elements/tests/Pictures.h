// Pictures as a person sees them, checked with outside programs: a PNG file that pngcheck accepts,
// and ImageMagick's `compare -metric AE` (the count of differing pixels) against a golden in
// tests/golden/. When a picture differs from its golden, or the golden is missing, the picture
// and the difference are kept in HX_GOLDEN_FAILURES_DIR for a person to look at; a new golden is
// such a picture, looked at and copied into the tree.
#pragma once

#include "hx_test/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace app_elements::test {

// The number of pixels in which two pictures of one size differ; -1 when compare fails. With a
// `difference` path, compare draws the difference there.
inline long differingPixels(
    std::filesystem::path const& a, std::filesystem::path const& b, std::filesystem::path const& difference = "null:")
{
    auto const compared = hx::test::runTool(
        { "compare", "-metric", "AE", a.string(), b.string(), difference.string() }, { .errorsToOut = true });
    if (compared.status != 0 && compared.status != 1)
        return -1;
    try {
        return std::stol(compared.out);
    } catch (...) {
        return -1;
    }
}

inline void expectValidPng(std::filesystem::path const& png)
{
    auto const checked = hx::test::runTool({ "pngcheck", png.string() }, { .errorsToOut = true });
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// Checks a PNG with pngcheck and compares it with tests/golden/<name>.png.
inline void expectGoldenFile(std::filesystem::path const& png, std::string const& name)
{
    expectValidPng(png);
    std::filesystem::path const golden = std::filesystem::path(HX_TEST_SOURCE_DIR) / "golden" / (name + ".png");
    std::filesystem::path const kept(HX_GOLDEN_FAILURES_DIR);
    long const differing = std::filesystem::exists(golden) ? differingPixels(png, golden) : -1;
    if (differing != 0) {
        std::filesystem::create_directories(kept);
        std::filesystem::copy_file(png, kept / (name + ".png"), std::filesystem::copy_options::overwrite_existing);
        if (differing > 0)
            differingPixels(png, golden, kept / (name + ".diff.png"));
    }
    EXPECT_EQ(differing, 0) << name << " differs from its golden (-1: missing or unreadable); see " << kept.string();
}

// Saves the image as <name>.png in `folder` and compares it with its golden.
inline void expectGolden(QImage const& image, std::filesystem::path const& folder, std::string const& name)
{
    std::filesystem::path const png = folder / (name + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(png.string()), "PNG"));
    expectGoldenFile(png, name);
}

} // namespace app_elements::test
