// The player's-eye suite's shared runs: the drivers of the two missions and
// the build's folder that keeps what they saw.
#include "tests/eye_support.h"

#include "golden_files.h"
#include "tests/live_run.h"
#include "tests/play_steps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace test::eye {

const Room kRooms[5] = {{22, 0, "Hall"},
                        {22, 1, "Crypt"},
                        {7, 0, "Gate", false, true},
                        {7, 1, "Nave", true, true},
                        {7, 2, "Vault", true, false}};

bool InsideRoom(const Room& room, int x, int z, int margin) {
    if (std::abs(x) <= kRoomHalf - margin && std::abs(z) <= kRoomHalf - margin) return true;
    const bool passage = z < 0 ? room.nearPassage : room.farPassage;
    return passage && std::abs(x) <= kPassageHalf - margin && std::abs(z) <= kRoomHalf + kPassageDepth - margin;
}

namespace {

using play::kFrame;

// Scan codes beyond the live driver's.
constexpr int kScanBackspace = 14, kScanE = 18, kScanI = 23, kScanG = 34, kScanLeftShift = 42,
              kScanLeftAlt = 56;

// The driver: a live run and the marks it puts among the trace lines.
class Driver {
public:
    Driver(const Program& p, const std::string& gameLines) : run(p, gameLines, kRunSeconds, Options()) {}

    static LiveOptions Options() {
        LiveOptions o;
        o.capture = true;
        o.env = {"MORVANEL_TRACE_TEXT=1", "MORVANEL_TRACE_CHARACTERS=1"};
        return o;
    }

    void Mark(const std::string& text) { marks.push_back({run.Mark(), "eye: " + text}); }
    void Begin(const std::string& name) { Mark("begin " + name); }
    void End(const std::string& name) { Mark("end " + name); }
    // The next frame presented is written and named.
    void Shot(const std::string& name) {
        const uint64_t frame = run.FramesPresented() + 1;
        run.Run(1, {"capture 1"});
        run.Run(kFrame);
        Mark("shot " + std::to_string(frame) + " " + name);
    }
    void Fail(const std::string& why) {
        if (failure.empty()) failure = why;
    }
    // Keys held together for `frames` frames, then let go.
    void Hold(const std::vector<int>& keys, int frames) {
        std::vector<std::string> down, up;
        for (int k : keys) down.push_back("keydown " + std::to_string(k)), up.push_back("keyup " + std::to_string(k));
        for (const std::string& d : down) run.Run(1, {d});
        run.Run(frames * kFrame);
        for (const std::string& u : up) run.Run(1, {u});
        run.Run(kFrame);
    }
    // Frames of play since line `from`: the world updates only while no
    // page holds it.
    bool Playing(size_t from) const { return !run.Steps("Hero ", from).empty(); }
    // Escape until the game plays again (a page may lead back to the main
    // menu first).
    void CloseMenu() {
        for (int i = 0; i < 4; ++i) {
            const size_t mark = run.Mark();
            run.Run(5 * kFrame);
            if (Playing(mark)) return;
            run.Press(kScanEscape, 50, 600);
        }
        Fail("a page did not close");
    }
    // The main menu's entry n (0 new game, 1 load, 2 save, 3 delete, 4
    // credits, 5 options, 6 quit) chosen from play.
    void MainMenuEntry(int n) {
        play::MenuKeys(run, {kScanEscape});
        for (int i = 0; i < n; ++i) play::MenuKeys(run, {kScanDown});
        play::MenuKeys(run, {kScanEnter});
        run.Run(10 * kFrame);
    }
    HeroPlace Hero() const { return run.Hero(); }
    // Stands at (x, z) looking along (dx, dz).
    bool Place(int x, int z, int dx, int dz) {
        return run.WalkTo(x, z, 150) && run.TurnTo(Hero().x + dx * 3000, Hero().z + dz * 3000);
    }
    // The hero run into each wall of the room from inside: +x, -x, -z and
    // +z off the doorways' line, then the +z and -z walls at their middle
    // (into a passage where there is one, the camera following).
    void Walls(const std::string& room, bool fullLife) {
        struct Walk {
            const char* name;
            int x, z, dx, dz;
        };
        const Walk walks[] = {{"+x", 500, -1000, 1, 0},
                              {"-x", -500, -1000, -1, 0},
                              {"-z", 1000, -500, 0, -1},
                              {"+z", 1000, 500, 0, 1},
                              {"+z middle", 0, 1000, 0, 1},
                              {"-z middle", 0, -1000, 0, -1}};
        const int index = Hero().room;
        for (const Walk& w : walks) {
            if (Hero().room != index) return;
            // Ctrl+G: full life, for the hunter's blows do not end the walks.
            if (fullLife) CtrlKey(kScanG);
            if (!Place(w.x, w.z, w.dx, w.dz)) Fail(room + ": the hero could not reach the start of a wall walk");
            const std::string name = "wall " + room + " " + w.name;
            Begin(name);
            Hold({kScanUp}, 50);
            End(name);
            // At a wall's middle, where a doorway may lead out, turned
            // about: the eye's goal behind the hero lies beyond the wall.
            if (w.x == 0) {
                run.TurnTo(Hero().x, Hero().z - w.dz * 3000);
                run.Run(40 * kFrame);
            }
        }
    }
    // Walks the hero up to the guard until its life is gone.
    bool DieAtTheGuard() {
        for (int tries = 0; tries < 60 && run.Running(); ++tries) {
            if (Hero().life <= 0) return true;
            int x = 0, z = 0;
            const std::string line = run.LastLine("trace: Character guard ");
            if (std::sscanf(line.c_str(), "trace: Character guard %d %d", &x, &z) != 2) return false;
            if (std::hypot(double(x - Hero().x), double(z - Hero().z)) > 300) run.WalkTo(x, z, 300);
            run.Run(20 * kFrame);
        }
        return Hero().life <= 0;
    }
    void CtrlKey(int key) { run.CtrlPress(key); }

