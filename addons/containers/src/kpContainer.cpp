/*
 * Containers form a tree of raw links, with each child holding its parent and each parent holding
 * an ordered child list; addChild, removeChild and the destructor keep both sides in step and fire
 * attached, detached and destroyed. Drawing starts at drawSelf, which applies the container's
 * translation and calls drawContentAndChildren. That draws the content into the level image of
 * this depth, if the root supplies one, and then drawChildren repeats this for each child and
 * composites the child's level image onto this one with the child's blend mode and tint. getFbo
 * climbs to the root, so only a root that overrides it has images. findTarget walks the same tree
 * from the topmost child down to route the mouse.
 */
#include "kpContainer.h"

#include "kpglstate.h"

#include "ofFbo.h"

#include <algorithm>

namespace {

// A quad of four corners as a triangle fan, from client arrays.
void drawTexturedQuad(const float vertices[8], const float texCoords[8]) {
    // The stride of 8 bytes is two packed floats per corner; both client states are switched off
    // again so later draws do not read these arrays.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 8, vertices);
    glTexCoordPointer(2, GL_FLOAT, 8, texCoords);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

kpContainer::kpContainer() = default;

kpContainer::~kpContainer() {
    // destroyed is notified first, while parent and children are still linked, so listeners such
    // as a frame's pressed or hovered tracking can drop their pointer.
    kpContainerEventArgs args;
    args.container = this;
    ofNotifyEvent(destroyed, args, this);
    // Leave no link to this container in the tree: a parent that drew or hit-tested it, or a
    // child that asked it for its size, would reach freed memory.
    if (parent != nullptr) {
        auto& siblings = parent->children;
        // Every occurrence is erased, not only the first.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (kpContainer* child : children) {
        // Children are not deleted; each becomes the root of its own tree.
        child->parent = nullptr;
    }
}

void kpContainer::setPosition(ofVec2f position) {
    // The whole matrix is replaced by a pure translation with z 0, so the position is the only
    // transformation a container has.
    localMatrix.makeTranslationMatrix(position.x, position.y, 0);
}

void kpContainer::setSize(ofVec2f newSize) {
    size = newSize;
    kpResizedEventArgs args;
    args.container = this;
    args.width = newSize.x;
    args.height = newSize.y;
    // Fired even when the size is unchanged; addChild relies on this to announce the size to
    // listeners.
    ofNotifyEvent(resized, args);
}

ofVec2f kpContainer::getSize() const {
    return size;
}

bool kpContainer::hitTest(ofVec2f point) const {
    const ofVec2f extent = getSize();
    // Half-open on both axes: in a 100 x 50 container, (99.5, 0) hits and (100, 0) does not. It
    // reads getSize, so overrides apply.
    return point.x >= 0 && point.x < extent.x && point.y >= 0 && point.y < extent.y;
}

void kpContainer::update() {}

void kpContainer::drawContent() {}

void kpContainer::drawChildren() {
    kpGLState state;
    const std::size_t depth = getDepth();
    // A child's listeners may change the list while it is drawn: the count is read every time.
    for (std::size_t i = 0; i < children.size(); ++i) {
        kpContainer* child = children[i];
        ofFbo* level = getFbo(depth);
        // level belongs to this container's depth, childLevel to the next one. With a single level
        // image at depth 0, a child of the root gets a level but no childLevel and is drawn
        // straight into level 0.
        ofFbo* childLevel = getFbo(depth + 1);

        // Without a level of its own, the child is drawn into this container's level image.
        const bool drawIntoLevel = childLevel == nullptr && level != nullptr;
        if (drawIntoLevel) {
            level->begin(false);
        }
        const ofVec2f childSize = child->getSize();
        // A hidden or zero-area child is not drawn, but the compositing below still runs for it.
        if (child->isVisible() && childSize.x != 0 && childSize.y != 0) {
            child->update();
            state.push_color();
            glColor4f(1, 1, 1, 1);
            state.push_matrix(true);
            state.push_matrix(false);
            glMultMatrixf(child->localMatrix.getPtr());
            child->drawContentAndChildren(state);
            state.pop_matrix();
        }
        if (drawIntoLevel) {
            level->end();
        }

        // Compositing of the child's level image, in texel coordinates of the level images.
        const ofVec2f origin = child->getAbsolutePosition();
        const float w = childSize.x;
        const float h = childSize.y;
        // Example: a 100 x 50 child at absolute (30, 40) gets the quad (0, 50) to (100, 0) in its
        // own coordinates, sampling the level image from (30, 90) to (130, 40), the area it was
        // drawn into.
        const float vertices[8] = {0, h, w, h, w, 0, 0, 0};
        const float texCoords[8] = {origin.x,     origin.y + h, origin.x + w, origin.y + h,
                                    origin.x + w, origin.y,     origin.x,     origin.y};
        if (level != nullptr) {
            // The quad lands in this container's level image when it has one, otherwise in
            // whatever target is bound.
            level->begin(false);
        }
        if (childLevel != nullptr) {
            // Only a child with a level image of its own is composited, with its blend mode and
            // tint.
            state.set_blend_mode(child->getBlendMode()).set_color(child->getTint());
            state.push_matrix(true);
            state.push_matrix(false);
            glMultMatrixf(child->localMatrix.getPtr());
            childLevel->getTexture().bind(0);
            drawTexturedQuad(vertices, texCoords);
            childLevel->getTexture().unbind(0);
            state.pop_matrix();
        }
        if (level != nullptr) {
            level->end();
        }
    }
}

ofFbo* kpContainer::getFbo(std::size_t depth) const {
    // The depth passes up unchanged, so the root's override answers; in a tree whose root does not
    // override it, every depth gives null.
    return parent != nullptr ? parent->getFbo(depth) : nullptr;
}

void kpContainer::addChild(kpContainer* child, int index) {
    if (std::find(children.begin(), children.end(), child) != children.end()) {
        // Adding a child that is already here moves it: detached and then attached are both fired.
        removeChild(child);
    } else if (child->parent != nullptr) {
        // A container lives in one list only; otherwise the old parent would go on drawing it.
        child->parent->removeChild(child);
    }
    auto position = children.end();
    // The index counts the list after any removal above: with 3 other children, index 3 or -1
    // appends and index 1 puts the child second.
    if (index >= 0 && static_cast<std::size_t>(index) < children.size()) {
        position = children.begin() + index;
    }
    // The parent is set before attached is fired, since listeners such as kpFullContainer read it.
    child->parent = this;
    children.insert(position, child);
    ofEventArgs args;
    ofNotifyEvent(child->attached, args);
    // Re-setting the current size fires resized, so listeners learn the size on attach; a
    // kpFullContainer stores its new parent's size this way.
    child->setSize(child->getSize());
}

void kpContainer::removeChild(kpContainer* child) {
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end()) {
        return;
    }
    ofEventArgs args;
    // Notified while the child is still listed and linked.
    ofNotifyEvent(child->detached, args);
    // The listeners may have changed the list.
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    child->parent = nullptr;
}

kpContainer* kpContainer::getParent() const {
    return parent;
}

ofVec2f kpContainer::getPosition() const {
    const ofVec3f translation = localMatrix.getTranslation();
    return ofVec2f(translation.x, translation.y);
}

ofVec2f kpContainer::getAbsolutePosition() const {
    if (parent == nullptr) {
        return getPosition();
    }
    // Only the translations are summed: a child at (10, 5) in a parent at (30, 40) under a root at
    // (0, 0) is at (40, 45).
    return getPosition() + parent->getAbsolutePosition();
}

ofMatrix4x4 kpContainer::getLocalMatrix() const {
    return localMatrix;
}

float kpContainer::getWidth() const {
    return getSize().x;
}

float kpContainer::getHeight() const {
    return getSize().y;
}

bool kpContainer::isVisible() const {
    return visible;
}

void kpContainer::setVisible(bool newVisible) {
    visible = newVisible;
}

int kpContainer::getBlendMode() const {
    return blendMode;
}

void kpContainer::setBlendMode(int newBlendMode) {
    blendMode = newBlendMode;
}

ofFloatColor kpContainer::getTint() const {
    return tint;
}

std::size_t kpContainer::getDepth() const {
    std::size_t depth = 0;
    for (const kpContainer* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
        ++depth;
    }
    return depth;
}

std::size_t kpContainer::getTreeHeight() const {
    std::size_t tallest = 0;
    for (const kpContainer* child : children) {
        tallest = std::max(tallest, child->getTreeHeight());
    }
    return 1 + tallest;
}

bool kpContainer::contains(const kpContainer* other) const {
    if (other == this) {
        return true;
    }
    for (const kpContainer* child : children) {
        if (child->contains(other)) {
            return true;
        }
    }
    return false;
}

kpContainer* kpContainer::findTarget(ofVec2f point) {
    if (!visible) {
        return nullptr;
    }
    // The last child is drawn on top, so it is tested first.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // Child coordinates are the point minus the child's translation.
        const ofVec2f local = point - (*child)->getPosition();
        if ((*child)->hitTest(local)) {
            // A hidden child gives null, so the search goes on with the children below it.
            if (kpContainer* target = (*child)->findTarget(local)) {
                return target;
            }
        }
    }
    // This container's own bounds are not tested here; only children are hit-tested before
    // descending.
    return this;
}

ofFbo* kpContainer::getLevelFbo() const {
    return getFbo(getDepth());
}

void kpContainer::drawSelf(kpGLState& state) {
    const ofVec2f extent = getSize();
    // Hidden or zero-area: nothing is drawn and update is not called.
    if (!visible || extent.x == 0 || extent.y == 0) {
        return;
    }
    update();
    state.push_color();
    glColor4f(1, 1, 1, 1);
    state.push_matrix(true);
    state.push_matrix(false);
    glMultMatrixf(localMatrix.getPtr());
    drawContentAndChildren(state);
    state.pop_matrix();
}

void kpContainer::drawContentAndChildren(kpGLState& state) {
    ofFbo* level = getLevelFbo();
    if (level != nullptr) {
        level->begin(false);
    }
    state.push_color();
    glColor4f(1, 1, 1, 1);
    drawContent();
    // The level is ended before drawChildren, which begins the level images itself for each child.
    if (level != nullptr) {
        level->end();
    }
    drawChildren();
}
