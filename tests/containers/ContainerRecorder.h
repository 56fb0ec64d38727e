#pragma once

#include "kpContainer.h"

#include <memory>
#include <string>
#include <vector>

// Writes every event of the containers it watches into one log, one line per event, such as
// "view pressed 10,20 b0 s0,0" or "view resized 800x600", so a test can compare whole sequences.
// A mouse event whose target is not the watched container says so.
class ContainerRecorder {
public:
    void watch(kpContainer& container, const std::string& name);
    void clear() { lines.clear(); }

    std::vector<std::string> lines;

private:
    class Watcher {
    public:
        Watcher(ContainerRecorder& recorder, kpContainer& container, std::string name);
        ~Watcher();

    private:
        void mouse(const char* what, const kpMouseEventArgs& args);
        void onPressed(kpMouseEventArgs& args) { mouse("pressed", args); }
        void onReleased(kpMouseEventArgs& args) { mouse("released", args); }
        void onDragged(kpMouseEventArgs& args) { mouse("dragged", args); }
        void onEntered(kpMouseEventArgs& args) { mouse("entered", args); }
        void onMoved(kpMouseEventArgs& args) { mouse("moved", args); }
        void onExited(kpMouseEventArgs& args) { mouse("exited", args); }
        void onScrolled(kpMouseEventArgs& args) { mouse("scrolled", args); }
        void onResized(kpResizedEventArgs& args);
        void onDestroyed(const void* sender, kpContainerEventArgs& args);
        void onAttached(ofEventArgs&) { recorder.lines.push_back(name + " attached"); }
        void onDetached(ofEventArgs&) { recorder.lines.push_back(name + " detached"); }

        ContainerRecorder& recorder;
        // Null once the container is destroyed.
        kpContainer* container;
        std::string name;
    };

    // Destroyed before the log, so the watchers never write into a dead recorder.
    std::vector<std::unique_ptr<Watcher>> watchers;
};