    LiveRun run;
    std::vector<std::pair<size_t, std::string>> marks;
    std::string failure;
};

void PlayMission22(Driver& d) {
    LiveRun& run = d.run;
    run.Run(1, {"capture 0"});
    if (!run.RunUntil("GameLoop", 400 * kFrame, 0)) return d.Fail("the game loop never began");
    d.Begin("room Hall");
    run.Run(20 * kFrame);
    d.Shot("room Hall");
    // Every page of the main menu and of the play keys, the world held.
    play::MenuKeys(run, {kScanEscape});
    run.Run(5 * kFrame);
    d.Shot("page main menu");
    d.CloseMenu();
    const struct {
        int entry;
        const char* name;
    } entries[] = {{1, "page load"}, {3, "page delete"}};
    for (const auto& e : entries) {
        d.MainMenuEntry(e.entry);
        d.Shot(e.name);
        d.CloseMenu();
    }
    // The save page writes slot 2, which the load after the death reads.
    d.MainMenuEntry(2);
    d.Shot("page save");
    play::MenuKeys(run, {kScanDown, kScanDown, kScanEnter});
    d.CloseMenu();
    d.MainMenuEntry(4);
    run.Run(40 * kFrame);
    d.Shot("page credits");
    d.CloseMenu();
    d.MainMenuEntry(5);
    d.Shot("page options");
    play::MenuKeys(run, {kScanRight});
    d.Shot("page options keys");
    play::MenuKeys(run, {kScanRight});
    d.Shot("page options display");
    d.CloseMenu();
    const struct {
        int key;
        const char* name;
    } keys[] = {{kScanE, "page shop"}, {kScanI, "page inventory"}, {kScanR, "page journal"}, {kScanTab, "page map"}};
    for (const auto& k : keys) {
        run.Press(k.key, 50, 15 * kFrame);
        d.Shot(k.name);
        d.CloseMenu();
    }
    d.End("room Hall");
    // The key: the status line over the HUD.
    if (!run.WalkTo(-250, 300, 150)) d.Fail("the hero did not reach the key");
    run.Press(kScanEnter, 60, 8 * kFrame);
    d.Shot("hud status");
    run.Run(30 * kFrame);

    // The first death: its fall, held; then the load page.
    if (!d.DieAtTheGuard()) return d.Fail("the hero did not die at the guard");
    d.Begin("death 1");
    d.Shot("death falls");
    run.Run(50 * kFrame);
    d.Shot("death fallen");
    run.Run(20 * kFrame);
    d.Shot("death held");
    d.End("death 1");
    play::MenuKeys(run, {kScanEscape, kScanDown, kScanEnter});
    run.Run(10 * kFrame);
    d.Shot("page load after death");
    size_t mark = run.Mark();
    play::MenuKeys(run, {kScanEnter});
    run.RunUntil("StartMission", 100 * kFrame, mark);
    run.Run(20 * kFrame);
    // Down: the hero may have been saved against a wall it faces.
    d.Begin("after load");
    d.Hold({kScanDown}, 16);
    d.End("after load");

    // The second death, then a new game.
    if (!d.DieAtTheGuard()) return d.Fail("the hero did not die at the guard again");
    d.Begin("death 2");
    run.Run(30 * kFrame);
    d.End("death 2");
    play::MenuKeys(run, {kScanEscape, kScanEnter});
    d.Shot("page new game");
    mark = run.Mark();
    play::MenuKeys(run, {kScanEnter});
    run.RunUntil("GoToMission 22", 100 * kFrame, mark);
    run.Run(20 * kFrame);
    d.Begin("after new game");
    d.Hold({kScanDown}, 16);
    d.End("after new game");

    // The hall's walls; the door, without the key (carried into the crypt
    // it ends the mission).
    d.Walls("Hall", false);
    bool through = false;
    for (int tries = 0; tries < 3 && !through; ++tries) through = play::ThroughTheFarDoor(run, 1);
    if (!through) return d.Fail("the door to the crypt did not lead there");
    d.Begin("room Crypt");
    run.Run(15 * kFrame);
    d.Shot("room Crypt");
    d.End("room Crypt");

    // The controls, in the crypt where nobody fights.
    const struct {
        const char* name;
        int x, z;
        std::vector<int> keys;
        int frames;
    } controls[] = {
        {"Up", 0, -1200, {kScanUp}, 30},
        {"Shift Up", 0, -1200, {kScanLeftShift, kScanUp}, 30},
        {"Down", 0, 500, {kScanDown}, 30},
        {"Left", 0, 0, {kScanLeft}, 12},
        {"Right", 0, 0, {kScanRight}, 12},
        {"Alt Left", 0, 0, {kScanLeftAlt, kScanLeft}, 30},
        {"Alt Right", 0, 0, {kScanLeftAlt, kScanRight}, 30},
        {"Backspace Left", 0, 0, {kScanBackspace, kScanLeft}, 4},
    };
    for (const auto& c : controls) {
        if (!d.Place(c.x, c.z, 0, 1)) d.Fail(std::string("the hero could not stand for ") + c.name);
        run.Run(10 * kFrame);
        d.Begin(std::string("control ") + c.name);
        d.Hold(c.keys, c.frames);
        d.End(std::string("control ") + c.name);
    }
    d.Walls("Crypt", false);
}

// The grenade just taken, put down some steps on and watched from two
// steps aside: its fuse's flare (while the hero steps), its burst (the
// hero standing), and the same view once the burst has played out.
void PutDownTheGrenade(Driver& d) {
    LiveRun& run = d.run;
    if (!d.Place(-800, 300, 0, -1)) return d.Fail("the hero could not walk on from the grenade");
    const size_t mark = run.Mark();
    run.Press(kScanEnter, 60, 10 * kFrame);
    d.Hold({kScanLeftAlt, kScanLeft}, 48);
    d.Shot("flare fuse");
    if (!run.RunUntil("GrenadeExplodes", 150 * kFrame, mark)) return d.Fail("the grenade never burst");
    run.Run(6 * kFrame);
    d.Shot("flare burst");
    run.Run(60 * kFrame);
    d.Shot("flare after");
}

void PlayMission7(Driver& d) {
    LiveRun& run = d.run;
    run.Run(1, {"capture 0"});
    if (!run.RunUntil("BriefingShown", 600 * kFrame, 0)) return d.Fail("no briefing");
    run.Run(10 * kFrame);
    d.Shot("page briefing");
    run.Press(kScanSpace, 60, 20 * kFrame);
    // The gate, then the vault by the developer's level jump (Ctrl+F4, its
    // second entry), then back through its door to the nave: the vault
    // entered once the nave was crossed ends the game, so it comes first.
    const struct {
        int room;
        const char* name;
    } order[] = {{0, "Gate"}, {2, "Vault"}, {1, "Nave"}};
    for (const auto& o : order) {
        const std::string name = o.name;
        const size_t entered = run.Mark();
        if (o.room == 2) {
            // The page takes its keys once it has slid open.
            run.CtrlPress(kScanF4);
            run.Run(15 * kFrame);
            play::MenuKeys(run, {kScanDown, kScanEnter});
        } else if (o.room == 1 && !play::ThroughTheNearDoor(run, 1)) {
            return d.Fail("the door to the Nave did not lead there");
        }
        if (o.room > 0) {
            // The vault's cinematic plays on the first entry: play comes
            // back after it.
            run.RunUntil("EnterRoom " + std::to_string(o.room), 100 * kFrame, entered);
            run.Run(20 * kFrame);
            const size_t mark = run.Mark();
            run.RunUntil("Hero ", 600 * kFrame, mark);
        }
        if (d.Hero().room != o.room) return d.Fail("the hero is not in the " + name);
        d.Begin("room " + name);
        run.Run(10 * kFrame);
        d.Shot("room " + name);
        if (o.room == 0) {
            run.Press(kScanTab, 50, 15 * kFrame);
            d.Shot("page map");
            d.CloseMenu();
            // The grenade taken: its name on the status line.
            run.WalkTo(-800, -600, 200);
            run.Press(kScanEnter, 60, 8 * kFrame);
            d.Shot("hud status");
            PutDownTheGrenade(d);
        }
        d.End("room " + name);
        d.Walls(name, true);
    }
}

// What makes a run out of date: the programs, the data beside them and the
// tests themselves, by size and time.
std::string Stamp(const Program& p) {
    std::ostringstream out;
    auto add = [&](const fs::path& f) {
        struct stat st {};
        if (stat(f.c_str(), &st) == 0) out << f.string() << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
                                           << st.st_mtim.tv_nsec << '\n';
    };
    add(p.path);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(p.path).parent_path(), ec))
        if (e.path().extension() == ".res") add(e.path());
    add(fs::read_symlink("/proc/self/exe", ec));
    return out.str();
}

