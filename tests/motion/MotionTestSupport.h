#pragma once
// A note's window controller on the manual clock, with the pointer moves of
// the motion tests: press and drag a tab, run an animation to its end step.
#include "dockedwindows/DockedTestSupport.h"

#include "docked/KXWindowController.h"
#include "notes/KXDocument.h"

#include <QLabel>
#include <memory>

namespace docked_test {

class NoteController : public KXWindowController {
public:
    using KXWindowController::KXWindowController;
    void loadNib() override {
        auto* label = new QLabel(QStringLiteral("a note"));
        label->setAutoFillBackground(true);
        setContentView(label);
    }
};

class MotionTest : public DockedTest {
protected:
    void SetUp() override {
        DockedTest::SetUp();
        defaults().setBool(true, QLatin1String(Settings::KXFoldingEffect));
        KXWindowController::setDocumentSaver([this](KXDocument* d) {
            ++saves_;
            if (saveSucceeds_) d->model()->setDirty(false);
        });
    }
    void TearDown() override {
        controller_.reset();
        document_.reset();
        KXWindowController::setDocumentSaver({});
        DockedTest::TearDown();
    }
    platform::ManualScheduler& clock() { return clock_.get(); }

    NoteController* make(Point location, bool expanded = false, Size windowSize = {310, 410}, quint64 screen = 0) {
        document_ = std::make_unique<KXDocument>();
        auto m = modelAt(location, windowSize, screen);
        m->setExpanded(expanded);
        if (expanded) m->setHeaderPosition(m->headerPositionFromHeaderOrigin(m->expandedHeaderOrigin()));
        document_->setModel(std::move(m));
        document_->setFileType(kRTFDocumentType);
        controller_ = KXWindowController::create<NoteController>(document_.get());
        return controller_.get();
    }
    DataModel* model() { return document_->model(); }
    // Duration 0: the animation ends from the event loop, the real windows
    // return 0.15 seconds later.
    void finishAnimation() {
        clock().runPending();
        clock().advance(0.15);
    }
    Point tabCentre() {
        const Rect f = controller_->headerWindow()->frame();
        return {f.midX(), f.midY()};
    }
    // Press on the tab, move the pointer by `by` in one drag step `seconds`
    // later, and leave the button down.
    MovableView* pressAndDrag(Point by, double seconds = 0.25) {
        MovableView* tab = controller_->headerWindow()->movableView();
        const Point start = tabCentre();
        setMouse(start);
        press(tab);
        clock().advance(seconds);
        setMouse({start.x + by.x, start.y + by.y});
        drag(tab);
        return tab;
    }

    std::unique_ptr<KXDocument> document_;
    std::unique_ptr<NoteController> controller_;
    int saves_ = 0;
    bool saveSucceeds_ = true;
};

} // namespace docked_test
