/*
 * Builds a titled column of controls and routes the window's mouse to them. Each add() stacks a
 * control one spacing below the current bottom at the group's x, grows the height, and takes the
 * control off the window's mouse events so that the group's handlers pass them down in list order.
 * Size changes climb through sizeChangedCB: each ancestor lays out its children again. Drawing
 * takes two calls: prepare() rebuilds what changed and then prepares the shown children, and
 * addDrawing() appends the border, the header, the text and the shown children to the shared
 * batch. Collapsing keeps the controls but leaves them out of the height and the drawing.
 */
#include "ofxGuiGroup.h"

#include "ofxColorSlider.h"
#include "ofxToggle.h"
#include "ofxVecSlider.h"

ofxGuiGroup::ofxGuiGroup() = default;

ofxGuiGroup::~ofxGuiGroup() = default;

// The group registers itself for window mouse events; its children are taken off them in add(), so
// each event reaches a child only through this group.
ofxGuiGroup* ofxGuiGroup::setup(const std::string& collectionName, const std::string& fileName, float x, float y) {
    setupEmpty(fileName, x, y);
    parameters.setName(collectionName);
    registerMouseEvents();
    generateDraw();
    return this;
}

// The spacings are set before clear() because clear() derives the empty height from them: with a
// header of 20 this gives 20 + 1 + 3 = 24.
void ofxGuiGroup::setupEmpty(const std::string& fileName, float x, float y) {
    b.x = x;
    b.y = y;
    header = defaultHeight;
    spacing = 1;
    spacingNextElement = 3;
    // A group that is set up again after being added to a parent takes its parent's width; a fresh
    // group takes the default width.
    b.width = parent ? parent->getWidth() : defaultWidth;
    clear();
    filename = fileName;
    bGuiActive = false;
}

// With a header of 20 the empty height is 24, so the first control goes to b.y + 25 and the height
// becomes 24 + h + 1. This matches where sizeChangedCB would put the control.
void ofxGuiGroup::add(ofxBaseGui* element) {
    collection.push_back(element);
    element->setPosition(b.x, b.y + b.height + spacing);
    b.height += element->getHeight() + spacing;
    // Without this the window would deliver each event twice: once directly and once through
    // offerToChildren.
    element->unregisterMouseEvents();
    element->setParent(this);
    // A nested group inherits the file name and fits its controls to 98 % of this width, so 200
    // becomes 196.
    if (auto* subGroup = dynamic_cast<ofxGuiGroup*>(element)) {
        subGroup->filename = filename;
        subGroup->setWidthElements(b.width * .98f);
    }
    // The group's parameter group holds the children's parameters in the same order as the
    // collection.
    parameters.add(element->getParameter());
    setNeedsRedraw();
}

// The unique_ptr is moved into ownedCollection, but the object it points to stays where it is, so
// the raw pointer passed on to add() remains valid while the group owns it.
void ofxGuiGroup::add(std::unique_ptr<ofxBaseGui> element) {
    ofxBaseGui* control = element.get();
    ownedCollection.push_back(std::move(element));
    add(control);
}

// Each typed overload creates the matching control at the group's current width and the default
// height, and the group owns it.
void ofxGuiGroup::add(const ofParameter<bool>& parameter) {
    add(std::make_unique<ofxToggle>(parameter, b.width, defaultHeight));
}

void ofxGuiGroup::add(const ofParameter<ofVec2f>& parameter) {
    add(std::make_unique<ofxVecSlider_<ofVec2f>>(parameter, b.width, defaultHeight));
}

void ofxGuiGroup::add(const ofParameter<ofVec3f>& parameter) {
    add(std::make_unique<ofxVecSlider_<ofVec3f>>(parameter, b.width, defaultHeight));
}

void ofxGuiGroup::add(const ofParameter<ofVec4f>& parameter) {
    add(std::make_unique<ofxVecSlider_<ofVec4f>>(parameter, b.width, defaultHeight));
}

void ofxGuiGroup::add(const ofParameter<ofColor>& parameter) {
    add(std::make_unique<ofxColorSlider_<unsigned char>>(parameter, b.width, defaultHeight));
}

void ofxGuiGroup::add(const ofParameter<ofShortColor>& parameter) {
    add(std::make_unique<ofxColorSlider_<unsigned short>>(parameter, b.width, defaultHeight));
}

