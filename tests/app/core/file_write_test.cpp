// The game's writes of whole files, streams and PNG pictures: into a regular file or a new one
// only, everything else refused at once with the reason, a link followed or not as asked.
#include "app/core/file_write.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include "support/test_support.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// The steady clock is not moved when the system time is set, so the measured span stays true.
double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST(FileWrite, WholeFilesGoOnlyIntoRegularFilesOrNewOnes) {
    test::TempDir dir;
    // With a reader at the other end, text written to the pipe would get through; taken() must
    // stay at 0 to show that none did.
    test::PipeReader reader(dir / "pipe");
    fs::create_directories(dir / "folder");
    const fs::path target = dir.write("target.txt", "keep");
    fs::create_symlink(target, dir / "link.txt");
    // Refused means that something at the path is not to be written to; Failed means that the
    // system reported an error, as for a folder that is not there. why is compared whole, so it
    // must be empty after a success.
    const struct {
        const char* name;
        platform::Links links;
        FileWrite result;
        const char* why;
    } cases[] = {
        {"new.txt", platform::Links::Follow, FileWrite::Written, ""},
        {"target.txt", platform::Links::Refuse, FileWrite::Written, ""},
        {"pipe", platform::Links::Follow, FileWrite::Refused, "not a regular file"},
        {"folder", platform::Links::Follow, FileWrite::Refused, "a folder, not a file"},
        {"link.txt", platform::Links::Refuse, FileWrite::Refused, "a symbolic link: not followed"},
        {"no such folder/x.txt", platform::Links::Follow, FileWrite::Failed, "No such file or directory"},
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(writeRegularFile(dir / c.name, "written", c.links, why), c.result) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    // The bound is generous: it only catches a case that waits on the pipe.
    EXPECT_LT(secondsSince(t0), 5.0);
    EXPECT_EQ(reader.taken(), 0u);
    EXPECT_EQ(test::readFile(dir / "new.txt"), "written");
    EXPECT_EQ(test::readFile(target), "written") << "a regular file is replaced whole";
    std::string why;
    // The link refused in the table is followed here, and it is still a link afterwards.
    ASSERT_EQ(writeRegularFile(dir / "link.txt", "through", platform::Links::Follow, why), FileWrite::Written);
    EXPECT_EQ(test::readFile(target), "through");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
}

TEST(FileWrite, StreamsOpenInTheirModeAndRefuseWhatIsNoFile) {
    test::TempDir dir;
    const fs::path file = dir.write("track.txt", "one\n");
    std::string why;
    // It starts as true, so the check after the open shows that a success sets it to false and
    // does not merely leave it alone.
    bool refused = true;
    std::FILE* f = openRegularFileStream(file, {platform::WriteMode::Append}, why, &refused);
    ASSERT_NE(f, nullptr) << why;
    EXPECT_FALSE(refused);
    std::fputs("two\n", f);
    std::fclose(f);
    EXPECT_EQ(test::readFile(file), "one\ntwo\n");
    // Keep neither empties the file nor moves to its end, so the three bytes of "ONE" replace
    // "one" and the rest stays.
    f = openRegularFileStream(file, {platform::WriteMode::Keep}, why);
    ASSERT_NE(f, nullptr) << why;
    std::fputs("ONE", f); // at the start, the rest kept
    std::fclose(f);
    EXPECT_EQ(test::readFile(file), "ONE\ntwo\n");

    test::PipeReader reader(dir / "pipe");
    EXPECT_EQ(openRegularFileStream(dir / "pipe", {platform::WriteMode::Append}, why, &refused), nullptr);
    EXPECT_TRUE(refused);
    EXPECT_EQ(why, "not a regular file");
    // refused is still true from the pipe, so this call must clear it even though it returns no
    // stream.
    EXPECT_EQ(openRegularFileStream(dir / "none" / "x.txt", {}, why, &refused), nullptr);
    EXPECT_FALSE(refused) << "a failure of the system, not a refusal";
    EXPECT_EQ(reader.taken(), 0u);
}

// A picture given bottom-up (as OpenGL reads it back) comes out top row first; one given top
// down comes out as it is.
TEST(FileWrite, PngPicturesAreWrittenTheRightWayUp) {
    test::TempDir dir;
    // Two rows of two RGB pixels, with row padding: red over blue in memory order.
    const unsigned char rows[] = {255, 0, 0, 255, 0, 0, 9, 9, 0, 0, 255, 0, 0, 255, 9, 9};
    std::string why;
    for (const bool bottomUp : {false, true}) {
        const fs::path png = dir / (bottomUp ? "up.png" : "down.png");
        ASSERT_EQ(writePngFile(png, 2, 2, 3, rows, 8, bottomUp, platform::Links::Follow, why), FileWrite::Written)
            << why;
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
        // px[0] and px[2] are the red and blue of the top left pixel. Top down, the first row in
        // memory is on top, giving 255 and 0; bottom up, the second row is, giving 0 and 255.
        EXPECT_EQ(px[0], bottomUp ? 0 : 255) << "the top row's red";
        EXPECT_EQ(px[2], bottomUp ? 255 : 0) << "the top row's blue";
        stbi_image_free(px);
    }
    test::PipeReader reader(dir / "pipe.png");
    // The picture writer must refuse a pipe for the same reason as the text writer, before any
    // byte of the picture goes out.
    EXPECT_EQ(writePngFile(dir / "pipe.png", 2, 2, 3, rows, 8, false, platform::Links::Follow, why),
              FileWrite::Refused);
    EXPECT_EQ(why, "not a regular file");
    EXPECT_EQ(reader.taken(), 0u);
}
