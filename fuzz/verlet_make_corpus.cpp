// Writes seed inputs for verlet_bank_fuzz: small banks made by the fixture writer.
#include <fstream>
#include <string>
#include <vector>

#include "testing/verlet_bank_writer.h"
#include "corpus_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using namespace Testing;
    // Nothing is added before Build, so this seed covers a bank with no particles, edges or
    // collisions.
    Fuzz::WriteSeed(folder + "/empty", VerletBankWriter().Build());
    VerletGlobalDesc windy;
    windy.windStrength = 2.0f;
    windy.windDirection = {1.0f, 0.0f, 0.0f};
    windy.windVariance = {0.5f, 0.5f, 0.5f};
    windy.octaves = 3;
    VerletBankWriter rope;
    rope.Global(windy).Particle({0, 0, 0, 1.0f});
    // Particle 0 is already in the bank, so each pass can join the new particle to the one before
    // it: 0-1, 1-2, 2-3 and 3-4, a chain of five.
    for (std::uint8_t i = 1; i < 5; ++i) {
        rope.Particle({0, 7, i, 0.0f, 1.0f}).Edge({2, static_cast<std::uint8_t>(i - 1), i, 3, 0.9f, 1.0f});
    }
    rope.Angle({0, 0, 1, 2, 0.9f, 0.43f});
    // The plane keeps the default flags while the other two shapes set 1 and 2, so one bank
    // carries three different flag values.
    VerletCollisionDesc plane;
    plane.data = {0.0f, 1.0f, 0.0f};
    VerletCollisionDesc sphere;
    sphere.flags = 1;
    sphere.data = {0.5f, 0.5f, 0.5f};
    VerletCollisionDesc cylinder;
    cylinder.flags = 2;
    cylinder.rotateDegrees = {0.0f, 45.0f, 90.0f};
    cylinder.data = {2.0f, 0.3f, 0.3f};
    rope.Collision(plane).Collision(sphere).Collision(cylinder);
    Fuzz::WriteSeed(folder + "/rope", rope.Build());
    return 0;
}
