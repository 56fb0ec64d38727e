/*
 * Tests of the kpContainer tree, run without a GL context. Children are kept bottom to top:
 * addChild can insert at an index or move a child that is already listed, and removeChild and
 * destruction take a child out again. ContainerRecorder logs the attached, detached, resized and
 * destroyed events, and the tests check their order. findTarget walks the tree in each child's
 * local coordinates, and hidden or zero-area containers are neither hit nor drawn. kpFullContainer
 * is checked for tracking its parent's size only while attached.
 */
#include "ContainerRecorder.h"

#include "kpContainer.h"
#include "kpFullContainer.h"
#include "kpglstate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Counts the per-frame calls the tree makes on it.
class CountingContainer : public kpContainer {
public:
    // drawSelf calls these for each drawn container, so the zero-area test can tell from both
    // counts staying 0 that it skipped the container and its subtree.
    void update() override { ++updates; }
    void drawContent() override { ++draws; }
    int updates = 0;
    int draws = 0;
};

// Returns the container so that a call can be passed straight to addChild, as the hit-test tests
// do.
kpContainer* sized(kpContainer& c, float x, float y, float w, float h) {
    c.setPosition(ofVec2f(x, y));
    c.setSize(ofVec2f(w, h));
    return &c;
}

// With width and height 0 at the origin, a fresh container has no area to hit or draw until it is
// sized.
TEST(ContainerTree, StartsDetachedVisibleEmptyAtOrigin) {
    kpContainer c;
    EXPECT_EQ(c.getParent(), nullptr);
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.getSize(), ofVec2f(0, 0));
    EXPECT_EQ(c.getPosition(), ofVec2f(0, 0));
    EXPECT_EQ(c.getBlendMode(), 1);
    EXPECT_EQ(c.getTint(), ofFloatColor(1, 1, 1, 1));
    EXPECT_EQ(c.getTreeHeight(), 1u);
}

// index is passed to addChild for c. order lists the containers from bottom to top.
struct InsertCase {
    int index;
    std::vector<int> order; // of the containers a=0, b=1 and the added c=2
};

class ContainerInsert : public testing::TestWithParam<InsertCase> {};

// With index 1, c goes between a and b, giving {0, 2, 1}. Then b is on top and takes (5, 5),
// hiding b uncovers c, and hiding c uncovers a. The indexes -1, 7 (past the two children) and 2
// (equal to the count) all append.
TEST_P(ContainerInsert, IndexOutOfRangeAppendsAndZeroPutsAtBottom) {
    kpContainer parent, a, b, c;
    kpContainer* all[] = {&a, &b, &c};
    parent.addChild(&a, -1);
    parent.addChild(&b, -1);
    parent.addChild(&c, GetParam().index);

    sized(parent, 0, 0, 100, 100);
    for (kpContainer* child : all) {
        sized(*child, 0, 0, 10, 10);
    }
    // The topmost (last) child is the hit-test result, so the order shows through findTarget.
    const std::vector<int>& order = GetParam().order;
    // findTarget tries the children from the top down, so order.back(), the last one listed, is
    // the expected result.
    EXPECT_EQ(parent.findTarget(ofVec2f(5, 5)), all[order.back()]);
    for (int i : order) {
        EXPECT_EQ(all[i]->getParent(), &parent);
    }
    // Hiding the top one by one walks the list downwards.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        EXPECT_EQ(parent.findTarget(ofVec2f(5, 5)), all[*it]);
        all[*it]->setVisible(false);
    }
    // With every child hidden, (5, 5) still lies inside the parent's 100x100, so the parent itself
    // is the target.
    EXPECT_EQ(parent.findTarget(ofVec2f(5, 5)), &parent);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ContainerInsert,
                         testing::Values(InsertCase{-1, {0, 1, 2}}, InsertCase{7, {0, 1, 2}}, InsertCase{2, {0, 1, 2}},
                                         InsertCase{0, {2, 0, 1}}, InsertCase{1, {0, 2, 1}}));

