// Where shots start and where they fly, on mission 7 with the kit's own
// characters (kit::Character: the head "tete" 300 above the feet, the hand
// "repere" 160 above them, coming up to 240 as the shot animation aims):
// every shot leaves from its shooter's hand and flies at its target's head,
// the hero's and the enemies' alike; a model without those parts shoots
// from and is aimed at its model.
#include "ai/em_host.h"
#include "engine3d/dqx_front.h"
#include "engine3d/dqx_fx.h"
#include "engine3d/dqx_hooks.h"
#include "engine3d/dqx_obj.h"
#include "game/world/character_anim.h"
#include "game/world/dqx_allies.h"
#include "game/world/dqx_combat.h"
#include "game/saves/dqx_save.h"
#include "game/world/dqx_targets.h"
#include "game/missions/gameplay.h"
#include "host/headless/headless.h"
#include "program/engine_services.h"
#include "tests/mission_fixtures.h"
#include "tools/kit/demo_effects.h"
#include "tools/kit/f3dc_writer.h"
#include "tools/kit/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

class ShotNodesTest : public DemoMissionTest {
protected:
    void SetUp() override {
        DemoMissionTest::SetUp();
        for (const kit::NamedFile& f : kit::DemoShotEffectFiles()) Put(f.name, f.data);
        InstallEngineServices();
        host::headless::SetAutoStep(0, 0);
        host::headless::SetClock(1'000'000);
        OpenMission(7, 0);
        StartMission(0);
        FirstMission = 0;
        PowerTables = BuiltInPowerTables;
        ProtectionEffect = -1;
    }
    void TearDown() override {
        Free_AllEffects();
        EngineServices = kNullEngineServices;
        DemoMissionTest::TearDown();
    }
    static Vec3 World(ObjHandle h) {
        Update_SubtreeTransforms(0);
        Vec3 p{};
        EXPECT_EQ(Get_ObjWorldPos(h, &p), 0);
        return p;
    }
    static double Distance(const Vec3& a, const Vec3& b) {
        return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) + double(a.z - b.z) * (a.z - b.z));
    }
    // The one slot of the newest running effect instance.
    static EffectSlot& NewestSlot(int instance) {
        EXPECT_GE(instance, 0);
        const EffectInstance& e = g_EffectInstances[instance];
        EXPECT_GE(e.count, 1);
        return g_EffectSlots[e.slots[0]];
    }
    // Two characters facing each other 1500 units apart on the gate's floor.
    void FaceOff(CharacterRecord& a, CharacterRecord& b) {
        const int32_t y = a.position.y;
        a.position = {0, y, -800};
        b.position = {0, y, 700};
        b.def->room = CurrentRoomIndex;
        b.def->shown = b.def->active = 1;
        Turn_CharTowards(&a, &b.position);
        Turn_CharTowards(&b, &a.position);
        for (CharacterRecord* c : {&a, &b}) {
            c->position.y = y;
            CharacterAnimTable[c - CharacterTable].position = c->position;
            PlaceCharacterModel(c);
        }
        Update_SubtreeTransforms(0);
    }
    // The flight of the slot until it hits, at 30 steps a second; the
    // last flight position.
    static Vec3 FlyUntilHit(int instance) {
        EffectSlot& s = NewestSlot(instance);
        const uint32_t generation = s.generation;
        Vec3 last = s.flightPosition;
        for (int step = 0; step < 300 && s.generation == generation && s.flying; ++step) {
            last = s.flightPosition;
            host::headless::AdvanceClock(33'333);
            Update_Effects();
            Update_SubtreeTransforms(0);
        }
        EXPECT_FALSE(s.generation == generation && s.flying) << "the shot never arrived";
        return last;
    }
};