std::string Slurp(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Record(const fs::path& folder, Driver& d) {
    fs::remove_all(folder);
    fs::create_directories(folder / "frames");
    std::ofstream lines(folder / "lines.txt");
    const std::vector<std::string>& all = d.run.Lines();
    size_t next = 0;
    for (size_t i = 0; i <= all.size(); ++i) {
        for (; next < d.marks.size() && d.marks[next].first == i; ++next) lines << d.marks[next].second << "\n";
        if (i < all.size()) lines << all[i] << "\n";
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d.run.dir / "frames", ec))
        fs::copy_file(e.path(), folder / "frames" / e.path().filename(), ec);
    fs::copy_file(d.run.dir / "debug.txt", folder / "debug.txt", ec);
    std::ofstream(folder / "failure.txt") << d.failure;
}

EyeRun Load(const fs::path& folder) {
    EyeRun r;
    r.dir = folder;
    r.failure = Slurp(folder / "failure.txt");
    std::ifstream in(folder / "lines.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("eye: shot ", 0) == 0) r.shots.push_back(line.substr(line.find(' ', 10) + 1));
        r.lines.push_back(std::move(line));
    }
    return r;
}

}  // namespace

const EyeRun& SharedRun(const Program& program, int mission) {
    static std::map<std::string, EyeRun> runs;
    const std::string name = std::string(program.name) + "-m" + std::to_string(mission);
    auto found = runs.find(name);
    if (found != runs.end()) return found->second;
    const fs::path folder = fs::path(MORVANEL_EYE_CACHE) / name;
    fs::create_directories(folder.parent_path());
    // One process plays; the others wait for it on the lock, then read.
    const int lock = open((folder.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    const std::string stamp = Stamp(program);
    if (Slurp(folder / "stamp.txt") != stamp) {
        Driver d(program, mission == 7 ? "Option=4\nMission=7\n" : "Option=4\n");
        if (!d.run.Running()) d.Fail("the program did not start");
        else if (mission == 7) PlayMission7(d);
        else PlayMission22(d);
        if (!d.run.Running()) d.Fail("the program ended or ran out of time");
        Record(folder, d);
        std::ofstream(folder / "stamp.txt") << stamp;
    }
    if (lock >= 0) close(lock);
    return runs[name] = Load(folder);
}

uint64_t EyeRun::ShotFrame(const std::string& name) const {
    for (const std::string& line : lines) {
        unsigned long long frame = 0;
        int at = 0;
        if (std::sscanf(line.c_str(), "eye: shot %llu %n", &frame, &at) == 1 && line.substr(size_t(at)) == name)
            return frame;
    }
    return 0;
}

bool EyeRun::ReadShot(const std::string& name, std::vector<uint32_t>* xrgb) const {
    char file[32];
    std::snprintf(file, sizeof file, "frame-%05llu.png", static_cast<unsigned long long>(ShotFrame(name)));
    int w = 0, h = 0;
    return ShotFrame(name) && ReadPng((dir / "frames" / file).string(), xrgb, &w, &h) && w == 640 && h == 480;
}

std::vector<std::string> EyeRun::Segment(const std::string& name) const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : lines) {
        if (line == "eye: begin " + name) in = true;
        else if (in && line == "eye: end " + name) return out;
        else if (in) out.push_back(line);
    }
    return {};
}