void ofxGuiGroup::add(const ofParameter<ofFloatColor>& parameter) {
    add(std::make_unique<ofxColorSlider_<float>>(parameter, b.width, defaultHeight));
}

// Only the controls in ownedCollection are destroyed here; controls added by raw pointer are
// merely dropped from the list.
void ofxGuiGroup::clear() {
    collection.clear();
    ownedCollection.clear();
    parameters.clear();
    b.height = header + spacing + spacingNextElement;
    setNeedsRedraw();
}

// With a header of 20 a collapsed group is 20 + 1 + 3 + 1 = 25 high.
float ofxGuiGroup::getMinimizedHeight() const {
    return header + spacing + spacingNextElement + 1;
}

// The parent lays out again so that the siblings below move up into the freed space.
void ofxGuiGroup::minimize() {
    minimized = true;
    b.height = getMinimizedHeight();
    if (parent) {
        parent->sizeChangedCB();
    }
    setNeedsRedraw();
}

// The height grows from its current value by each control's height plus spacing, and then the
// parent moves the siblings below down.
void ofxGuiGroup::maximize() {
    minimized = false;
    for (ofxBaseGui* element : collection) {
        b.height += element->getHeight() + spacing;
    }
    if (parent) {
        parent->sizeChangedCB();
    }
    setNeedsRedraw();
}

bool ofxGuiGroup::isMinimized() const {
    return minimized;
}

// Children are right-aligned: with the group at x 10, a width of 200 and w of 196, each child
// starts at x 14. sizeChangedCB then restacks the children, whose nested heights may have changed.
void ofxGuiGroup::setWidthElements(float w) {
    for (ofxBaseGui* element : collection) {
        element->setSize(w, element->getHeight());
        element->setPosition(b.x + b.width - w, element->getPosition().y);
        if (auto* subGroup = dynamic_cast<ofxGuiGroup*>(element)) {
            subGroup->setWidthElements(w * .98f);
        }
    }
    sizeChangedCB();
    setNeedsRedraw();
}

std::size_t ofxGuiGroup::getNumControls() const {
    return collection.size();
}

// An index out of range gives nullptr rather than failing.
ofxBaseGui* ofxGuiGroup::getControl(std::size_t index) {
    return index < collection.size() ? collection[index] : nullptr;
}

const std::string& ofxGuiGroup::getFileName() const {
    return filename;
}

void ofxGuiGroup::setPosition(float x, float y) {
    setPosition(ofVec3f(x, y, 0));
}

// The offset is taken before the group itself moves. Children that are groups move their own
// children in the same way, so the whole subtree shifts together.
void ofxGuiGroup::setPosition(const ofVec3f& p) {
    const ofVec3f offset = p - getPosition();
    for (ofxBaseGui* element : collection) {
        element->setPosition(element->getPosition() + offset);
    }
    ofxBaseGui::setPosition(p);
}

ofAbstractParameter& ofxGuiGroup::getParameter() {
    return parameters;
}

// Lays the controls out again one under the other, e.g. after a child was collapsed or resized.
void ofxGuiGroup::sizeChangedCB() {
    // With b.y 0 and a header of 20, y starts at 24, the first control goes to 25, and each
    // control advances y by its height plus 1. The height becomes y - b.y, or the collapsed
    // height. The call then recurses up to the root.
    float y = b.y + header + spacing + spacingNextElement;
    for (ofxBaseGui* element : collection) {
        element->setPosition(element->getPosition().x, y + spacing);
        y += element->getHeight() + spacing;
    }
    b.height = minimized ? getMinimizedHeight() : y - b.y;
    if (parent) {
        parent->sizeChangedCB();
    }
    setNeedsRedraw();
}

// The first child that takes the event stops the loop, so the children after it never see that
// event.
bool ofxGuiGroup::offerToChildren(bool (ofxBaseGui::*handler)(ofMouseEventArgs&), ofMouseEventArgs& args) {
    for (ofxBaseGui* element : collection) {
        if ((element->*handler)(args)) {
            return true;
        }
    }
    return false;
}

bool ofxGuiGroup::mouseMoved(ofMouseEventArgs& args) {
    return offerToChildren(&ofxBaseGui::mouseMoved, args) || (isGuiDrawing() && b.inside(args.x, args.y));
}