// Each of the mission's characters, a summoned ally among them, shoots
// from its hand and is aimed at at its head, found again after a save and
// a load (the models are loaded anew, and with them every node).
TEST_F(ShotNodesTest, EveryCharacterShootsFromItsHandAndIsAimedAtItsHead) {
    auto check = [](const char* when) {
        SCOPED_TRACE(when);
        int checked = 0;
        for (int i = 0; i < kCharacterSlots; ++i) {
            const CharacterRecord& c = CharacterTable[i];
            if (c.model <= 0) continue;
            SCOPED_TRACE(i);
            EXPECT_EQ(c.source, Find_Part(c.model, "repere"));
            EXPECT_EQ(c.aimNode, Find_Part(c.model, "tete"));
            EXPECT_GT(c.source, 0);
            EXPECT_NE(c.source, c.model);
            ++checked;
        }
        EXPECT_GE(checked, 2);
    };
    check("fresh start");
    ChangeRoom(1);
    check("in the nave, with the guard");
    const Vec3 at{300, 0, 400};
    SummonAlly(&CharacterTable[0], kAllySpirit, 30, &at);
    const CharacterRecord* ally = AllySlots[kAllySpirit].record;
    ASSERT_NE(ally, nullptr);
    ASSERT_GT(ally->model, 0);
    check("with a summoned ally");
    ASSERT_EQ(WriteSaveGame(4, "nodes"), 1);
    ASSERT_EQ(ReadSaveGame(4), 1);
    check("after a load");
    // A freed model takes its nodes with it.
    FreeCharacterModels(2);
    for (int i = 0; i < kCharacterSlots; ++i) {
        EXPECT_EQ(CharacterTable[i].source, 0);
        EXPECT_EQ(CharacterTable[i].aimNode, 0);
    }
}