std::vector<DrawnText> EyeRun::TextsOf(uint64_t frame) const {
    std::vector<DrawnText> all;
    std::string text;
    uint64_t drawing = 0;  // the frame the last text went into
    for (const std::string& line : lines) {
        // The menu's page covers the texts drawn before it in its frame.
        int px = 0, py = 0, pw = 0, ph = 0;
        if (std::sscanf(line.c_str(), "trace: MenuPanel %d %d %d %d", &px, &py, &pw, &ph) == 4 && drawing == frame) {
            std::erase_if(all, [&](const DrawnText& t) {
                return t.x >= px && t.y >= py && t.x + t.w <= px + pw && t.y + t.h <= py + ph;
            });
            continue;
        }
        if (line.rfind("trace: Text ", 0) == 0) {
            // "trace: Text <x> <y> <text>"
            const size_t a = line.find(' ', 12), b = a == std::string::npos ? a : line.find(' ', a + 1);
            text = b == std::string::npos ? "" : line.substr(b + 1);
            continue;
        }
        DrawnText t;
        unsigned long long f = 0;
        if (std::sscanf(line.c_str(), "trace: TextCell %d %d %d %d %d %d %d %llu", &t.x, &t.y, &t.w, &t.h, &t.r, &t.g,
                        &t.b, &f) != 8 ||
            (drawing = f) != frame)
            continue;
        t.frame = f;
        t.text = text;
        all.push_back(t);
    }
    std::vector<DrawnText> out;
    std::set<std::tuple<int, int, std::string>> seen;
    for (const DrawnText& t : all) {
        bool shadow = false;
        for (const DrawnText& u : all)
            if (u.text == t.text && u.x == t.x - 1 && u.y == t.y - 1) shadow = true;
        if (shadow || t.text.empty() || !seen.insert({t.x, t.y, t.text}).second) continue;
        out.push_back(t);
    }
    return out;
}

