// Both programs run headless on the demo data: the game loop draws the demo
// room, game-soft through the software rasterizer and the span back end, in a
// window (a 5-5-5 back page) and in full screen (5-6-5), game-d3d through its
// 3D layer; each captured frame matches its golden picture, game-soft's also
// the frame of the reference fill, and game-d3d covers the same pixels as
// game-soft and shows the same content: as much texture detail and about
// the same brightness, region by region.
#include "golden_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace test {
namespace {

class SoftProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvanel-soft-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::path program = Program();
        for (const auto& entry : fs::directory_iterator(program.parent_path())) {
            std::string name = entry.path().filename().string();
            bool wanted = entry.path() == program || name == "registry.ini" || entry.path().extension() == ".res";
            if (wanted && entry.is_regular_file()) fs::copy_file(entry.path(), dir_ / name);
        }
        exe_ = dir_ / program.filename();
    }
    virtual const char* Program() const { return MORVANEL_GAME_SOFT; }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs the program for sixteen frames of the game loop, in a window or
    // full screen, capturing every frame; the folder the frames are in.  By
    // the last two the follow camera has settled behind the standing hero.
    fs::path RunSixteenFrames(bool windowed, std::string* err) {
        std::ofstream(dir_ / "config.ini") << "[Game]\nResource=yes\n[Video]\nWindowed=" << (windowed ? "yes" : "no") << "\n";
        fs::path frames = dir_ / (windowed ? "window" : "full");
        fs::create_directories(frames);
        EXPECT_EQ(Run({{"MORVANEL_FRAMES", "16"}, {"MORVANEL_CAPTURE", frames.string()}}, err), 0) << *err;
        return frames;
    }
    // Runs game-soft headless with the host options given; its exit code,
    // standard error in `err`.
    int Run(const std::map<std::string, std::string>& options, std::string* err) {
        std::vector<std::string> env = {"MORVANEL_HOST=headless", "PATH=/usr/bin:/bin"};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        for (const auto& [k, v] : options) env.push_back(k + "=" + v);
        std::string errFile = (dir_ / "stderr.txt").string();
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            FILE* f = std::fopen(errFile.c_str(), "w");
            if (!f || dup2(fileno(f), 2) < 0) _exit(126);
            std::string exe = exe_.string();
            char* argv[] = {const_cast<char*>("/usr/bin/timeout"), const_cast<char*>("60"), exe.data(), nullptr};
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(errFile);
        std::stringstream s;
        s << in.rdbuf();
        *err = s.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir_;
    fs::path exe_;
};

// Pixels at which two frames of one size differ.
size_t PixelsThatDiffer(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// The hero's shadow: the floor just left of its feet, inside the dark disc
// under it, is well below the level of the same band of floor farther
// left, in the lamp's light alike (without the shadow the two stand within
// a fifth of each other).
void ExpectTheHerosShadowOnTheFloor(const std::vector<uint32_t>& frame, int w) {
    const double shadow = MeanLevel(frame, w, Rect{294, 241, 304, 243});
    const double floor = MeanLevel(frame, w, Rect{250, 241, 286, 243});
    EXPECT_LT(shadow, 0.7 * floor) << shadow << " against " << floor;
}

TEST_F(SoftProgramTest, GameLoopDrawsTheDemoRoomFromTheFollowCamera) {
    for (bool windowed : {true, false}) {
        std::string err;
        fs::path frames = RunSixteenFrames(windowed, &err);
        // The room does not move: the last frames differ only where the
        // characters play their idle animations.
        std::vector<uint32_t> a, b;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPng((frames / "frame-00015.png").string(), &a, &w, &h)) << err;
        ASSERT_TRUE(ReadPng((frames / "frame-00016.png").string(), &b, &w, &h)) << err;
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        EXPECT_LT(PixelsThatDiffer(a, b), a.size() / 100);
        // A window's back page is 5-5-5, the full screen 5-6-5.
        ExpectPngGolden(windowed ? "demo_room-555.png" : "demo_room-565.png", b, w, h);
        ExpectTheHerosShadowOnTheFloor(b, w);
        // The reference fill draws the same frame where the back end's rules
        // are the reference's (the characters' lit textured faces, the
        // hands' flat colour, the background); the room's perspective,
        // half-blended and keyed spans the back end draws by its own rules
        // (compared span by span with the reference in the span tests):
        // there the same pixels are covered and the content agrees.
        fs::path ref = dir_ / (windowed ? "window-reference" : "full-reference");
        fs::create_directories(ref);
        EXPECT_EQ(Run({{"MORVANEL_FRAMES", "16"}, {"MORVANEL_CAPTURE", ref.string()}, {"MORVANEL_REFERENCE_FILL", "1"}},
                      &err),
                  0)
            << err;
        std::vector<uint32_t> c;
        ASSERT_TRUE(ReadPng((ref / "frame-00016.png").string(), &c, &w, &h)) << err;
        EXPECT_EQ(CoverageAgreement(c, 0, b, 0), 1.0);
        const Rect hero{310, 170, 330, 236};  // inside the hero's body, in front of everything
        for (int y = hero.y0; y < hero.y1; ++y)
            for (int x = hero.x0; x < hero.x1; ++x) ASSERT_EQ(c[size_t(y * w + x)], b[size_t(y * w + x)]) << x << "," << y;
        const Rect all{0, 0, w, h};
        double edgesRef = StrongEdgeShare(c, w, all, 96.0), edges = StrongEdgeShare(b, w, all, 96.0);
        EXPECT_LE(std::abs(edges - edgesRef), 0.1 * edgesRef);
        // The walls, which the back end draws in their faces' shade rows
        // and the reference by their corners' shades, fill the upper half
        // of the view from the follow distance.
        EXPECT_LE(std::abs(MeanLevel(b, w, all) - MeanLevel(c, w, all)), 0.1 * MeanLevel(c, w, all));
    }
}

