// The running game's own state joins the run digest that the program's loop folds after every pass: the
// same state folds alike, a changed game state gives another digest, and without a game nothing is added.
#include <gtest/gtest.h>

#include "Games/GameReport.h"
#include "startup/Main.h"

namespace {

TEST(GameDigest, TheRunningGamesStateHashJoinsEachPass) {
    Games::ResetForTests();
    constexpr u64 kStart = 0xCBF29CE484222325ull;
    const u64 none = Quorvane::FoldPass(kStart);
    EXPECT_EQ(Quorvane::FoldPass(kStart), none) << "the same state folds alike";

    u32 state = 1;
    Games::SetStateHash([](const void* game) { return *static_cast<const u32*>(game); }, &state);
    const u64 one = Quorvane::FoldPass(kStart);
    EXPECT_NE(one, none);
    EXPECT_EQ(Quorvane::FoldPass(kStart), one);
    state = 2;
    const u64 two = Quorvane::FoldPass(kStart);
    EXPECT_NE(two, one) << "a game whose state changes gives another digest";
    // Over passes the change stays in the digest.
    state = 1;
    EXPECT_NE(Quorvane::FoldPass(two), Quorvane::FoldPass(one));

    Games::ForgetStateHashOf(&state);
    EXPECT_EQ(Quorvane::FoldPass(kStart), none);
    Games::ResetForTests();
}

}  // namespace