// The hero's aimed bolt (weapon row 4) leaves his hand and flies at the
// guard's head, striking it there; with no one to aim at it flies straight
// ahead from his hand; his burst (row 0, never aimed) starts on his hand;
// the guard's own bolt leaves its hand and strikes the hero's head.
TEST_F(ShotNodesTest, ShotsLeaveTheHandAndStrikeTheHead) {
    CharacterRecord& hero = CharacterTable[0];
    CharacterRecord& guard = CharacterTable[1];
    ChangeRoom(1);
    ASSERT_GT(guard.model, 0);
    FaceOff(hero, guard);
    struct Row {
        const char* name;
        CharacterRecord* shooter;
        CharacterRecord* target;  // null: not aimed
        int row;                  // the hero's weapon row
    };
    const Row rows[] = {
        {"hero's bolt at the guard", &hero, &guard, 4},
        {"hero's bolt at no one", &hero, nullptr, 4},
        {"hero's burst", &hero, nullptr, 0},
        {"guard's bolt at the hero", &guard, &hero, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Free_AllEffects();
        const Vec3 hand = World(r.shooter->source);
        int instance;
        if (r.shooter == &hero) {
            PowerRow& row = PowerTableW[r.row];
            row.levelBought = row.levelInUse = 1;
            hero.weapon = uint8_t(r.row);
            hero.def->energy = 1000;
            hero.target = r.target;
            FireCharacterWeapon(&hero, kPowerWeapon, 0);
            instance = hero.effect;
        } else {
            EMH_ShootEffect(r.shooter, r.target, "gshot", "repere", 5);
            instance = -1;
            for (int i = 0; i < kEffectInstances; ++i)
                if (g_EffectInstances[i].active) instance = i;
        }
        EffectSlot& s = NewestSlot(instance);
        if (!r.target) {
            // Started on the hand, where the hand is.
            EXPECT_EQ(s.anchor, hero.source);
            EXPECT_LE(Distance(s.startPosition, hand), 1.0);
            if (!s.header.projectile) continue;
            // A bolt flies straight ahead from there, at the hand's height:
            // toward the guard, who stands ahead along +z.
            for (int step = 0; step < 10; ++step) {
                host::headless::AdvanceClock(33'333);
                Update_Effects();
            }
            EXPECT_GT(s.flightPosition.z - hand.z, 400);
            EXPECT_LT(std::abs(s.flightPosition.x - hand.x), 60);
            EXPECT_LT(std::abs(s.flightPosition.y - hand.y), 30);
            continue;
        }
        // The bolt's first world position is the shooter's hand, above its
        // feet; it is aimed at the target's head.
        EXPECT_LE(Distance(s.flightPosition, hand), 1.0);
        EXPECT_LT(s.flightPosition.y, r.shooter->position.y - 100);
        const Vec3 head = World(r.target->aimNode);
        EXPECT_LE(Distance(s.targetPosition, head), 1.0);
        // It strikes there: the last step before the hit is within the hit
        // distance of the head and stands at its height, not at the feet.
        const Vec3 end = FlyUntilHit(instance);
        EXPECT_LT(Distance(end, head), 330.0);
        EXPECT_LT(std::abs(end.y - head.y), 120) << "end y " << end.y << ", head y " << head.y << ", feet y "
                                                 << r.target->position.y;
    }
    // An unguided shot (the tendril shot's damage) flies the way its
    // shooter looks, whatever point it was started toward.
    Free_AllEffects();
    const Vec3 hand = World(hero.source);
    const Vec3 aside{hand.x + 1000, hand.y, hand.z};
    EffectSlot& s = NewestSlot(Q3D_FXInit2(".\\effects\\w5-1-A.cgs", &aside, &hand, &hero, HitTarget{}, 3));
    for (int step = 0; step < 10; ++step) {
        host::headless::AdvanceClock(33'333);
        Update_Effects();
    }
    EXPECT_GT(s.flightPosition.z - hand.z, 400);
    EXPECT_LT(std::abs(s.flightPosition.x - hand.x), 60);
}

// One rule for every shooter and target: the bound node (the hand, the
// head), else the model as the node and where it stands as the point.
TEST_F(ShotNodesTest, ShotNodesAndPointsFallBackToTheCharacter) {
    CharacterRecord& c = CharacterTable[0];
    const ObjHandle hand = c.source, head = c.aimNode, model = c.model;
    const Vec3 handAt = World(hand), headAt = World(head), place{1, 2, 3};
    c.position = place;  // away from the model, to tell the two apart
    const struct {
        ObjHandle source, aim, sourceNode, aimNode;
        Vec3 start, target;
    } rows[] = {{hand, head, hand, head, handAt, headAt}, {0, 0, model, model, place, place}};
    for (const auto& r : rows) {
        c.source = r.source, c.aimNode = r.aim;
        EXPECT_EQ(ShotSourceNode(&c), r.sourceNode);
        EXPECT_EQ(ShotAimNode(&c), r.aimNode);
        EXPECT_EQ(Distance(ShotStartPoint(&c), r.start), 0.0);
        EXPECT_EQ(Distance(ShotAimPoint(&c), r.target), 0.0);
    }
}

// A model without a head or a hand part shoots from its model and is aimed
// at at its model, as before.
TEST_F(ShotNodesTest, AModelWithoutThePartsFallsBackToTheModel) {
    kit::ObjectSpec bare = kit::Character("bare", 0xF800);
    bare.nodes.resize(1);
    Put(".\\all\\bare.3dc", kit::BuildObject(bare, nullptr));
    CharacterRecord& drifter = CharacterTable[2];
    FreeCharacterModels(2);
    std::snprintf(drifter.def->modelName, sizeof drifter.def->modelName, "%s", ".\\all\\bare.3dc");
    drifter.def->room = CurrentRoomIndex;
    SetupCharacters(1);
    ASSERT_GT(drifter.model, 0);
    EXPECT_EQ(drifter.source, drifter.model);
    EXPECT_EQ(drifter.aimNode, drifter.model);
    ASSERT_GT(CharacterTable[0].source, 0);
    EXPECT_NE(CharacterTable[0].source, CharacterTable[0].model);
}

}  // namespace