// Re-adding a to the same parent goes through detach and attach. resized reports a's own 3x4, and
// a moves from the bottom to the top of the list.
TEST(ContainerTree, AddingAChildAgainMovesItWithDetachedAttachedResized) {
    kpContainer parent, a, b;
    parent.addChild(&a, -1);
    parent.addChild(&b, -1);
    a.setSize(ofVec2f(3, 4));
    ContainerRecorder log;
    log.watch(a, "a");

    parent.addChild(&a, -1);
    EXPECT_EQ(log.lines, (Lines{"a detached", "a attached", "a resized 3x4"}));
    EXPECT_EQ(a.getParent(), &parent);
    sized(a, 0, 0, 10, 10);
    sized(b, 0, 0, 10, 10);
    // a was the bottom child before the second addChild; being the target now shows that it was
    // moved to the top.
    EXPECT_EQ(parent.findTarget(ofVec2f(1, 1)), &a);

    // Once in the list, not twice: hiding it uncovers b, not a second a.
    a.setVisible(false);
    EXPECT_EQ(parent.findTarget(ofVec2f(1, 1)), &b);
}

// Adding a child to another parent first detaches it from the old one, with the same events as a
// move within one list.
TEST(ContainerTree, AddingAContainerOfAnotherListTakesItOutThere) {
    kpContainer first, second, child;
    sized(first, 0, 0, 10, 10);
    sized(second, 0, 0, 10, 10);
    first.addChild(&child, -1);
    sized(child, 0, 0, 10, 10);
    ContainerRecorder log;
    log.watch(child, "child");

    second.addChild(&child, -1);
    EXPECT_EQ(log.lines, (Lines{"child detached", "child attached", "child resized 10x10"}));
    EXPECT_EQ(child.getParent(), &second);
    // first has no children left, so it is hit itself, and its height drops back to the single
    // level of 1.
    EXPECT_EQ(first.findTarget(ofVec2f(1, 1)), &first);
    EXPECT_EQ(first.getTreeHeight(), 1u);
}

TEST(ContainerTree, RemoveChildNotifiesDetachedWhileStillLinked) {
    kpContainer parent, child, stranger;
    parent.addChild(&child, -1);

    // Declared after child, the probe is destroyed first, so its listener is removed while child
    // still exists.
    class ParentProbe {
    public:
        explicit ParentProbe(kpContainer& c) : watched(c) { ofAddListener(c.detached, this, &ParentProbe::onDetached); }
        ~ParentProbe() { ofRemoveListener(watched.detached, this, &ParentProbe::onDetached); }
        void onDetached(ofEventArgs&) { parentSeen = watched.getParent(); }
        kpContainer& watched;
        kpContainer* parentSeen = nullptr;
    } probe(child);

    // Removing a container that is not listed fires no detached event and leaves the tree height
    // at 2.
    parent.removeChild(&stranger); // not a child: nothing happens
    EXPECT_EQ(probe.parentSeen, nullptr);
    EXPECT_EQ(parent.getTreeHeight(), 2u);

    parent.removeChild(&child);
    EXPECT_EQ(probe.parentSeen, &parent);
    EXPECT_EQ(child.getParent(), nullptr);
    EXPECT_EQ(parent.getTreeHeight(), 1u);
}

// Two identical setSize calls give two resized lines, so listeners cannot count on being told only
// about changes.
TEST(ContainerTree, SetSizeNotifiesEvenWhenUnchanged) {
    kpContainer c;
    ContainerRecorder log;
    log.watch(c, "c");
    c.setSize(ofVec2f(20, 10));
    c.setSize(ofVec2f(20, 10));
    EXPECT_EQ(log.lines, (Lines{"c resized 20x10", "c resized 20x10"}));
    EXPECT_EQ(c.getWidth(), 20);
    EXPECT_EQ(c.getHeight(), 10);
}

// x and y are a point in the container's local coordinates; hit is the expected result.
struct HitCase {
    float x, y;
    bool hit;
};

class ContainerHitTest : public testing::TestWithParam<HitCase> {};

