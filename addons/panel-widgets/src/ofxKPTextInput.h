#pragma once

#include "ofEvents.h"
#include "ofParameter.h"
#include "ofPath.h"
#include "ofVboMesh.h"
#include "ofxBaseGui.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>

// A one-line text field for a string parameter: its name, a space and its value. A press inside starts
// editing a private copy of the text at a blinking caret; Enter, or a press in any other text field, writes
// the copy into the parameter. A parameter that is not serializable shows as a read-only line, whose ground
// reaches past the field's right edge as far as a longer text. At most ofMaxTextLength characters of the
// value are shown, edited and written; the parameter keeps a longer one (from a hand-edited settings file)
// whole until the field commits.
class ofxKPTextInput : public ofxBaseGui {
public:
    // The assumed advance of every character of the GUI font; text is measured by character count.
    static constexpr double charWidth = 7.995;

    ofxKPTextInput(ofParameter<std::string> parameter, float width, float height);
    ~ofxKPTextInput() override;

    ofxKPTextInput* setup(ofParameter<std::string> parameter, float width, float height);

    ofAbstractParameter& getParameter() override;

    bool mouseMoved(ofMouseEventArgs& args) override;
    bool mousePressed(ofMouseEventArgs& args) override;
    bool mouseDragged(ofMouseEventArgs& args) override;
    bool mouseReleased(ofMouseEventArgs& args) override;
    bool mouseScrolled(ofMouseEventArgs& args) override;

    void onValueChanged(std::string& value);
    // Never stops the key event: the window's own key handling sees every key typed into a field too.
    void onKeyPressed(ofKeyEventArgs& args);

    // The name and a space, or nothing for an unnamed parameter.
    std::string getPrefix() const;
    // The prefix and the value, cut at ofMaxTextLength.
    std::string getDisplayText() const;
    // Ends editing and sets the parameter to the edited text, which notifies its listeners even when the
    // text did not change.
    void commit();

    bool isEditing() const { return editing; }
    const std::string& getEditText() const { return editText; }
    std::size_t getCaret() const { return caret; }

protected:
    bool prepare(uint64_t frame) override;
    void addDrawing(ofxGuiBatch& batch) override;
    bool setValue(float mx, float my, bool check) override;
    void generateDraw() override;

    ofParameter<std::string> parameter;
    ofPath backgroundPath;
    ofPath valueBoxPath;
    ofVboMesh textMesh;
    std::string editText;
    // Insertion index into editText, 0 to its length.
    std::size_t caret = 0;
    bool editing = false;

private:
    // What the drawing shows besides the generated paths and text: the blinking caret where it stands, and
    // the value box of a field that is not read-only. Each can change without the text changing.
    struct Shown {
        bool caret = false;
        std::size_t caretIndex = 0;
        bool valueBox = false;
        bool operator==(const Shown& other) const {
            return caret == other.caret && caretIndex == other.caretIndex && valueBox == other.valueBox;
        }
    };
    Shown shown;

    // Every live text input, so that a press in one ends the editing of the others, across windows.
    static std::set<ofxKPTextInput*> instances;
    void unlistenToKeys();
    std::optional<ofCurrentEventsRef> keyEvents;
};