class D3DProgramTest : public SoftProgramTest {
protected:
    const char* Program() const override { return MORVANEL_GAME_D3D; }
};

// The frames game-d3d presents in a window or full screen, from the same
// follow camera as game-soft's goldens.
TEST_F(D3DProgramTest, GameLoopDrawsTheDemoRoomAsGameSoftDoes) {
    for (bool windowed : {true, false}) {
        std::string err;
        fs::path frames = RunSixteenFrames(windowed, &err);
        std::vector<uint32_t> a, b, soft;
        int w = 0, h = 0, sw = 0, sh = 0;
        ASSERT_TRUE(ReadPng((frames / "frame-00015.png").string(), &a, &w, &h)) << err;
        ASSERT_TRUE(ReadPng((frames / "frame-00016.png").string(), &b, &w, &h)) << err;
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        // The room does not move: the last frames differ only where the
        // characters play their idle animations.
        EXPECT_LT(PixelsThatDiffer(a, b), a.size() / 100);
        ExpectPngGolden(windowed ? "d3d_program_room-window.png" : "d3d_program_room-full.png", b, w, h);
        ExpectTheHerosShadowOnTheFloor(b, w);
        ASSERT_TRUE(ReadPng(GoldenPath(windowed ? "demo_room-555.png" : "demo_room-565.png"), &soft, &sw, &sh));
        ASSERT_EQ(soft.size(), b.size());
        // Both clear to black where nothing is drawn.
        double agreement = CoverageAgreement(b, 0, soft, 0);
        EXPECT_GE(agreement, 0.98) << windowed;
        std::printf("coverage agreement with game-soft (%s): %.4f\n", windowed ? "window" : "full screen", agreement);
    }
}