// The covered range is half-open, from 0 inclusive to the size exclusive: 39.9 is inside and 40 is
// outside. (60, 70) misses even though it lies within position plus size.
TEST_P(ContainerHitTest, CoversZeroUpToButExcludingTheSize) {
    kpContainer c;
    c.setPosition(ofVec2f(50, 60)); // the position does not matter: points are local
    c.setSize(ofVec2f(40, 30));
    EXPECT_EQ(c.hitTest(ofVec2f(GetParam().x, GetParam().y)), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(Points, ContainerHitTest,
                         testing::Values(HitCase{0, 0, true}, HitCase{39.9f, 29.9f, true}, HitCase{40, 0, false},
                                         HitCase{0, 30, false}, HitCase{-0.1f, 5, false}, HitCase{5, -0.1f, false},
                                         HitCase{60, 70, false}));

// Each level subtracts the child's position from the point. (40, 40) becomes (10, 10) in upper and
// (5, 5) in inner, which is a hit. (32, 32) becomes (-3, -3) in inner, so upper is the target.
// (15, 15) misses upper at (-15, -15) and hits lower at (5, 5).
TEST(ContainerTree, FindTargetTakesTheTopmostVisibleChildInLocalCoordinates) {
    kpContainer root, lower, upper, inner, elsewhere;
    sized(root, 0, 0, 200, 200);
    root.addChild(sized(lower, 10, 10, 50, 50), -1);
    root.addChild(sized(upper, 30, 30, 50, 50), -1);
    root.addChild(sized(elsewhere, 150, 150, 20, 20), -1);
    upper.addChild(sized(inner, 5, 5, 10, 10), -1);

    EXPECT_EQ(root.findTarget(ofVec2f(40, 40)), &inner); // upper at (10,10), inner at (5,5)
    EXPECT_EQ(root.findTarget(ofVec2f(32, 32)), &upper);
    EXPECT_EQ(root.findTarget(ofVec2f(15, 15)), &lower);
    EXPECT_EQ(root.findTarget(ofVec2f(100, 5)), &root);
    EXPECT_EQ(root.findTarget(ofVec2f(155, 155)), &elsewhere);

    // A hidden child and its subtree are skipped; the sibling below takes the point.
    upper.setVisible(false);
    EXPECT_EQ(root.findTarget(ofVec2f(40, 40)), &lower);
    root.setVisible(false);
    // A hidden root gives nullptr rather than itself, unlike a visible root that no child covers.
    EXPECT_EQ(root.findTarget(ofVec2f(40, 40)), nullptr);
}

// contains is true for the container itself and any descendant, never for an ancestor or an
// unlinked container.
TEST(ContainerTree, ContainsItselfAndEverythingBelow) {
    kpContainer root, child, grandchild, stranger;
    EXPECT_TRUE(root.contains(&root));
    root.addChild(&child, -1);
    child.addChild(&grandchild, -1);
    EXPECT_TRUE(root.contains(&root));
    EXPECT_TRUE(root.contains(&child));
    EXPECT_TRUE(root.contains(&grandchild));
    EXPECT_TRUE(child.contains(&grandchild));
    EXPECT_FALSE(child.contains(&root));
    EXPECT_FALSE(root.contains(&stranger));
}

// Depth counts the ancestors above a container. Tree height counts the levels from the container
// down, itself included, so a leaf has height 1.
TEST(ContainerTree, DepthCountsAncestorsAndHeightCountsLevels) {
    kpContainer root, a, b, a1;
    root.addChild(&a, -1);
    root.addChild(&b, -1);
    EXPECT_EQ(root.getDepth(), 0u);
    EXPECT_EQ(a.getDepth(), 1u);
    EXPECT_EQ(root.getTreeHeight(), 2u);
    a.addChild(&a1, -1);
    EXPECT_EQ(a1.getDepth(), 2u);
    EXPECT_EQ(root.getTreeHeight(), 3u);
    EXPECT_EQ(b.getTreeHeight(), 1u);
}

// Positions add up along the chain: 1 + 10 + 100 = 111 and 2 + 20 + 200 = 222. The local matrix
// holds only the container's own translation.
TEST(ContainerTree, AbsolutePositionAddsTheAncestorsPositions) {
    kpContainer root, child, grandchild;
    root.setPosition(ofVec2f(1, 2));
    child.setPosition(ofVec2f(10, 20));
    grandchild.setPosition(ofVec2f(100, 200));
    root.addChild(&child, -1);
    child.addChild(&grandchild, -1);
    EXPECT_EQ(grandchild.getAbsolutePosition(), ofVec2f(111, 222));
    EXPECT_EQ(grandchild.getPosition(), ofVec2f(100, 200));
    EXPECT_EQ(grandchild.getLocalMatrix().getTranslation(), ofVec3f(100, 200, 0));
}

// A width of 0, a height of 0 or hidden visibility each stop drawSelf before update, drawContent
// or any child.
TEST(ContainerTree, AContainerWithoutAreaIsNeitherUpdatedNorDrawnNorItsChildren) {
    CountingContainer flat, child;
    flat.setSize(ofVec2f(0, 50));
    flat.addChild(&child, -1);
    child.setSize(ofVec2f(10, 10));
    // Nothing is saved, so the scope makes no GL call and needs no context.
    kpGLState state;
    flat.drawSelf(state);
    EXPECT_EQ(flat.updates, 0);
    EXPECT_EQ(flat.draws, 0);
    EXPECT_EQ(child.updates, 0);
    EXPECT_EQ(child.draws, 0);

    flat.setSize(ofVec2f(50, 0));
    flat.drawSelf(state);
    flat.setSize(ofVec2f(50, 50));
    flat.setVisible(false);
    flat.drawSelf(state);
    EXPECT_EQ(flat.updates + flat.draws + child.updates + child.draws, 0);
}

// A full container pins its position to the origin. Detached, it keeps its own size; attached, it
// takes its parent's size and follows every parent resize until it is removed.
TEST(FullContainer, FollowsItsParentAndStaysAtTheOrigin) {
    kpContainer parent;
    parent.setSize(ofVec2f(320, 240));
    kpFullContainer full;
    full.setSize(ofVec2f(5, 6));
    full.setPosition(ofVec2f(30, 40));
    EXPECT_EQ(full.getPosition(), ofVec2f(0, 0));
    // setPosition had no effect, but setSize did: only the position is pinned while detached.
    EXPECT_EQ(full.getSize(), ofVec2f(5, 6)); // detached: its own size

    ContainerRecorder log;
    log.watch(full, "full");
    parent.addChild(&full, -1);
    EXPECT_EQ(log.lines, (Lines{"full attached", "full resized 320x240"}));
    EXPECT_EQ(full.getSize(), ofVec2f(320, 240));

    log.clear();
    parent.setSize(ofVec2f(800, 600));
    EXPECT_EQ(log.lines, (Lines{"full resized 800x600"}));
    EXPECT_EQ(full.getSize(), ofVec2f(800, 600));

    parent.removeChild(&full);
    log.clear();
    parent.setSize(ofVec2f(1, 1));
    EXPECT_TRUE(log.lines.empty());
    // Once removed, it stops following the parent and keeps the last size it received.
    EXPECT_EQ(full.getSize(), ofVec2f(800, 600)); // the size it took last
}

// Three addChild calls to the same parent leave one resize subscription, so a parent resize gives
// exactly one line.
TEST(FullContainer, AttachedAgainHoldsOneSubscription) {
    kpContainer parent;
    kpFullContainer full;
    parent.addChild(&full, -1);
    parent.addChild(&full, 0);
    parent.addChild(&full, -1);
    ContainerRecorder log;
    log.watch(full, "full");
    parent.setSize(ofVec2f(7, 8));
    EXPECT_EQ(log.lines, (Lines{"full resized 7x8"}));
}

// The destroyed event fires from the destructor, so the recorder still sees it when c goes out of
// scope.
TEST(ContainerTree, DestroyedIsNotifiedWithTheContainerAsSender) {
    ContainerRecorder log;
    {
        kpContainer c;
        log.watch(c, "c");
    }
    EXPECT_EQ(log.lines, (Lines{"c destroyed"}));
}

// view is destroyed while it is on top; afterwards the point falls to below, and the list holds
// one child.
TEST(ContainerTree, ADestroyedChildLeavesItsParentsList) {
    kpContainer root;
    sized(root, 0, 0, 100, 100);
    kpContainer below;
    root.addChild(sized(below, 0, 0, 50, 50), -1);
    {
        kpFullContainer view;
        root.addChild(&view, -1);
        EXPECT_EQ(root.findTarget(ofVec2f(10, 10)), &view);
    }
    EXPECT_EQ(root.findTarget(ofVec2f(10, 10)), &below);
    // A height of 2 shows that root has children, and below is the only one findTarget reaches.
    EXPECT_EQ(root.getTreeHeight(), 2u);
    // Resizing root calls its resize subscribers; the destroyed full container is no longer among
    // them.
    root.setSize(ofVec2f(10, 10)); // the gone view's subscription went with it
}

TEST(ContainerTree, ADestroyedParentLeavesNoLinkInItsChildren) {
    kpFullContainer child;
    child.setSize(ofVec2f(3, 3));
    {
        kpContainer parent;
        parent.setSize(ofVec2f(90, 90));
        parent.addChild(&child, -1);
        EXPECT_EQ(child.getSize(), ofVec2f(90, 90));
    }
    EXPECT_EQ(child.getParent(), nullptr);
    // Without a parent, the absolute position is just the full container's own position, which
    // stays pinned at the origin.
    EXPECT_EQ(child.getAbsolutePosition(), ofVec2f(0, 0));
    EXPECT_EQ(child.getSize(), ofVec2f(90, 90)); // its own stored size, no longer the parent's
}

} // namespace
