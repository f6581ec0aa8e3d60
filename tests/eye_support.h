// The player's-eye suite: each program plays each demo mission once,
// headless, driven as a player would (tests/live_run.h), through every room
// and page; the run's trace, the driver's marks and the few frames looked
// at are kept in a folder of the build, so that the suite's tests, each in
// a process of its own under CTest, share one run per program and mission.
#pragma once

#include "tests/demo_run.h"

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
// Whether (x, z) lies in the room as drawn: its box or one of its passages.
bool InsideRoom(const Room& room, int x, int z);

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
};
bool ParseCamera(const std::string& line, CameraLine* c);

// 0x00RRGGBB pixels' channels and their luminance (0..255).
inline int Red(uint32_t p) { return int(p >> 16 & 0xFF); }
inline int Green(uint32_t p) { return int(p >> 8 & 0xFF); }
inline int Blue(uint32_t p) { return int(p & 0xFF); }
double Luma(int r, int g, int b);

}  // namespace test::eye