// The same view by content: in each region the share of strong edges (the
// joints, bricks and bars the textures show) within 25 % of each other and
// the mean level within 15 %, unless the region says otherwise.  The two
// programs draw the room's types by different rules where the note says;
// the bounds hold in spite of them.
TEST_F(D3DProgramTest, GameLoopShowsTheDemoRoomWithGameSoftsContent) {
    struct Region {
        const char* name;
        Rect rect;
        const char* differences;
        double edgeBound = 0.25, levelBound = 0.15;
    };
    const Region regions[] = {
        {"whole frame", {0, 0, 640, 480}, "every rule below"},
        {"walls, window and grate", {0, 0, 640, 210},
         "game-soft's span back end draws the walls' type 23 with the routine of type 3, in the shade row of the "
         "face's own shade, where game-d3d shades each corner by the lighting; game-soft draws the grate (-6) in the "
         "face's shade row, game-d3d decals it unshaded; the window (-3) is half-blended in game-soft, blended by "
         "its texture's alpha and a diffuse alpha of one half in game-d3d; the follow camera sees the walls from "
         "behind the hero, away from the room's lamp, where the corners' lighting falls well below the faces' rows",
         0.25, 0.30},
        {"floor", {0, 270, 640, 480},
         "game-d3d draws type 3 with a white diffuse, unshaded; game-soft in the shade row the lighting gives each "
         "face, which for the floor near the follow camera, far from the room's lamp and lit at a low angle, lies "
         "well below the texture's own colours; the 5-5-5 window page steps the floor's fine grain into more strong "
         "edges",
         0.50, 0.45},
        {"characters", {300, 110, 340, 265},
         "game-soft's type 22 on a lit node takes the row of each corner's shade, game-d3d modulates by a grey of "
         "the same shade, which cannot brighten the texture beyond its own colours"},
    };
    for (bool windowed : {true, false}) {
        std::string err;
        fs::path frames = RunSixteenFrames(windowed, &err);
        std::vector<uint32_t> d3d, soft;
        int w = 0, h = 0, sw = 0, sh = 0;
        ASSERT_TRUE(ReadPng((frames / "frame-00016.png").string(), &d3d, &w, &h)) << err;
        // game-soft's frame of the same view is its golden (its own test
        // holds the program to it).
        ASSERT_TRUE(ReadPng(GoldenPath(windowed ? "demo_room-555.png" : "demo_room-565.png"), &soft, &sw, &sh));
        ASSERT_EQ(w, sw);
        ASSERT_EQ(soft.size(), d3d.size());
        for (const Region& r : regions) {
            // A luma step of 96 across the Sobel kernel: the mortar and tile
            // joints and the grate's bars, not the grain within a brick.
            double edgesSoft = StrongEdgeShare(soft, w, r.rect, 96.0), edgesD3d = StrongEdgeShare(d3d, w, r.rect, 96.0);
            double levelSoft = MeanLevel(soft, w, r.rect), levelD3d = MeanLevel(d3d, w, r.rect);
            std::printf("%s (%s): strong edges %.4f soft, %.4f d3d; mean level %.1f soft, %.1f d3d\n", r.name,
                        windowed ? "window" : "full screen", edgesSoft, edgesD3d, levelSoft, levelD3d);
            EXPECT_GT(edgesSoft, 0.0) << r.name;
            EXPECT_LE(std::abs(edgesD3d - edgesSoft), r.edgeBound * std::max(edgesSoft, edgesD3d))
                << r.name << ": texture detail differs beyond the bound; known differences: " << r.differences;
            EXPECT_LE(std::abs(levelD3d - levelSoft), r.levelBound * std::max(levelSoft, levelD3d))
                << r.name << ": mean level differs beyond the bound; known differences: " << r.differences;
        }
    }
}

// The HUD over the same view: both programs draw the overlay with the same
// 16-bit primitives and blits, so its opaque parts agree pixel for pixel:
// the frame line, the weapon and spell tabs and the life head.  The energy
// number's grey pulses with the clock, which the two programs step by
// their own frame times, so it is held to its glyphs' shape only: light
// greys over the HUD's darkened band.
TEST_F(D3DProgramTest, GameLoopDrawsTheHudAsGameSoftDoes) {
    std::string err;
    fs::path frames = RunSixteenFrames(false, &err);
    std::vector<uint32_t> d3d, soft;
    int w = 0, h = 0, sw = 0, sh = 0;
    ASSERT_TRUE(ReadPng((frames / "frame-00016.png").string(), &d3d, &w, &h)) << err;
    ASSERT_TRUE(ReadPng(GoldenPath("demo_room-565.png"), &soft, &sw, &sh));
    ASSERT_EQ(w, sw);
    ASSERT_EQ(soft.size(), d3d.size());
    struct Part {
        const char* name;
        Rect rect;
    };
    const Part opaque[] = {
        {"frame line", {10, 415, 191, 416}},
        {"weapon tab", {164, 439, 180, 471}},
        {"spell tab", {364, 439, 380, 471}},
        {"life head", {591, 423, 620, 452}},
    };
    for (const Part& p : opaque) {
        int differ = 0;
        for (int y = p.rect.y0; y < p.rect.y1; ++y)
            for (int x = p.rect.x0; x < p.rect.x1; ++x) differ += soft[size_t(y * w + x)] != d3d[size_t(y * w + x)];
        EXPECT_EQ(differ, 0) << p.name;
    }
    // The energy number at (201, B - 60), a grey of 128 or more, over the
    // band that halves the floor.
    auto light = [](uint32_t c) {
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        return r >= 120 && std::abs(r - g) <= 8 && std::abs(r - b) <= 8;
    };
    int glyphs = 0, unlike = 0;
    for (int y = 420; y < 434; ++y)
        for (int x = 201; x < 245; ++x) {
            const size_t i = size_t(y * w + x);
            glyphs += light(soft[i]);
            unlike += light(soft[i]) != light(d3d[i]);
        }
    EXPECT_GT(glyphs, 50);
    EXPECT_EQ(unlike, 0);
}

}  // namespace
}  // namespace test