bool ParseHero(const std::string& line, HeroLine* h) {
    return std::sscanf(line.c_str(), "trace: Hero %d %d %d %d %d %d %d", &h->room, &h->x, &h->y, &h->z, &h->fx, &h->fz,
                       &h->life) == 7;
}

bool ParseCamera(const std::string& line, CameraLine* c) {
    int* a = c->axes;
    return std::sscanf(line.c_str(), "trace: Camera %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &c->x,
                       &c->y, &c->z, &c->mode, &c->step, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8],
                       &c->focalX, &c->focalY, &c->centreX, &c->centreY) >= 5;
}

bool Project(const CameraLine& c, double x, double y, double z, double* sx, double* sy) {
    const double d[3] = {x - c.x, y - c.y, z - c.z};
    double v[3] = {};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) v[col] += d[row] * c.axes[row * 3 + col] / 32768.0;
    if (v[2] < 1) return false;
    *sx = c.centreX + c.focalX * v[0] / v[2];
    *sy = c.centreY + c.focalY * v[1] / v[2];
    return true;
}

bool ViewOf(const EyeRun& run, uint64_t frame, bool drawnFirst, HeroLine* hero, CameraLine* camera) {
    // The frame's first text cell ("trace: TextCell ... <frame>").
    const std::string tail = " " + std::to_string(frame);
    const auto cellOfFrame = [&](const std::string& line) {
        return line.rfind("trace: TextCell ", 0) == 0 && line.size() > tail.size() &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    size_t at = size_t(std::find_if(run.lines.begin(), run.lines.end(), cellOfFrame) - run.lines.begin());
    // Back over the frame's own lines, then over the frame before's.
    for (int skip = drawnFirst ? 1 : 0; at-- > 0;) {
        CameraLine c;
        if (!ParseCamera(run.lines[at], &c)) continue;
        if (skip-- > 0) continue;
        *camera = c;
        return at > 0 && ParseHero(run.lines[at - 1], hero) && c.focalX > 0;
    }
    return false;
}

bool HeroBlue(uint32_t p) {
    return Blue(p) >= Red(p) + 32 && Blue(p) >= Green(p) + 32;
}

bool HeroFigure(const EyeRun& run, const std::string& shot, bool drawnFirst, Figure* f, int reach) {
    std::vector<uint32_t> xrgb;
    HeroLine h;
    CameraLine c;
    if (!run.ReadShot(shot, &xrgb) || !ViewOf(run, run.ShotFrame(shot), drawnFirst, &h, &c)) return false;
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9, sx = 0, sy = 0, feet = 0;
    for (int corner = 0; corner < 8; ++corner) {
        if (!Project(c, h.x + (corner & 1 ? reach : -reach), h.y - (corner & 2 ? 380 : 0),
                     h.z + (corner & 4 ? reach : -reach), &sx, &sy))
            return false;
        left = std::min(left, sx), right = std::max(right, sx), top = std::min(top, sy), bottom = std::max(bottom, sy);
    }
    *f = {};
    if (!Project(c, h.x, h.y, h.z, &sx, &feet) || !Project(c, h.x, h.y - 380, h.z, &sx, &sy)) return false;
    f->standing = int(feet - sy);
    f->hero = h, f->camera = c;
    f->left = std::clamp(int(left), 0, 640), f->right = std::clamp(int(right) + 1, 0, 640);
    f->top = std::clamp(int(top), 0, kHudTop), f->bottom = std::clamp(int(bottom) + 1, 0, kHudTop);
    std::set<uint32_t> levels;
    for (int y = 0; y < kHudTop; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = xrgb[size_t(y) * 640 + size_t(x)];
            if (!HeroBlue(p)) continue;
            if (x < f->left || x >= f->right || y < f->top || y >= f->bottom) {
                ++f->outside;
                continue;
            }
            ++f->inside, levels.insert(p), f->blue += Blue(p);
            if (f->firstRow < 0) f->firstRow = y;
            f->lastRow = y;
        }
    f->levels = int(levels.size());
    if (f->inside) f->blue /= f->inside;
    return true;
}

double Luma(int r, int g, int b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

}  // namespace test::eye