// A press inside the drawn group is consumed even where no control takes it (the header, the gaps), so
// that nothing beneath the group acts on it.
bool ofxGuiGroup::mousePressed(ofMouseEventArgs& args) {
    // The group's own check runs first, so a press on the collapse button is never handed to a
    // child. Any press inside the group also marks it active.
    if (setValue(args.x, args.y, true)) {
        return true;
    }
    // Children receive a press only when it landed inside this group.
    if (bGuiActive && offerToChildren(&ofxBaseGui::mousePressed, args)) {
        return true;
    }
    return isGuiDrawing() && b.inside(args.x, args.y);
}

bool ofxGuiGroup::mouseDragged(ofMouseEventArgs& args) {
    if (setValue(args.x, args.y, false)) {
        return true;
    }
    if (bGuiActive && offerToChildren(&ofxBaseGui::mouseDragged, args)) {
        return true;
    }
    // The drags of a press the group took belong to it.
    return bGuiActive;
}

// The flag is cleared before the release is offered, and every child is offered the release so
// that it can end its own press.
bool ofxGuiGroup::mouseReleased(ofMouseEventArgs& args) {
    bGuiActive = false;
    return offerToChildren(&ofxBaseGui::mouseReleased, args) || (isGuiDrawing() && b.inside(args.x, args.y));
}

bool ofxGuiGroup::mouseScrolled(ofMouseEventArgs& args) {
    return offerToChildren(&ofxBaseGui::mouseScrolled, args) || (isGuiDrawing() && b.inside(args.x, args.y));
}

// Only a press (check true) can start activity or toggle the collapse. Drags pass false and never
// reach the button.
bool ofxGuiGroup::setValue(float mx, float my, bool check) {
    if (!isGuiDrawing()) {
        bGuiActive = false;
        return false;
    }
    if (check && b.inside(mx, my)) {
        bGuiActive = true;
        // With textPadding 4 and the group at x 10 and 200 wide, the button covers x 198 to 210
        // across the header's height.
        const ofRectangle minimizeButton(b.getRight() - textPadding * 3, b.y, textPadding * 3, header);
        if (minimizeButton.inside(mx, my)) {
            if (minimized) {
                maximize();
            } else {
                minimize();
            }
            return true;
        }
    }
    return false;
}

// The border is one pixel wider than the group and leaves out the trailing spacingNextElement. The
// header fill starts one pixel below the top.
void ofxGuiGroup::generateFrame(const ofColor& headerColor) {
    border.clear();
    border.setStrokeColor(thisBorderColor);
    border.setStrokeWidth(1);
    border.setFilled(false);
    border.rectangle(b.x, b.y, b.width + 1, b.height - spacingNextElement);

    headerBg.clear();
    headerBg.setFillColor(headerColor);
    headerBg.setFilled(true);
    headerBg.rectangle(b.x, b.y + 1, b.width, header);
}

void ofxGuiGroup::generateDraw() {
    generateFrame(thisHeaderBackgroundColor);

    // The baseline sits 4 below the header's middle: for a header of 20 that is 14 below its top.
    const float baseline = b.y + header * 0.5f + 4;
    textMesh = getTextMesh(getName(), b.x + textPadding, baseline);
    // The collapse mark sits in the right end of the header, where a press collapses or opens the group.
    const std::string mark = minimized ? "+" : "-";
    textMesh.append(getTextMesh(mark, b.getRight() - textPadding - getTextWidth(mark), baseline));
}

// Each call is placed before the `||` so that short-circuiting never skips it. The order is: own
// drawing, then updateChildren, then the children.
bool ofxGuiGroup::prepare(uint64_t frame) {
    bool changed = ofxBaseGui::prepare(frame);
    changed = updateChildren() || changed;
    // Children that are not drawn take no mouse events either, so they are not noted as drawn.
    if (showsChildren()) {
        for (ofxBaseGui* element : collection) {
            changed = element->prepare(frame) || changed;
        }
    }
    return changed;
}

// The border and the header background use their paths' own colours, so they are added before the
// scope; the scope restores the colour when the function returns, after the children.
void ofxGuiGroup::addDrawing(ofxGuiBatch& batch) {
    batch.add(border);
    batch.add(headerBg);

    // The header's marks and the children draw in the header text's colour and blending too.
    const ofxGuiBatch::TextScope text(batch, thisTextColor);
    batch.addText(textMesh);
    addHeaderMarks(batch);
    if (showsChildren()) {
        for (ofxBaseGui* element : collection) {
            element->addDrawing(batch);
        }
    }
}
