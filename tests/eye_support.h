// The player's-eye suite: each program plays each demo mission once,
// headless, driven as a player would (tests/live_run.h), through every room
// and page; the run's trace, the driver's marks and the few frames looked
// at are kept in a folder of the build, so that the suite's tests, each in
// a process of its own under CTest, share one run per program and mission.
#pragma once

#include "tests/demo_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test::eye {

// The demo's rooms: mission, index, name, and whether a passage leads
// out of the near (-z) and the far (+z) wall to a door at its end.
struct Room {
    int mission;
    int index;
    const char* name;
    bool nearPassage = false, farPassage = false;
};
extern const Room kRooms[5];

// Every demo room is the kit's room box: x and z within +-2000 of its
// middle, the ceiling at y -800 and the floor at y 1218 (y points down).
// Mission 7's passages are 1200 wide and 600 deep behind their doorways.
constexpr int kRoomHalf = 2000, kRoomTop = -800, kRoomFloor = 1218;
constexpr int kPassageHalf = 600, kPassageDepth = 600;
// Whether (x, z) lies in the room as drawn: its box or one of its passages,
// `margin` away from their walls.
bool InsideRoom(const Room& room, int x, int z, int margin = 0);

// A text drawn in a frame, with the cell its font gives it and its colour.
struct DrawnText {
    int x = 0, y = 0, w = 0, h = 0;
    int r = 0, g = 0, b = 0;
    uint64_t frame = 0;
    std::string text;
};

// One run's record.  Marks the driver wrote among the trace lines:
// "eye: shot <name> <frame>" (that frame kept), "eye: begin <name>" and
// "eye: end <name>" around a part of the play.
struct EyeRun {
    std::string failure;             // why the run stopped short, empty when it played to its end
    std::vector<std::string> lines;  // "trace: ..." and "eye: ..." in order
    std::filesystem::path dir;       // frames/frame-%05d.png of the shots; debug.txt
    std::vector<std::string> shots;  // names, in order

    uint64_t ShotFrame(const std::string& name) const;
    bool ReadShot(const std::string& name, std::vector<uint32_t>* xrgb) const;
    // The lines between the begin and end marks of `name` (the first such
    // part); empty when the run never played it.
    std::vector<std::string> Segment(const std::string& name) const;
    // The texts presented in a frame, the drop shadows (the same text one
    // pixel up and left of another) and repeats left out.
    std::vector<DrawnText> TextsOf(uint64_t frame) const;
};

// The run of a program on mission 22 or 7, made once per build of the
// programs, the data and the tests, and read from the build's folder after.
const EyeRun& SharedRun(const Program& program, int mission);

// The hero's and camera's trace lines as numbers.
struct HeroLine {
    int room = -1, x = 0, y = 0, z = 0, fx = 0, fz = 0, life = 0;
};
bool ParseHero(const std::string& line, HeroLine* h);
struct CameraLine {
    int x = 0, y = 0, z = 0, mode = 0, step = 0;
    int axes[9] = {};  // side, up and forward: the columns, Q15
    int focalX = 0, focalY = 0, centreX = 0, centreY = 0;
};
bool ParseCamera(const std::string& line, CameraLine* c);

// Where the world point (x, y, z) is drawn on the screen from camera c;
// false when it lies behind the eye.
bool Project(const CameraLine& c, double x, double y, double z, double* sx, double* sy);
// The hero's and the camera's lines of the world drawn on the presented
// frame `frame` (its overlay's texts tell the frame): the world updated in
// that frame, or in the one before where the scene is drawn ahead of the
// update (`drawnFirst`: game-d3d).
bool ViewOf(const EyeRun& run, uint64_t frame, bool drawnFirst, HeroLine* hero, CameraLine* camera);

// The hero as drawn on a shot: the box his body's trace projects to (he
// stands 380 high, his feet at his place, and reaches `reach` from it
// across: 70 standing), his blue pixels in it and out of it above the HUD,
// their rows' extent and the levels of blue they take.
struct Figure {
    int left = 0, top = 0, right = 0, bottom = 0;  // the box, clipped to the view above the HUD
    int standing = 0;                              // rows his 380 take at his place
    HeroLine hero;
    CameraLine camera;
    int inside = 0, outside = 0, levels = 0;
    int firstRow = -1, lastRow = -1;  // of his pixels in the box
    double blue = 0;                  // their blue's mean
    int Area() const { return std::max(0, right - left) * std::max(0, bottom - top); }
};
constexpr int kHudTop = 400;
bool HeroBlue(uint32_t p);
// False when the shot, or the hero's or the camera's line, is missing.
bool HeroFigure(const EyeRun& run, const std::string& shot, bool drawnFirst, Figure* f, int reach = 70);

// 0x00RRGGBB pixels' channels and their luminance (0..255).
inline int Red(uint32_t p) { return int(p >> 16 & 0xFF); }
inline int Green(uint32_t p) { return int(p >> 8 & 0xFF); }
inline int Blue(uint32_t p) { return int(p & 0xFF); }
double Luma(int r, int g, int b);

}  // namespace test::eye
